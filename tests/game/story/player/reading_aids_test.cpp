// The story screen at each text size and in high contrast: the longest lines and answers of
// the demo episodes stay inside their boxes (measured from the layout), the box grows upward,
// the backlog follows the measured text, and a change made while the scene runs is followed.
#include "StoryFixture.h"

#include "tests/support/TempDir.h"

#include <algorithm>
#include <filesystem>

using namespace story_test;
using engine::scene::Rect;

namespace {

// Plays the longest lines and answers of the demo scripts at three text sizes and compares the
// measured text with the rectangles that hold it. Demo gathers those lines once, and each test
// plays them in a new scene with its preferences set before the script starts. Rectangles are read
// again after every tap because the text box changes height with its line. The last test changes
// the settings while a scene runs and expects the next frame to show it.
constexpr float kSizes[] = {1.0f, 1.25f, 1.5f};

// Keeps the raw lines, command prefixes included, so that they can be played back as script lines
// unchanged.
struct DemoLines {
    std::vector<std::string> texts;   // the raw lines with the longest texts, longest first
    std::vector<std::string> answers; // the longest answer captions, longest first
};

// The longest text lines and answer captions of every demo script.
const DemoLines& Demo() {
    // A function-local static runs the lambda on the first call alone, so the scripts are read and
    // sorted once and the tests share the result.
    static const DemoLines demo = [] {
        DemoLines d;
        std::vector<std::pair<std::size_t, std::string>> texts, answers;
        for (const auto& f :
             std::filesystem::directory_iterator(std::string(QUORVEL_SOURCE_DIR) + "/content/scripts")) {
            for (const std::string& line : game::SplitScript(testing_support::readText(f.path().string()))) {
                auto parsed = game::ParseLine(line);
                // Length is taken from the caption or text without its prefix, while the whole
                // line is stored; a long speaker name therefore does not move a line up the order.
                if (parsed.kind == game::LineKind::Answer)
                    answers.emplace_back(game::Utf16Length(parsed.argument), line);
                else if ((parsed.kind == game::LineKind::Speaker || parsed.kind == game::LineKind::Player ||
                          parsed.kind == game::LineKind::Narration) &&
                         !line.empty())
                    texts.emplace_back(game::Utf16Length(parsed.text), line);
            }
        }
        // Sorts by length, longest first, and copies at most n lines; the min keeps the loop
        // inside a list shorter than n.
        auto longest = [](auto& v, std::size_t n) {
            std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.first > b.first; });
            std::vector<std::string> out;
            for (std::size_t i = 0; i < std::min(n, v.size()); ++i) out.push_back(v[i].second);
            return out;
        };
        d.texts = longest(texts, 4);
        d.answers = longest(answers, 6);
        return d;
    }();
    return demo;
}

// Returns a copy of the rectangle as it is now, so a value taken before a tap can be compared with
// one taken after it.
Rect R(StoryScene& s, const std::string& name) { return s.node(name).worldRect(); }

// The margin absorbs float rounding on each edge: a right edge at 720.005 still counts as inside
// 720.
bool Inside(const Rect& inner, const Rect& outer) {
    const float e = 0.01f;
    return inner.x >= outer.x - e && inner.y >= outer.y - e && inner.x + inner.width <= outer.x + outer.width + e &&
           inner.y + inner.height <= outer.y + outer.height + e;
}

} // namespace

TEST(TextSize, LongestDemoLinesFitAtEverySize) {
    // Guards the loops below, which would pass without checking anything if no demo lines were
    // found.
    ASSERT_EQ(Demo().texts.size(), 4u);
    for (float size : kSizes) {
        StoryScene s;
        s.t.prefs.setFloat("textsize", size);
        s.t.prefs.setString("scriptspeed", "fast");
        // The short line is shown first, so tap i brings up exactly Demo().texts[i].
        std::vector<std::string> lines = {"[나]짧은 줄"};
        for (const std::string& l : Demo().texts) lines.push_back(l);
        s.PlayLines(lines);
        s.frames(2);
        // Taken while the short line shows; its bottom edge is the reference for every longer
        // line.
        const Rect laidOut = R(s, "ScriptBox");
        const float layoutHeight = 300;
        // The layout sizes 30 and 26 are multiplied by the setting: at 1.5 they become 45 and 39.
        EXPECT_FLOAT_EQ(s.w<Label>("ScriptText").fontSize, 30 * size);
        EXPECT_FLOAT_EQ(s.w<Label>("whoText").fontSize, 30 * size);
        EXPECT_FLOAT_EQ(s.w<Label>("logText").fontSize, 26 * size);
        for (std::size_t i = 0; i < Demo().texts.size(); ++i) {
            ASSERT_TRUE(s.tap());
            const std::string what = "size " + std::to_string(size) + " line " + Demo().texts[i];
            Label& text = s.w<Label>("ScriptText");
            const Rect box = R(s, "ScriptBox"), label = R(s, "ScriptText");
            EXPECT_LE(text.preferredHeight(), label.height + 0.01f) << what;
            EXPECT_GE(box.height, layoutHeight) << what;
            // Grown upward: the bottom edge stays where the layout put it.
            EXPECT_FLOAT_EQ(box.y + box.height, laidOut.y + laidOut.height) << what;
            EXPECT_GE(box.y, 140) << what; // below the top bar
            // Narration has no speaker box, so these two checks apply only to lines that show one.
            if (s.shown("whoBox")) {
                EXPECT_LE(s.w<Label>("whoText").preferredHeight(), R(s, "whoText").height + 0.01f) << what;
                EXPECT_LE(R(s, "whoBox").y + R(s, "whoBox").height, box.y + 0.01f) << what; // above the box
            }
        }
        // The backlog scrolls over exactly what its text measures.
        Label& log = s.w<Label>("logText");
        EXPECT_NEAR(s.node("Content").rect.size.y, log.preferredHeight(), 0.5f) << size;
        EXPECT_GE(s.node("logText").rect.size.y, log.preferredHeight() - 0.5f) << size;
    }
}

TEST(TextSize, LongestDemoAnswersFitWithoutOverlapping) {
    for (float size : kSizes) {
        StoryScene s;
        s.t.prefs.setFloat("textsize", size);
        std::vector<std::string> lines = {"누구부터 볼까", "질문@"};
        // A line follows each answer so that every choice has something to play.
        for (const std::string& a : Demo().answers) {
            lines.push_back(a);
            lines.push_back("한 줄");
        }
        lines.push_back("질문끝@");
        s.PlayLines(lines);
        // At this speed a tap during typing would merely complete the line, and the question would
        // not open yet.
        s.untilTyped();
        ASSERT_TRUE(s.tap());
        ASSERT_TRUE(s.shown("SelectBox"));
        const Rect select = R(s, "SelectBox");
        // Starts at the panel's top and then moves to each box's bottom: a box that ends at 180
        // requires the next to start at 180 or lower on the screen.
        float previousBottom = select.y;
        for (std::size_t k = 0; k < Demo().answers.size(); ++k) {
            const std::string box = "AnswerBox" + std::to_string(k), caption = "Answer" + std::to_string(k);
            ASSERT_TRUE(s.shown(box));
            const Rect b = R(s, box);
            EXPECT_LE(s.w<Label>(caption).preferredHeight(), b.height) << size << " " << k;
            EXPECT_GE(b.y, previousBottom) << size << " " << k;
            EXPECT_TRUE(Inside(b, select)) << size << " " << k;
            // Checked apart from the panel, since a box can lie inside a panel that itself reaches
            // beyond this area.
            EXPECT_TRUE(Inside(b, Rect{0, 0, 720, 1280})) << size << " " << k;
            previousBottom = b.y + b.height;
        }
        EXPECT_FLOAT_EQ(s.w<Label>("Answer0").fontSize, 30 * size);
    }
}

TEST(TextSize, ALineLongerThanTheBoxGrowsItAtTheLayoutSizeToo) {
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    std::string longLine;
    // The run has no spaces, so wrapping cannot depend on gaps between words.
    for (int i = 0; i < 200; ++i) longLine += "말";
    s.PlayLines({"짧은 줄", longLine, "다시 짧은 줄"});
    // Measured while the short line shows, so it serves both as the height to exceed and as the
    // height to return to.
    const float layout = R(s, "ScriptBox").height;
    ASSERT_TRUE(s.tap());
    EXPECT_GT(R(s, "ScriptBox").height, layout);
    EXPECT_LE(s.w<Label>("ScriptText").preferredHeight(), R(s, "ScriptText").height + 0.01f);
    ASSERT_TRUE(s.tap());
    EXPECT_FLOAT_EQ(R(s, "ScriptBox").height, layout); // back to the layout's box
}

TEST(HighContrast, TextBoxTurnsOpaqueWhiteOnBlackAndBack) {
    StoryScene s;
    s.t.prefs.setString("highcontrast", "true");
    s.PlayLines({"[하나]안녕하세요", "끝"});
    s.frames(1);
    // Reads the node's colour at each call, so the same helper serves before and after the setting
    // changes. The last two digits are the opacity, with ff fully opaque.
    auto hex = [&](const std::string& n) { return s.node(n).color.hex(); };
    EXPECT_EQ(hex("ScriptBox"), "#000000ff");
    EXPECT_EQ(hex("ScriptText"), "#ffffffff");
    EXPECT_EQ(hex("whoBox"), "#000000ff");
    EXPECT_EQ(hex("whoText"), "#ffffffff");
    // Turned off in the settings while the scene runs: the layout's colours come back.
    game::SettingManager::HighContrast = false;
    // Changed together with the contrast to show that one frame applies both: 30 * 1.25 = 37.5.
    game::SettingManager::TextSize = 1.25f;
    s.frames(1);
    EXPECT_EQ(hex("ScriptBox"), "#141020e6");
    EXPECT_EQ(hex("whoBox"), "#e889abff");
    EXPECT_FLOAT_EQ(s.w<Label>("ScriptText").fontSize, 37.5f);
}
