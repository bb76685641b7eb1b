// Opening a ~200-entry bundle from memory, name lookups (hit and miss), taking a picture
// the first time (read + decode) and again (kept), and reading a text entry.
#include "engine/bundle/Bundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/media/Image.h"
#include "engine/media/audio/Audio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using engine::bundle::AssetKind;
using engine::bundle::Bundle;

// openFromMemory checks the entry count against the sum of these, 200, so a new kind of entry in
// archive() has to be added there too.
constexpr int kPictures = 100, kClips = 50, kTexts = 50;

// A 128 × 128 gradient picture: enough structure that PNG does real work.
std::string picture(int seed) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(128 * 128 * 4);
    // The sums wrap at 256: with x = 127 and seed = 99 red is 353, stored as 97. The seed shifts
    // red and blue, so the pictures differ from one another.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            rgba.insert(rgba.end(),
                        {std::uint8_t(x * 2 + seed), std::uint8_t(y * 2), std::uint8_t((x ^ y) + seed), 255});
    return engine::media::encodePng(rgba.data(), 128, 128);
}

// 0.25 s of 22 050 Hz mono 16-bit PCM.
std::string wav(int seed) {
    // Integer division gives 5512 samples. The seed changes the pitch slightly, so no two clips
    // hold the same tone.
    const int rate = 22050, samples = rate / 4;
    std::vector<std::int16_t> tone;
    for (int i = 0; i < samples; ++i) tone.push_back(std::int16_t(6000 * std::sin(i * (0.05 + seed * 0.001))));
    return engine::media::encodeWav(tone, rate);
}

const std::string& archive() {
    // Built once, on the first call, and shared by the benchmarks. They make that call before
    // their loop or while timing is paused, so encoding 100 pictures is not measured.
    static const std::string bytes = [] {
        std::vector<engine::bundle::BundleFile> files;
        for (int i = 0; i < kPictures; ++i) files.push_back({"pictures/p" + std::to_string(i) + ".png", picture(i)});
        for (int i = 0; i < kClips; ++i) files.push_back({"sounds/s" + std::to_string(i) + ".wav", wav(i)});
        // Each text is 2013 bytes: the 2000 digits are there for bulk, and the benchmarks only
        // read the text or list its name.
        for (int i = 0; i < kTexts; ++i)
            files.push_back(
                {"motions/" + std::to_string(i) + ".motion.json", R"({"curves":[)" + std::string(2000, '1') + "]}"});
        return engine::bundle::packBundle(std::move(files));
    }();
    return bytes;
}

// Gives bare names without folder or extension: "p" yields "p0", which finds the entry
// "pictures/p0.png".
std::vector<std::string> names(const char* prefix, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(std::string(prefix).append(std::to_string(i)));
    return out;
}

void openFromMemory(benchmark::State& state) {
    const std::string& bytes = archive();
    for (auto _ : state) {
        auto bundle =
            Bundle::fromBytes(bytes, "bench"); // includes copying the bytes, as a caller keeping its answer would
        // SkipWithError marks the run as failed, so a bundle that did not open or is short of
        // entries cannot pass for a fast one.
        if (!bundle || bundle->entryCount() != kPictures + kClips + kTexts) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(bundle);
    }
    state.counters["archive_bytes"] = double(bytes.size());
}
BENCHMARK(openFromMemory)->Unit(benchmark::kMicrosecond);

void lookupHit(benchmark::State& state) {
    auto bundle = Bundle::fromBytes(archive(), "bench");
    // The names are made before the loop, so that building strings is not timed with the lookup.
    const auto wanted = names("p", kPictures);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bundle->contains(wanted[i], AssetKind::Picture));
        i = (i + 1) % wanted.size();
    }
}
BENCHMARK(lookupHit);

// Asks through picture() where lookupHit uses contains(), so the two times differ by more than hit
// against miss.
void lookupMiss(benchmark::State& state) {
    auto bundle = Bundle::fromBytes(archive(), "bench");
    const auto wanted = names("absent", kPictures);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bundle->picture(wanted[i]));
        i = (i + 1) % wanted.size();
    }
}
BENCHMARK(lookupMiss);

void pictureFirstTake(benchmark::State& state) {
    std::shared_ptr<Bundle> bundle;
    const auto wanted = names("p", kPictures);
    // Starting at kPictures makes the first pass open a bundle.
    int next = kPictures;
    for (auto _ : state) {
        // A picture counts as a first take once per bundle, so after 100 takes a fresh bundle
        // replaces the used one. Opening it and letting go of the old one happen while the clock
        // is stopped.
        if (next == kPictures) {
            state.PauseTiming();
            bundle = Bundle::fromBytes(archive(), "bench");
            next = 0;
            state.ResumeTiming();
        }
        auto sprite = bundle->picture(wanted[next++]);
        if (!sprite) state.SkipWithError("picture missing");
        benchmark::DoNotOptimize(sprite);
    }
}
BENCHMARK(pictureFirstTake)->Unit(benchmark::kMicrosecond);

void pictureKept(benchmark::State& state) {
    auto bundle = Bundle::fromBytes(archive(), "bench");
    const std::string name = "p7";
    // This take pays for the read and decode, leaving the loop to time only repeats.
    bundle->picture(name);
    for (auto _ : state) benchmark::DoNotOptimize(bundle->picture(name));
}
BENCHMARK(pictureKept);

void textRead(benchmark::State& state) {
    auto bundle = Bundle::fromBytes(archive(), "bench");
    for (auto _ : state) benchmark::DoNotOptimize(bundle->textOf("7.motion.json"));
}
BENCHMARK(textRead)->Unit(benchmark::kMicrosecond);

void motionListing(benchmark::State& state) {
    auto bundle = Bundle::fromBytes(archive(), "bench");
    for (auto _ : state) benchmark::DoNotOptimize(bundle->fileNames(".motion.json"));
}
BENCHMARK(motionListing)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
