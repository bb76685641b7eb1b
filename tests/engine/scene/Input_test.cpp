// Pointer input: taps reach the topmost control, hits follow scroll views and their clipping.
#include "tests/engine/scene/SceneFixture.h"

using namespace engine;
using namespace engine::scene;
using namespace scene_fixture;
using testing_support::TestWorld;

// Pointer input is tested by two routes. Events pushed into the world's input are acted on when a
// frame runs, and Input::hit is asked directly which node lies under a point. The tap needs a down
// and an up at the same place, and the log is emptied after the first frame so that only what the
// tap causes is compared.
TEST_F(SceneTest, PointerTapClicksTheTopmostControl) {
    ASSERT_TRUE(t.load("Probe"));
    t.world.runFrame();
    g_log.clear();
    Rect r = t.find("Go")->worldRect();
    Vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
    t.world.input().push({InputEvent::Kind::PointerDown, centre});
    t.world.input().push({InputEvent::Kind::PointerUp, centre});
    t.world.runFrame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"hit", "say hello", "count 42"}));
}

TEST(Input, HitsFollowTheScrollAndTheClip) {
    TestWorld t;
    t.world.scenes().addLayout("List", R"({"nodes": [
      { "name": "View", "rect": { "anchor": [0, 0], "pivot": [0, 0], "size": [200, 100] }, "scroll": {},
        "children": [ { "name": "Content", "rect": { "anchor": [0, 0], "pivot": [0, 0], "size": [200, 300] },
          "children": [
            { "name": "Top", "rect": { "anchor": [0, 0], "pivot": [0, 0], "size": [200, 50] }, "button": {} },
            { "name": "Low", "rect": { "anchor": [0, 0], "pivot": [0, 0], "pos": [0, 200], "size": [200, 50] }, "button": {} }
          ] } ] } ]})");
    ASSERT_TRUE(t.load("List"));
    auto hitName = [&](float x, float y) {
        Node* n = Input::hit(t.world.scenes(), Vec2{x, y});
        return n ? n->name : std::string("-");
    };
    EXPECT_EQ(hitName(10, 10), "Top");
    // Low spans y 200 to 250 before scrolling, so only the clip at the view's bottom edge, y 100,
    // keeps this point from hitting it.
    EXPECT_EQ(hitName(10, 210), "-") << "clipped out of the view";
    // The scroll is a fraction of the overflow, not pixels: at 1 Low moves from y 200 to y 0 and
    // covers 0 to 50.
    t.world.scenes().find("View")->get<ScrollView>()->scroll = 1; // 200 px of overflow scrolled
    EXPECT_EQ(hitName(10, 10), "Low");
    EXPECT_EQ(hitName(10, 60), "View") << "between the buttons the view itself takes the drag";
}
