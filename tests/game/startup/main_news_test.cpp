// The main screen's notice bar, news box, languages and FAQ link.
#include "engine/net/fake/FakeTransport.h"
#include "game/server/Settings.h"
#include "game/startup/MainManager.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestWorld.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace engine::scene;
using engine::net::FakeAnswer;
using engine::net::FakeTransport;
using game::MainManager;
using testing_support::FlatPng;
using testing_support::kTestApiBase;
using testing_support::TestWorld;

namespace {

// Loads the "Main" scene against a fake transport and checks what the player sees, what is stored
// and which addresses are opened. MainWorld registers default answers; a test replaces some of
// them or stores preferences, then calls open(), which loads the scene and waits for the requests,
// and after that presses nodes and reads the screen by node name. The order matters, because the
// scene's start sends the requests and reads the preferences. Table tests build a new MainWorld
// for each case, so that stored values from one case do not reach the next.
const std::string kNewsUrl = kTestApiBase + "get_script_test.php?mode=getNews";
const std::string kNoticeUrl = kTestApiBase + "get_script_test.php?mode=getNotice";
const std::string kLangUrl = kTestApiBase + "lang_info.json";
const std::string kBannerBase = "http://test.invalid/cdn/banner/";
const std::time_t kMarch5Noon = 1772712000; // 2026-03-05 12:00 UTC

// nlohmann turns a brace list of pairs that begin with a string into an object and other lists
// into an array, so "data" becomes an array of two row objects.
nlohmann::json NewsRows() {
    return {{"data",
             {{{"note", "stage.png"}, {"content", "https://news.example/stage"}},
              {{"note", "costume.png"}, {"content", "https://news.example/costume"}}}}};
}

nlohmann::json Languages(std::initializer_list<const char*> states) {
    // Starting from array() keeps an empty list of states as {"lang": []}; a default json value
    // would be written as null.
    nlohmann::json rows = nlohmann::json::array();
    for (const char* s : states)
        rows.push_back({{"state", s}, {"img", std::string("http://test.invalid/cdn/lang/") + s + ".png"}});
    return {{"lang", rows}};
}

// A main screen whose scene-start requests are answered as each test sets up.
class MainWorld {
public:
    TestWorld t;

    // Sets the answers before a scene is loaded, so that a test can still replace them. The date
    // override and the settings live outside the world, so each new MainWorld writes them again.
    MainWorld() {
        // Closing the news box stores a local date. With the zone fixed to UTC, noon on 5 March is
        // 03/05 on a machine in any time zone.
        setenv("TZ", "UTC", 1);
        tzset();
        MainManager::dateOverride = kMarch5Noon;
        game::Settings::current().banner_base = kBannerBase;
        t.fake.on(kNoticeUrl, "fail");
        t.fake.on(kNewsUrl, "없다");
        t.fake.on(kLangUrl, Languages({"ko", "jp"}).dump());
        t.fake.onPrefix("http://test.invalid/cdn/", FlatPng(4, 2, 200));
    }
    void open() {
        ASSERT_TRUE(t.load("Main"));
        settle();
    }
    // The first two frames give the screen time to send its requests, as inFlight() is also 0
    // before anything has been asked. The last two let the arrived answers reach the nodes before
    // a test reads them.
    void settle() {
        t.world.runFrames(2);
        t.world.runUntil([&] { return t.fake.inFlight() == 0; });
        t.world.runFrames(2);
    }
    MainManager& main() { return *MainManager::ins; }
    Node& items() { return *t.find("ItemPos"); }
    // Keeps the child order, so that comparing the result checks the number and the order of the
    // rows at once.
    std::vector<std::string> names(Node& container) {
        std::vector<std::string> out;
        for (auto& c : container.children()) out.push_back(c->name);
        return out;
    }
    // "(no image)" tells a node without an Image widget from one whose Image has no sprite, which
    // gives "" and is what a failed picture is expected to leave.
    std::string sprite(const std::string& node) {
        auto* i = t.widget<Image>(node);
        return i ? i->spriteName() : "(no image)";
    }
    bool grey(const std::string& node) { return t.find(node)->color.r < 0.6f; }
    // A missing key reads as "(none)", so the tables can tell "not stored" from a stored empty
    // text.
    std::string pref(const char* key) { return t.prefs.hasKey(key) ? t.prefs.getString(key) : "(none)"; }
};

} // namespace

// The no-news word counts even with white space around it, and an empty "data" array hides the box
// just the same. A row lacking "content" ends the list there: of two rows, ItemObj0 alone is built
// and the box is still shown.
TEST(MainNews, AnswersFillOrHideTheNewsBox) {
    struct Case {
        const char* name;
        FakeAnswer news;
        const char* secondBanner; // the second picture's answer
        std::vector<std::string> items;
        std::vector<std::string> sprites;
        bool boxShown;
    } cases[] = {
        {"no news, with white space", std::string(" \n없다\t\n"), "", {}, {}, false},
        {"two rows", NewsRows().dump(), "png", {"ItemObj0", "ItemObj1"}, {"stage", "costume"}, true},
        {"a picture answered fail", NewsRows().dump(), "fail", {"ItemObj0", "ItemObj1"}, {"stage", ""}, true},
        {"a row without its address ends the list",
         nlohmann::json{{"data", {{{"note", "stage.png"}, {"content", "https://x"}}, {{"note", "b.png"}}}}}.dump(),
         "png",
         {"ItemObj0"},
         {"stage"},
         true},
        {"no rows", std::string(R"({"data": []})"), "", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWorld w;
        w.t.fake.on(kNewsUrl, c.news);
        if (std::string(c.secondBanner) == "fail") w.t.fake.on(kBannerBase + "costume.png", "fail");
        w.open();
        EXPECT_EQ(w.names(w.items()), c.items);
        for (std::size_t i = 0; i < c.sprites.size(); ++i) EXPECT_EQ(w.sprite(c.items[i]), c.sprites[i]) << i;
        EXPECT_EQ(w.t.shown("NewsBox"), c.boxShown);
        EXPECT_FALSE(w.t.find("ItemObj")->shownSelf()); // the template stays hidden
    }
}

TEST(MainNews, AFailedRequestKeepsTheLayoutAndARepeatStartsOver) {
    MainWorld w;
    w.t.fake.on(kNewsUrl, NewsRows().dump());
    w.open();
    ASSERT_EQ(w.names(w.items()).size(), 2u);
    ASSERT_TRUE(w.t.press("newsClose"));

    // Asked again: the list is rebuilt, not added to.
    w.main().Get_News("getNews");
    w.settle();
    EXPECT_EQ(w.names(w.items()), (std::vector<std::string>{"ItemObj0", "ItemObj1"}));

    // A failed request leaves the box closed and the screen as it was; its old items are gone.
    w.t.fake.on(kNewsUrl, FakeTransport::status(503));
    ASSERT_TRUE(w.t.press("newsClose"));
    w.main().Get_News("getNews");
    w.settle();
    EXPECT_FALSE(w.t.shown("NewsBox"));
    EXPECT_TRUE(w.names(w.items()).empty());
    EXPECT_TRUE(w.t.shown("new"));
}

TEST(MainNews, APictureOfAnEarlierListNeverLandsOnTheNewOne) {
    MainWorld w;
    w.t.fake.on(kNewsUrl, NewsRows().dump());
    w.t.fake.hold(kBannerBase + "stage.png");
    // Loaded directly instead of through open(), so that the test can go on as soon as the first
    // picture has been asked for, while its answer is still held back.
    ASSERT_TRUE(w.t.load("Main"));
    w.t.world.runUntil([&] { return w.t.fake.count(kBannerBase + "stage.png") == 1; });
    w.t.fake.on(kNewsUrl, nlohmann::json{{"data", {{{"note", "other.png"}, {"content", "https://x"}}}}}.dump());
    w.main().Get_News("getNews");
    w.t.world.runUntil([&] { return w.t.fake.count(kBannerBase + "other.png") == 1 && w.t.fake.pending().empty(); });
    w.t.world.runFrames(2);
    // The held answer arrives last, when the new list has its own ItemObj0. Both lists use that
    // name, so a picture matched by node name alone would turn "other" into "stage".
    w.t.fake.answerPending(kBannerBase + "stage.png", FakeTransport::ok(FlatPng(4, 2, 10)));
    w.t.world.runFrames(3);
    EXPECT_EQ(w.sprite("ItemObj0"), "other");
}

TEST(MainNews, APressOnABannerOpensItsAddress) {
    MainWorld w;
    w.t.fake.on(kNewsUrl, NewsRows().dump());
    w.open();
    // Pressed in reverse of the list order, so the opened addresses must follow the presses and
    // each banner must carry its own.
    ASSERT_TRUE(w.t.press("ItemObj1"));
    ASSERT_TRUE(w.t.press("ItemObj0"));
    EXPECT_EQ(w.t.device.openedUrls(),
              (std::vector<std::string>{"https://news.example/costume", "https://news.example/stage"}));
}

// The date is written just when the box closes with the toggle on. From a stored "on", a press
// turns it off, so "off" is stored and month and day stay missing.
TEST(MainNews, ClosingTheBoxStoresTheToggleAndTheLocalDate) {
    struct Case {
        const char* stored; // "dayoff" before the box opens
        bool press;         // the player flips the toggle
        const char *dayoff, *month, *day;
    } cases[] = {
        {"(none)", true, "on", "03", "05"},
        {"(none)", false, "off", "(none)", "(none)"},
        {"on", true, "off", "(none)", "(none)"},
        {"on", false, "on", "03", "05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + (c.press ? " pressed" : " left"));
        MainWorld w;
        if (std::string(c.stored) != "(none)") w.t.prefs.setString("dayoff", c.stored);
        w.open();
        // The default news answer is the no-news word, so the box does not open by itself here and
        // the news button has to open it.
        ASSERT_TRUE(w.t.press("newsBtn"));
        ASSERT_TRUE(w.t.shown("NewsBox"));
        EXPECT_EQ(w.t.widget<Toggle>("DayOffToggle")->isOn(), std::string(c.stored) == "on");
        if (c.press) ASSERT_TRUE(w.t.press("DayOffToggle"));
        EXPECT_EQ(w.main().dayoff, w.t.widget<Toggle>("DayOffToggle")->isOn());
        ASSERT_TRUE(w.t.press("newsClose"));
        EXPECT_FALSE(w.t.shown("NewsBox"));
        EXPECT_EQ(w.pref("dayoff"), c.dayoff);
        EXPECT_EQ(w.pref("dayoffM"), c.month);
        EXPECT_EQ(w.pref("dayoffD"), c.day);
    }
}

// The box stays closed only if "dayoff" is "on" and month and day both match. With today at 03/05,
// "on" with 03/04 or 02/05 opens it, and so does "off" with 03/05.
TEST(MainNews, TheBoxOpensByItselfUnlessClosedForToday) {
    struct Case {
        const char* name;
        const char *dayoff, *month, *day;
        bool opens;
    } cases[] = {
        {"closed today", "on", "03", "05", false},           {"closed yesterday", "on", "03", "04", true},
        {"same day, another month", "on", "02", "05", true}, {"toggle off today", "off", "03", "05", true},
        {"nothing stored", nullptr, nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWorld w;
        w.t.fake.on(kNewsUrl, NewsRows().dump());
        if (c.dayoff) {
            w.t.prefs.setString("dayoff", c.dayoff);
            w.t.prefs.setString("dayoffM", c.month);
            w.t.prefs.setString("dayoffD", c.day);
        }
        w.open();
        EXPECT_EQ(w.t.shown("NewsBox"), c.opens);
        EXPECT_EQ(w.names(w.items()).size(), 2u); // the news is there for the news button
    }
}

// An unlisted stored code falls back to "ko" without asking and greys nothing; a missing key opens
// the panel. Lang is static, so the "fr" case, run after "jp", also shows that the earlier choice
// does not carry over.
TEST(MainLanguages, TheStoredChoiceIsRestoredOrAsked) {
    struct Case {
        const char* name;
        const char* stored;    // nullptr: no "lang"
        const char* listGreys; // the grey item, or ""
        const char* lang;      // MainManager::Lang afterwards
        bool panel;
    } cases[] = {
        {"nothing stored: the player chooses", nullptr, "", "ko", true},
        {"stored and listed", "jp", "jp", "jp", false},
        {"stored and not listed", "fr", "", "ko", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWorld w;
        if (c.stored) w.t.prefs.setString("lang", c.stored);
        w.open();
        EXPECT_EQ(w.names(*w.t.find("LangPos")), (std::vector<std::string>{"ko", "jp"}));
        for (const char* item : {"ko", "jp"}) EXPECT_EQ(w.grey(item), std::string(c.listGreys) == item) << item;
        EXPECT_EQ(w.sprite("jp"), "jp");
        EXPECT_EQ(MainManager::Lang, c.lang);
        EXPECT_EQ(w.t.shown("LangPanel"), c.panel);
        EXPECT_EQ(w.t.shown("LangBg"), c.panel);
    }
}

TEST(MainLanguages, ChoosingALanguageStoresItOnlyWhenListed) {
    MainWorld w;
    w.open();
    ASSERT_TRUE(w.t.shown("LangPanel"));
    ASSERT_TRUE(w.t.press("jp"));
    EXPECT_EQ(MainManager::Lang, "jp");
    EXPECT_EQ(w.pref("lang"), "jp");
    EXPECT_TRUE(w.grey("jp"));
    EXPECT_FALSE(w.grey("ko"));
    EXPECT_FALSE(w.t.shown("LangPanel"));
    EXPECT_FALSE(w.t.shown("LangBg"));

    // "xx" is not in the list: the stored "jp" stays, yet the grey mark is taken off both items.
    w.main().SelectLanguage("xx");
    EXPECT_EQ(w.pref("lang"), "jp");
    EXPECT_FALSE(w.grey("jp"));
    EXPECT_FALSE(w.grey("ko"));

    // Asked again from the language button: the stored choice comes back grey.
    ASSERT_TRUE(w.t.press("langBtn"));
    w.settle();
    EXPECT_TRUE(w.t.shown("LangPanel"));
    // A second list that was added to the first would give four names here.
    EXPECT_EQ(w.names(*w.t.find("LangPos")), (std::vector<std::string>{"ko", "jp"}));
    EXPECT_TRUE(w.grey("jp"));
    EXPECT_EQ(MainManager::Lang, "jp");
}

// Nothing is stored in these cases, which with a filled list would open the panel at once. So a
// closed panel, at the start and after the button, comes from the list being empty, failed or
// unreadable.
TEST(MainLanguages, ThePanelOpensOnlyOverAListToChooseFrom) {
    struct Case {
        const char* name;
        FakeAnswer list;
    } cases[] = {
        {"an empty list", Languages({}).dump()},
        {"a failed request", FakeTransport::status(503)},
        {"not a list", std::string("fail")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWorld w;
        w.t.fake.on(kLangUrl, c.list);
        w.open();
        EXPECT_FALSE(w.t.shown("LangPanel"));
        ASSERT_TRUE(w.t.press("langBtn"));
        w.settle();
        EXPECT_FALSE(w.t.shown("LangPanel"));
        EXPECT_FALSE(w.t.shown("LangBg"));
        EXPECT_EQ(MainManager::Lang, "ko");
    }
}

TEST(MainNotice, TheServerTextStaysOnTheBarAndTheLayoutTextOtherwise) {
    struct Case {
        const char* name;
        FakeAnswer answer;
        const char* bar;
    } cases[] = {
        {"the server's notice", nlohmann::json{{"data", {{{"content", "점검 안내: 오늘 밤 12시"}}}}}.dump(),
         "점검 안내: 오늘 밤 12시"},
        {"a failed request", FakeTransport::status(500), nullptr},
        {"fail", std::string("fail"), nullptr},
        {"no content", nlohmann::json{{"data", nlohmann::json::array()}}.dump(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWorld w;
        w.t.fake.on(kNoticeUrl, c.answer);
        w.open();
        const std::string layoutText = w.main().notice;
        // An empty layout text would let an empty bar pass the comparisons below.
        ASSERT_FALSE(layoutText.empty());
        const std::string expected = c.bar ? c.bar : layoutText;
        EXPECT_EQ(w.t.text("newsbarText"), expected);
        ASSERT_TRUE(w.t.press("newsbar"));
        EXPECT_TRUE(w.t.shown("popup"));
        EXPECT_EQ(w.t.text("popupTitleText"), "공지사항");
        EXPECT_EQ(w.t.text("popupContentText"), expected);
    }
}

TEST(MainNotice, TheFaqButtonOpensTheFaqAddress) {
    MainWorld w;
    w.open();
    ASSERT_TRUE(w.t.press("faqBtn"));
    EXPECT_EQ(w.t.device.openedUrls(), (std::vector<std::string>{game::Settings::current().faq_url}));
}

TEST(MainNotice, WithoutANetworkNothingIsAskedAndTheLayoutNoticeStays) {
    MainWorld w;
    engine::device::DesktopDevice offline({"device-test-0001", "1.0.0", true, true});
    // Takes effect before the load, as the requests are sent when the scene starts. Declared after
    // offline, so it is destroyed first and does not outlive the device it was given.
    engine::CurrentScope<engine::device::Device> scope(&offline);
    ASSERT_TRUE(w.t.load("Main"));
    w.t.world.runFrames(5);
    for (const std::string& url : {kNoticeUrl, kNewsUrl, kLangUrl}) EXPECT_EQ(w.t.fake.count(url), 0u) << url;
    EXPECT_EQ(w.t.text("newsbarText"), w.main().notice);
    EXPECT_FALSE(w.t.shown("NewsBox"));
    EXPECT_FALSE(w.t.shown("LangPanel"));
}

// currentGuide counts from 0 while the pictures count from 1: page 0 shows "guide_1" and the next
// page "guide_2". The previous button is hidden on the first page.
TEST(MainGuide, TheGuideButtonTurnsThisScreensPagesFromTheFirst) {
    MainWorld w;
    w.open();
    EXPECT_FALSE(w.t.shown("GuideUI"));
    ASSERT_TRUE(w.t.press("guideBtn"));
    EXPECT_TRUE(w.t.shown("GuideUI"));
    EXPECT_EQ(w.sprite("guideImage"), "guide_1");
    EXPECT_FALSE(w.t.shown("previousGuideBtn"));
    ASSERT_TRUE(w.t.press("nextGuideBtn"));
    EXPECT_EQ(w.sprite("guideImage"), "guide_2");
    EXPECT_TRUE(w.t.shown("previousGuideBtn"));
    ASSERT_TRUE(w.t.press("guideClose"));
    EXPECT_FALSE(w.t.shown("GuideUI"));

    // The screen comes back on page 0 with the panel closed.
    ASSERT_TRUE(w.t.load("Main"));
    w.settle();
    EXPECT_EQ(w.main().currentGuide, 0);
    EXPECT_FALSE(w.t.shown("GuideUI"));
    ASSERT_TRUE(w.t.press("guideBtn"));
    EXPECT_EQ(w.sprite("guideImage"), "guide_1");
}
