// The guide pages: a panel GuideUI with one picture (guideImage) turned page by page with
// the buttons nextGuideBtn and previousGuideBtn, closed by guideClose. The main screen and
// the in-story menu each are a GuidePager on their own nodes; a controller derives from it
// beside its ControllerOf<T>, binds it in created() and registers its operations:
//
//   class Menu : public ControllerOf<Menu>, public GuidePager { … };
//   ops.add("OnGuide", &Menu::OnGuide);                 // and NextGuide, PrevioisGuide, CloseGuide
//   ops.field<std::vector<std::string>>("guidePages", &Menu::guidePages);  // optional
//   BindGuide(*this);                                    // in created()
//
// The pages are built-in pictures named in guidePages (app/sprites/NAME.png); the layout may
// set other names. A button never leads past either end: each is hidden at its end.
#pragma once
#include "engine/media/Image.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"

#include <memory>
#include <string>
#include <vector>

namespace game {

class GuidePager {
public:
    engine::scene::Node* GuideUI = nullptr;
    engine::scene::Image* guideImage = nullptr;
    engine::scene::Node* nextGuideBtn = nullptr;
    engine::scene::Node* previousGuideBtn = nullptr;
    std::vector<std::string> guidePages{"guide_1", "guide_2", "guide_3"};
    std::vector<std::shared_ptr<const engine::media::Sprite>> guideSprites; // null until first shown
    int currentGuide = 0;

    // Finds the nodes anywhere in the owner's scene; the pages of guidePages load when shown.
    void BindGuide(engine::scene::Controller& owner);
    // Back to page 0 with the panel closed (a screen's start).
    void ResetGuide();

    // Opens the panel on page 0; the next button only when there is a second page.
    void OnGuide();
    void NextGuide();
    void PrevioisGuide();
    void CloseGuide();

protected:
    GuidePager() = default;
    ~GuidePager() = default;

private:
    void ShowPage(int page);
};

} // namespace game
