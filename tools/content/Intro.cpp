// The intro movie and the title picture.
#include "tools/content/Intro.h"

#include "tools/content/Synth.h"
#include "tools/encode/Encode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace content {

namespace {

// The size and rate are shared by the background, the movie header and the frame timing, but the
// sun, the rooftops and the sparkles use coordinates written out for 720 × 1280. A new size needs
// those numbers redrawn too.
constexpr int kWidth = 720, kHeight = 1280, kFps = 24;

Image paintedBackground() {
    Image im(kWidth, kHeight);
    im.fillAll(linear({0, 0}, {0, float(kHeight)},
                      {{0, hex("#2b1d3a")}, {0.45f, hex("#7a3f6e")}, {0.8f, hex("#e58fb0")}, {1, hex("#ffd3c2")}}));
    // A low sun and soft lights, as a stage seen from the seats.
    im.fill(circle({360, 1010}, 260), radial({360, 1010}, 260, {{0, hex("#fff1d6", 0.9f)}, {1, hex("#ffb3a8", 0)}}));
    // The fixed seed puts the same 26 lights in the same places on each call. A draw added or
    // moved inside the loop shifts every light after it.
    Rng rng(20261224);
    for (int i = 0; i < 26; ++i) {
        V2 c{rng.uniform(0, kWidth), rng.uniform(80, 900)};
        float r = rng.uniform(18, 70);
        im.fill(circle(c, r), radial(c, r, {{0, hex("#ffe6f2", rng.uniform(0.15f, 0.4f))}, {1, hex("#ffe6f2", 0)}}));
    }
    // Rooftops against the sky.
    im.fill(polygon({{0, 1280},
                     {0, 1090},
                     {90, 1060},
                     {150, 1100},
                     {240, 1040},
                     {330, 1085},
                     {420, 1030},
                     {520, 1080},
                     {600, 1050},
                     {720, 1095},
                     {720, 1280}}),
            hex("#3b2340"));
    im.grain(0.01f, 7);
    return im;
}

// One sparkle, its size breathing with the phase.
void sparkle(Image& im, V2 c, float size, float opacity) {
    // Skips the work when nothing would show: the caller passes size 0 for half of each twinkle,
    // and opacity 0 until the title starts to appear.
    if (size <= 0.5f || opacity <= 0) return;
    im.fill(star(c, size, 0.3f), hex("#fffbe8"), soft(1.5f, opacity, Blend::Screen));
    im.fill(circle(c, size * 1.6f), radial(c, size * 1.6f, {{0, hex("#fff3c8", 0.5f)}, {1, hex("#fff3c8", 0)}}),
            soft(0, opacity, Blend::Screen));
}

// The length of these samples also sets the length of the movie, because writeIntroMovie derives
// its frame count from them.
Samples sting() {
    nlohmann::json track = {
        {"tempo", 120},
        {"reverb", 0.35},
        {"chords", {"Fmaj7", "Cmaj7"}},
        {"layers",
         {{{"instrument", "pad"}, {"part", "chords"}, {"gain", 0.18}},
          {{"instrument", "epiano"}, {"part", "arp"}, {"pattern", "0 1 2 3 2 3 4 3"}, {"step", 0.5}, {"gain", 0.22}},
          {{"instrument", "piano"},
           {"part", "melody"},
           {"gain", 0.45},
           {"notes", "C5:1 E5:1 G5:2 | E5:1 G5:1 C6:2"}}}}};
    Samples s = renderMusic(track, 11);
    Samples shine = renderEffect("sparkle", 3);
    for (std::size_t i = 0; i < shine.size() && i < s.size(); ++i) s[i] += 0.6f * shine[i];
    // The loop's reverb tail is not wanted at the end of a single play: fade out.
    const std::size_t fade = std::size_t(kSampleRate * 0.6);
    // Counts back from the last sample, which is multiplied by 0; the gain climbs to nearly 1 at
    // 0.6 seconds before the end.
    for (std::size_t i = 0; i < fade && i < s.size(); ++i) s[s.size() - 1 - i] *= float(i) / float(fade);
    normalise(s, 0.8f);
    return s;
}

} // namespace

Image titlePicture() {
    Image im(640, 300);
    drawText(im, "QUORVEL", {320, 150}, {Font::Myeongjo, 118, hex("#fff4f8"), 5, hex("#7a2f5e")});
    drawText(im, "너와 함께하는 연습실", {320, 250}, {Font::SquareRoundBold, 40, hex("#ffe0ec"), 3, hex("#5a2448")});
    return im;
}

bool writeIntroMovie(const std::string& path, std::string* error) {
    const Image background = paintedBackground();
    const Image title = titlePicture();
    encode::OggMovie movie;
    movie.width = kWidth;
    movie.height = kHeight;
    movie.fps = kFps;
    movie.sound = sting();
    movie.rate = kSampleRate;
    // Rounded up so that the picture lasts at least as long as the sound: 4.01 seconds at 24
    // frames a second is 96.24, so 97 frames.
    movie.frames = int(std::ceil(double(movie.sound.size()) / kSampleRate * kFps));
    // Captures the background and title by reference, so both must outlive the writeOggMovie call.
    // Each frame starts from a fresh copy of the background, or the sparkles and title would pile
    // up from frame to frame.
    movie.frame = [&](int i, std::vector<std::uint8_t>& rgba) {
        const float t = float(i) / kFps;
        Image frame = background;
        // The title rises and fades in over the first second and a half.
        const float in = std::clamp((t - 0.3f) / 1.2f, 0.f, 1.f);
        // Smooth start and stop: at 0.9 seconds in is 0.5 and ease is 0.5, so the title stands at
        // 440, halfway from 460 to 420, at half opacity.
        const float ease = in * in * (3 - 2 * in);
        frame.draw(title, (kWidth - title.width()) / 2.0f, 420 + 40 * (1 - ease), 1, ease);
        for (int k = 0; k < 5; ++k) {
            // The offset of 1.3 per sparkle makes the five twinkle in turn. Negative sines are
            // clamped to 0 below, so each one is hidden for half of its cycle of about 2.9
            // seconds.
            float phase = t * 2.2f + float(k) * 1.3f;
            V2 at{120.f + 120.f * float(k), 400.f + 60.f * std::sin(float(k) * 2.1f)};
            sparkle(frame, at, 14 * std::max(0.f, std::sin(phase)), ease);
        }
        rgba = frame.rgba8();
    };
    std::string why;
    if (encode::writeOggMovie(path, movie, why)) return true;
    if (error) *error = "intro movie: " + why;
    return false;
}

} // namespace content
