// The main screen from the keyboard: Tab reaches every control on it, top to bottom, and
// an open panel (the settings) holds the focus until it closes.
#include "engine/scene/FocusOrder.h"
#include "engine/scene/Keys.h"
#include "game/server/ServerTool.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

using namespace engine::scene;
using testing_support::kTestApiBase;
using testing_support::TestWorld;

namespace {

struct MainKeys : ::testing::Test {
    TestWorld t;
    void SetUp() override {
        const std::string uid = game::ServerTool::GetUID();
        t.fake.on(kTestApiBase + "getuser.php?mode=getCoinInfo&uid=" + uid + "&service=quorvel", "120\n");
        ASSERT_TRUE(t.load("Main"));
        t.world.runUntil([&] { return t.fake.inFlight() == 0; });
        t.world.runFrames(3);
    }
    void key(const char* name) {
        t.world.input().pushKey(*parseKeyPress(name));
        t.world.runFrame();
    }
    std::string focus() {
        Node* n = t.world.input().keyFocus(t.world.scenes());
        return n ? n->name : "-";
    }
    // Tab until the control has the focus (a test failure when it never does).
    void tabTo(const std::string& name) {
        for (int i = 0; i < 100 && focus() != name; ++i) key("Tab");
        ASSERT_EQ(focus(), name);
    }
    // Tab from nothing until the focus comes round again.
    std::vector<std::string> tabRound() {
        std::vector<std::string> seen;
        for (int i = 0; i < 100; ++i) {
            key("Tab");
            if (!seen.empty() && focus() == seen.front()) break;
            seen.push_back(focus());
        }
        return seen;
    }
};

} // namespace

TEST_F(MainKeys, TabVisitsEveryControlTopToBottomAndPanelsHoldTheFocus) {
    const std::vector<std::string> screen = {"newsbar", "AttendanceBtn", "new",     "load",    "Shop",
                                             "Gallery", "freeCoin",      "MyMaid",  "setting", "newsBtn",
                                             "langBtn", "faqBtn",        "guideBtn"};
    EXPECT_EQ(tabRound(), screen);
    key("Shift+Tab"); // from the first, back round to the last
    EXPECT_EQ(focus(), "guideBtn");

    // The settings panel, opened from the keyboard: only its own controls, in its order.
    tabTo("setting");
    key("Enter");
    ASSERT_TRUE(t.find("SettingUI")->shown());
    const std::vector<std::string> panel = {"backvolslider", "effectvolslider", "slowbtn",   "normalbtn",
                                            "fastbtn",       "nickBtn",         "copyIdBtn", "copyEmailBtn",
                                            "siteBtn",       "twitterBtn",      "accessBtn", "settingClose"};
    EXPECT_EQ(tabRound(), panel);

    // Its accessibility page, every choice made with the keys.
    tabTo("accessBtn");
    key("Space");
    ASSERT_TRUE(t.find("AccessPanel")->shown());
    const std::vector<std::string> page = {"textSize100",    "textSize125",     "textSize150",
                                           "contrastToggle", "readAloudToggle", "voiceLow",
                                           "voiceMiddle",    "voiceHigh",       "accessClose"};
    EXPECT_EQ(tabRound(), page);
    tabTo("textSize150");
    key("Enter");
    key("Tab");
    key("Space");
    EXPECT_FLOAT_EQ(t.prefs.getFloat("textsize", 1), 1.5f);
    EXPECT_EQ(t.prefs.getString("highcontrast"), "true");
    tabTo("accessClose");
    key("Enter");
    EXPECT_FALSE(t.find("AccessPanel")->shown());
    EXPECT_TRUE(t.find("SettingUI")->shown());
    tabTo("settingClose");
    key("Enter");
    EXPECT_FALSE(t.find("SettingUI")->shown());
    EXPECT_EQ(tabRound(), screen);
}
