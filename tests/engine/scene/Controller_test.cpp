// Controllers: their life with their node, bindings to their operations, `ins`, and a missing widget.
#include "tests/engine/scene/SceneFixture.h"

using namespace engine;
using namespace engine::scene;
using namespace scene_fixture;
using testing_support::TestWorld;

// Follows a probe controller from its creation during loading, through start, show and hide, to
// the clearing of its static instance pointer when another scene replaces it. Callbacks and
// operations append to a shared log, so comparing the whole log checks their order as well as
// their presence.
TEST_F(SceneTest, ControllerLifeFollowsItsNode) {
    ASSERT_TRUE(t.load("Probe"));
    EXPECT_EQ(g_log, (std::vector<std::string>{"created"}));
    ASSERT_NE(Probe::ins, nullptr);
    EXPECT_EQ(Probe::ins->label->text, "<b>안녕</b>");
    t.world.runFrame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"created", "started", "shown"}));
    EXPECT_TRUE(Probe::ins->lateAfterUpdate);
    t.find("Root")->setShown(false);
    t.world.runFrames(2);
    int updates = Probe::ins->updates;
    // The count was taken after two hidden frames, so three more must add nothing to it.
    t.world.runFrames(3);
    EXPECT_EQ(Probe::ins->updates, updates) << "no update while hidden";
    t.find("Root")->setShown(true);
    t.world.runFrame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"created", "started", "shown", "hidden", "shown"}));
}

TEST_F(SceneTest, BindingsCallOperationsWithTheirArguments) {
    ASSERT_TRUE(t.load("Probe"));
    t.world.runFrame();
    g_log.clear();
    EXPECT_TRUE(t.press("Go"));
    // One press runs three operations in order, each with its own argument.
    EXPECT_EQ(g_log, (std::vector<std::string>{"hit", "say hello", "count 42"}));
    EXPECT_FALSE(t.press("Inner")) << "hidden with its parent";
}

TEST_F(SceneTest, InsIsClearedWhenItsInstanceGoes) {
    ASSERT_TRUE(t.load("Probe"));
    ASSERT_NE(Probe::ins, nullptr);
    ASSERT_TRUE(t.world.scenes().loadFromText("Empty", R"({"nodes": []})"));
    EXPECT_EQ(Probe::ins, nullptr);
}

TEST_F(SceneTest, MissingWidgetIsReportedNotFatal) {
    int errors = Log::errorCount();
    ASSERT_TRUE(t.world.scenes().loadFromText("Probe", R"({"nodes":[{"name":"R","controllers":["Probe"]}]})"));
    // Compared with the earlier count because other tests may already have logged errors.
    EXPECT_GT(Log::errorCount(), errors);
    ASSERT_NE(Probe::ins, nullptr);
    Probe::ins->label->text = "still usable";
}
