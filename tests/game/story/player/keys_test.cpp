// The story screen on a desktop: keys and the wheel sent through the input layer, as a
// window or the driver sends them.
#include "StoryFixture.h"

#include "engine/scene/Input.h"
#include "engine/scene/Keys.h"
#include "engine/scene/Layout.h"
#include "game/startup/PopupManager.h"

using namespace story_test;
using engine::scene::KeyPress;
using engine::scene::ScrollView;

namespace {

void Key(StoryScene& s, const char* name) {
    auto k = engine::scene::parseKeyPress(name);
    ASSERT_TRUE(k) << name;
    s.t.world.input().pushKey(*k);
    s.frames(1);
}

void Wheel(StoryScene& s, float steps) {
    s.t.world.input().pushWheel(steps);
    s.frames(1);
}

std::string Focus(StoryScene& s) {
    Node* n = s.t.world.input().keyFocus(s.t.world.scenes());
    return n ? n->name : "-";
}

} // namespace

TEST(StoryKeys, SpaceAndEnterTapOnLikeTheTapArea) {
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    s.PlayLines({"하나", "둘", "셋", "넷"});
    s.frames(2);
    ASSERT_EQ(s.text(), "하나");
    Key(s, "Space");
    EXPECT_EQ(s.text(), "둘");
    Key(s, "Enter");
    EXPECT_EQ(s.text(), "셋");
    // Automatic advance switches the tap area off, and the keys with it.
    s.w<Button>("TouchButton").interactable = false;
    Key(s, "Space");
    EXPECT_EQ(s.text(), "셋");
}

TEST(StoryKeys, ArrowsAndTabMoveBetweenAnswersAndEnterChooses) {
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    s.PlayLines({"처음", "질문@", "답@가", "가의 대사", "답@나", "나의 대사", "답@다", "다의 대사", "질문끝@", "이후"});
    ASSERT_TRUE(s.tap());
    ASSERT_TRUE(s.shown("SelectBox"));
    // Nothing chosen by mashing on: without a focused answer Space and Enter do nothing.
    Key(s, "Space");
    Key(s, "Enter");
    EXPECT_TRUE(s.shown("SelectBox"));
    struct Step {
        const char* key;
        const char* focus;
    } steps[] = {
        {"Down", "AnswerBox0"}, {"Down", "AnswerBox1"}, {"Right", "AnswerBox2"}, {"Down", "AnswerBox0"}, // wraps
        {"Up", "AnswerBox2"},   {"Left", "AnswerBox1"}, {"Tab", "AnswerBox2"},   {"Shift+Tab", "AnswerBox1"},
    };
    for (const auto& step : steps) {
        Key(s, step.key);
        EXPECT_EQ(Focus(s), step.focus) << step.key;
    }
    Key(s, "Enter");
    EXPECT_FALSE(s.shown("SelectBox"));
    EXPECT_EQ(s.text(), "나의 대사");
    EXPECT_EQ(Focus(s), "-") << "the focus goes with the question";
}

TEST(StoryKeys, SpaceOnAFocusedAnswerChoosesIt) {
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    s.PlayLines({"처음", "질문@", "답@가", "가의 대사", "답@나", "나의 대사", "질문끝@"});
    ASSERT_TRUE(s.tap());
    Key(s, "Up"); // from nothing, Up starts at the last answer
    Key(s, "Space");
    EXPECT_EQ(s.text(), "나의 대사");
}

TEST(StoryKeys, TheWheelOpensTheBacklogAtItsLatestLineAndClosesItAtTheEnd) {
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i) lines.push_back("대사 " + std::to_string(i));
    s.PlayLines(lines);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(s.tap());
    auto& log = s.w<ScrollView>("logRect");
    ASSERT_GT(log.contentHeight(), s.node("logRect").worldRect().height) << "the backlog overflows";
    s.t.world.input().push({engine::scene::InputEvent::Kind::PointerMove, {360, 640}});
    Wheel(s, -1);
    ASSERT_TRUE(s.shown("logPanel"));
    EXPECT_FLOAT_EQ(log.scroll, 1) << "opened at the latest line";
    Wheel(s, -2);
    EXPECT_LT(log.scroll, 1);
    EXPECT_TRUE(s.shown("logPanel"));
    Wheel(s, 1); // down, not yet at the end: it scrolls
    Wheel(s, 1);
    EXPECT_TRUE(s.shown("logPanel"));
    EXPECT_FLOAT_EQ(log.scroll, 1);
    Wheel(s, 1); // down at the end closes it
    EXPECT_FALSE(s.shown("logPanel"));
    EXPECT_EQ(s.text(), "대사 40") << "reading the backlog taps nothing on";
}

TEST(StoryKeys, EscapeClosesWhatIsOpenFirst) {
    StoryScene s;
    s.PlayLines({"하나", "둘"});
    s.frames(2);
    s.gs().ShowLog();
    Key(s, "Escape");
    EXPECT_FALSE(s.shown("logPanel"));
    s.node("skipNoticePopup").setShown(true);
    Key(s, "Escape");
    EXPECT_FALSE(s.shown("skipNoticePopup"));
    // The shared popup is over everything: it takes the back key and the story keys.
    game::PopupManager::Show("제목", "내용");
    s.gs().ShowLog();
    Key(s, "WheelDown");
    Key(s, "Menu");
    EXPECT_TRUE(s.shown("logPanel"));
    Key(s, "Escape");
    EXPECT_FALSE(s.shown("KeepGoingObject/popup"));
    EXPECT_TRUE(s.shown("logPanel"));
    s.gs().CloseLog();
    // Space on the popup is its OK, not a tap on the story behind it.
    game::PopupManager::Show("제목", "내용");
    Key(s, "Space");
    EXPECT_FALSE(s.shown("KeepGoingObject/popup"));
    EXPECT_EQ(s.text(), "하나");
}

TEST(StoryKeys, RightClickPressesTheMenuButtonWhereThereIsOne) {
    StoryScene s;
    s.PlayLines({"하나"});
    s.frames(2);
    Key(s, "Menu"); // the story menu's button: its list opens, the line stays
    EXPECT_TRUE(s.t.shown("Menulist"));
    EXPECT_EQ(s.text(), "하나");
    Key(s, "Menu");
    EXPECT_FALSE(s.t.find("Menulist")->shown());
    s.t.widget<Button>("MenuBtn")->interactable = false;
    Key(s, "Menu");
    EXPECT_FALSE(s.t.find("Menulist")->shown());
    auto removed = s.t.find("MenuBtn")->detach(); // a layout without one: nothing happens
    Key(s, "Menu");
    EXPECT_EQ(s.text(), "하나");
}
