// Line breaking and placement with made-up metrics: a wide character is one em, any other
// half an em, so expected lines can be worked out by hand.
#include "engine/render/TextLayout.h"

#include <gtest/gtest.h>

using namespace engine::render;
using engine::scene::TextRun;

namespace {

struct HalfEm : TextMetrics {
    float advance(FontKey f, char32_t c) override { return c >= 0x1100 ? float(f.size) : float(f.size) / 2; }
    float ascent(FontKey f) override { return float(f.size) * 0.8f; }
    float lineSkip(FontKey f) override { return float(f.size) * 1.25f; }
};

std::vector<std::string> linesOf(const std::vector<TextRun>& runs, const TextLayout& layout) {
    std::vector<std::string> out;
    for (const TextLine& line : layout.lines) {
        std::string text;
        for (std::uint32_t s = line.firstSegment; s < line.firstSegment + line.segmentCount; ++s) {
            const TextSegment& seg = layout.segments[s];
            text += runs[seg.run].text.substr(seg.begin, seg.end - seg.begin);
        }
        out.push_back(text);
    }
    return out;
}

struct Case {
    const char* text;
    float maxWidth; // font size 10: a syllable is 10 wide, a letter or space 5
    std::vector<std::string> lines;
};

void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.text << "\" at " << c.maxWidth; }

class Breaking : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(Breaking, BreaksWhereExpected) {
    const Case& c = GetParam();
    HalfEm metrics;
    TextLayouter layouter;
    TextLayout layout;
    std::vector<TextRun> runs{TextRun{c.text}};
    layouter.layout(runs, TextStyle{10, false, 1, c.maxWidth}, metrics, layout);
    EXPECT_EQ(linesOf(runs, layout), c.lines);
    EXPECT_FLOAT_EQ(layout.height, 12.5f * float(c.lines.size()));
    if (c.maxWidth > 0) {
        for (const TextLine& line : layout.lines) EXPECT_LE(line.width, std::max(c.maxWidth, 10.f)) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Text, Breaking,
    ::testing::Values(Case{"hello world", 100, {"hello world"}}, Case{"hello world", 30, {"hello", "world"}},
                      Case{"hello   world", 30, {"hello", "world"}},   // spaces at a soft break go
                      Case{"연습생들의 꿈", 60, {"연습생들의", "꿈"}}, // Korean breaks between words
                      Case{"안녕 하세요", 40, {"안녕", "하세요"}},
                      Case{"가나다라마", 30, {"가나다", "라마"}}, // a word wider than the line is cut
                      Case{"漢字仮名", 30, {"漢字仮", "名"}},     // Chinese and Japanese per character
                      Case{"漢字。", 20, {"漢", "字。"}},         // no line starts with a full stop
                      Case{"가나 다라.", 35, {"가나", "다라."}},
                      Case{"가나 (다라)", 35, {"가나", "(다라)"}},    // nor ends with an opening bracket
                      Case{"abcdefghij", 20, {"abcd", "efgh", "ij"}}, // a word wider than the line is cut
                      Case{"ok 가나다라", 30, {"ok", "가나다", "라"}}, Case{"a\nb", 0, {"a", "b"}},
                      Case{"a\n", 0, {"a", ""}},
                      Case{"  indented", 0, {"  indented"}}, // leading spaces of a paragraph stay
                      Case{"no wrap without a width", 0, {"no wrap without a width"}}));

TEST(TextLayout, EmptyTextHasNoLines) {
    HalfEm metrics;
    TextLayouter layouter;
    TextLayout layout;
    std::vector<TextRun> runs;
    layouter.layout(runs, TextStyle{}, metrics, layout);
    EXPECT_TRUE(layout.lines.empty());
    EXPECT_EQ(layout.height, 0);
}

TEST(TextLayout, RunsShareALineOnOneBaseline) {
    HalfEm metrics;
    TextLayouter layouter;
    TextLayout layout;
    // A big bold word glued to a small one: no break between them even at a tight width.
    std::vector<TextRun> runs{TextRun{"AB", true, 20}, TextRun{"cd"}, TextRun{" ef"}};
    layouter.layout(runs, TextStyle{10, false, 2, 40}, metrics, layout);
    ASSERT_EQ(linesOf(runs, layout), (std::vector<std::string>{"ABcd", "ef"}));
    const TextSegment& big = layout.segments[0];
    const TextSegment& small = layout.segments[1];
    EXPECT_EQ(big.font, (FontKey{20, true}));
    EXPECT_EQ(small.font, (FontKey{10, false}));
    EXPECT_FLOAT_EQ(small.x, 20);                    // after two letters of 10
    EXPECT_FLOAT_EQ(small.top - big.top, 16 - 8);    // ascents 16 and 8 share the baseline
    EXPECT_FLOAT_EQ(layout.lines[0].height, 25 * 2); // the tallest font, times the spacing
    EXPECT_FLOAT_EQ(layout.lines[1].top, 50);
    EXPECT_FLOAT_EQ(layout.height, 50 + 25);
}

TEST(TextLayout, BoldStyleAppliesToEveryRun) {
    HalfEm metrics;
    TextLayouter layouter;
    TextLayout layout;
    std::vector<TextRun> runs{TextRun{"a"}};
    layouter.layout(runs, TextStyle{12.4f, true, 1, 0}, metrics, layout);
    ASSERT_EQ(layout.segments.size(), 1u);
    EXPECT_EQ(layout.segments[0].font, (FontKey{12, true}));
}

TEST(Utf8, DecodesAndReplacesBadBytes) {
    std::string s = "a\xea\xb0\x80\xff\xe0\x80";
    std::size_t i = 0;
    EXPECT_EQ(decodeUtf8(s, i), U'a');
    EXPECT_EQ(decodeUtf8(s, i), U'가');
    EXPECT_EQ(decodeUtf8(s, i), 0xFFFDu); // a byte that starts nothing
    EXPECT_EQ(decodeUtf8(s, i), 0xFFFDu); // a sequence cut short
    EXPECT_LE(i, s.size());
}
