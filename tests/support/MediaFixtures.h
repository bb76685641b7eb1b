// Small media files made in code for scene tests: a flat picture and a silent sound.
#pragma once
#include "engine/media/Image.h"
#include "engine/media/audio/Audio.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A PNG of w × h pixels, every channel `shade`.
inline std::string FlatPng(int w, int h, std::uint8_t shade) {
    std::vector<std::uint8_t> rgba(std::size_t(w) * std::size_t(h) * 4, shade);
    return engine::media::encodePng(rgba.data(), w, h);
}

// A silent mono 16-bit PCM WAV of `seconds` at `rate` samples a second.
inline std::string SilentWav(double seconds, std::uint32_t rate = 8000) {
    const std::vector<std::int16_t> silence(std::size_t(seconds * rate), 0);
    return engine::media::encodeWav(silence, int(rate));
}

} // namespace testing_support
