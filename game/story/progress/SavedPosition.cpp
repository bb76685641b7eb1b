/*
 * Turns a save slot's server record into the static position fields of StoryManager and GetScript.
 * QueryStoryInfo sends the request and, when resumed, sorts the answer into failed, empty or a
 * record, which it passes to RestorePosition. That function validates the whole record before it
 * writes anything. ContinueSlotForPreview runs the same path as a task of its own and opens the
 * story scene only after a successful restore.
 */
#include "game/story/progress/SavedPosition.h"

#include "engine/core/Log.h"
#include "game/assets/ScenePreparation.h"
#include "game/server/Endpoints.h"
#include "game/server/ServerTool.h"
#include "game/startup/MainManager.h"
#include "game/story/player/GetScript.h"
#include "game/story/progress/StoryManager.h"

#include <array>
#include <climits>

namespace game {

// For example "main", "3", "2" gives "m-3-2", while the prologue ignores ch and ep. The empty
// result for an unknown kind is what RestorePosition uses to reject a record.
std::string AssetKeyOf(const std::string& story, const std::string& ch, const std::string& ep) {
    if (story == "prologue") return "prologue";
    const char* letter = story == "main" ? "m" : story == "another" ? "a" : story == "side" ? "s" : nullptr;
    return letter ? std::string(letter) + "-" + ch + "-" + ep : std::string();
}

// Works in two phases: read and check everything, then assign. The assignments start only after
// the last check, so a bad record cannot leave a mix of old and new position behind.
bool RestorePosition(const AnswerRow& row) {
    // The order matters: the code below picks members by index, with "location" at 4 and the
    // clothes at 10 to 16. A name inserted in the middle shifts all those after it.
    static const char* const kMembers[] = {"story",       "ch",          "ep",          "title",       "location",
                                           "curBg",       "curSound",    "curSub",      "curCh",       "curPlace",
                                           "curClothes",  "curClothes2", "curClothes3", "curClothes4", "curClothes5",
                                           "curClothes6", "curClothes7"};
    std::array<std::string, std::size(kMembers)> v;
    for (std::size_t i = 0; i < v.size(); ++i) {
        auto text = row.Text(kMembers[i]);
        if (!text) {
            engine::logWarning(std::string("story info: no \"") + kMembers[i] + "\"");
            return false;
        }
        v[i] = *text;
    }
    auto location = ParseDecimal(Trim(v[4]));
    // touchCount is a 32-bit integer, so the range is checked before the cast: 2147483647 passes,
    // 2147483648 and -1 are refused.
    if (!location || *location < 0 || *location > INT32_MAX) {
        engine::logWarning("story info: the location is not a line: " + v[4]);
        return false;
    }
    std::string key = AssetKeyOf(v[0], v[1], v[2]);
    if (key.empty()) {
        engine::logWarning("story info: no episode of the story kind " + v[0]);
        return false;
    }
    StoryManager::story = v[0];
    StoryManager::ch = v[1];
    StoryManager::ep = v[2];
    StoryManager::title = v[3];
    GetScript::touchCount = std::int32_t(*location);
    GetScript::curBg = v[5];
    GetScript::curSound = v[6];
    GetScript::curSub = v[7];
    GetScript::curCh = v[8];
    GetScript::curPlace = v[9];
    std::string* clothes[] = {&GetScript::curClothes,  &GetScript::curClothes2, &GetScript::curClothes3,
                              &GetScript::curClothes4, &GetScript::curClothes5, &GetScript::curClothes6,
                              &GetScript::curClothes7};
    // k = 0 copies v[10] into curClothes and k = 6 copies v[16] into curClothes7.
    for (std::size_t k = 0; k < 7; ++k) *clothes[k] = v[10 + k];
    StoryManager::isload = true;
    StoryManager::assetUrl = key;
    MainManager::NewStart = false;
    return true;
}

namespace {
Fields StoryInfoQuery(int slot, const std::string& lang) {
    if (lang == "ko")
        return {{"mode", "getStoryInfo"}, {"uid", ServerTool::GetUID()}, {"slotIndex", std::to_string(slot)}};
    return {{"mode", "getStoryInfo_global"},
            {"uid", ServerTool::GetUID()},
            {"slotIndex", std::to_string(slot)},
            {"lang", lang}};
}
} // namespace

QueryStoryInfo::QueryStoryInfo(int slot, const std::string& lang)
    : m_http(ServerGet(Endpoint::SetProceed, StoryInfoQuery(slot, lang))) {}

// Exactly one of restored, empty and failed is true in the result. "noData" must be tested before
// Rows, because it is not a list and would otherwise be reported as a failure.
SlotRestore QueryStoryInfo::await_resume() {
    ServerAnswer answer(m_http.await_resume());
    SlotRestore out;
    if (answer.Failed("GetStoryInfo")) {
        out.failed = out.requestFailed = true;
        return out;
    }
    if (answer.Is("noData")) {
        out.empty = true;
        return out;
    }
    auto rows = answer.Rows("GetStoryInfo");
    // A list without rows counts as a failure, not as an empty slot. Of several rows only the
    // first is used.
    if (!rows || rows->empty()) {
        out.failed = true;
        return out;
    }
    out.restored = RestorePosition(rows->front());
    out.failed = !out.restored;
    return out;
}

namespace {

// Gives the task an owner, since the preview call is made outside any controller.
struct PreviewOwner : engine::TaskOwner {};

engine::Task ContinueSlot(int slot) {
    SlotRestore r = co_await QueryStoryInfo(slot);
    if (!r.restored) {
        engine::logError("--slot " + std::to_string(slot) + ": " +
                         (r.empty ? "the slot is empty" : "no position to restore"));
        co_return;
    }
    engine::logInfo("continuing slot " + std::to_string(slot) + ": " + StoryManager::assetUrl + " line " +
                    std::to_string(GetScript::touchCount));
    OpenSceneWithModels(engine::scene::SceneManager::current(), "Story");
}

} // namespace

void ContinueSlotForPreview(int slot) {
    // Lives for the run, like the preview itself (never destroyed after the scheduler).
    static PreviewOwner* owner = new PreviewOwner;
    owner->startTask(ContinueSlot(slot));
}

} // namespace game
