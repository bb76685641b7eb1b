// Widgets on their own: rich text, toggle groups, sliders of whole numbers, input limits.
#include "engine/scene/Widgets.h"
#include "engine/scene/Node.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

using namespace engine::scene;
using testing_support::TestWorld;

// Each widget is tried through its own setters and events, with no pointer or key input. Most
// checks pair the resulting value with the events fired, because a setter must report a change
// once and stay silent when the value ends up as it was. Only the toggles need a loaded scene,
// since a group depends on which nodes share a parent.
TEST(RichText, TagsBecomeRunsAndBrokenTagsStayText) {
    auto runs = parseRichText("a<b>bold</b><size=40>big</size><color=#ff000080>red</color><i>x</i><b>open");
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs[0].text, "a");
    EXPECT_TRUE(runs[1].bold);
    EXPECT_EQ(runs[1].text, "bold");
    EXPECT_FLOAT_EQ(runs[2].size, 40);
    ASSERT_TRUE(runs[3].color);
    // Eight hex digits carry the alpha last: 80 is 128 of 255, about half.
    EXPECT_NEAR(runs[3].color->a, 128 / 255.f, 1e-6);
    EXPECT_EQ(runs[4].text, "<i>x</i>"); // unknown tags stay as text
    EXPECT_TRUE(runs[5].bold);           // an unclosed tag holds to the end
    EXPECT_EQ(runs[5].text, "open");
    // A known tag with an unreadable value is kept as text too, just like an unknown one.
    EXPECT_EQ(plainText("<b>x</b><color=#zz>y"), "x<color=#zz>y");
}

TEST(Toggle, TurningOneOnTurnsItsGroupOff) {
    TestWorld t;
    ASSERT_TRUE(t.world.scenes().loadFromText("Tabs", R"({"nodes": [
      { "name": "Row", "children": [
        { "name": "A", "toggle": { "isOn": true, "group": "tabs" } },
        { "name": "B", "toggle": { "group": "tabs" } },
        { "name": "C", "toggle": { "isOn": true } } ] },
      { "name": "Elsewhere", "toggle": { "isOn": true, "group": "tabs" } } ]})"));
    auto toggle = [&](const char* name) { return t.find(name)->get<Toggle>(); };
    std::vector<std::string> events;
    for (const char* name : {"A", "B", "C", "Elsewhere"})
        toggle(name)->onValueChanged.listen(
            [&events, name](const std::string& v) { events.push_back(std::string(name) + "=" + v); });
    // A is turned off before B reports itself on, so a listener to B never sees two of the group
    // on. The order of events checked below depends on this.
    toggle("B")->setIsOn(true);
    EXPECT_FALSE(toggle("A")->isOn()) << "same group, same parent";
    EXPECT_TRUE(toggle("C")->isOn()) << "no group";
    EXPECT_TRUE(toggle("Elsewhere")->isOn()) << "a group is among siblings only";
    EXPECT_EQ(events, (std::vector<std::string>{"A=false", "B=true"}));
    events.clear();
    toggle("B")->setIsOn(true);
    EXPECT_TRUE(events.empty()) << "no change, no event";
    // A group may be left with none on.
    toggle("B")->setIsOn(false);
    EXPECT_FALSE(toggle("A")->isOn()) << "turning one off turns no other on";
    EXPECT_EQ(events, (std::vector<std::string>{"B=false"}));
}

TEST(Slider, ValuesAreClampedAndWholeNumbersRounded) {
    struct Case {
        float min, max;
        bool whole;
        float set, value;
        const char* fired;
    };
    // A slider starts at 0, so -5 clamped to 0 is no change and fires nothing, while 42 clamped to
    // 10 does fire. In the last row the minimum is above the maximum, and 5 between them is still
    // kept as it is.
    const Case cases[] = {
        {0, 10, true, 3.4f, 3, "3"},   {0, 10, true, 3.6f, 4, "4"},         {0, 10, true, 42, 10, "10"},
        {0, 10, true, -5, 0, nullptr}, {0, 1, false, 0.25f, 0.25f, "0.25"}, {10, 0, false, 5, 5, "5"},
    };
    for (const Case& c : cases) {
        Node n("s");
        Slider& s = n.add<Slider>();
        s.minValue = c.min;
        s.maxValue = c.max;
        s.wholeNumbers = c.whole;
        std::vector<std::string> fired;
        s.onValueChanged.listen([&](const std::string& v) { fired.push_back(v); });
        // The range and rounding are set beforehand, because they are applied to the value as it
        // is set.
        s.setValue(c.set);
        EXPECT_FLOAT_EQ(s.value(), c.value) << c.set;
        EXPECT_EQ(fired.size(), c.fired ? 1u : 0u) << c.set << ": fires only on a change";
        if (c.fired && !fired.empty()) EXPECT_EQ(fired[0], c.fired);
    }
}

// A Hangul syllable takes three bytes in UTF-8, so a limit of 3 keeps nine bytes of the
// four-syllable row. Counting bytes would leave one syllable there. A limit of 0 means no limit.
TEST(InputField, TextIsCutToTheLimitInCharactersNotBytes) {
    struct Case {
        int limit;
        const char* text;
        const char* kept;
        // Whether the kept text has reached the limit, so that one more character is cut off
        // again.
        bool full;
    };
    const Case cases[] = {
        {0, "아무리 길어도", "아무리 길어도", false},
        {3, "하늘빛", "하늘빛", true},
        {3, "하늘빛깔", "하늘빛", true},
        {2, "ab하늘", "ab", true},
        {5, "ab하늘", "ab하늘", false},
        {1, "", "", false},
    };
    for (const Case& c : cases) {
        Node n("f");
        InputField& f = n.add<InputField>();
        f.characterLimit = c.limit;
        int changes = 0;
        f.onValueChanged.listen([&](const std::string&) { ++changes; });
        f.setText(c.text);
        EXPECT_EQ(f.text(), c.kept) << c.limit << " " << c.text;
        EXPECT_EQ(changes, std::string(c.kept).empty() ? 0 : 1) << c.text;
        // Typing is imitated by setting the old text plus one character. At the limit it is cut
        // back to the same text, so no event fires. With "ab하늘" and a limit of 5, the fifth
        // character still fits and fires a second one.
        f.setText(f.text() + "더");
        EXPECT_EQ(f.text(), c.full ? std::string(c.kept) : std::string(c.kept) + "더") << "typing on at the limit";
        EXPECT_EQ(changes, (std::string(c.kept).empty() ? 0 : 1) + (c.full ? 0 : 1)) << c.text;
    }
}
