// Text presentation: typing times at each speed and factor, fast mode, automatic advance,
// completing a line with a tap, skipping and its popups, the backlog and the progress displays.
#include "StoryFixture.h"

#include "engine/scene/Input.h"

#include <cmath>
#include <optional>

using namespace story_test;

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr double kEps = 1e-6;

struct Sample {
    double time;
    std::size_t units; // 16-bit units of ScriptText
    bool marker;
    int cursor;
};

std::vector<Sample> Record(StoryScene& s, double seconds) {
    std::vector<Sample> out;
    double end = s.now() + seconds;
    while (s.now() < end) {
        s.frames(1);
        out.push_back({s.now(), game::Utf16Length(s.text()), s.shown("blinkButton"), GetScript::touchCount});
    }
    return out;
}

template <class P> double FirstTime(const std::vector<Sample>& samples, P pred) {
    for (const auto& x : samples)
        if (pred(x)) return x.time;
    return NAN;
}

// Something due at `due` happens in the first frame at or after it.
void ExpectDue(double happened, double due, const std::string& what) {
    EXPECT_GE(happened, due - kEps) << what;
    EXPECT_LE(happened, due + kFrame + kEps) << what;
}

const std::string kTen = "0123456789";

TEST(Typing, CharactersMarkerAndPausesFollowSpeedAndFactor) {
    struct Case {
        std::string speed;
        int factor;
        double first, last, marker;
    } cases[] = {
        {"normal", 1, 0.02, 0.20, 0.22},
        {"slow", 1, 0.04, 0.40, 0.44},
        {"slow", 2, 0.04, 0.22, 0.24}, // the first pause is not divided by the factor
        {"normal", 3, 0.02, 0.08, 0.02 + 10 * 0.02 / 3},
        {"other", 1, 0.02, 0.20, 0.22}, // any other value types like "normal"
    };
    for (const auto& c : cases) {
        StoryScene s;
        s.t.prefs.setString("scriptspeed", c.speed);
        s.PlayLines({"처음", kTen, "끝"});
        s.untilTyped();
        for (int k = 1; k < c.factor; ++k) ASSERT_TRUE(s.t.press("speedBtn"));
        ASSERT_EQ(s.gs().currentSpeed, float(c.factor));
        double start = s.now();
        ASSERT_TRUE(s.tap());
        EXPECT_EQ(s.text(), "") << c.speed;
        EXPECT_FALSE(s.shown("blinkButton"));
        auto samples = Record(s, 1.0);
        std::string what = c.speed + " x" + std::to_string(c.factor);
        ExpectDue(FirstTime(samples, [](auto& x) { return x.units >= 1; }), start + c.first, what + " first");
        ExpectDue(FirstTime(samples, [](auto& x) { return x.units >= 10; }), start + c.last, what + " last");
        ExpectDue(FirstTime(samples, [](auto& x) { return x.marker; }), start + c.marker, what + " marker");
        EXPECT_EQ(s.text(), kTen);
        EXPECT_EQ(GetScript::touchCount, 2); // no automatic advance
    }
}

TEST(Typing, EveryTypedPrefixIsWholeCharacters) {
    StoryScene s;
    s.PlayLines({"가😀나<b>다</b>"});
    std::vector<std::string> seen;
    while (s.gs().isPrintText) {
        s.frames(1);
        if (!s.text().empty() && (seen.empty() || seen.back() != s.text())) seen.push_back(s.text());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"가", "가😀", "가😀나", "가😀나<", "가😀나<b", "가😀나<b>", "가😀나<b>다",
                                              "가😀나<b>다<", "가😀나<b>다</", "가😀나<b>다</b", "가😀나<b>다</b>"}));
}

TEST(Typing, TapDuringTypingCompletesTheLine) {
    StoryScene s;
    s.PlayLines({"아주 긴 첫 번째 대사입니다", "둘째"});
    s.frames(3);
    ASSERT_TRUE(s.gs().isPrintText);
    ASSERT_TRUE(s.tap());
    EXPECT_EQ(s.text(), "아주 긴 첫 번째 대사입니다");
    EXPECT_FALSE(s.gs().isPrintText);
    EXPECT_EQ(GetScript::touchCount, 1);
    s.frames(120);
    EXPECT_FALSE(s.shown("blinkButton")); // hidden until the next line completes
    EXPECT_EQ(GetScript::touchCount, 1);
    ASSERT_TRUE(s.tap());
    s.untilTyped();
    EXPECT_EQ(s.text(), "둘째");
    EXPECT_TRUE(s.shown("blinkButton"));
}

TEST(Typing, RepeatedLineIsShownAgain) {
    StoryScene s;
    s.PlayLines({"응.", "응.", "끝"});
    s.untilTyped();
    ASSERT_TRUE(s.tap());
    s.untilTyped();
    EXPECT_EQ(s.text(), "응.");
    EXPECT_EQ(GetScript::touchCount, 2);
}

TEST(Typing, SpeedChangedDuringTheSceneAppliesFromTheNextLine) {
    StoryScene s;
    s.PlayLines({"하나", "둘", "셋"});
    s.untilTyped();
    game::SettingManager::ScriptSpeed = "fast";
    ASSERT_TRUE(s.tap());
    EXPECT_EQ(s.text(), "둘");
    EXPECT_TRUE(s.shown("blinkButton"));
}

TEST(Typing, SpeedPreferenceIsReadAtSceneStart) {
    struct Case {
        std::optional<std::string> stored;
        std::string speed;
    } cases[] = {{std::nullopt, "normal"}, {"slow", "slow"}, {"fast", "fast"}, {"zzz", "zzz"}};
    for (const auto& c : cases) {
        StoryScene s;
        game::SettingManager::ScriptSpeed = "before";
        if (c.stored) s.t.prefs.setString("scriptspeed", *c.stored);
        s.PlayLines({"하나"});
        EXPECT_EQ(game::SettingManager::ScriptSpeed, c.speed);
    }
}

TEST(FastMode, ShowsTheWholeTextAtOnce) {
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    s.PlayLines({"한 번에 보이는 대사", "다음"});
    EXPECT_EQ(s.text(), "한 번에 보이는 대사");
    EXPECT_TRUE(s.shown("blinkButton"));
    EXPECT_FALSE(s.gs().isPrintText);
}

TEST(AutoMode, AdvancesAfterEachLineByItsPause) {
    struct Case {
        std::string speed;
        int factor;
        double next; // from the start of a line to the start of the next one
    } cases[] = {
        {"normal", 1, 0.22 + 2.0},
        {"slow", 2, 0.24 + 2.5 / 2},
        {"normal", 3, 0.02 + 10 * 0.02 / 3 + 2.0 / 3},
        {"other", 1, 0.22 + 2.0},
        {"fast", 3, 1.0}, // the factor does not apply in fast mode
    };
    for (const auto& c : cases) {
        StoryScene s;
        s.t.prefs.setString("scriptspeed", c.speed);
        s.PlayLines({"처음", kTen, kTen + "!", "끝"});
        s.untilTyped();
        double on = s.now();
        ASSERT_TRUE(s.t.press("autoBtn"));
        ASSERT_TRUE(s.gs().auto_toggle);
        EXPECT_TRUE(s.shown("autoSppeedUI"));
        if (c.factor > 1) {
            ASSERT_TRUE(s.t.press("autoSpeed" + std::to_string(c.factor)));
            EXPECT_FALSE(s.shown("autoSppeedUI"));
        }
        auto samples = Record(s, 6);
        std::string what = c.speed + " x" + std::to_string(c.factor);
        double second = FirstTime(samples, [](auto& x) { return x.cursor == 2; });
        ExpectDue(second, on + 1.0, what + ": first advance 1 s after switching on");
        double third = FirstTime(samples, [](auto& x) { return x.cursor == 3; });
        ExpectDue(third, second + c.next, what + ": next advance");
    }
}

// An empty text (a blank line, a speaker with nothing to say, the empty last line after a
// final line feed) is complete at once: automatic mode goes on at every speed.
TEST(AutoMode, GoesOnAfterAnEmptyLine) {
    struct Case {
        std::string content, note;
    } cases[] = {
        {"하나\n\n셋", "blank line"},
        {"하나\n[B]\n셋", "speaker without text"},
        {"하나\n둘\n", "final line feed"},
        {"하나\n\n\n넷", "two blank lines"},
    };
    for (std::string speed : {"fast", "normal", "slow"}) {
        for (const auto& c : cases) {
            StoryScene s;
            s.t.prefs.setString("scriptspeed", speed);
            s.Play(c.content);
            s.untilTyped();
            ASSERT_TRUE(s.t.press("autoBtn"));
            EXPECT_TRUE(s.t.world.runUntil([&] { return s.ends > 0; }, 30)) << speed << ": " << c.note;
            EXPECT_EQ(GetScript::touchCount, s.gs().LineCount()) << speed << ": " << c.note;
        }
    }
}

TEST(AutoMode, SwitchingOnAndOff) {
    StoryScene s;
    std::string longLine(120, 'a');
    s.PlayLines({"하나", longLine, "셋"});
    s.untilTyped();
    ASSERT_TRUE(s.t.press("autoBtn"));
    auto& touch = s.w<Button>("TouchButton");
    EXPECT_FALSE(touch.interactable);
    EXPECT_FALSE(s.tap());
    EXPECT_TRUE(s.shown("autoSppeedUI"));
    EXPECT_EQ(s.w<Image>("autoImage").spriteName(), "auto_on");
    ASSERT_TRUE(s.t.press("autoSpeed3"));
    EXPECT_EQ(s.gs().currentSpeed, 3.0f);
    s.t.world.runSeconds(0.95);
    EXPECT_EQ(GetScript::touchCount, 1);
    s.t.world.runSeconds(0.2); // 1 s after switching on, the next line starts
    EXPECT_EQ(GetScript::touchCount, 2);
    ASSERT_TRUE(s.gs().isPrintText);

    ASSERT_TRUE(s.t.press("autoBtn"));
    EXPECT_FALSE(s.gs().auto_toggle);
    EXPECT_TRUE(touch.interactable);
    EXPECT_FALSE(s.shown("autoSppeedUI"));
    EXPECT_EQ(s.gs().currentSpeed, 1.0f);
    EXPECT_EQ(s.w<Image>("autoImage").spriteName(), "auto_off");
    // Typing stopped where it was; the next tap completes the text instead of advancing.
    std::string partial = s.text();
    EXPECT_LT(partial.size(), longLine.size());
    s.t.world.runSeconds(6);
    EXPECT_EQ(s.text(), partial);
    EXPECT_EQ(GetScript::touchCount, 2);
    ASSERT_TRUE(s.tap());
    EXPECT_EQ(s.text(), longLine);
    EXPECT_EQ(GetScript::touchCount, 2);
}

TEST(AutoMode, KeepsGoingWhenSwitchedOnDuringTyping) {
    StoryScene s;
    std::string longLine(120, 'a'); // 2.4 s of typing
    s.PlayLines({longLine, "둘", "셋"});
    s.frames(6);
    ASSERT_TRUE(s.gs().isPrintText);
    ASSERT_TRUE(s.t.press("autoBtn"));
    s.t.world.runSeconds(1.05); // the advance 1 s later completes the line being typed
    EXPECT_EQ(s.text(), longLine);
    EXPECT_EQ(GetScript::touchCount, 1);
    s.t.world.runSeconds(2.1); // and automatic mode goes on after the usual pause
    EXPECT_EQ(GetScript::touchCount, 2);
    s.t.world.runSeconds(2.5);
    EXPECT_EQ(GetScript::touchCount, 3);
}

TEST(AutoMode, SpeedButtonCyclesTheFactor) {
    StoryScene s;
    s.PlayLines({"하나"});
    std::vector<float> seen;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(s.t.press("speedBtn"));
        seen.push_back(s.gs().currentSpeed);
    }
    EXPECT_EQ(seen, (std::vector<float>{2, 3, 1, 2}));
}

TEST(Skipping, AsksFirstWhereTheEpisodeNeedsIt) {
    enum class Asks { Nothing, Notice, Warning };
    struct Case {
        std::string story;
        std::vector<std::string> lines;
        Asks asks;
    } cases[] = {
        {"main", {"하나", "둘"}, Asks::Nothing},
        {"main", {"하나", "질문@", "답@네", "질문끝@"}, Asks::Notice},
        {"main", {"하나", "일러스트@ill_2"}, Asks::Notice},
        {"main", {"하나", " 질문@"}, Asks::Nothing},
        {"another", {"하나", "둘"}, Asks::Warning},
        {"another", {"하나", "질문@", "답@네", "질문끝@"}, Asks::Warning},
    };
    for (const auto& c : cases) {
        StoryScene s;
        StoryManager::story = c.story;
        s.Play(Lines(c.lines), ScriptUrl("get_script.php", "", c.story));
        ASSERT_TRUE(s.t.press("skipBtn"));
        EXPECT_EQ(s.shown("skipNoticePopup"), c.asks == Asks::Notice) << c.lines.back();
        EXPECT_EQ(s.shown("skipWarningPopup"), c.asks == Asks::Warning) << c.lines.back();
        EXPECT_EQ(s.ends, c.asks == Asks::Nothing ? 1 : 0) << c.lines.back();
        if (c.asks == Asks::Nothing) continue;
        std::string popup = c.asks == Asks::Notice ? "skipNoticePopup" : "skipWarningPopup";
        ASSERT_TRUE(s.t.press(popup + "No"));
        EXPECT_FALSE(s.shown(popup));
        EXPECT_EQ(s.ends, 0);
        ASSERT_TRUE(s.t.press("skipBtn"));
        ASSERT_TRUE(s.t.press(popup + "Yes"));
        EXPECT_FALSE(s.shown(popup));
        EXPECT_EQ(s.ends, 1);
        EXPECT_EQ(GetScript::touchCount, s.gs().LineCount());
    }
}

TEST(Skipping, PassesOverEveryLineEvenDuringTyping) {
    StoryScene s;
    s.PlayLines({"아직 타이핑 중인 첫 줄", "배경@bg", "일러스트@ill", "둘"});
    s.frames(2);
    ASSERT_TRUE(s.gs().isPrintText);
    s.gs().SkipEpisode();
    EXPECT_EQ(s.ends, 1);
    EXPECT_TRUE(s.staged.empty());
    EXPECT_EQ(GetScript::touchCount, 4);
}

TEST(Skipping, PendingSkipEndsTheEpisodeAtSceneStart) {
    StoryScene s;
    StoryManager::isSkipSkip = true;
    s.t.fake.hold(ScriptUrl());
    ASSERT_TRUE(s.t.load("Story"));
    s.frames(1);
    EXPECT_EQ(s.ends, 1);
    EXPECT_FALSE(StoryManager::isSkipSkip);
    EXPECT_EQ(GetScript::touchCount, 0);
}

TEST(Backlog, TitleThenEachTextLineGrowsByItsLength) {
    struct Case {
        std::size_t units;
        float height; // title entry + the line's entry
    } cases[] = {{24, 100}, {25, 150}, {60, 200}, {0, 100}};
    for (const auto& c : cases) {
        StoryScene s;
        std::string line;
        for (std::size_t i = 0; i < c.units; ++i) line += "말";
        s.PlayLines({"배경@bg", line});
        Node& log = s.node("logText");
        EXPECT_EQ(log.rect.size.y, c.height) << c.units;
        EXPECT_EQ(s.node("Content").rect.size.y, log.get<Label>()->preferredHeight()) << c.units;
        EXPECT_EQ(log.get<Label>()->text, "<b>첫 만남</b>\n" + line) << c.units;
    }
}

namespace {
// Counts what is laid out, standing in for the real measurer.
struct CountingMeasurer : engine::scene::TextMeasurer {
    std::size_t bytes = 0;
    float height(const std::vector<engine::scene::TextRun>& runs, float, float, float) override {
        for (auto& r : runs) bytes += r.text.size();
        return 10;
    }
};
} // namespace

// A line appended to the backlog lays out that line, not the backlog above it again.
TEST(Backlog, EachLineCostsTheSameHoweverLongTheBacklog) {
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    std::vector<std::string> lines(2000, "[미나]같은 길이의 대사 한 줄");
    s.PlayLines(lines);
    CountingMeasurer counting;
    engine::scene::TextMeasurer::setCurrent(&counting);
    auto costOfTap = [&] {
        counting.bytes = 0;
        EXPECT_TRUE(s.tap());
        return counting.bytes;
    };
    while (GetScript::touchCount < 10) s.tap();
    std::size_t early = costOfTap();
    while (GetScript::touchCount < 1990) s.tap();
    std::size_t late = costOfTap();
    engine::scene::TextMeasurer::setCurrent(nullptr);
    EXPECT_GT(early, 0u);
    EXPECT_EQ(late, early);
}

// The menu button is part of the top bar: whatever covers the screen covers it too, so it
// is neither seen nor pressed through the backlog, a skip question, the ending or loading.
TEST(StoryLayout, OverlaysCoverTheMenuButton) {
    StoryScene s;
    s.PlayLines({"하나"});
    engine::scene::Rect menu = s.node("MenuBtn").worldRect();
    engine::scene::Vec2 centre{menu.x + menu.width / 2, menu.y + menu.height / 2};
    ASSERT_EQ(engine::scene::Input::hit(s.t.world.scenes(), centre)->name, "MenuBtn");
    for (const char* overlay : {"logPanel", "skipNoticePopup", "skipWarningPopup", "EndingCavas", "lodintUI1"}) {
        s.node(overlay).setShown(true);
        Node* hit = engine::scene::Input::hit(s.t.world.scenes(), centre);
        ASSERT_NE(hit, nullptr) << overlay;
        EXPECT_NE(hit->name, "MenuBtn") << overlay;
        EXPECT_NE(hit->parent()->name, "MenuBtn") << overlay;
        s.node(overlay).setShown(false);
    }
}

TEST(Backlog, OpensAndCloses) {
    StoryScene s;
    s.PlayLines({"하나"});
    EXPECT_FALSE(s.shown("logPanel"));
    ASSERT_TRUE(s.t.press("logBtn"));
    EXPECT_TRUE(s.shown("logPanel"));
    EXPECT_NE(engine::scene::Input::hit(s.t.world.scenes(), {360, 1100})->name, "TouchButton"); // covers the tap area
    ASSERT_TRUE(s.t.press("logClose"));
    EXPECT_FALSE(s.shown("logPanel"));
}

TEST(Progress, BothDisplaysFollowTheCursor) {
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    s.t.fake.on(ScriptUrl(), ScriptAnswer(Lines({"배경@a", "하나", "둘", "셋"})));
    ASSERT_TRUE(s.t.load("Story"));
    auto& slider = s.w<Slider>("Progressbar");
    auto& bar = s.w<Image>("progressBar");
    EXPECT_EQ(slider.maxValue, 100);
    ASSERT_TRUE(s.t.world.runUntil([&] { return s.gs().LineCount() > 0; }));
    EXPECT_EQ(slider.maxValue, 4);
    // The first call processed lines 0 and 1: both displays were updated for each.
    EXPECT_FLOAT_EQ(bar.fillAmount, 0.25f);
    EXPECT_EQ(slider.value(), 2);
    struct Step {
        float fill, value;
    } steps[] = {{0.5f, 3}, {0.75f, 4}, {1.0f, 4}}; // the slider stops at its maximum
    for (const auto& st : steps) {
        ASSERT_TRUE(s.tap());
        EXPECT_FLOAT_EQ(bar.fillAmount, st.fill);
        EXPECT_EQ(slider.value(), st.value);
    }
    EXPECT_EQ(s.ends, 1);
}

TEST(Progress, BothDisplaysEndTogetherPastABranchNotChosen) {
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    s.PlayLines({"처음", "질문@", "답@짧게", "짧은 대사", "답@길게", "긴 대사 1", "긴 대사 2", "긴 대사 3", "긴 대사 4",
                 "질문끝@", "끝"});
    ASSERT_TRUE(s.tap());
    s.gs().SelectedBtn(0);
    while (s.ends == 0 && s.tap()) {}
    auto& slider = s.w<Slider>("Progressbar");
    EXPECT_FLOAT_EQ(s.w<Image>("progressBar").fillAmount, 1);
    EXPECT_EQ(slider.value(), slider.maxValue) << "the knob at the end, where the bar is";
}

} // namespace
