/*
 * Opens and closes the preview's list and hands its leave and save choices to the story
 * controller. The list and the models in ModelBox are shown in turn: ShowMenuList swaps them, and
 * toggleShow says which side is up.
 */
#include "game/story/progress/Menu_InPreview.h"

#include "engine/core/Log.h"
#include "game/story/progress/Menu.h"
#include "game/story/progress/StoryManager.h"

namespace game {

using namespace engine::scene;

void Menu_InPreview::describe(Operations<Menu_InPreview>& ops) {
    ops.add("ShowMenuList", &Menu_InPreview::ShowMenuList);
    ops.add("ClickMenu", &Menu_InPreview::ClickMenu);
}

void Menu_InPreview::created() {
    // Searches below this controller's own node first, so a node of the same name elsewhere is not
    // picked up by mistake.
    auto below = [this](const char* name) -> Node& {
        if (Node* n = node().find(name)) return *n;
        return nodeNamed(name);
    };
    Menulist = &below("previewMenulist");
    bg2 = &below("previewBg2");
    ModelBox = &nodeNamed("NextStoryModel");
}

void Menu_InPreview::started() {
    Menulist->setShown(false);
    bg2->setShown(false);
}

// The list may have been hidden without toggleShow being cleared. Resetting it here makes the next
// press open the list instead of closing one that is already gone.
void Menu_InPreview::shown() {
    if (toggleShow && !Menulist->shownSelf()) toggleShow = false;
}

void Menu_InPreview::ShowMenuList() {
    const bool wasOpen = toggleShow;
    toggleShow = !toggleShow;
    if (wasOpen) {
        bg2->setShown(false);
        Menulist->setShown(false);
        ModelBox->setShown(true);
        if (StoryManager::ins) StoryManager::ins->RestartPreviewMotions();
    } else {
        bg2->setShown(true);
        Menulist->setShown(true);
        ModelBox->setShown(false);
    }
}

void Menu_InPreview::HideList() {
    bg2->setShown(false);
    Menulist->setShown(false);
    toggleShow = false;
}

void Menu_InPreview::CloseList() {
    HideList();
    ModelBox->setShown(true);
}

void Menu_InPreview::ClickMenu(const std::string& name) {
    StoryManager* sm = StoryManager::ins;
    if (!sm) {
        engine::logWarning("Menu_InPreview." + name + ": no story controller in this scene");
        return;
    }
    if (name == "Home") {
        CloseList();
        sm->ShowPopup2();
    } else if (name == "Save") {
        // HideList, unlike CloseList, leaves the models hidden behind the save panel. "Next" tells
        // Menu::ClickBack to bring the preview's list back afterwards.
        HideList();
        if (Menu::ins) Menu::ins->savePanel_param = "Next";
        sm->ShowSavePanel();
    }
}

} // namespace game
