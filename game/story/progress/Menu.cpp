/*
 * Connects the story scene's menu buttons and back key to its lists and panels. Opening a panel
 * through OpenPanel hides the list and swaps MenuBtn for BackBtn, and ClickBack undoes that, so a
 * visible BackBtn is how back() knows that a panel is open. Two pieces of state steer the flow:
 * toggleShow follows the action list, and savePanel_param remembers that a panel was entered from
 * the next-episode preview, so that ClickBack can return there. StoryManager::ins may be null, in
 * which case only the settings panel can be opened from ClickMenu. The pointers bound in created()
 * are used without checks everywhere else.
 */
#include "game/story/progress/Menu.h"

#include "engine/storage/Prefs.h"
#include "game/server/Coins.h"
#include "game/settings/SettingManager.h"
#include "game/startup/DontDestroy.h"
#include "game/startup/MainManager.h"
#include "game/story/player/GetScript.h"
#include "game/story/progress/Menu_InPreview.h"
#include "game/story/progress/StoryManager.h"

namespace game {

using engine::Task;
using namespace engine::scene;

namespace {

// Counts an absent node as hidden, so back() can pass it a findNode result or a story controller's
// canvas without testing for null first.
bool Shown(const Node* n) { return n && n->shown(); }

} // namespace

void Menu::describe(Operations<Menu>& ops) {
    ops.add("ShowMenuList", &Menu::ShowMenuList);
    ops.add("ClickMenu", &Menu::ClickMenu);
    ops.add("ClickBack", &Menu::ClickBack);
    ops.add("ShowLoadPopup", &Menu::ShowLoadPopup);
    ops.add("ClickPopup2Yes", &Menu::ClickPopup2Yes);
    ops.add("CancelStory", &Menu::CancelStory);
    ops.add("ClosePopup", &Menu::ClosePopup);
    ops.add("CloseLoadUI", &Menu::CloseLoadUI);
    ops.add("OnGuide", &Menu::OnGuide);
    ops.add("NextGuide", &Menu::NextGuide);
    ops.add("PrevioisGuide", &Menu::PrevioisGuide);
    ops.add("CloseGuide", &Menu::CloseGuide);
    ops.field<std::vector<std::string>>("guidePages", &Menu::guidePages);
}

// ---- life ---------------------------------------------------------------------------------

void Menu::created() {
    Menulist = &nodeNamed("Menulist");
    SideMenuList = &nodeNamed("SideMenuList");
    bg2 = &nodeNamed("bg2");
    SettingUI = &nodeNamed("SettingUI");
    SavePanel = &nodeNamed("SavePanel");
    BackBtn = &nodeNamed("BackBtn");
    MenuBtn = &nodeNamed("MenuBtn");
    nextStoryMenuList = &nodeNamed("nextStoryMenuList");
    Ok = &widget<Label>("Ok");
    Cancel = &widget<Label>("Cancel");
    CoinText = &widget<Label>("CoinText");
    bgmAudio = &widget<AudioPlayer>("Backsound_Load");
    seAudio = &widget<AudioPlayer>("Effectsound_Load");
    BindLoading(*this, "LoadUI", FailureEffect::NetworkPopup);
    BindGuide(*this);
    // The settings panel's own close button closes it the way the back button does, so the
    // menu button and the next-episode screen come back.
    if (Node* close = findNode("SettingUI/settingClose"))
        if (Button* b = close->get<Button>()) b->onClick.listen([this](const std::string&) { ClickBack(); });
}

// Puts the lists and the guide in their closed state, matching toggleShow's initial false. Both
// volumes fall back to 1 when no preference is stored.
void Menu::started() {
    Menulist->setShown(false);
    bg2->setShown(false);
    SideMenuList->setShown(false);
    ResetGuide();
    auto& prefs = engine::storage::Prefs::current();
    bgmAudio->setVolume(prefs.getFloat("backvol", 1));
    seAudio->setVolume(prefs.getFloat("effectvol", 1));
    if (DontDestroy::ins) DontDestroy::ins->ApplySettingVolume();
    startTask(CheckCoinInfo());
}

// Runs as a task, so the scene starts without waiting for the balance. An unanswered query leaves
// CoinText as it was.
Task Menu::CheckCoinInfo() {
    CoinBalance balance = co_await QueryCoinBalance();
    if (balance.answered) CoinText->text = balance.text;
}

// Tests the layers in a fixed order, guide, load UI, open panel, then the bare story, and acts on
// the first one found, so one press closes one layer. Every path returns true, so the key goes no
// further even when nothing was closed.
bool Menu::back() {
    StoryManager* sm = StoryManager::ins;
    if (GuideUI->shown()) {
        CloseGuide();
    } else if (LoadUI->shown()) {
        // A question over the load list is cancelled first and leaves the list open; it takes
        // another press to close the list itself.
        if (popup2->shown() || popup->shown()) {
            CancelStory();
        } else {
            CloseLoadUI();
            if (sm) sm->CloseLoadPanel();
        }
    } else if (BackBtn->shown()) {
        ClickBack();
    } else {
        // (the script player takes the key first for its backlog and skip questions)
        // A question of the story's own is closed as its X does; the shared popup, over
        // everything, has taken the key before this.
        if (sm && Shown(sm->PopupCanvas)) {
            sm->x();
            return true;
        }
        // While this popup shows, the key is swallowed: nothing closes and no leave question is
        // raised over it.
        if (Shown(findNode("KeepGoingObject/popup"))) return true;
        if (!sm || !Shown(sm->NextStoryCanvas)) ClickMenu("Home");
        else if (Menu_InPreview::ins) Menu_InPreview::ins->ShowMenuList(); // the preview's own list
    }
    return true;
}

// ---- the list -----------------------------------------------------------------------------

Node& Menu::CurrentList() const { return StoryManager::story == "side" ? *SideMenuList : *Menulist; }

// Hides both lists, whichever story kind is current, and resets toggleShow. Without the reset the
// next ShowMenuList would take its closing branch and the menu button would seem dead for one
// press.
void Menu::HideList() {
    Menulist->setShown(false);
    SideMenuList->setShown(false);
    toggleShow = false;
}

// Toggles on the remembered flag, not on the node's visibility, so code that hides the list must
// also clear toggleShow, as HideList does. Opening switches the script player's auto mode off;
// closing does not switch it back on.
void Menu::ShowMenuList() {
    const bool autoOn = GetScript::ins && GetScript::ins->autoBtn->isOn();
    const bool wasOpen = toggleShow;
    toggleShow = !toggleShow;
    if (wasOpen) {
        CurrentList().setShown(false);
        return;
    }
    if (autoOn) GetScript::ins->autoBtn->setIsOn(false);
    CurrentList().setShown(true);
}

// BackBtn and MenuBtn change together here and change back in ClickBack. A panel shown without
// this step would be missed by back(), which looks at BackBtn.
void Menu::OpenPanel(Node& panel) {
    HideList();
    panel.setShown(true);
    BackBtn->setShown(true);
    MenuBtn->setShown(false);
}

void Menu::OpenSavePanel() { OpenPanel(*SavePanel); }

void Menu::ClickMenu(const std::string& name) {
    StoryManager* sm = StoryManager::ins;
    // Each branch below except "Setting" dereferences sm, so the other names stop here when there
    // is no controller.
    if (!sm && name != "Setting") {
        engine::logWarning("Menu." + name + ": no story controller in this scene");
        return;
    }
    if (name == "Home") {
        sm->ShowQuestion("out", "연습실 나가기", "힘들면 잠깐 쉴까? \n *연습실을 나가기 전 연습일지를 저장해주세요!");
        Ok->text = "응";
        Cancel->text = "아직 더 할래!";
    } else if (name == "Setting") {
        OpenPanel(*SettingUI);
    } else if (name == "NextSetting") {
        // The preview's list it was chosen from closes too: back from the panel, the preview
        // shows with its models and one press opens its list.
        if (Menu_InPreview::ins) Menu_InPreview::ins->CloseList();
        OpenPanel(*SettingUI);
        // The settings are shown over the story canvases with the preview hidden. ClickBack
        // reverses these three switches when it finds "NextSetting" in savePanel_param, so the two
        // places must stay in step.
        sm->BackCanvas->setShown(true);
        sm->FrontCanvas->setShown(true);
        sm->NextStoryCanvas->setShown(false);
        savePanel_param = "NextSetting";
    } else if (name == "Save" || name == "Load") {
        // Returns before OpenPanel, so during a choice the list and the buttons stay as they are.
        if (GetScript::ins && GetScript::ins->SelectIng) {
            ShowSharedPopup("저장하기", "선택지 진행중에는 저장하실 수 없습니다.");
            return;
        }
        sm->CheckStateStory();
        OpenPanel(*SavePanel);
    } else if (name == "load") {
        // Names are case-sensitive: "load" opens LoadUI, while "Load" above opens SavePanel.
        // LoadUI does not go through OpenPanel, so BackBtn is untouched and back() has a separate
        // branch for it.
        MainManager::NewStart = false;
        if (DontDestroy::ins) DontDestroy::ins->PlayButtonSound2();
        CheckStateStory();
        sm->ShowLoadPanel();
        LoadUI->setShown(true);
    }
}

// Closes whichever panel is open by hiding them all, then returns to where it was opened from. The
// part above the null check needs no story controller, so settings opened without one can still be
// closed.
void Menu::ClickBack() {
    StoryManager* sm = StoryManager::ins;
    BackBtn->setShown(false);
    if (SettingManager::ins) SettingManager::ins->ClosePanel(); // with its name popups
    SettingUI->setShown(false);
    SavePanel->setShown(false);
    HideList();
    MenuBtn->setShown(true);
    if (!sm) return;
    sm->Popup->setShown(false);
    sm->SavePopup->setShown(false); // an unanswered save question does not wait for the next opening
    // "Next" is set by Menu_InPreview when its save entry is chosen. It is cleared once handled,
    // otherwise a later back press from an ordinary panel would bring the preview's list up again.
    if (savePanel_param == "Next") {
        nextStoryMenuList->setShown(true);
        sm->CloseSavePanel();
        savePanel_param.clear();
    } else if (sm->popup_name == "save_out") {
        nextStoryMenuList->setShown(true);
        sm->NextStoryModel->setShown(false);
        sm->CloseSavePanel();
    } else if (savePanel_param == "NextSetting") {
        nextStoryMenuList->setShown(true);
        sm->BackCanvas->setShown(false);
        sm->FrontCanvas->setShown(false);
        sm->NextStoryCanvas->setShown(true);
        savePanel_param.clear();
    }
}

} // namespace game
