// Sound files made in the tests: WAV variants and Ogg pages written by hand (shapes the
// ordinary writers never make), and real Ogg Vorbis from tools/encode.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct WavShape {
    std::uint32_t rate = 8000;
    std::uint16_t channels = 1;
    std::uint16_t bits = 16;
    std::uint16_t tag = 1;    // 1 PCM, 3 float, 0xfffe extensible
    std::uint16_t subTag = 1; // sub-format of an extensible file
    std::uint32_t frames = 8000;
    std::string chunksBeforeData; // extra chunks between format and data
    bool dataBeforeFormat = false;
    std::int64_t declaredDataBytes = -1; // -1: the real size
};

std::string makeWav(const WavShape& shape);
std::string riffChunk(const std::string& id, const std::string& body);

// One Ogg page holding the packets (lacing and checksum filled in).
std::string oggPage(std::uint8_t flags, std::uint64_t granule, std::uint32_t serial, std::uint32_t sequence,
                    const std::vector<std::string>& packets);
// A Vorbis identification header packet.
std::string vorbisIdHeader(std::uint32_t rate, std::uint8_t channels);

// Ogg Vorbis of a quiet tone; empty when no Vorbis encoder exists.
std::string encodeOggVorbis(int rate, int channels, int frames);

} // namespace fixtures
