// Tab and Shift+Tab through a screen's controls: top to bottom and left to right on a row,
// what cannot be reached left out (hidden, switched off, under an open panel), a scroll view's
// controls as one block and scrolled into sight, the tap area last; Enter and Space press,
// toggle or start typing; the arrows move a focused slider.
#include "engine/scene/FocusOrder.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Keys.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using namespace engine::scene;

namespace {

// A layout written as it reads; the formatter would break it at every AT().
// clang-format off
#define AT(x, y, w, h) R"("rect": { "anchor": [0, 0], "pivot": [0, 0], "pos": [)" #x ", " #y R"(], "size": [)" #w ", " #h "] }"

const char* kLayout = "{ \"scene\": \"F\", \"nodes\": [ { \"name\": \"Screen\", \"stretch\": true, \"children\": ["
    R"({ "name": "Tap", "stretch": true, "button": {} },)"
    R"({ "name": "Title", )" AT(0, 0, 720, 80) R"(, "label": { "text": "제목" } },)"
    R"({ "name": "Second", )" AT(400, 100, 100, 60) R"(, "button": {} },)"
    R"({ "name": "First", )" AT(100, 104, 100, 60) R"(, "button": {} },)"
    R"({ "name": "Hidden", )" AT(0, 200, 100, 40) R"(, "button": {}, "shown": false },)"
    R"({ "name": "Off", )" AT(200, 200, 100, 40) R"(, "button": {} },)"
    R"({ "name": "Volume", )" AT(100, 300, 400, 40) R"(, "slider": { "min": 0, "max": 1, "value": 0.5 } },)"
    R"({ "name": "Name", )" AT(100, 400, 400, 60) R"(, "input": {} },)"
    R"({ "name": "List", )" AT(0, 500, 400, 200) R"(, "scroll": {}, "children": [ { "name": "Content", )" AT(0, 0, 400, 900)
    R"(, "children": [ { "name": "Item0", )" AT(0, 0, 400, 80) R"(, "button": {} }, { "name": "Item1", )" AT(0, 400, 400, 80)
    R"(, "button": {} }, { "name": "Item2", )" AT(0, 800, 400, 80) R"(, "button": {} } ] } ] },)"
    R"({ "name": "Check", )" AT(100, 800, 300, 60) R"(, "toggle": {} },)"
    R"({ "name": "Panel", "stretch": true, "panel": {}, "shown": false, "children": [)"
    R"({ "name": "PanelOk", )" AT(300, 600, 120, 60) R"(, "button": {} } ] } ] } ] })";
// clang-format on

struct FocusWorld {
    FocusWorld() {
        EXPECT_TRUE(t.world.scenes().loadFromText("F", kLayout));
        t.find("Off")->get<Button>()->interactable = false;
        for (const char* b : {"First", "Second", "Item2", "Tap", "PanelOk"})
            t.find(b)->get<Button>()->onClick.listen([this, b](const std::string&) { clicked.push_back(b); });
        t.world.runFrame();
    }
    void key(const char* name) {
        auto k = parseKeyPress(name);
        ASSERT_TRUE(k) << name;
        t.world.input().pushKey(*k);
        t.world.runFrame();
    }
    std::string focus() {
        Node* n = t.world.input().keyFocus(t.world.scenes());
        return n ? n->name : "-";
    }
    std::vector<std::string> order() {
        std::vector<std::string> names;
        for (Node* n : focusOrder(t.world.scenes())) names.push_back(n->name);
        return names;
    }
    testing_support::TestWorld t;
    std::vector<std::string> clicked;
};

const std::vector<std::string> kOrder = {"First", "Second", "Volume", "Name", "Item0",
                                         "Item1", "Item2",  "Check",  "Tap"};

} // namespace

TEST(FocusOrder, TabVisitsTopToBottomAndWrapsShiftTabGoesBack) {
    FocusWorld f;
    EXPECT_EQ(f.order(), kOrder);
    std::vector<std::string> visited;
    for (std::size_t i = 0; i < kOrder.size() + 1; ++i) {
        f.key("Tab");
        visited.push_back(f.focus());
    }
    std::vector<std::string> wrapped = kOrder;
    wrapped.push_back("First");
    EXPECT_EQ(visited, wrapped);
    f.key("Shift+Tab");
    EXPECT_EQ(f.focus(), "Tap");
    f.key("Shift+Tab");
    EXPECT_EQ(f.focus(), "Check");

    FocusWorld back; // from nothing, Shift+Tab starts at the end
    back.key("Shift+Tab");
    EXPECT_EQ(back.focus(), "Tap");
}

TEST(FocusOrder, AnOpenPanelHoldsTheFocusAndItsControlsOnly) {
    FocusWorld f;
    f.key("Tab");
    ASSERT_EQ(f.focus(), "First");
    f.t.find("Panel")->setShown(true);
    EXPECT_EQ(f.order(), std::vector<std::string>{"PanelOk"});
    EXPECT_EQ(f.focus(), "First"); // still set, but Tab leaves it for what can be reached
    f.key("Tab");
    EXPECT_EQ(f.focus(), "PanelOk");
    f.key("Tab");
    EXPECT_EQ(f.focus(), "PanelOk");
    f.key("Enter");
    EXPECT_EQ(f.clicked, std::vector<std::string>{"PanelOk"});
    f.t.find("Panel")->setShown(false);
    EXPECT_EQ(f.focus(), "-"); // the hidden control has no focus to show
    f.t.find("Hidden")->setShown(true);
    f.t.find("Off")->get<Button>()->interactable = true;
    EXPECT_EQ(f.order(), (std::vector<std::string>{"First", "Second", "Hidden", "Off", "Volume", "Name", "Item0",
                                                   "Item1", "Item2", "Check", "Tap"}));
}

TEST(FocusOrder, KeysActOnTheFocusedControl) {
    FocusWorld f;
    f.key("Tab");
    f.key("Enter");
    f.key("Tab");
    f.key("Space");
    EXPECT_EQ(f.clicked, (std::vector<std::string>{"First", "Second"}));

    // The slider moves by a tenth of its range, clamped, and reports a release.
    int released = 0;
    f.t.find("Volume")->get<Slider>()->onPointerUp.listen([&](const std::string&) { ++released; });
    f.key("Tab");
    ASSERT_EQ(f.focus(), "Volume");
    f.key("Right");
    EXPECT_FLOAT_EQ(f.t.find("Volume")->get<Slider>()->value(), 0.6f);
    for (int i = 0; i < 8; ++i) f.key("Left");
    EXPECT_FLOAT_EQ(f.t.find("Volume")->get<Slider>()->value(), 0.0f);
    EXPECT_EQ(released, 9);

    // Enter starts typing into the field; Tab ends the edit and moves on.
    f.key("Tab");
    ASSERT_EQ(f.focus(), "Name");
    f.key("Enter");
    EXPECT_TRUE(f.t.find("Name")->get<InputField>()->focused);
    f.t.world.input().push({InputEvent::Kind::Text, {}, "하늘"});
    f.key("Tab");
    EXPECT_FALSE(f.t.find("Name")->get<InputField>()->focused);
    EXPECT_EQ(f.t.find("Name")->get<InputField>()->text(), "하늘");
    EXPECT_EQ(f.focus(), "Item0");

    // A control scrolled out of sight is scrolled into it, and pressed where it is.
    ScrollView& list = *f.t.find("List")->get<ScrollView>();
    EXPECT_FLOAT_EQ(list.scroll, 0);
    f.key("Tab");
    f.key("Tab");
    ASSERT_EQ(f.focus(), "Item2");
    EXPECT_FLOAT_EQ(list.scroll, (800 + 80 - 200) / 700.0f); // its bottom edge at the view's
    f.key("Enter");
    EXPECT_EQ(f.clicked.back(), "Item2");
    f.key("Shift+Tab");
    f.key("Shift+Tab");
    EXPECT_EQ(f.focus(), "Item0");
    EXPECT_FLOAT_EQ(list.scroll, 0);

    f.key("Tab");
    f.key("Tab");
    f.key("Tab");
    ASSERT_EQ(f.focus(), "Check");
    f.key("Space");
    EXPECT_TRUE(f.t.find("Check")->get<Toggle>()->isOn());
}
