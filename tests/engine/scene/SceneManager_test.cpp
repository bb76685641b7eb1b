// The scene manager: what a scene change ends, and the persistent nodes.
#include "tests/engine/scene/SceneFixture.h"

#include <chrono>

using namespace engine;
using namespace engine::scene;
using namespace scene_fixture;
using testing_support::TestWorld;

TEST_F(SceneTest, SceneChangeAtTheEndOfTheFrameEndsAWaitingTask) {
    ASSERT_TRUE(t.load("Probe"));
    t.fake.hold("https://test.invalid/slow");
    t.world.runFrame();
    ASSERT_TRUE(t.press("Ask"));
    ASSERT_EQ(t.fake.pending().size(), 1u);
    auto id = t.fake.pending()[0];
    t.world.scenes().load("Probe");
    EXPECT_EQ(t.world.scenes().pendingScene(), "Probe");
    t.world.runFrame(); // the change happens at the end of this frame
    EXPECT_TRUE(t.fake.pending().empty()) << "the transfer is cancelled with its task";
    EXPECT_FALSE(t.fake.complete(id, net::FakeTransport::ok("late")));
    t.world.runFrames(3);
    for (auto& l : g_log) EXPECT_NE(l.rfind("answer", 0), 0u) << "the handler never runs";
}

// A window's frame timer runs the new scene's first frame at once, not a tick after the
// frame that switched, and the frame after it too (the scene's start waits a frame for it);
// an ordinary frame leaves the timer alone.
TEST_F(SceneTest, ASceneChangeWakesTheFrameTimer) {
    using clock = std::chrono::steady_clock;
    auto woken = [&] { return t.world.loop().sleepUntil(clock::now() + std::chrono::milliseconds(5)); };
    ASSERT_TRUE(t.load("Probe"));
    t.world.runFrame();
    EXPECT_FALSE(woken());
    t.world.scenes().load("Probe");
    t.world.runFrame();
    EXPECT_TRUE(t.world.loop().sleepUntil(clock::now() + std::chrono::seconds(10)));
    t.world.runFrame(); // the new scene's first frame
    EXPECT_TRUE(woken());
    t.world.runFrame();
    EXPECT_FALSE(woken());
}

TEST_F(SceneTest, PersistentNodesSurviveAndAreNotDuplicated) {
    ASSERT_TRUE(t.load("Probe"));
    Node* keeper = t.find("Keeper");
    ASSERT_NE(keeper, nullptr);
    ASSERT_TRUE(t.load("Probe"));
    EXPECT_EQ(t.find("Keeper"), keeper);
    EXPECT_EQ(t.world.scenes().persistentRoot().children().size(), 1u);
    // Each load makes a new controller, and with no frame run neither started nor shown is logged.
    EXPECT_EQ(g_log, (std::vector<std::string>{"created", "created"}));
}

TEST(SceneFind, PathsMatchParentsFirstThenAncestorsInOrder) {
    TestWorld t;
    t.world.scenes().addLayout("Paths", R"({"scene": "Paths", "nodes": [
      {"name": "Top", "children": [{"name": "Panel", "children": [{"name": "box", "children": [{"name": "okBtn"}]}]}]},
      {"name": "Panel", "children": [{"name": "okBtn"}, {"name": "box", "children": [{"name": "noBtn"}]}]},
      {"name": "Keep", "persistent": true, "children": [{"name": "Panel", "children": [{"name": "noBtn"}]}]}]})");
    ASSERT_TRUE(t.world.scenes().loadNow("Paths"));
    struct Case {
        const char* path;
        const char* expected; // the found node's path, or null
    } cases[] = {
        {"Panel/okBtn", "Panel/okBtn"},       // exact parents win over an earlier looser match
        {"Top/okBtn", "Top/Panel/box/okBtn"}, // ancestors, when no node has such parents
        {"Top/box/okBtn", "Top/Panel/box/okBtn"},
        {"box/noBtn", "Panel/box/noBtn"},
        {"Panel/noBtn", "Keep/Panel/noBtn"}, // exact in the persistent objects beats looser in the scene
        {"Keep/box/noBtn", nullptr},
        {"box/Panel/okBtn", nullptr}, // the names must come in order
        {"Other/okBtn", nullptr},
    };
    for (const Case& c : cases) {
        Node* n = t.find(c.path);
        if (!c.expected) EXPECT_EQ(n, nullptr) << c.path;
        else EXPECT_EQ(n ? n->path() : "(none)", c.expected) << c.path;
    }
}
