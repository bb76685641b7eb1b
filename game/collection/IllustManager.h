// The illustration slideshow behind a screen's title picture: the illustrations of the
// configured character that the player has unlocked fade in one after another.
//
// Layout: a node "IllustManager" carrying the controller, with the images "mainTitle",
// "mainIllust0", "mainIllust1", an optional hidden label "illustCh" (the character number,
// "1" by default) and a hidden node "illustPictures" whose children are the built-in
// pictures, one image per illustration, each node named by its illustration number.
#pragma once
#include "engine/core/Task.h"
#include "engine/media/Image.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace game {

class IllustManager : public engine::scene::ControllerOf<IllustManager> {
public:
    using SpritePtr = std::shared_ptr<const engine::media::Sprite>;

    engine::scene::Image* mainTitle = nullptr;
    std::array<engine::scene::Image*, 2> mainIllust{}; // the two layers of the cross-fade

    // ---- configuration from the layout ----
    std::string illustCh = "1";
    std::vector<std::string> illustNumbers;
    std::vector<SpritePtr> illustPictures; // one per number, same order

    std::vector<SpritePtr> hasIllust; // the unlocked ones, in the configured order
    int illustCount = 0;              // the picture shown now
    int layer = 0;                    // the mainIllust layer that shows it

    // ---- fades ----
    float start = 0, end = 1; // alpha range
    float animTime = 2;       // seconds a fade takes
    float time = 0;           // the fade-in clock
    float time2 = 1;          // the fade-out clock
    double firstHold = 4;     // seconds the first picture shows before the title goes
    double interval = 10;     // seconds between changes

    void created() override;
    void started() override;

    engine::Task GetIllust(std::string SelectedCh);
    engine::Task ChangeIllust();
    engine::Task PlayFadeIn(engine::scene::Image* fadeImg);
    engine::Task PlayFadeOut(engine::scene::Image* fadeImg);

private:
    engine::Task Run();
    float AlphaAt(float t) const;
    float Step() const;
};

} // namespace game
