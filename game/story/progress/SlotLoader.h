// Continuing a story from a save slot, as a screen offers it: the load list's twenty slots
// with their locks, the question "이어하기" over a chosen slot, the story-info request (the
// global one for any language but "ko"), and the message when the slot cannot be continued.
// The main screen and the in-story menu both are a SlotLoader: a controller derives from it
// beside its ControllerOf<T>, binds it in created() and registers its operations:
//
//   class Menu : public ControllerOf<Menu>, public SlotLoader { … };
//   BindLoading(*this, "LoadUI", FailureEffect::LogOnly);     // in created()
//   ops.add("ShowLoadPopup", &Menu::ShowLoadPopup);            // in describe()
//
// The fields keep the names the layouts and the other screens know them by.
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"
#include "game/server/Request.h"
#include "game/story/progress/SlotList.h"

#include <string>
#include <string_view>

namespace game {

class SlotLoader {
public:
    engine::scene::Node* LoadUI = nullptr;
    engine::scene::Node* popup = nullptr; // the message popup
    engine::scene::Label* popupTitleText = nullptr;
    engine::scene::Label* popupContentText = nullptr;
    engine::scene::Node* popup2 = nullptr; // the question popup
    engine::scene::Label* popup2TitleText = nullptr;
    engine::scene::Label* popup2ContentText = nullptr;
    engine::scene::Label* popup2Yes = nullptr; // the answer labels of the question
    engine::scene::Label* popup2No = nullptr;
    engine::scene::Button* popup2YesButton = nullptr;
    SlotList slotObj;

    std::string popup2_param; // what the question asks: "load", "quit" or empty
    int loadIndex = 0;
    std::string fname; // asset-key prefix of the last loaded story

    // Finds LoadUI and the popups at or below `under` (a node name or path; empty: anywhere
    // in the scene) and the slots inside LoadUI. `listFailure`: what a failed slot-list or
    // slot-count request shows the player.
    void BindLoading(engine::scene::Controller& owner, std::string_view under, FailureEffect listFailure);

    // The slot list and the owned count, at the same time; with MainManager::Lang other than
    // "ko" the list is that language's records (CheckStoryData_global). The owned count is
    // the same in every language.
    void CheckStateStory();
    void ShowLoadPopup(int index);
    // "load": continue the chosen slot; "quit": quit the app.
    void ClickPopup2Yes();
    // The question's "no": the loading texts come back and both popups close.
    void CancelStory();
    void ClosePopup();
    void CloseLoadUI();
    // The story-info request for loadIndex in MainManager::Lang (the global request for any
    // language but "ko"); a successful answer loads "Story" at the saved line. One request
    // at a time.
    void LoadStory();

protected:
    SlotLoader() = default;
    ~SlotLoader() = default;
    void ShowMessage(const std::string& title, const std::string& text);
    void AskLoad();

    // The slot list: the Korean records, or those of MainManager::Lang.
    engine::Task CheckStoryData();
    engine::Task CheckStoryData_global();
    // The story info of `slot` (Korean, or in MainManager::Lang), then the saved episode
    // checked and "Story" loaded at the saved line.
    engine::Task GetStoryInfo(int slot);
    engine::Task GetStoryInfo_Global(int slot);

private:
    engine::Task ContinueSlot(int slot, std::string lang);
    engine::scene::Controller* m_owner = nullptr;
    bool m_loading = false; // a story-info request is out: a second "yes" waits for it
};

} // namespace game
