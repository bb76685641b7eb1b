// The view's fit into windows of other shapes, and pointer positions mapped both ways.
#include "engine/render/Letterbox.h"

#include <gtest/gtest.h>

using engine::render::Letterbox;
using engine::scene::Vec2;

namespace {
struct Case {
    float windowW, windowH;
    float scale, offsetX, offsetY;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.windowW << " x " << c.windowH; }
class Fit : public ::testing::TestWithParam<Case> {};
} // namespace

TEST_P(Fit, ScalesCentresAndMapsBack) {
    const Case& c = GetParam();
    Letterbox box = Letterbox::fit(Vec2{720, 1280}, c.windowW, c.windowH);
    EXPECT_FLOAT_EQ(box.scale, c.scale);
    EXPECT_FLOAT_EQ(box.offsetX, c.offsetX);
    EXPECT_FLOAT_EQ(box.offsetY, c.offsetY);
    // The view's corners land on the bars' inner edges.
    Vec2 topLeft = box.toWindow({0, 0}), bottomRight = box.toWindow({720, 1280});
    EXPECT_FLOAT_EQ(topLeft.x, c.offsetX);
    EXPECT_FLOAT_EQ(topLeft.y, c.offsetY);
    EXPECT_NEAR(bottomRight.x, c.windowW - c.offsetX, 1.0);
    EXPECT_NEAR(bottomRight.y, c.windowH - c.offsetY, 1.0);
    for (Vec2 p : {Vec2{0, 0}, Vec2{360, 640}, Vec2{719, 1279}, Vec2{12.5f, 1000}}) {
        Vec2 back = box.toView(box.toWindow(p));
        EXPECT_NEAR(back.x, p.x, 1e-3);
        EXPECT_NEAR(back.y, p.y, 1e-3);
    }
    // A press in a bar lies outside the view.
    if (c.offsetY > 0) {
        EXPECT_LT(box.toView({c.windowW / 2, c.offsetY / 2}).y, 0);
    }
    if (c.offsetX > 0) {
        EXPECT_LT(box.toView({c.offsetX / 2, c.windowH / 2}).x, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, Fit,
                         ::testing::Values(Case{720, 1280, 1, 0, 0},   // the reference size
                                           Case{360, 640, 0.5f, 0, 0}, // same shape, half size
                                           Case{1440, 2560, 2, 0, 0},
                                           Case{720, 1600, 1, 0, 160},  // taller: bars above and below
                                           Case{1000, 1280, 1, 140, 0}, // wider: bars left and right
                                           Case{1920, 1080, 0.84375f, 656, 0}));

TEST(Letterbox, EmptyWindowKeepsIdentity) {
    Letterbox box = Letterbox::fit(Vec2{720, 1280}, 0, 0);
    EXPECT_EQ(box.scale, 1);
    EXPECT_EQ(box.toView({10, 20}).x, 10);
}
