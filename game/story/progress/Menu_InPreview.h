// The reduced menu of the next-episode preview: leave (asking first whether to save) or
// save, with the previewed characters hidden while its list is open. The settings button of
// the same list goes to the story menu (Menu.ClickMenu:NextSetting). It sits on the
// preview's own node, so it answers the back key only while the preview is shown.
#pragma once
#include "engine/scene/Controller.h"

#include <string>

namespace game {

class Menu_InPreview : public engine::scene::ControllerOf<Menu_InPreview> {
public:
    static void describe(engine::scene::Operations<Menu_InPreview>& ops);

    engine::scene::Node* Menulist = nullptr;
    engine::scene::Node* bg2 = nullptr;
    engine::scene::Node* ModelBox = nullptr; // the preview's models (the story's NextStoryModel)
    bool toggleShow = false;

    void created() override;
    void started() override;
    void shown() override;

    void ShowMenuList();
    void ClickMenu(const std::string& name);
    // Closes the list with the models shown again (also when the story menu opens the
    // settings from it).
    void CloseList();

private:
    void HideList();
};

} // namespace game
