// A fade of one image between two opacities: fade in up to opaque, fade out down to
// transparent (and then hidden). One per scene that uses it, on the image it fades.
// A start request while a fade runs is ignored, not queued.
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"

namespace game {

class FadeAni : public engine::scene::ControllerOf<FadeAni> {
public:
    static void describe(engine::scene::Operations<FadeAni>& ops);

    float animTime = 1; // seconds of a fade
    float start = 0;    // opacity at the start of the interpolation
    float end = 1;      // opacity at its end
    float time = 0;     // progress of the fade in, 0..1
    float time2 = 1;    // progress of the fade out, 1..0
    bool isPlaying = false;
    engine::scene::Image* fadeImage = nullptr;
    engine::scene::Node* fadeobj = nullptr;

    void created() override;

    // Fades in from `start`; ignored while a fade runs.
    void StartFadeAnim();
    // Shows the object and fades out from `end`, then hides it; ignored while a fade runs
    // or while the object is not shown.
    void StartFadeOutAnim();

private:
    engine::Task FadeIn();
    engine::Task FadeOut();
    float OpacityAt(float t) const;
    float Step() const;
};

} // namespace game
