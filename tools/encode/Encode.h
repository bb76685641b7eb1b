// Encoders for content and test fixtures, on FFmpeg's libraries: Ogg Vorbis sound and small
// movies of solid-colour frames with an optional tone. (WAV and PNG are the engine's own:
// engine::media::encodeWav, engine::media::encodePng.)
//
//   std::string why;
//   std::string ogg = encode::oggVorbis(samples, 22050, 1, 56000, &why);   // empty on failure
//   encode::writeMovie(path, encode::MovieSpec{...}, why);
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace encode {

// Ogg Vorbis of interleaved samples in −1..1 (frames × channels). Same input, same bytes.
// Uses libvorbis, else FFmpeg's own experimental encoder; empty with *error when neither opens.
std::string oggVorbis(const std::vector<float>& interleaved, int rate, int channels, int bitRate, std::string* error);

struct Rgb {
    std::uint8_t r, g, b;
};

struct MovieSpec {
    const char* container = "avi"; // a libavformat muxer name
    const char* codec = "mpeg4";   // a libavcodec encoder name
    int width = 64, height = 48;
    int fps = 10;
    std::vector<Rgb> frames; // one solid colour per frame
    bool sound = false;      // a 440 Hz tone as long as the picture, 8 kHz mono PCM
};

// Writes the movie to `path`; false with a reason.
bool writeMovie(const std::string& path, const MovieSpec& spec, std::string& why);

// A movie of drawn frames with a mono sound track: Theora picture and Vorbis sound in Ogg.
struct OggMovie {
    int width = 0, height = 0; // even
    int fps = 24;
    int frames = 0;
    // Fills frame i as straight RGBA8, width × height, rows top to bottom.
    std::function<void(int i, std::vector<std::uint8_t>& rgba)> frame;
    std::vector<float> sound; // mono samples in −1..1
    int rate = 22050;
    int quality = 7; // Theora quantiser scale (lower is better)
};
bool writeOggMovie(const std::string& path, const OggMovie& movie, std::string& why);

} // namespace encode
