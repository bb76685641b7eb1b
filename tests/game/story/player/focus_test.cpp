// The story screen from the keyboard: Tab reaches its controls top to bottom with the tap area
// last, Enter presses the focused one, and the answers of a question are all that Tab visits
// while they wait (over the story's own answer keys).
#include "StoryFixture.h"

#include "engine/scene/FocusOrder.h"
#include "engine/scene/Keys.h"

#include <algorithm>

using namespace story_test;

namespace {

void Key(StoryScene& s, const char* name) {
    s.t.world.input().pushKey(*engine::scene::parseKeyPress(name));
    s.frames(1);
}

std::string Focus(StoryScene& s) {
    Node* n = s.t.world.input().keyFocus(s.t.world.scenes());
    return n ? n->name : "-";
}

std::vector<std::string> Order(StoryScene& s) {
    std::vector<std::string> names;
    for (Node* n : engine::scene::focusOrder(s.t.world.scenes())) names.push_back(n->name);
    return names;
}

} // namespace

// Only the names of `wanted`, in the order they come.
std::vector<std::string> Only(const std::vector<std::string>& order, const std::vector<std::string>& wanted) {
    std::vector<std::string> out;
    for (const auto& n : order)
        if (std::find(wanted.begin(), wanted.end(), n) != wanted.end()) out.push_back(n);
    return out;
}

TEST(StoryFocus, TopBarLeftToRightThenTheTapArea) {
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    s.PlayLines({"처음", "둘째", "셋째"});
    s.frames(2);
    const std::vector<std::string> order = Order(s);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "logBtn");
    EXPECT_EQ(order.back(), "TouchButton"); // the whole screen: last
    // The top bar's buttons as they stand, left to right; a hidden one is left out.
    const std::vector<std::string> bar = {"logBtn", "previousBtn", "skipBtn", "speedBtn", "autoBtn"};
    std::vector<std::string> shownBar;
    for (const auto& b : bar)
        if (s.shown(b)) shownBar.push_back(b);
    EXPECT_EQ(Only(order, bar), shownBar);
    s.node("previousBtn").setShown(!s.node("previousBtn").shownSelf());
    EXPECT_NE(Only(Order(s), bar), shownBar);
    s.node("previousBtn").setShown(!s.node("previousBtn").shownSelf());

    // Tab through to the tap area: Enter there taps on; on the automatic toggle Space turns it on.
    for (int i = 0; i < 20 && Focus(s) != "TouchButton"; ++i) Key(s, "Tab");
    ASSERT_EQ(Focus(s), "TouchButton");
    Key(s, "Enter");
    EXPECT_EQ(s.text(), "둘째");
    Key(s, "Shift+Tab");
    for (int i = 0; i < 20 && Focus(s) != "autoBtn"; ++i) Key(s, "Shift+Tab");
    ASSERT_EQ(Focus(s), "autoBtn");
    Key(s, "Space");
    EXPECT_TRUE(s.gs().auto_toggle);
    EXPECT_TRUE(s.shown("autoSppeedUI"));
    // The speed choice it opened can be reached, and the tap area, switched off, cannot.
    EXPECT_EQ(Only(Order(s), {"autoSpeed1", "autoSpeed2", "autoSpeed3", "TouchButton"}),
              (std::vector<std::string>{"autoSpeed1", "autoSpeed2", "autoSpeed3"}));
    for (int i = 0; i < 20 && Focus(s) != "autoSpeed2"; ++i) Key(s, "Tab");
    ASSERT_EQ(Focus(s), "autoSpeed2");
    Key(s, "Enter");
    EXPECT_EQ(s.gs().currentSpeed, 2);
}

TEST(StoryFocus, TheBacklogHoldsTheFocusUntilItCloses) {
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    s.PlayLines({"처음", "둘째"});
    s.frames(2);
    Key(s, "Tab");
    ASSERT_EQ(Focus(s), "logBtn");
    Key(s, "Enter");
    ASSERT_TRUE(s.shown("logPanel"));
    // Nothing of the screen under it: only its close button (and what is drawn over it).
    EXPECT_EQ(Only(Order(s), {"logBtn", "skipBtn", "speedBtn", "autoBtn", "TouchButton", "logClose"}),
              std::vector<std::string>{"logClose"});
    for (int i = 0; i < 20 && Focus(s) != "logClose"; ++i) Key(s, "Tab");
    ASSERT_EQ(Focus(s), "logClose");
    Key(s, "Space");
    EXPECT_FALSE(s.shown("logPanel"));
    EXPECT_EQ(s.text(), "처음"); // closing it did not tap on
}

TEST(StoryFocus, WhileAnswersWaitTabVisitsOnlyThem) {
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    s.PlayLines({"처음", "질문@", "답@가", "가의 대사", "답@나", "나의 대사", "질문끝@", "이후"});
    ASSERT_TRUE(s.tap());
    ASSERT_TRUE(s.shown("SelectBox"));
    std::vector<std::string> visited;
    for (int i = 0; i < 3; ++i) {
        Key(s, "Tab");
        visited.push_back(Focus(s));
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"AnswerBox0", "AnswerBox1", "AnswerBox0"}));
    Key(s, "Shift+Tab");
    EXPECT_EQ(Focus(s), "AnswerBox1");
    Key(s, "Enter");
    EXPECT_EQ(s.text(), "나의 대사");
}
