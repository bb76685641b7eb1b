// The script's text form: the verbatim split, the kind of a line, placeholders and text units.
#include "game/story/player/ScriptLine.h"

#include <gtest/gtest.h>

using namespace game;

namespace {

// Pins down the text rules the story player relies on, through tables of input and expected
// result. They follow a script's way to the screen: the split into lines, the kind and parts of a
// line, the names put in for placeholders, and the 16-bit units that measure text. Each test calls
// free functions with no scene or shared state, so the tests can run in any order. Malformed input
// has rows of its own, because scripts are taken verbatim.
TEST(ScriptSplit, KeepsEveryPieceButTheCarriageReturnOfALineEnd) {
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"한 줄", {"한 줄"}},
        {"a\nb\n", {"a", "b", ""}},
        {"a\n\nb", {"a", "", "b"}},
        {"배경@bg1\r\n[미나]안녕\r\n끝", {"배경@bg1", "[미나]안녕", "끝"}},
        {"a\r\n\r\nb\r", {"a", "", "b\r"}}, // a carriage return that ends the script stays
        {"a\rb\n", {"a\rb", ""}},           // so does one inside a line
        {"\r\n", {"", ""}},
        {"\n", {"", ""}},
        {"  앞뒤 공백  \n", {"  앞뒤 공백  ", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitScript(c.content), c.lines) << c.content;
}

// A command counts only at the very start of the line, so a leading space turns it into narration.
// For a bracketed name the first ] closes it and later ones stay in the text; in narration, what
// stands before a ] is dropped, so 앞]뒤 shows 뒤.
TEST(ScriptLineKind, FirstMatchingPrefixDecides) {
    struct Case {
        std::string line;
        LineKind kind;
        std::string argument, name, text;
        // Rows leave out trailing fields they expect to be empty or false, so every field is still
        // compared for every row.
        bool malformed = false;
    } cases[] = {
        {"[나]안녕", LineKind::Player, "", "", "안녕"},
        {"[나]]둘", LineKind::Player, "", "", "]둘"},
        {"[미나]반가워", LineKind::Speaker, "", "미나", "반가워"},
        {"[]빈 이름", LineKind::Speaker, "", "", "빈 이름"},
        {"[미나] 말]끝", LineKind::Speaker, "", "미나", " 말]끝"},
        {"[닫히지 않음", LineKind::Speaker, "", "", "", true},
        {"캐릭터@B_2", LineKind::Character, "B_2"},
        {"장소@옥상", LineKind::Place, "옥상"},
        {"배경@bg_room", LineKind::Background, "bg_room"},
        {"배경음악@bgm1", LineKind::Music, "bgm1"},
        {"조연@sub1", LineKind::Supporting, "sub1"},
        {"이미지@pic", LineKind::Picture, "pic"},
        {"효과음@door", LineKind::Effect, "door"},
        {"사운드@door", LineKind::Effect, "door"},
        {"질문@아무거나", LineKind::Question, "아무거나"},
        {"답@좋아", LineKind::Answer, "좋아"},
        {"질문끝@", LineKind::QuestionEnd, ""},
        {"일러스트@ill_3", LineKind::Illustration, "ill_3"},
        {"체포@", LineKind::Arrest, ""},
        {"의상@C_7", LineKind::Costume, "C_7"},
        {"스토리@m-2-5", LineKind::StoryJump, "m-2-5"},
        {"엔딩@해피 엔딩", LineKind::Ending, "해피 엔딩"},
        {"배경@bg1\r", LineKind::Background, "bg1\r"},
        {"앞]뒤", LineKind::Narration, "", "", "뒤"},
        {"그냥 나레이션", LineKind::Narration, "", "", "그냥 나레이션"},
        {"", LineKind::Narration, "", "", ""},
        {" 질문@", LineKind::Narration, "", "", " 질문@"},
        {"캐릭터", LineKind::Narration, "", "", "캐릭터"},
    };
    for (const auto& c : cases) {
        ScriptLine l = ParseLine(c.line);
        EXPECT_EQ(l.kind, c.kind) << c.line;
        EXPECT_EQ(l.argument, c.argument) << c.line;
        EXPECT_EQ(l.name, c.name) << c.line;
        EXPECT_EQ(l.text, c.text) << c.line;
        EXPECT_EQ(l.malformed, c.malformed) << c.line;
    }
}

TEST(ScriptLineKind, QuestionAndIllustrationAskBeforeSkipping) {
    EXPECT_TRUE(AsksBeforeSkip("질문@"));
    EXPECT_TRUE(AsksBeforeSkip("질문@누구?"));
    EXPECT_TRUE(AsksBeforeSkip("일러스트@ill_1"));
    EXPECT_FALSE(AsksBeforeSkip(" 질문@"));
    // This begins with the same word as the question command, but the @ belongs to the prefix, so
    // the two do not match.
    EXPECT_FALSE(AsksBeforeSkip("질문끝@"));
    EXPECT_FALSE(AsksBeforeSkip("답@네"));
}

// The long placeholder is looked for first. If it occurs, all its occurrences are replaced and the
// short one is left as it stands; the short one is replaced only in texts without the long one.
TEST(Placeholders, OneReplacementPerText) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"안녕, 김티티 씨", "안녕, 김철수 씨"},
        {"김티티와 김티티", "김철수와 김철수"},
        {"김티티, 그리고 티티야", "김철수, 그리고 티티야"},
        {"티티야!", "철수야!"},
        {"티티티티", "철수철수"},
        {"이름 없음", "이름 없음"},
        {"김티", "김티"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplacePlaceholders(c.text, "김철수", "철수"), c.shown) << c.text;
    // A name that itself holds the placeholder is not replaced again.
    EXPECT_EQ(ReplacePlaceholders("김티티!", "김티티2", ""), "김티티2!");
}

// A character beyond the 16-bit range takes two units, so a😀b counts 1 + 2 + 1 = 4. Bytes that
// form no valid character count one each, so broken text still has a definite length.
TEST(TextUnits, CountsSixteenBitUnits) {
    struct Case {
        std::string text;
        std::size_t units;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"안녕", 2},
        {"a😀b", 4},
        {"\r", 1},
        {"\xff\xfe", 2},     // stray bytes count one each
        {"\xe2\x82", 2},     // a cut-off sequence: its bytes count one each
        {"\xed\xa0\x80", 3}, // an encoded surrogate is not UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(Utf16Length(c.text), c.units) << c.text;
}

TEST(TextUnits, PrefixesNeverCutACharacter) {
    std::string text = "a😀안";
    // Entry k is the byte offset where a prefix of k units ends. The characters take 1, 4 and 3
    // bytes, so entries 1 to 4 are 1, 1, 5 and 8.
    auto ends = Utf16UnitEnds(text);
    // Four units plus the entry for zero units; the assertion stops the test before the indexing
    // below could run past the end.
    ASSERT_EQ(ends.size(), 5u);
    EXPECT_EQ(text.substr(0, ends[1]), "a");
    EXPECT_EQ(text.substr(0, ends[2]), "a"); // half of the pair shows nothing yet
    EXPECT_EQ(text.substr(0, ends[3]), "a😀");
    EXPECT_EQ(text.substr(0, ends[4]), text);
}

// Growth is 50 for each started block of 25 units, with a full block already opening the next: 24
// gives 50, 25 gives 100, and 60 gives (2 + 1) * 50 = 150.
TEST(Backlog, GrowsOneEntryPerTwentyFiveUnits) {
    struct Case {
        std::size_t units;
        float growth;
    } cases[] = {{0, 50}, {24, 50}, {25, 100}, {49, 100}, {60, 150}};
    for (const auto& c : cases) {
        std::string line;
        // This character is three bytes but one unit, so counting bytes would fail: 24 of them
        // would measure 72.
        for (std::size_t i = 0; i < c.units; ++i) line += "가";
        EXPECT_EQ(BacklogGrowth(line), c.growth) << c.units;
    }
}

// The result has one piece more than there are separators, so callers get at least one piece even
// from empty text, and a trailing separator yields an empty last piece.
TEST(SplitAt, KeepsEmptyPieces) {
    EXPECT_EQ(SplitAt("m-2-5", '-'), (std::vector<std::string_view>{"m", "2", "5"}));
    EXPECT_EQ(SplitAt("A_", '_'), (std::vector<std::string_view>{"A", ""}));
    EXPECT_EQ(SplitAt("A", '_'), (std::vector<std::string_view>{"A"}));
    EXPECT_EQ(SplitAt("", '_'), (std::vector<std::string_view>{""}));
}

} // namespace
