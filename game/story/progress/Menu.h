// The story scene's menu: the menu button opens a list of actions (leave to the main screen,
// settings, save, load, the guide pages) with the coin balance; the panels it opens close
// with its back button. Loading goes through the main screen's own code (SlotLoader), the
// guide through the shared pager. During the next-episode preview Menu_InPreview offers the
// reduced list; the settings it opens come back here.
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/AudioPlayer.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"
#include "game/startup/GuidePager.h"
#include "game/story/progress/SlotLoader.h"

#include <string>

namespace game {

class Menu : public engine::scene::ControllerOf<Menu>, public SlotLoader, public GuidePager {
public:
    static void describe(engine::scene::Operations<Menu>& ops);

    // ---- panels ----
    engine::scene::Node* Menulist = nullptr;     // the list of main and other stories
    engine::scene::Node* SideMenuList = nullptr; // the list while a side story is shown
    engine::scene::Node* bg2 = nullptr;
    engine::scene::Node* SettingUI = nullptr;
    engine::scene::Node* SavePanel = nullptr;
    engine::scene::Node* BackBtn = nullptr; // closes an open panel
    engine::scene::Node* MenuBtn = nullptr;
    engine::scene::Node* nextStoryMenuList = nullptr; // the preview's list (Menu_InPreview)
    engine::scene::Label* Ok = nullptr;               // the answer labels of the story's question popup
    engine::scene::Label* Cancel = nullptr;
    engine::scene::Label* CoinText = nullptr;
    engine::scene::AudioPlayer* bgmAudio = nullptr;
    engine::scene::AudioPlayer* seAudio = nullptr;

    bool toggleShow = false;     // the action list is shown
    std::string savePanel_param; // where the open panel came from: "NextSetting", "Next" or empty

    void created() override;
    void started() override;
    // The back key: closes an open panel, else asks about leaving while neither the preview
    // nor a popup is shown; during the preview it opens or closes the preview's list.
    bool back() override;

    void ShowMenuList();
    void ClickMenu(const std::string& name);
    void ClickBack();
    // The story controller's save panel opens here: the list closes, the panel and the back
    // button show.
    void OpenSavePanel();

private:
    engine::Task CheckCoinInfo();
    engine::scene::Node& CurrentList() const;
    void HideList();
    void OpenPanel(engine::scene::Node& panel);
};

} // namespace game
