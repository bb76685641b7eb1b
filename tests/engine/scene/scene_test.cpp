// Scenes: layouts, controller life, bindings, persistence, and what a scene change ends.
#include "engine/net/Http.h"
#include "engine/scene/Controller.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Widgets.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace engine::scene;
using testing_support::TestWorld;

namespace {

// Loads layouts into a TestWorld, drives it frame by frame and compares the calls that Probe
// writes to g_log. The fixture clears the log, registers Probe and owns the world, so each of its
// tests starts afresh. Loading creates the controllers, while started and shown follow in the
// first frame; tests of button operations therefore run a frame and clear the log before they
// click. Clicks come from press() on a named node or from queued pointer events. Further tests
// call the layout, rich text and hit functions directly.
std::vector<std::string> g_log;

class Probe : public ControllerOf<Probe> {
public:
    // These names must match the ones in kLayout's onClick lists; the part after a colon there is
    // the argument.
    static void describe(Operations<Probe>& ops) {
        ops.add("Hit", &Probe::Hit);
        ops.add("Say", &Probe::Say);
        ops.add("Count", &Probe::Count);
        ops.add("Ask", &Probe::Ask);
    }
    void created() override {
        // The address is kept for later use. With no Caption node the lookup still gives a usable
        // label, as the missing widget test checks.
        label = &widget<Label>("Caption");
        g_log.push_back("created");
    }
    void started() override { g_log.push_back("started"); }
    void shown() override { g_log.push_back("shown"); }
    void hidden() override { g_log.push_back("hidden"); }
    void update() override { ++updates; }
    // Stays false if lateUpdate() comes before the first update(), so the first frame shows their
    // order.
    void lateUpdate() override { lateAfterUpdate = updates > 0; }
    void Hit() { g_log.push_back("hit"); }
    void Say(const std::string& what) { g_log.push_back("say " + what); }
    void Count(int n) { g_log.push_back("count " + std::to_string(n + 1)); }
    // The controller holds the running task, so a scene change that removes the controller ends
    // the task too.
    void Ask() { startTask(AskServer()); }
    Task AskServer() {
        auto answer = co_await net::httpGet("https://test.invalid/slow");
        g_log.push_back("answer " + answer.body);
    }
    Label* label = nullptr;
    int updates = 0;
    bool lateAfterUpdate = false;
};

// Go binds several operations to one click, Inner is not hidden itself but sits under the hidden
// Panel, and Keeper is marked to outlive its scene.
const char* kLayout = R"({
  "scene": "Probe",
  "nodes": [
    { "name": "Root", "stretch": true, "controllers": ["Probe"], "children": [
        { "name": "Caption", "label": { "text": "<b>안녕</b>" } },
        { "name": "Go", "rect": { "pos": [0, -300], "size": [200, 80] }, "button": { "onClick": ["Probe.Hit", "Probe.Say:hello", "Probe.Count:41"] },
          "children": [ { "name": "GoText", "label": { "text": "Go" } } ] },
        { "name": "Ask", "button": { "onClick": ["Probe.Ask"] } },
        { "name": "Panel", "shown": false, "children": [ { "name": "Inner", "button": {} } ] }
    ] },
    { "name": "Keeper", "persistent": true, "panel": {} }
  ]
})";

struct SceneTest : ::testing::Test {
    SceneTest() {
        // The log is a global and would otherwise still hold the previous test's entries.
        g_log.clear();
        ControllerRegistry::instance().add<Probe>("Probe");
        t.world.scenes().addLayout("Probe", kLayout);
    }
    TestWorld t;
};

} // namespace

TEST_F(SceneTest, ControllerLifeFollowsItsNode) {
    ASSERT_TRUE(t.load("Probe"));
    // No frame has run yet, so started and shown are still to come.
    EXPECT_EQ(g_log, (std::vector<std::string>{"created"}));
    ASSERT_NE(Probe::ins, nullptr);
    EXPECT_EQ(Probe::ins->label->text, "<b>안녕</b>");
    t.world.runFrame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"created", "started", "shown"}));
    EXPECT_TRUE(Probe::ins->lateAfterUpdate);
    t.find("Root")->setShown(false);
    // Lets the hiding take effect before the count that the next frames are compared with is
    // taken.
    t.world.runFrames(2);
    int updates = Probe::ins->updates;
    t.world.runFrames(3);
    EXPECT_EQ(Probe::ins->updates, updates) << "no update while hidden";
    t.find("Root")->setShown(true);
    t.world.runFrame();
    // Showing the node again repeats shown but not started.
    EXPECT_EQ(g_log, (std::vector<std::string>{"created", "started", "shown", "hidden", "shown"}));
}

TEST_F(SceneTest, BindingsCallOperationsWithTheirArguments) {
    ASSERT_TRUE(t.load("Probe"));
    t.world.runFrame();
    // Drops created, started and shown, so the list below holds the click's calls alone, in the
    // order the layout binds them.
    g_log.clear();
    EXPECT_TRUE(t.press("Go"));
    EXPECT_EQ(g_log, (std::vector<std::string>{"hit", "say hello", "count 42"}));
    EXPECT_FALSE(t.press("Inner")) << "hidden with its parent";
}

TEST_F(SceneTest, PointerTapClicksTheTopmostControl) {
    ASSERT_TRUE(t.load("Probe"));
    t.world.runFrame();
    g_log.clear();
    // Go has a child label without a button, and the tap must still reach Go's bindings.
    Rect r = t.find("Go")->worldRect();
    Vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
    // Both events are queued first and handled within the one frame that follows, which is enough
    // for a click.
    t.world.input().push({InputEvent::Kind::PointerDown, centre});
    t.world.input().push({InputEvent::Kind::PointerUp, centre});
    t.world.runFrame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"hit", "say hello", "count 42"}));
}

TEST_F(SceneTest, SceneChangeAtTheEndOfTheFrameEndsAWaitingTask) {
    ASSERT_TRUE(t.load("Probe"));
    // Holds back the answer, so the task is still waiting when the scene changes. This has to come
    // before the press that sends the request.
    t.fake.hold("https://test.invalid/slow");
    t.world.runFrame();
    ASSERT_TRUE(t.press("Ask"));
    ASSERT_EQ(t.fake.pending().size(), 1u);
    auto id = t.fake.pending()[0];
    // Naming the current scene again still counts as a change. It is just noted here; the old
    // controller and its transfer remain until the frame ends.
    t.world.scenes().load("Probe");
    EXPECT_EQ(t.world.scenes().pendingScene(), "Probe");
    t.world.runFrame();  // the change happens at the end of this frame
    EXPECT_TRUE(t.fake.pending().empty()) << "the transfer is cancelled with its task";
    EXPECT_FALSE(t.fake.complete(id, net::FakeTransport::ok("late")));
    // Further frames would give a task that wrongly survived the chance to resume and log.
    t.world.runFrames(3);
    for (auto& l : g_log) EXPECT_NE(l.rfind("answer", 0), 0u) << "the handler never runs";
}

TEST_F(SceneTest, PersistentNodesSurviveAndAreNotDuplicated) {
    ASSERT_TRUE(t.load("Probe"));
    Node* keeper = t.find("Keeper");
    ASSERT_NE(keeper, nullptr);
    ASSERT_TRUE(t.load("Probe"));
    // The same address shows that the first node was kept, not replaced by an equal one from the
    // second load.
    EXPECT_EQ(t.find("Keeper"), keeper);
    EXPECT_EQ(t.world.scenes().persistentRoot().children().size(), 1u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"created", "created"}));
}

TEST_F(SceneTest, InsIsClearedWhenItsInstanceGoes) {
    ASSERT_TRUE(t.load("Probe"));
    ASSERT_NE(Probe::ins, nullptr);
    // A scene without nodes creates no new Probe to overwrite ins, so a null here must come from
    // the old instance going away.
    ASSERT_TRUE(t.world.scenes().loadFromText("Empty", R"({"nodes": []})"));
    EXPECT_EQ(Probe::ins, nullptr);
}

TEST_F(SceneTest, MissingWidgetIsReportedNotFatal) {
    int errors = Log::errorCount();
    ASSERT_TRUE(t.world.scenes().loadFromText("Probe", R"({"nodes":[{"name":"R","controllers":["Probe"]}]})"));
    EXPECT_GT(Log::errorCount(), errors);
    ASSERT_NE(Probe::ins, nullptr);
    // This write would go through a null pointer if the failed lookup had left label unset.
    Probe::ins->label->text = "still usable";
}

TEST(Layout, BadTextIsRefusedWithAReason) {
    BuiltLayout out;
    std::string error;
    EXPECT_FALSE(buildLayout("{", out, error));
    EXPECT_FALSE(buildLayout(R"({"nodes": 3})", out, error));
    // The wrong kind of value for size is passed over and the node list is still built.
    EXPECT_TRUE(buildLayout(R"({"nodes": [{"name": "a", "rect": {"size": "big"}, "button": {"onClick": "x"}}]})",
                            out, error));
}

TEST(Layout, RectsFromAnchorsPivotAndSize) {
    Node root("root");
    root.viewRect = Rect{0, 0, 720, 1280};
    Node& box = root.createChild("box");
    box.rect.anchorMin = {0, 1};
    box.rect.anchorMax = {1, 1};
    box.rect.pivot = {0.5f, 1};
    box.rect.position = {0, -40};
    // With the anchors at both sides, the width is the parent's plus size.x, so -40 gives 680.
    // Vertically the anchors coincide, so 300 is the height itself.
    box.rect.size = {-40, 300};
    Rect r = box.worldRect();
    EXPECT_FLOAT_EQ(r.x, 20);
    EXPECT_FLOAT_EQ(r.width, 680);
    EXPECT_FLOAT_EQ(r.y, 1280 - 40 - 300);
    EXPECT_FLOAT_EQ(r.height, 300);
    Node& inner = box.createChild("inner");
    // No anchors are set, so this also checks the defaults, which centre a node in its parent.
    inner.rect.size = {100, 50};
    Rect i = inner.worldRect();
    EXPECT_FLOAT_EQ(i.x + i.width / 2, r.x + r.width / 2);
    EXPECT_FLOAT_EQ(i.y + i.height / 2, r.y + r.height / 2);
}

TEST(RichText, TagsBecomeRunsAndBrokenTagsStayText) {
    auto runs = parseRichText("a<b>bold</b><size=40>big</size><color=#ff000080>red</color><i>x</i><b>open");
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs[0].text, "a");
    EXPECT_TRUE(runs[1].bold);
    EXPECT_EQ(runs[1].text, "bold");
    EXPECT_FLOAT_EQ(runs[2].size, 40);
    ASSERT_TRUE(runs[3].color);
    EXPECT_NEAR(runs[3].color->a, 128 / 255.f, 1e-6);
    EXPECT_EQ(runs[4].text, "<i>x</i>");  // unknown tags stay as text
    EXPECT_TRUE(runs[5].bold);             // an unclosed tag holds to the end
    EXPECT_EQ(runs[5].text, "open");
    // plainText() drops what parses as a tag and keeps the rest, including the color tag whose
    // value is not hex.
    EXPECT_EQ(plainText("<b>x</b><color=#zz>y"), "x<color=#zz>y");
}

TEST(Input, HitsFollowTheScrollAndTheClip) {
    TestWorld t;
    // Content is 300 high in a view of 100, which leaves 200 of overflow. Low starts at 200 and so
    // lies outside the view until the list is scrolled.
    t.world.scenes().addLayout("List", R"({"nodes": [
      { "name": "View", "rect": { "anchor": [0, 0], "pivot": [0, 0], "size": [200, 100] }, "scroll": {},
        "children": [ { "name": "Content", "rect": { "anchor": [0, 0], "pivot": [0, 0], "size": [200, 300] },
          "children": [
            { "name": "Top", "rect": { "anchor": [0, 0], "pivot": [0, 0], "size": [200, 50] }, "button": {} },
            { "name": "Low", "rect": { "anchor": [0, 0], "pivot": [0, 0], "pos": [0, 200], "size": [200, 50] }, "button": {} }
          ] } ] } ]})");
    ASSERT_TRUE(t.load("List"));
    auto hitName = [&](float x, float y) {
        // A point that no node takes gives null, shown as a dash.
        Node* n = Input::hit(t.world.scenes(), Vec2{x, y});
        return n ? n->name : std::string("-");
    };
    EXPECT_EQ(hitName(10, 10), "Top");
    EXPECT_EQ(hitName(10, 210), "-") << "clipped out of the view";
    // scroll is a share of the overflow: at 1, Low moves from 200-250 to 0-50, and Top leaves the
    // view.
    t.world.scenes().find("View")->get<ScrollView>()->scroll = 1;  // 200 px of overflow scrolled
    EXPECT_EQ(hitName(10, 10), "Low");
    // Low now ends at 50, so 60 lies below it but still inside the view.
    EXPECT_EQ(hitName(10, 60), "View") << "between the buttons the view itself takes the drag";
}
