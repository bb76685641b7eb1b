// Button sounds.
#include "game/startup/DontDestroy.h"

#include "engine/core/Log.h"
#include "engine/storage/Prefs.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

namespace game {

using namespace engine::scene;

namespace {

void put16(std::string& s, std::uint16_t v) {
    s += char(v & 0xff);
    s += char(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, std::uint16_t(v & 0xffff));
    put16(s, std::uint16_t(v >> 16));
}

std::shared_ptr<const engine::media::AudioClip> clip(const char* name, double frequency) {
    std::string error;
    auto c = engine::media::loadAudioClip(ButtonClickWav(frequency, 0.08), name, &error);
    if (!c) engine::logError(std::string("button sound ") + name + ": " + error);
    return c;
}

} // namespace

std::string ButtonClickWav(double frequency, double seconds) {
    constexpr std::uint32_t rate = 22050;
    const auto samples = std::uint32_t(seconds * rate);
    std::string pcm;
    pcm.reserve(samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i) {
        double t = double(i) / rate;
        double fade = 1.0 - double(i) / samples;  // dies away, so the click has no hard edge
        double v = std::sin(2 * std::numbers::pi * frequency * t) * fade * fade * 0.5;
        put16(pcm, std::uint16_t(std::int16_t(v * 32767)));
    }
    std::string wav = "RIFF";
    put32(wav, 36 + std::uint32_t(pcm.size()));
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);  // PCM
    put16(wav, 1);  // mono
    put32(wav, rate);
    put32(wav, rate * 2);
    put16(wav, 2);
    put16(wav, 16);
    wav += "data";
    put32(wav, std::uint32_t(pcm.size()));
    return wav + pcm;
}

void DontDestroy::describe(Operations<DontDestroy>& ops) {
    ops.add("ApplySettingVolume", &DontDestroy::ApplySettingVolume);
    ops.add("PlayButtonSound1", &DontDestroy::PlayButtonSound1);
    ops.add("PlayButtonSound2", &DontDestroy::PlayButtonSound2);
}

void DontDestroy::created() {
    audioSource = node().get<AudioPlayer>();
    if (!audioSource) audioSource = &node().add<AudioPlayer>();
    press1 = clip("press1", 1320);
    press2 = clip("press2", 880);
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
