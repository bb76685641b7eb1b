// The settings panel: stored volumes and speed, the paid name change, the support actions.
#include "engine/net/fake/FakeTransport.h"
#include "game/server/NameRule.h"
#include "game/server/ServerTool.h"
#include "game/server/Settings.h"
#include "game/settings/SettingManager.h"
#include "game/startup/InitManager.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

#include <optional>

using namespace engine::scene;
using engine::net::FakeRequest;
using engine::net::FakeTransport;
using engine::net::HttpResponse;
using game::InitManager;
using game::SettingManager;
using testing_support::kTestApiBase;
using testing_support::TestWorld;

namespace {

// Drives the settings panel through its buttons, sliders and fields, and compares three places:
// the widgets, the stored preferences and the static values in SettingManager and InitManager that
// other code reads. Preferences are written before the scene loads, since the panel reads them as
// it starts. A name change runs as a chain of balance request, spend and change, and a failure
// ends it with a popup. The statics outlive a single panel, so tests set the names they depend on
// themselves.
const char* kPanel = R"({ "scene": "Panel", "include": ["Persistent", "SettingUI"], "nodes": [] })";

// Balance and name change share getuser.php. They are told apart by mode, which is in the query
// here and in the form for the change, so an answer for one does not serve the other.
bool isBalance(const FakeRequest& r) {
    return r.path() == kTestApiBase + "getuser.php" && r.query("mode") == "getCoinInfo";
}
bool isSpend(const FakeRequest& r) { return r.isPost() && r.url == kTestApiBase + "update_coin.php"; }
bool isNameChange(const FakeRequest& r) { return r.isPost() && r.field("mode") == "changeName"; }

// The server's answer to a successful change: one row under data. The names are pasted in
// unescaped, so they must not contain quotes.
std::string Stored(const std::string& first, const std::string& last) {
    return R"({"data":[{"first_name":")" + first + R"(","last_name":")" + last + R"("}]})";
}

class SettingsPanel : public ::testing::Test {
protected:
    TestWorld t;
    // The panel is shown first and then given a frame, so that its controller has started before a
    // test presses anything.
    void open() {
        ASSERT_TRUE(t.world.scenes().loadFromText("Panel", kPanel));
        t.find("SettingUI")->setShown(true);
        t.world.runFrame();
    }
    SettingManager& panel() { return *SettingManager::ins; }
    std::string text(const std::string& name) { return t.widget<Label>(name)->text; }
    Color tint(const std::string& name) { return t.find(name)->color; }
    // Empty when the popup is hidden, so it also tells whether one is up. popupText() reads the
    // label either way and does not prove that.
    std::string popupTitle() { return t.find("KeepGoingObject/popup")->shown() ? text("PopupTitle") : ""; }
    std::string popupText() { return text("PopupText"); }
    // The extra frame lets the panel act on the last answer after no transfer is left open.
    void run() {
        t.world.runUntil([&] { return t.fake.pending().empty(); }, 5);
        t.world.runFrame();
    }
    // Enters a name and confirms the paid change.
    void changeName(const std::string& first, const std::string& last) {
        ASSERT_TRUE(t.press("nickBtn"));
        t.widget<InputField>("firstField")->setText(first);
        t.widget<InputField>("lastField")->setText(last);
        ASSERT_TRUE(t.press("NickOk"));
        // NickOk only opens the confirmation; nothing is paid before usernameOk is pressed.
        ASSERT_TRUE(t.find("username_popup")->shown());
        ASSERT_TRUE(t.press("usernameOk"));
        run();
    }
};

} // namespace

TEST_F(SettingsPanel, PanelShowsWhatIsStored) {
    struct Case {
        const char* name;
        // An empty optional leaves the key unwritten, which differs from a stored 0: the "slow"
        // case must show 0 and not the default of 1.
        std::optional<float> backvol, effectvol;
        std::optional<std::string> speed;
        float shownBack, shownEffect;
        const char* white; // the speed button tinted white; null: the layout's tints stay
    } cases[] = {
        {"nothing stored", {}, {}, {}, 1, 1, "normalbtn"},
        {"all stored", 0.3f, 0.6f, "fast", 0.3f, 0.6f, "fastbtn"},
        {"slow", {}, 0.0f, "slow", 1, 0, "slowbtn"},
        {"a speed that is no speed", {}, {}, "turbo", 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A world of its own for each case, so that a key stored by one is absent again in the
        // next.
        TestWorld w;
        if (c.backvol) w.prefs.setFloat("backvol", *c.backvol);
        if (c.effectvol) w.prefs.setFloat("effectvol", *c.effectvol);
        if (c.speed) w.prefs.setString("scriptspeed", *c.speed);
        ASSERT_TRUE(w.world.scenes().loadFromText("Panel", kPanel));
        // Read before the first frame, while the layout's tint is still untouched. One button
        // stands for all three, which share that tint.
        const Color laidOut = w.find("fastbtn")->color;
        w.world.runFrame();
        EXPECT_FLOAT_EQ(w.widget<Slider>("backvolslider")->value(), c.shownBack);
        EXPECT_FLOAT_EQ(w.widget<Slider>("effectvolslider")->value(), c.shownEffect);
        for (const char* b : {"fastbtn", "normalbtn", "slowbtn"}) {
            // The chosen button has full red (1.0) and the others half (0.5). An unknown speed
            // such as "turbo" picks no button, so no tint may change.
            const Color k = w.find(b)->color;
            if (!c.white) EXPECT_EQ(k.hex(), laidOut.hex()) << b;
            else EXPECT_FLOAT_EQ(k.r, std::string(b) == c.white ? 1.0f : 0.5f) << b;
        }
    }
}

TEST_F(SettingsPanel, SpeedAndVolumesAreStoredWhenChosen) {
    open();
    ASSERT_TRUE(t.press("fastbtn"));
    // The choice goes to the preferences, for the next run, and to the static value, for the
    // running game.
    EXPECT_EQ(t.prefs.getString("scriptspeed"), "fast");
    EXPECT_EQ(SettingManager::ScriptSpeed, "fast");
    EXPECT_FLOAT_EQ(tint("fastbtn").r, 1);
    EXPECT_FLOAT_EQ(tint("normalbtn").r, 0.5f);

    // A slider moved changes nothing outside the panel until it is let go.
    t.widget<Slider>("backvolslider")->setValue(0.25f);
    EXPECT_FLOAT_EQ(SettingManager::BackVolume, 1);
    // Letting go is what applies the value; firing the event by hand stands for the finger leaving
    // the slider.
    t.widget<Slider>("backvolslider")->onPointerUp.fire();
    EXPECT_FLOAT_EQ(SettingManager::BackVolume, 0.25f);
    EXPECT_FLOAT_EQ(t.prefs.getFloat("backvol", -1), 0.25f);
    // The -1 is a fallback that would show if nothing were stored. So effectvol is stored too, at
    // its default of 1, though its slider was not moved.
    EXPECT_FLOAT_EQ(t.prefs.getFloat("effectvol", -1), 1);
}

TEST_F(SettingsPanel, StoredSettingsCountFromTheStartOfARun) {
    t.prefs.setFloat("backvol", 0.3f);
    t.prefs.setFloat("effectvol", 0.2f);
    t.prefs.setString("scriptspeed", "slow");
    // Called without any panel: the stored values have to count even if the player does not open
    // the settings.
    SettingManager::LoadStored();
    EXPECT_FLOAT_EQ(SettingManager::BackVolume, 0.3f);
    EXPECT_FLOAT_EQ(SettingManager::EffectVolume, 0.2f);
    EXPECT_EQ(SettingManager::ScriptSpeed, "slow");
    // Nothing stored: the start-up values.
    TestWorld fresh;
    // The new world's preferences are empty, so each value has to fall back to its default.
    SettingManager::LoadStored();
    EXPECT_FLOAT_EQ(SettingManager::BackVolume, 1);
    EXPECT_EQ(SettingManager::ScriptSpeed, "normal");
}

TEST_F(SettingsPanel, NameChangeChain) {
    // The price is 12 coins: a balance of 12 is enough and 11 is not. A step that must not be
    // reached has no answer registered.
    struct Case {
        const char* name;
        std::optional<HttpResponse> balance, spend, change; // nullopt: not asked for
        const char* title;
        const char* text;
        // True as soon as the request went out, even when the server refused it, as in "spend
        // refused".
        bool spent;        // a spend was sent
        const char* shown; // placeholder afterwards
    } cases[] = {
        {"balance 12", FakeTransport::ok("12"), FakeTransport::ok("ok"), FakeTransport::ok(Stored("하늘", "김")),
         "변경 완료", "이름이 변경되었습니다.", true, "김하늘"},
        {"balance 11", FakeTransport::ok("11"), std::nullopt, std::nullopt, "코인 부족",
         "코인이 부족합니다. 코인을 충전해주세요.", false, "이별"},
        {"balance fails", FakeTransport::status(500), std::nullopt, std::nullopt, "변경 실패",
         "네트워크가 원할하지 않습니다.", false, "이별"},
        {"spend refused", FakeTransport::ok("60"), FakeTransport::ok("fail"), std::nullopt, "변경 실패",
         "네트워크가 원할하지 않습니다.", true, "이별"},
        {"change refused", FakeTransport::ok("60"), FakeTransport::ok("ok"), FakeTransport::ok("fail\n"), "변경 실패",
         "고객센터로 기기아이디를 보내주세요.", true, "이별"},
        {"change fails", FakeTransport::ok("60"), FakeTransport::ok("ok"), FakeTransport::status(502), "변경 실패",
         "네트워크가 원할하지 않습니다.", true, "이별"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld w;
        // The full name is family name first, without a space: "이" and "별" give "이별", and the new
        // "김" and "하늘" give "김하늘".
        InitManager::firstName = "별";
        InitManager::lastName = "이";
        InitManager::userName = "이별";
        if (c.balance) w.fake.onMatch(isBalance, *c.balance);
        if (c.spend) w.fake.onMatch(isSpend, *c.spend);
        if (c.change) w.fake.onMatch(isNameChange, *c.change);
        ASSERT_TRUE(w.world.scenes().loadFromText("Panel", kPanel));
        w.find("SettingUI")->setShown(true);
        w.world.runFrame();
        ASSERT_TRUE(w.press("nickBtn"));
        w.widget<InputField>("firstField")->setText("하늘");
        w.widget<InputField>("lastField")->setText("김");
        ASSERT_TRUE(w.press("NickOk"));
        EXPECT_EQ(w.widget<Label>("placeholder")->text, "김하늘"); // shown while it is asked
        ASSERT_TRUE(w.press("usernameOk"));
        // The list of open transfers could also be empty between two steps of the chain, so the
        // wait asks for the final popup as well.
        w.world.runUntil([&] { return w.fake.pending().empty() && w.find("KeepGoingObject/popup")->shown(); }, 5);
        EXPECT_EQ(w.widget<Label>("PopupTitle")->text, c.title);
        // A refused change after payment sends the player to support with the device id, while an
        // HTTP error at that same step is reported as a network problem.
        EXPECT_EQ(w.widget<Label>("PopupText")->text, c.text);
        EXPECT_EQ(w.fake.count(kTestApiBase + "update_coin.php") > 0, c.spent);
        // The new name was shown in advance, so a chain that fails has to put the old one back.
        EXPECT_EQ(w.widget<Label>("placeholder")->text, c.shown);
        EXPECT_EQ(InitManager::userName, c.shown);
    }
}

TEST_F(SettingsPanel, APaidChangeThatFailedIsRetriedWithoutPayingAgain) {
    InitManager::userName = "이별";
    t.fake.onMatch(isBalance, FakeTransport::ok("60"));
    t.fake.onMatch(isSpend, FakeTransport::ok("ok"));
    int changes = 0;
    // The first change is refused after the coins are gone, the second succeeds; the counter shows
    // that both were really sent.
    t.fake.onMatch(isNameChange, [&](const FakeRequest&) {
        return ++changes == 1 ? FakeTransport::ok("fail") : FakeTransport::ok(Stored("하늘", "김"));
    });
    open();
    changeName("하늘", "김");
    EXPECT_EQ(text("placeholder"), "이별");
    changeName("하늘", "김");
    EXPECT_EQ(text("placeholder"), "김하늘");
    EXPECT_EQ(InitManager::firstName, "하늘");
    EXPECT_EQ(InitManager::lastName, "김");
    // Two changes but one payment: paidNameChange carries the payment over to the second try.
    EXPECT_EQ(t.fake.count(kTestApiBase + "update_coin.php"), 1u);
    EXPECT_EQ(changes, 2);
    // Cleared by the success, so the next change of name has to be paid for again.
    EXPECT_FALSE(SettingManager::paidNameChange);

    // The form, in its order.
    FakeRequest change = t.fake.requestsTo(kTestApiBase + "getuser.php").back();
    // Checked first because the loop and the lines after it index five fields.
    ASSERT_EQ(change.form.size(), 5u);
    const char* order[] = {"mode", "uid", "service", "first_name", "last_name"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(change.form[i].first, order[i]);
    EXPECT_EQ(change.form[3].second, "하늘");
    EXPECT_EQ(change.form[4].second, "김");
}

TEST_F(SettingsPanel, NamesTheServerWouldRefuseAreRefusedBeforeAnyCoinIsSpent) {
    // Both parts are required, and control characters such as a tab or a line feed are refused
    // with the same text as a part that is too long.
    struct Case {
        const char* name;
        std::string first, last;
        const char* text;
    } cases[] = {
        {"first part only", "하늘", "", "성과 이름 모두 입력해주세요."},
        {"second part only", "", "김", "성과 이름 모두 입력해주세요."},
        {"a tab", "하\t늘", "김", "성과 이름은 각각 20자 이내로 입력해주세요."},
        {"a line feed", "하늘", "김\n", "성과 이름은 각각 20자 이내로 입력해주세요."},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(t.press("nickBtn"));
        t.widget<InputField>("firstField")->setText(c.first);
        t.widget<InputField>("lastField")->setText(c.last);
        ASSERT_TRUE(t.press("NickOk"));
        EXPECT_EQ(popupTitle(), "이름변경");
        EXPECT_EQ(popupText(), c.text);
        EXPECT_FALSE(t.find("username_popup")->shown());
        // Closed by hand, so that the next round's title can only come from a new popup.
        t.find("KeepGoingObject/popup")->setShown(false);
        t.press("NickCancel");
    }
    // Covers all four rounds: not even the balance was asked for.
    EXPECT_TRUE(t.fake.requests().empty());
    // The fields hold at most what the server keeps.
    std::string long21;
    // One syllable more than the 20 allowed. Each takes three bytes in UTF-8, so a limit counted
    // in bytes would cut far earlier.
    for (int i = 0; i < 21; ++i) long21 += "가";
    t.widget<InputField>("firstField")->setText(long21);
    // The field itself shortens the text to an accepted length, while the rule still refuses the
    // full 21.
    EXPECT_TRUE(game::IsAcceptedNamePart(t.widget<InputField>("firstField")->text()));
    EXPECT_FALSE(game::IsAcceptedNamePart(long21));
}

TEST_F(SettingsPanel, SupportActions) {
    const game::Settings saved = game::Settings::current();
    // The settings are global to the process. A destructor puts them back even when an ASSERT
    // leaves the test early, and saved is declared first, so it outlives the reference held here.
    struct Restore {
        const game::Settings& s;
        ~Restore() { game::Settings::current() = s; }
    } restore{saved};
    game::Settings::current().social_url = "https://social.test/quorvel";
    game::Settings::current().support_url = "javascript:alert(1)";
    game::Settings::current().support_email = "help@quorvel.test";
    open();
    ASSERT_TRUE(t.press("copyIdBtn"));
    EXPECT_EQ(t.device.clipboardText(), game::ServerTool::GetUID());
    EXPECT_EQ(popupText(),
              "클립보드에 아이디가 복사되었습니다. 문의 접수 시 붙여넣기 해주세요.\n" + game::ServerTool::GetUID());
    ASSERT_TRUE(t.press("copyEmailBtn"));
    EXPECT_EQ(t.device.clipboardText(), "help@quorvel.test");
    EXPECT_EQ(popupText(), "클립보드에 이메일이 복사되었습니다. 문의 접수 시 붙여넣기 해주세요.\n help@quorvel.test");

    // Hidden so that the empty title further down shows that opening a good address raises no
    // popup.
    t.find("KeepGoingObject/popup")->setShown(false);
    ASSERT_TRUE(t.press("twitterBtn"));
    ASSERT_FALSE(t.device.openedUrls().empty());
    EXPECT_EQ(t.device.openedUrls().back(), "https://social.test/quorvel");
    EXPECT_EQ(popupTitle(), "");
    // An address the opener refuses is shown, so the player can still reach it.
    ASSERT_TRUE(t.press("siteBtn"));
    EXPECT_EQ(popupTitle(), "주소");
    EXPECT_EQ(popupText(), "javascript:alert(1)");
}

// The accessibility page: each choice is stored at once, tinted or ticked, and read back as
// the class-wide value the story player follows; stored values that are no choice read as
// the layout's.
TEST_F(SettingsPanel, ReadingAidsAreStoredWhenChosen) {
    open();
    ASSERT_TRUE(t.press("accessBtn"));
    ASSERT_TRUE(t.find("AccessPanel")->shown());
    // Nothing is stored yet, so the defaults are marked: size 100 and the middle voice at full
    // tint, the rest at half.
    EXPECT_FLOAT_EQ(tint("textSize100").r, 1);
    EXPECT_FLOAT_EQ(tint("textSize150").r, 0.5f);
    EXPECT_FLOAT_EQ(tint("voiceMiddle").r, 1);

    ASSERT_TRUE(t.press("textSize150"));
    EXPECT_FLOAT_EQ(t.prefs.getFloat("textsize", -1), 1.5f);
    EXPECT_FLOAT_EQ(SettingManager::TextSize, 1.5f);
    EXPECT_FLOAT_EQ(tint("textSize150").r, 1);
    EXPECT_FLOAT_EQ(tint("textSize100").r, 0.5f);

    ASSERT_TRUE(t.press("contrastToggle"));
    // Switches are stored as the texts "true" and "false", so they have to be read back as
    // strings.
    EXPECT_EQ(t.prefs.getString("highcontrast"), "true");
    EXPECT_TRUE(SettingManager::HighContrast);
    ASSERT_TRUE(t.press("readAloudToggle"));
    EXPECT_EQ(t.prefs.getString("readaloud"), "true");
    EXPECT_TRUE(SettingManager::ReadAloud);
    ASSERT_TRUE(t.press("voiceHigh"));
    EXPECT_EQ(t.prefs.getString("playervoice"), "high");
    EXPECT_EQ(SettingManager::PlayerVoice, "high");
    // The same button switches back, and that has to be stored as "false" too.
    ASSERT_TRUE(t.press("contrastToggle"));
    EXPECT_EQ(t.prefs.getString("highcontrast"), "false");
    EXPECT_FALSE(SettingManager::HighContrast);

    // The panel's close button closes the page with it.
    ASSERT_TRUE(t.press("settingClose"));
    // The page's own state is asked for, so that opening the panel again does not bring the page
    // up with it.
    EXPECT_FALSE(t.find("AccessPanel")->shownSelf());

    struct Stored {
        float size;
        const char* voice;
        float readSize;
        // The value expected after loading: 1.25 and "low" are choices and come back as stored,
        // while 2.0, 0.0, "loud" and an empty voice fall back to 1.0 and "middle".
        const char* readVoice;
    } stored[] = {{1.25f, "low", 1.25f, "low"}, {2.0f, "loud", 1.0f, "middle"}, {0.0f, "", 1.0f, "middle"}};
    for (const Stored& s : stored) {
        // Written straight to the preferences, past the panel, because its buttons could not store
        // such values.
        t.prefs.setFloat("textsize", s.size);
        t.prefs.setString("playervoice", s.voice);
        SettingManager::LoadStored();
        EXPECT_FLOAT_EQ(SettingManager::TextSize, s.readSize) << s.size;
        EXPECT_EQ(SettingManager::PlayerVoice, s.readVoice) << s.voice;
    }
}
