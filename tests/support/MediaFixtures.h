// Small media files made in code for scene tests: a flat picture and a silent sound.
#pragma once
#include "engine/media/Image.h"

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
    const std::uint32_t dataBytes = std::uint32_t(seconds * rate) * 2;
    std::string out;
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff); };
    auto u16 = [&](std::uint16_t v) { out += char(v & 0xff); out += char(v >> 8); };
    out += "RIFF";
    u32(36 + dataBytes);
    out += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(dataBytes);
    out.append(dataBytes, '\0');
    return out;
}

} // namespace testing_support
