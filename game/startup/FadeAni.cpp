// Fades: opacity interpolated once a frame over animTime seconds of game time.
#include "game/startup/FadeAni.h"

#include "engine/core/Log.h"
#include "engine/scene/World.h"

#include <algorithm>

namespace game {

using namespace engine::scene;

void FadeAni::describe(Operations<FadeAni>& ops) {
    ops.add("StartFadeAnim", &FadeAni::StartFadeAnim);
    ops.add("StartFadeOutAnim", &FadeAni::StartFadeOutAnim);
}

void FadeAni::created() {
    fadeobj = &node();
    fadeImage = node().get<Image>();
    if (!fadeImage) engine::logWarning("FadeAni: " + node().name + " has no image to fade");
}

float FadeAni::OpacityAt(float t) const { return start + (end - start) * std::clamp(t, 0.0f, 1.0f); }

// The part of a fade that this frame's time covers (a fade of no length ends at once).
float FadeAni::Step() const {
    float dt = float(World::current().clock().deltaTime());
    return animTime > 0 ? dt / animTime : 1.0f;
}

void FadeAni::StartFadeAnim() {
    if (isPlaying) return;
    startTask(FadeIn());
}

void FadeAni::StartFadeOutAnim() {
    if (isPlaying || !fadeobj->shown()) return;
    startTask(FadeOut());
}

// Both fades also end when the interpolation is complete, so a layout whose opacities do
// not reach fully opaque or transparent cannot leave a fade running for ever.
engine::Task FadeAni::FadeIn() {
    isPlaying = true;
    const Color c = fadeobj->color;
    time = 0;
    float a = OpacityAt(time);
    while (a < 1 && time < 1) {
        time += Step();
        a = OpacityAt(time);
        fadeobj->color = Color{c.r, c.g, c.b, a};
        co_await engine::nextFrame();
    }
    isPlaying = false;
}

engine::Task FadeAni::FadeOut() {
    isPlaying = true;
    fadeobj->setShown(true);
    const Color c = fadeobj->color;
    time2 = 1;
    float a = OpacityAt(time2);
    while (a > 0 && time2 > 0) {
        time2 -= Step();
        a = OpacityAt(time2);
        fadeobj->color = Color{c.r, c.g, c.b, a};
        co_await engine::nextFrame();
    }
    isPlaying = false;
    fadeobj->setShown(false);
}

} // namespace game
