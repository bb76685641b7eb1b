// Keys through the input layer: the back key, an input field that holds the keys, the key
// focus, the controllers topmost first, the wheel that falls through a scroll view at its
// end, and key names as the driver writes them.
#include "engine/scene/Keys.h"
#include "engine/scene/Controller.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace engine;
using namespace engine::scene;

namespace {

// Keys, taps and wheel steps are pushed into a world's input, a frame is run, and the log is
// compared with the route the keys should have taken. The KeyLog controllers write to this log
// whatever they are offered, under their node's name. The log and KeyLog::takes are shared by both
// controllers and outlive a test, so building a KeyWorld resets them before it loads the layout.
// Keys the log lacks were used up earlier, by a field, a focused control or the input layer
// itself.
std::vector<std::string> g_keys;

// Logs what reaches it; takes the keys it is told to take.
struct KeyLog : ControllerOf<KeyLog> {
    // One answer for both controllers: true ends a key's route at the first one asked, false lets
    // the key go on to the next.
    static inline bool takes = true;
    bool back() override {
        g_keys.push_back(node().name + " back");
        return takes;
    }
    bool key(const KeyPress& k) override {
        g_keys.push_back(node().name + " " + keyPressName(k));
        return takes;
    }
};

// The sizes matter to the tests below: List covers y 200 to 500 and its content is 900 high in a
// view of 300, which leaves 600 to scroll. Top starts hidden, so it is offered no keys until a
// case shows it.
const char* kLayout = R"({ "scene": "K", "nodes": [
  { "name": "Screen", "stretch": true, "controllers": ["KeyLog"], "children": [
    { "name": "Ok", "rect": { "anchor": [0, 0], "pivot": [0, 0], "pos": [0, 0], "size": [100, 100] }, "button": {} },
    { "name": "Flag", "rect": { "anchor": [0, 0], "pivot": [0, 0], "pos": [100, 0], "size": [100, 100] }, "toggle": {} },
    { "name": "Name", "rect": { "anchor": [0, 0], "pivot": [0, 0], "pos": [0, 1000], "size": [400, 80] }, "input": {} },
    { "name": "List", "rect": { "anchor": [0, 0], "pivot": [0, 0], "pos": [0, 200], "size": [400, 300] }, "scroll": {},
      "children": [ { "name": "Content", "rect": { "anchor": [0, 0], "pivot": [0, 0], "size": [400, 900] } } ] } ] },
  { "name": "Top", "persistent": true, "shown": false, "controllers": ["KeyLog"] } ] })";

struct KeyWorld {
    KeyWorld() {
        g_keys.clear();
        KeyLog::takes = true;
        // The layout names its controllers by this string, so the type is registered before the
        // text is loaded.
        ControllerRegistry::instance().add<KeyLog>("KeyLog");
        EXPECT_TRUE(t.world.scenes().loadFromText("K", kLayout));
        t.find("Ok")->get<Button>()->onClick.listen([this](const std::string&) { ++clicks; });
        t.find("Name")->get<InputField>()->onEndEdit.listen([this](const std::string& v) { ended.push_back(v); });
        t.world.runFrame();
    }
    // Only queues the key; the caller runs the frame, so several keys can share one. A bad name
    // fails the test but returns from this function alone, and the caller carries on without that
    // key.
    void key(const char* name) {
        auto k = parseKeyPress(name);
        ASSERT_TRUE(k) << name;
        t.world.input().pushKey(*k);
    }
    void tap(Vec2 p) {
        t.world.input().push({InputEvent::Kind::PointerDown, p});
        t.world.input().push({InputEvent::Kind::PointerUp, p});
    }
    testing_support::TestWorld t;
    int clicks = 0;
    std::vector<std::string> ended;
};

// Gives each TEST_F its own world and an empty log. The table test below builds its worlds itself,
// since one fixture would carry focus and log from row to row.
struct Keys : ::testing::Test, KeyWorld {};

} // namespace

TEST(KeyRoutes, EachKeyGoesWhereItBelongs) {
    struct Case {
        const char* what;
        std::function<void(KeyWorld&)> before;
        std::vector<const char*> keys;
        std::vector<std::string> reached;
        int clicks;
    };
    const std::vector<Case> cases = {
        {"plain keys reach the screen",
         nullptr,
         {"Space", "Enter", "Shift+Tab", "Down", "Menu"},
         {"Screen Space", "Screen Enter", "Screen Shift+Tab", "Screen Down", "Screen Menu"},
         0},
        {"Escape is the back key", nullptr, {"Escape"}, {"Screen back"}, 0},
        {"full screen belongs to the window", nullptr, {"F11", "Alt+Enter"}, {}, 0},
        {"Enter and Space press the key focus, other keys still reach the screen",
         [](KeyWorld& k) { k.t.world.input().setKeyFocus(k.t.find("Ok")); },
         {"Enter", "Space", "Up"},
         {"Screen Up"},
         2},
        {"a hidden key focus presses nothing",
         [](KeyWorld& k) {
             // The focus is given while the button is still shown. Once it is hidden, Enter is not
             // lost with it but goes on to the screen.
             k.t.world.input().setKeyFocus(k.t.find("Ok"));
             k.t.find("Ok")->setShown(false);
         },
         {"Enter"},
         {"Screen Enter"},
         0},
        {"a shown persistent object is offered keys first",
         [](KeyWorld& k) { k.t.find("Top")->setShown(true); },
         {"Escape", "Space"},
         {"Top back", "Top Space"},
         0},
        {"not taken on top, the scene is asked next",
         [](KeyWorld& k) {
             // Neither controller takes the key now, so both log it, the persistent one first.
             k.t.find("Top")->setShown(true);
             KeyLog::takes = false;
         },
         {"Space"},
         {"Top Space", "Screen Space"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyWorld fresh;
        if (c.before) c.before(fresh);
        // A case's keys are pushed together and handled in one frame, so the log also proves that
        // they keep their order.
        for (const char* k : c.keys) fresh.key(k);
        fresh.t.world.runFrame();
        EXPECT_EQ(g_keys, c.reached);
        EXPECT_EQ(fresh.clicks, c.clicks);
    }
}

// The focused toggle uses up the key: it turns on, and the screen's controller is not offered the
// Space.
TEST_F(Keys, KeyFocusOnAToggleFlipsIt) {
    t.world.input().setKeyFocus(t.find("Flag"));
    key("Space");
    t.world.runFrame();
    EXPECT_TRUE(t.find("Flag")->get<Toggle>()->isOn());
    EXPECT_TRUE(g_keys.empty());
}

// Seven held keys go in and three come out. Repeats of Enter, Space, Escape and Menu are dropped,
// so holding one down does not act again and again, while Down, Tab and PageDown pass on each
// repeat.
TEST_F(Keys, HeldKeysRepeatOnlyWhereRepeatingMoves) {
    for (const char* name : {"Enter", "Space", "Escape", "Menu", "Down", "Tab", "PageDown"}) {
        auto k = parseKeyPress(name);
        // Key names carry no repeat mark, so the flag is set by hand after parsing.
        k->repeat = true;
        t.world.input().pushKey(*k);
    }
    t.world.runFrame();
    EXPECT_EQ(g_keys, (std::vector<std::string>{"Screen Down", "Screen Tab", "Screen PageDown"}));
}

TEST_F(Keys, AFieldBeingTypedIntoHoldsTheKeys) {
    // The middle of the Name field, which covers x 0 to 400 and y 1000 to 1080.
    tap(Vec2{200, 1040});
    t.world.runFrame();
    ASSERT_TRUE(t.world.input().editing());
    t.world.input().push({InputEvent::Kind::Text, {}, "하늘"});
    key("Space"); // typed as text by the window, not a tap on the story
    key("Left");
    // Both Enters are handled in the same frame, so the field must let go of the keys as soon as
    // the first one is handled, not at the end of the frame.
    key("Enter"); // ends the edit
    key("Enter"); // the edit has ended: the screen has it
    t.world.runFrame();
    // Ended once, and without a trailing blank: a Space key adds no character, since typed text
    // comes only as Text events.
    EXPECT_EQ(ended, (std::vector<std::string>{"하늘"}));
    EXPECT_EQ(g_keys, (std::vector<std::string>{"Screen Enter"}));
    EXPECT_FALSE(t.world.input().editing());
}

TEST_F(Keys, TheWheelReachesTheScreenWhereNoScrollViewMoves) {
    auto* list = t.find("List")->get<ScrollView>();
    // A wheel step carries no position of its own, so the pointer has to be moved over the list
    // first.
    t.world.input().push({InputEvent::Kind::PointerMove, Vec2{200, 300}}); // over the list
    t.world.input().pushWheel(-1);                                         // at the top already
    // Positive steps scroll down. The list can move now, so it uses this one up and no WheelDown
    // is logged.
    t.world.input().pushWheel(2);
    t.world.runFrame();
    EXPECT_EQ(g_keys, (std::vector<std::string>{"Screen WheelUp"}));
    // Two steps of kWheelStep pixels, as a fraction of the 600 pixels of overflow.
    EXPECT_NEAR(list->scroll, 2 * Input::kWheelStep / 600, 1e-4);
    list->scroll = 1;
    t.world.input().pushWheel(1);                                          // at the end
    t.world.input().push({InputEvent::Kind::PointerMove, Vec2{200, 700}}); // beside the list
    t.world.input().pushWheel(-1);
    t.world.runFrame();
    // The log was not cleared in between, so its first entry is still the one from the frame
    // before.
    EXPECT_EQ(g_keys, (std::vector<std::string>{"Screen WheelUp", "Screen WheelDown", "Screen WheelUp"}));
}

TEST(KeyNames, ReadAndWrittenAlike) {
    for (const char* name : {"Enter", "Space", "Escape", "Tab", "Shift+Tab", "Alt+Enter", "Up", "Down", "Left", "Right",
                             "PageUp", "PageDown", "Home", "End", "F11", "Menu", "WheelUp", "WheelDown"}) {
        auto k = parseKeyPress(name);
        ASSERT_TRUE(k) << name;
        EXPECT_EQ(keyPressName(*k), name);
    }
    // Names are matched by case, a modifier comes before its key and needs one after it, and Ctrl
    // is not a known modifier.
    for (const char* bad : {"", "enter", "Shift+", "Ctrl+Enter", "Tab+Shift"}) EXPECT_FALSE(parseKeyPress(bad)) << bad;
}
