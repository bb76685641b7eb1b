/*
 * Turns the pages of a picture guide inside a panel. BindGuide must run first, since the other
 * methods use the node pointers it fills. Opening and both turning buttons go through ShowPage,
 * which limits the index, loads the picture and sets which buttons are visible; closing only hides
 * the panel.
 */
#include "game/startup/GuidePager.h"

#include "engine/core/Log.h"
#include "engine/scene/Layout.h"

#include <algorithm>

namespace game {

using namespace engine::scene;

void GuidePager::BindGuide(Controller& owner) {
    GuideUI = &owner.nodeNamed("GuideUI");
    guideImage = &owner.widget<Image>("guideImage");
    nextGuideBtn = &owner.nodeNamed("nextGuideBtn");
    previousGuideBtn = &owner.nodeNamed("previousGuideBtn");
    // A page is decoded when it is first shown: most screens open without the guide.
    guideSprites.assign(guidePages.size(), nullptr);
    if (guideSprites.empty()) engine::logWarning(owner.className() + ": no guide pages");
}

void GuidePager::ResetGuide() {
    currentGuide = 0;
    GuideUI->setShown(false);
}

void GuidePager::ShowPage(int page) {
    const int last = int(guideSprites.size()) - 1;
    if (last < 0) {
        guideImage->sprite = nullptr;
        nextGuideBtn->setShown(false);
        previousGuideBtn->setShown(false);
        return;
    }
    // With three pages, a request for page 3 stays on 2 and one for -1 stays on 0.
    currentGuide = std::clamp(page, 0, last);
    auto& sprite = guideSprites[std::size_t(currentGuide)];
    // The sprite is kept in its slot, so turning back does not fetch it again.
    if (!sprite) sprite = SpriteLibrary::get(guidePages[std::size_t(currentGuide)]);
    guideImage->sprite = sprite;
    nextGuideBtn->setShown(currentGuide < last);
    previousGuideBtn->setShown(currentGuide > 0);
}

void GuidePager::OnGuide() {
    GuideUI->setShown(true);
    ShowPage(0);
}

void GuidePager::NextGuide() { ShowPage(currentGuide + 1); }

void GuidePager::PrevioisGuide() { ShowPage(currentGuide - 1); }

void GuidePager::CloseGuide() { GuideUI->setShown(false); }

} // namespace game
