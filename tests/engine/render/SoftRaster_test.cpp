// The raster path's two-pixels-at-a-time inner loop against the one-pixel loop other machines
// run: the same words for every transform, tint and span length, over a picture with clear,
// soft and solid texels and a destination that is not blank.
#include "engine/render/sdl/SoftRaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using engine::model2d::Affine2D;
using engine::render::RasterClip;
using engine::render::rasterPicture;
using engine::render::RasterTarget;

namespace {

// Premultiplied texels: a quarter clear, a quarter solid, the rest soft.
std::vector<std::uint32_t> picture(int w, int h, std::mt19937& rng) {
    std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h));
    for (std::uint32_t& p : px) {
        const std::uint32_t kind = rng() % 4, a = kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256;
        auto c = [&] { return a ? std::uint32_t(rng() % (a + 1)) : 0u; };
        p = a << 24 | c() << 16 | c() << 8 | c();
    }
    return px;
}

TEST(SoftRaster, WideInnerLoopDrawsTheSameWordsAsThePlainOne) {
    constexpr double kPi = 3.14159265358979;
    auto turned = [](double degrees, double scale, float tx, float ty) {
        const double r = degrees * kPi / 180;
        return Affine2D{float(scale * std::cos(r)),
                        float(scale * std::sin(r)),
                        float(-scale * std::sin(r)),
                        float(scale * std::cos(r)),
                        tx,
                        ty};
    };
    struct Case {
        const char* name;
        Affine2D m;
        std::uint8_t tint[4];
    };
    const Case cases[] = {
        {"as it is, a third of a pixel off", Affine2D{1, 0, 0, 1, 20.33f, 10.67f}, {255, 255, 255, 255}},
        {"enlarged 3.7 times, faded", Affine2D{3.7f, 0, 0, 3.7f, 5.5f, 2.25f}, {255, 255, 255, 128}},
        {"shrunk, tinted", Affine2D{0.45f, 0, 0, 0.45f, 40.1f, 30.9f}, {200, 90, 255, 255}},
        {"turned 30 degrees, tinted and faded", turned(30, 1.3, 90.4f, 5.2f), {255, 128, 64, 200}},
        {"turned 200 degrees, flipped", Affine2D{-1.1f, 0.2f, 0.3f, 0.9f, 150.7f, 40.3f}, {255, 255, 255, 255}},
        {"a breath larger", turned(-2, 1.004, 30.02f, 20.49f), {255, 255, 255, 3}},
    };
    std::mt19937 rng(7);
    const int pw = 73, ph = 51; // the region: odd sizes, inside a wider picture
    const std::vector<std::uint32_t> pic = picture(pw + 9, ph + 4, rng);
    std::vector<std::uint32_t> ground(220 * 200);
    for (std::uint32_t& p : ground) p = rng();
    for (const Case& c : cases)
        for (int clipRight : {219, 140, 101}) { // clips end spans on odd and even pixels
            std::vector<std::uint32_t> plain = ground, wide = ground;
            const RasterClip clip{1, 2, clipRight, 199};
            for (auto [px, plainLoop] : {std::pair{&plain, true}, std::pair{&wide, false}})
                rasterPicture(RasterTarget{px->data(), 220, 200, 220}, clip, pic.data(), pw + 9, 5, 2, pw, ph, c.m,
                              c.tint, plainLoop);
            int drawn = 0, differing = 0;
            for (std::size_t i = 0; i < ground.size(); ++i) {
                drawn += plain[i] != ground[i];
                differing += plain[i] != wide[i];
            }
            EXPECT_GT(drawn, 100) << c.name;
            EXPECT_EQ(differing, 0) << c.name << ", clipped at " << clipRight;
        }
}

} // namespace
