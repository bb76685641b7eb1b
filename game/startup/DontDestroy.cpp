// Button sounds.
#include "game/startup/DontDestroy.h"

#include "engine/core/Log.h"
#include "engine/storage/Prefs.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace game {

using namespace engine::scene;

namespace {

// Builds a clip of 0.08 seconds, which at kClickRate is 1764 mono samples; created() makes both
// button sounds this way, so no sound file is read.
std::shared_ptr<const engine::media::AudioClip> Clip(const char* name, double frequency) {
    return engine::media::clipFromSamples(name, ButtonClickSamples(frequency, 0.08), kClickRate);
}

} // namespace

std::vector<std::int16_t> ButtonClickSamples(double frequency, double seconds) {
    // The fraction of a sample is cut off. A length that comes to zero samples skips the loop, so
    // the division by count is never reached.
    const auto count = std::uint32_t(seconds * kClickRate);
    std::vector<std::int16_t> samples;
    samples.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        double t = double(i) / kClickRate;
        double fade = 1.0 - double(i) / count; // dies away, so the click has no hard edge
        // Squaring the fade makes the click drop quickly: halfway through, fade is 0.5 and the
        // peak is 0.5 * 0.25 = 0.125. The factor 0.5 keeps the scaled value within about 16383,
        // inside the 16-bit range.
        double v = std::sin(2 * std::numbers::pi * frequency * t) * fade * fade * 0.5;
        samples.push_back(std::int16_t(v * 32767));
    }
    return samples;
}

void DontDestroy::describe(Operations<DontDestroy>& ops) {
    ops.add("ApplySettingVolume", &DontDestroy::ApplySettingVolume);
    ops.add("PlayButtonSound1", &DontDestroy::PlayButtonSound1);
    ops.add("PlayButtonSound2", &DontDestroy::PlayButtonSound2);
}

void DontDestroy::created() {
    audioSource = node().get<AudioPlayer>();
    // The player must exist before ApplySettingVolume() below, which uses audioSource without a
    // null check.
    if (!audioSource) audioSource = &node().add<AudioPlayer>();
    press1 = Clip("press1", 1320);
    press2 = Clip("press2", 880);
    ApplySettingVolume();
}

void DontDestroy::ApplySettingVolume() {
    audioSource->setVolume(engine::storage::Prefs::current().getFloat("effectvol", 1));
}

void DontDestroy::PlayButtonSound1() {
    if (press1) audioSource->playOneShot(press1);
}

void DontDestroy::PlayButtonSound2() {
    if (press2) audioSource->playOneShot(press2);
}

} // namespace game
