// Continuing a save slot: the slot's progress record (the story-info answer) becomes the
// class-wide story position and stage state, and the story scene restores it when it loads
// (GetScript::LoadSet). The main screen's and the in-story menu's load lists use this, and
// the content preview's --slot.
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/SceneManager.h"
#include "game/server/Request.h"

#include <string>

namespace game {

// The asset key of a position: "prologue", or "m", "a", "s" + "-" + ch + "-" + ep for the
// main, another and side stories; empty for any other story kind.
std::string AssetKeyOf(const std::string& story, const std::string& ch, const std::string& ep);

// Copies the record's "story", "ch", "ep", "title", "location", "curBg", "curSound",
// "curSub", "curCh", "curPlace", "curClothes" … "curClothes7" into StoryManager and
// GetScript, sets the asset key and StoryManager::isload and clears MainManager::NewStart.
// False (logged) with nothing changed when a member is missing, "location" is not a whole
// number, or the story kind has no asset key.
bool RestorePosition(const AnswerRow& row);

// What became of a slot's story-info request.
struct SlotRestore {
    bool restored = false;
    bool empty = false;         // the slot holds no record ("noData")
    bool failed = false;        // the request failed or the answer was not a record
    bool requestFailed = false; // … and of those, the request itself failed
};
// co_await QueryStoryInfo(slot) → SlotRestore: the story-info request (mode "getStoryInfo",
// a request failure is logged only), then RestorePosition. The caller loads "Story" when
// `restored` and says what it must otherwise.
class QueryStoryInfo {
public:
    // lang other than "ko": the global-language record (mode "getStoryInfo_global" with "lang").
    explicit QueryStoryInfo(int slot, const std::string& lang = "ko");
    bool await_ready() const noexcept { return false; }
    bool await_suspend(engine::Task::Handle h) { return m_http.await_suspend(h); }
    SlotRestore await_resume();

private:
    engine::net::HttpAwaiter m_http;
};

// Content preview: restores `slot`, then opens "Story" once the model bundles are ready.
// Logs an error (and opens nothing) when the slot cannot be restored.
void ContinueSlotForPreview(int slot);

} // namespace game
