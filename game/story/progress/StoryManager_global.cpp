// The language-specific progress calls of the story scene.
#include "game/story/progress/StoryManager_global.h"

#include "engine/core/Log.h"
#include "game/server/Endpoints.h"
#include "game/server/Request.h"
#include "game/server/ServerTool.h"
#include "game/startup/MainManager.h"
#include "game/story/progress/StoryManager.h"

namespace game {

using engine::Task;

namespace {

// The story controller these calls work for; it lives in the same scene.
StoryManager* Story(const char* task) {
    // A null result ends the calling task, so the name passed in is what tells the log which call
    // found no controller.
    if (!StoryManager::ins) engine::logError(std::string(task) + ": no story controller in this scene");
    return StoryManager::ins;
}

// Task names for the log.
constexpr const char* kOpenCheck = "CheckUserOpenStory_global";
constexpr const char* kOpenRecord = "userOpenStory_global";
constexpr const char* kSlotList = "CheckStoryData_global";
constexpr const char* kOwned = "CheckUserSlotCount_global";
constexpr const char* kSlotTest = "CheckSlotIndex_global";
constexpr const char* kPost = "PostStoryData_global";
constexpr const char* kUpdate = "UpdateStoryData_global";

} // namespace

engine::TaskId StoryManager_global::StartCheckUserOpenStory(std::string s, std::string c, std::string nextE,
                                                            std::string downloadHandlerText) {
    // The strings are moved into the task's own parameters, so they stay valid across its await
    // after this caller has returned.
    return startTask(CheckUserOpenStory(std::move(s), std::move(c), std::move(nextE), std::move(downloadHandlerText)));
}

engine::TaskId StoryManager_global::StartUserOpenStory(std::string nextS, std::string nextC, std::int32_t nextE) {
    return startTask(userOpenStory(std::move(nextS), std::move(nextC), nextE));
}

void StoryManager_global::StartCheckStoryData() { startTask(CheckStoryData()); }

void StoryManager_global::StartCheckSlotIndex(int slotIndex) { startTask(CheckSlotIndex(slotIndex)); }

// ---- opened episodes ----------------------------------------------------------------------

Task StoryManager_global::CheckUserOpenStory(std::string s, std::string c, std::string e, std::string showPreviewData) {
    // The answer holds for one language only: an episode opened in another language has to be
    // asked for under that one's "lang".
    Fields query{{"mode", "getOpenStory_global"}, {"uid", ServerTool::GetUID()}, {"story", s}, {"ch", c}, {"ep", e},
                 {"lang", MainManager::Lang}};
    ServerAnswer answer(co_await ServerGet(Endpoint::GetUser, query));
    if (answer.Failed(kOpenCheck)) co_return;
    // Looked up after the await, as the controller may have gone while the request ran.
    StoryManager* sm = Story(kOpenCheck);
    if (!sm) co_return;
    // Any answer but "true" counts as not opened. The state is set before the screen is filled; a
    // failed request has ended above and changes neither.
    sm->ShowOpenState(answer.Is("true"));
    sm->showPreview(showPreviewData, e);
}

Task StoryManager_global::userOpenStory(std::string NextTempStory, std::string NextTempCh, std::int32_t NextTempEp) {
    StoryManager* sm = Story(kOpenRecord);
    if (!sm) co_return;
    // The button stays off while the record is under way, so a second press cannot send it twice.
    sm->NextBtn->interactable = false;
    Fields form{{"mode", "set_userOpenStory_global"},
                {"uid", ServerTool::GetUID()},
                {"service", ServerTool::Service()},
                {"story", NextTempStory},
                {"ch", NextTempCh},
                {"ep", std::to_string(NextTempEp)},
                {"lang", MainManager::Lang}};
    ServerAnswer answer(co_await ServerPost(Endpoint::UpdateCoin, form));
    // The pointer from before the await is not used again: the scene may have ended meanwhile, and
    // the lookup then gives null.
    if (!(sm = Story(kOpenRecord))) co_return;
    // The coins are spent: after a refusal or a failure the button retries the record only.
    sm->NextBtn->interactable = true;
    if (answer.Failed(kOpenRecord)) co_return;
    // Only "ok" loads the episode. A refusal leaves the player on this screen, with at most 60
    // characters of the answer in the log.
    if (!answer.Is("ok")) {
        engine::logWarning("userOpenStory_global: fail " + answer.Trimmed().substr(0, 60));
        co_return;
    }
    engine::logInfo("story open ok");
    sm->GoNextStory();
}

// ---- save slots ---------------------------------------------------------------------------

Task StoryManager_global::CheckStoryData() {
    StoryManager* sm = Story(kSlotList);
    if (!sm) co_return;
    Fields lang{{"lang", MainManager::Lang}};
    // The slot list belongs to the story controller, so this task only adds the language and waits
    // for the list's own request.
    co_await sm->slotObj.CheckStoryData("countCheck_global", std::move(lang));
}

Task StoryManager_global::CheckUserSlotCount() {
    StoryManager* sm = Story(kOwned);
    if (!sm) co_return;
    co_await sm->slotObj.CheckUserSlotCount(SlotList::LockRule::Global);
}

Task StoryManager_global::CheckSlotIndex(int slotIndex) {
    Fields query{{"mode", "slotIndexCheck_global"},
                 {"uid", ServerTool::GetUID()},
                 {"slotIndex", std::to_string(slotIndex)},
                 {"lang", MainManager::Lang}};
    ServerAnswer answer(co_await ServerGet(Endpoint::SetProceed, query));
    if (answer.Failed(kSlotTest)) co_return;
    // "true" means the slot holds a save in this language. For slot 3 that answer leads to
    // "update_global", any other to "insert_global". A failed test has ended above, since it
    // cannot tell which of the two is right.
    if (answer.Is("true")) co_await UpdateStoryData(slotIndex);
    else co_await PostStoryData(slotIndex);
}

Task StoryManager_global::PostStoryData(int slotIndex) { return SaveRecord(slotIndex, "insert_global"); }

Task StoryManager_global::UpdateStoryData(int slotIndex) { return SaveRecord(slotIndex, "update_global"); }

Task StoryManager_global::SaveRecord(int slotIndex, std::string mode) {
    // `mode` is the coroutine's own copy, so its text is still valid for the second lookup after
    // the await.
    StoryManager* sm = Story(mode.c_str());
    if (!sm) co_return;
    // The whole record of a Korean save, then the language: nothing of the stage is lost.
    Fields form = sm->ProgressRecord(mode, slotIndex);
    form.emplace_back("lang", MainManager::Lang);
    const bool insert = mode == "insert_global";
    // The mode picks the address as well: inserts go to SetProceed, updates to UpdateProceed.
    ServerAnswer answer(co_await ServerPost(insert ? Endpoint::SetProceed : Endpoint::UpdateProceed, form));
    if (!(sm = Story(mode.c_str()))) co_return;
    if (!sm->ShowSaved(answer, insert ? std::string(kPost) : std::string(kUpdate), slotIndex)) co_return;
    // Reached only after a stored save. Both reloads run as tasks of their own, and this one ends
    // without waiting for them.
    startTask(CheckStoryData());
    startTask(CheckUserSlotCount());
}

} // namespace game
