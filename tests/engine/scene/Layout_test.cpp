// Layout files: refusal of bad text, and rectangles from anchors, pivot and size.
#include "tests/engine/scene/SceneFixture.h"

using namespace engine;
using namespace engine::scene;
using namespace scene_fixture;
using testing_support::TestWorld;

// Layout text goes through buildLayout, and rectangles are worked out on nodes built by hand, with
// no scene loaded. Text that cannot be parsed, or nodes that are not a list, fails the whole
// layout, while a wrong value inside a node does not.
TEST(Layout, BadTextIsRefusedWithAReason) {
    BuiltLayout out;
    std::string error;
    EXPECT_FALSE(buildLayout("{", out, error));
    EXPECT_FALSE(buildLayout(R"({"nodes": 3})", out, error));
    EXPECT_TRUE(
        buildLayout(R"({"nodes": [{"name": "a", "rect": {"size": "big"}, "button": {"onClick": "x"}}]})", out, error));
}

TEST(Layout, RectsFromAnchorsPivotAndSize) {
    Node root("root");
    root.viewRect = Rect{0, 0, 720, 1280};
    Node& box = root.createChild("box");
    box.rect.anchorMin = {0, 1};
    box.rect.anchorMax = {1, 1};
    box.rect.pivot = {0.5f, 1};
    box.rect.position = {0, -40};
    box.rect.size = {-40, 300};
    // Stretched across the root, the width is 720 - 40 = 680, centred at x 360, so the left edge
    // is at 20. The pivot is the bottom edge, 40 above the root's, so y runs from 940 to 1240.
    Rect r = box.worldRect();
    EXPECT_FLOAT_EQ(r.x, 20);
    EXPECT_FLOAT_EQ(r.width, 680);
    EXPECT_FLOAT_EQ(r.y, 1280 - 40 - 300);
    EXPECT_FLOAT_EQ(r.height, 300);
    Node& inner = box.createChild("inner");
    // Only the size is set: the default anchors and pivot centre a node in its parent.
    inner.rect.size = {100, 50};
    Rect i = inner.worldRect();
    EXPECT_FLOAT_EQ(i.x + i.width / 2, r.x + r.width / 2);
    EXPECT_FLOAT_EQ(i.y + i.height / 2, r.y + r.height / 2);
}
