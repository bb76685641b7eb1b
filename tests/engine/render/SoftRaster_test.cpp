// The raster path's shortcuts against its one-pixel loop without them (what machines without
// SSE2 run): the two-pixel loop, and rows kept to where the picture is not clear, give the same
// words for every transform, tint, span length and clear margin, over clear, soft and solid
// texels and a destination that is not blank.
#include "engine/render/sdl/SoftRaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using engine::model2d::Affine2D;
using engine::render::contentBox;
using engine::render::RasterBox;
using engine::render::RasterClip;
using engine::render::rasterPicture;
using engine::render::RasterTarget;

namespace {

// Premultiplied texels: a quarter clear, a quarter solid, the rest soft, but solid in a band
// across the middle; all clear outside `inside`.
std::vector<std::uint32_t> picture(int w, int h, RasterClip inside, std::mt19937& rng) {
    std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool band = y >= h / 3 && y < h / 2;
            const std::uint32_t kind = band ? 1 : rng() % 4, a = kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256;
            auto c = [&] { return a ? std::uint32_t(rng() % (a + 1)) : 0u; };
            const bool in = x >= inside.x0 && x < inside.x1 && y >= inside.y0 && y < inside.y1;
            px[std::size_t(y * w + x)] = in ? a << 24 | c() << 16 | c() << 8 | c() : 0;
        }
    return px;
}

TEST(SoftRaster, WideLoopAndClearMarginsDrawTheSameWordsAsThePlainLoop) {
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
    const int pw = 73, ph = 51, rx = 5, ry = 2; // the region: odd sizes, inside a wider picture
    std::vector<std::uint32_t> ground(220 * 200);
    for (std::uint32_t& p : ground) p = rng();
    // Clear margins inside the region: none (texels outside it are not clear either), one
    // texel, two (as the models' pictures have), six.
    for (int margin : {-3, 1, 2, 6}) {
        const RasterClip inside{rx + margin, ry + margin, rx + pw - margin, ry + ph - margin};
        const std::vector<std::uint32_t> pic = picture(pw + 9, ph + 4, inside, rng);
        const RasterBox box = contentBox(pic, pw + 9, ph + 4);
        for (const Case& c : cases)
            for (int clipRight : {219, 140, 101}) { // clips end spans on odd and even pixels
                auto draw = [&](const RasterBox* content, bool plainLoop) {
                    std::vector<std::uint32_t> px = ground;
                    rasterPicture(RasterTarget{px.data(), 220, 200, 220}, RasterClip{1, 2, clipRight, 199}, pic.data(),
                                  pw + 9, rx, ry, pw, ph, c.m, c.tint, content, plainLoop);
                    return px;
                };
                const std::vector<std::uint32_t> plain = draw(nullptr, true);
                int drawn = 0;
                for (std::size_t i = 0; i < ground.size(); ++i) drawn += plain[i] != ground[i];
                EXPECT_GT(drawn, 100) << c.name;
                for (auto [content, plainLoop] :
                     {std::pair{(const RasterBox*)nullptr, false}, {&box, true}, {&box, false}})
                    EXPECT_TRUE(draw(content, plainLoop) == plain)
                        << c.name << ", margin " << margin << ", clipped at " << clipRight
                        << (content ? ", content box" : "") << (plainLoop ? "" : ", wide loop");
            }
    }
}

} // namespace
