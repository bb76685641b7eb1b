// The story scene's progress calls when the story is played in another language than Korean
// (MainManager::Lang not "ko"). The server keeps opened episodes and save slots per language,
// so the open-story check and record, the slot list, the slot test and the saves go to the
// language's own modes, which carry "lang". The story controller hands these calls over and
// the results land on its widgets; this controller keeps nothing but its running tasks.
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/Controller.h"

#include <cstdint>
#include <string>

namespace game {

class StoryManager;

class StoryManager_global : public engine::scene::ControllerOf<StoryManager_global> {
public:
    // The tasks below, started on this controller; the id lets the caller see when one ends.
    engine::TaskId StartCheckUserOpenStory(std::string s, std::string c, std::string nextE,
                                           std::string downloadHandlerText);
    engine::TaskId StartUserOpenStory(std::string nextS, std::string nextC, std::int32_t nextE);
    void StartCheckStoryData();
    void StartCheckSlotIndex(int slotIndex);

    // Whether the player opened the episode in this language; then the next-episode screen.
    engine::Task CheckUserOpenStory(std::string s, std::string c, std::string e, std::string showPreviewData);
    // Records the paid episode for this language; "ok" loads it at once (no automatic slot).
    engine::Task userOpenStory(std::string NextTempStory, std::string NextTempCh, std::int32_t NextTempEp);
    engine::Task CheckStoryData();
    engine::Task CheckSlotIndex(int slotIndex);
    engine::Task PostStoryData(int slotIndex);
    engine::Task UpdateStoryData(int slotIndex);
    engine::Task CheckUserSlotCount();

private:
    engine::Task SaveRecord(int slotIndex, std::string mode);
};

} // namespace game
