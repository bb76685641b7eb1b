// Read-aloud in the story scene, with the recording speech device: one utterance a line in
// its speaker's voice, placeholders spoken as the name shown, answers when they appear, a tap
// that moves on cuts what is said, and automatic advance waits for the speech to end.
#include "StoryFixture.h"

#include "engine/speech/headless/HeadlessSpeech.h"
#include "game/story/player/ReadAloud.h"

#include <cmath>

using namespace story_test;
using engine::speech::HeadlessSpeech;
using engine::speech::Spoken;
using engine::speech::Utterance;
using engine::speech::Voice;

namespace {

constexpr double kFrame = 1.0 / 60.0;

const char* kTable = R"({"characters": [
  {"letter": "A", "names": ["하나", "Hana"], "voice": {"pitch": 64, "rate": 185}},
  {"letter": "T", "names": ["강 선생님"], "voice": {"pitch": 30, "rate": 160}}]})";

struct Listening : StoryScene {
    explicit Listening(bool on = true) {
        t.prefs.setString("readaloud", on ? "true" : "false");
        t.fake.on(testing_support::kTestAssetBase + "characters.json", kTable);
    }
    const std::vector<Spoken>& said() { return t.world.speech().spoken(); }
    bool speaking() { return t.world.speech().speaking(); }
};

} // namespace

TEST(ReadAloud, EachLineOnceInItsSpeakersVoice) {
    struct Line {
        std::string script, spoken;
        int pitch, rate;
    } lines[] = {
        {"[하나]안녕하세요! 저는 하나예요.", "안녕하세요! 저는 하나예요.", 64, 185},
        {"[나]반가워, 나는 김티티야.", "반가워, 나는 김철수야.", 70, 175}, // the player's voice; the name shown
        {"봄바람이 <b>불었다</b>.", "봄바람이 불었다.", 50, 175},          // narration: neutral; no markup
        {"[강 선생님]티티 코치님, 오셨군요.", "철수 코치님, 오셨군요.", 30, 160},
        {"[낯선 사람]누구세요?", "누구세요?", 50, 175}, // not in the table: neutral
    };
    for (const char* speed : {"fast", "normal"}) {
        Listening s;
        s.t.prefs.setString("scriptspeed", speed);
        s.t.prefs.setString("playervoice", "high");
        std::vector<std::string> script = {"배경@gate"};
        for (auto& l : lines) script.push_back(l.script);
        script.push_back("끝");
        s.PlayLines(script);
        ASSERT_TRUE(s.t.world.runUntil([&] { return game::ReadAloud::voicesFetched; }, 5));
        s.frames(1);
        for (std::size_t i = 1; i < std::size(lines); ++i) {
            if (std::string(speed) != "fast") s.untilTyped();
            ASSERT_TRUE(s.tap());
        }
        ASSERT_EQ(s.said().size(), std::size(lines)) << speed;
        for (std::size_t i = 0; i < std::size(lines); ++i) {
            const Spoken& u = s.said()[i];
            EXPECT_EQ(u.utterance.text, lines[i].spoken) << speed << " " << i;
            EXPECT_EQ(u.utterance.voice, (Voice{"ko", lines[i].pitch, lines[i].rate})) << speed << " " << i;
            EXPECT_EQ(u.cut, i + 1 < std::size(lines)) << speed << " " << i; // each tap cut the line before
        }
    }
}

TEST(ReadAloud, TapThatCompletesTypingLetsTheLineBeHeardOut) {
    Listening s;
    s.PlayLines({"[하나]조금 긴 대사를 천천히 읽어 봅니다.", "다음 줄"});
    ASSERT_TRUE(s.gs().isPrintText);
    ASSERT_TRUE(s.tap()); // completes the typing
    EXPECT_FALSE(s.gs().isPrintText);
    EXPECT_TRUE(s.speaking());
    ASSERT_EQ(s.said().size(), 1u);
    EXPECT_FALSE(s.said()[0].cut);
    ASSERT_TRUE(s.tap()); // moves on: cut
    ASSERT_EQ(s.said().size(), 2u);
    EXPECT_TRUE(s.said()[0].cut);
    EXPECT_EQ(s.said()[1].utterance.text, "다음 줄");
}

TEST(ReadAloud, AnswersAreSpokenWhenTheyAppearAndChoosingCutsThem) {
    Listening s;
    s.t.prefs.setString("scriptspeed", "fast");
    s.PlayLines({"누구부터 볼까", "질문@", "답@하나의 춤 연습", "[하나]정말요?", "답@서윤의 노래 연습", "[서윤]좋아요.",
                 "질문끝@", "끝"});
    ASSERT_TRUE(s.tap());
    ASSERT_TRUE(s.shown("SelectBox"));
    ASSERT_EQ(s.said().size(), 2u); // the line, then the first answer; the second waits
    EXPECT_EQ(s.said()[1].utterance.text, "하나의 춤 연습");
    ASSERT_TRUE(s.t.world.runUntil([&] { return s.said().size() == 3; }, 10));
    EXPECT_EQ(s.said()[2].utterance.text, "서윤의 노래 연습");
    ASSERT_TRUE(s.t.press("AnswerBox1"));
    EXPECT_TRUE(s.said()[2].cut);
    EXPECT_EQ(s.said().back().utterance.text, "좋아요.");
}

TEST(ReadAloud, AutomaticAdvanceWaitsForTheSpeechToEnd) {
    const std::string longLine =
        "[하나]이 대사는 읽는 데 몇 초가 걸릴 만큼 충분히 긴 문장이고, 타자가 끝난 뒤에도 한참 더 읽힙니다.";
    const double spoken = HeadlessSpeech::Duration(
        Utterance{"이 대사는 읽는 데 몇 초가 걸릴 만큼 충분히 긴 문장이고, 타자가 끝난 뒤에도 한참 더 읽힙니다.",
                  Voice{"ko", 64, 185}});
    struct Case {
        std::string speed;
        double pause; // after the speech ends
    } cases[] = {{"fast", 1.0}, {"normal", 2.0}};
    for (const Case& c : cases) {
        Listening s;
        s.t.prefs.setString("scriptspeed", c.speed);
        s.PlayLines({"처음", longLine, "끝"});
        ASSERT_TRUE(s.t.world.runUntil([&] { return game::ReadAloud::voicesFetched && !s.speaking(); }, 10));
        if (c.speed != "fast") s.untilTyped();
        ASSERT_TRUE(s.t.press("autoBtn"));
        // Switched on: the long line comes 1 s later (nothing was being said).
        ASSERT_TRUE(s.t.world.runUntil([&] { return GetScript::touchCount == 2; }, 5));
        const double shown = s.now();
        ASSERT_EQ(s.said().back().utterance.voice.pitch, 64);
        ASSERT_TRUE(s.t.world.runUntil([&] { return !s.speaking(); }, 20));
        const double ended = s.now();
        EXPECT_NEAR(ended - shown, spoken, 2 * kFrame) << c.speed;
        ASSERT_GT(spoken, 2.5) << "the line outlasts its typing and the pause";
        ASSERT_TRUE(s.t.world.runUntil([&] { return GetScript::touchCount == 3; }, 10));
        EXPECT_NEAR(s.now() - ended, c.pause, 2 * kFrame) << c.speed;
        EXPECT_FALSE(s.said().back().cut);
    }
}

TEST(ReadAloud, OffSaysNothingAndAsksForNoTable) {
    Listening s(false);
    s.t.prefs.setString("scriptspeed", "fast");
    s.PlayLines({"[하나]안녕하세요", "둘째 줄", "[하나]셋째 줄"});
    ASSERT_TRUE(s.tap());
    EXPECT_TRUE(s.said().empty());
    for (const auto& r : s.t.fake.requests()) EXPECT_EQ(r.url.find("characters.json"), std::string::npos) << r.url;
    // Turned on in the settings during the scene: the next line is spoken, and the table is
    // asked for then.
    game::SettingManager::ReadAloud = true;
    ASSERT_TRUE(s.tap());
    ASSERT_EQ(s.said().size(), 1u);
    EXPECT_EQ(s.said()[0].utterance.text, "셋째 줄");
    EXPECT_TRUE(s.t.world.runUntil([&] { return game::ReadAloud::voicesFetched; }, 5));
}

// A global-language script names its speakers in that language: the table holds those names
// too, and the voice speaks the story's language.
TEST(ReadAloud, GlobalNamesFindTheirVoicesInTheStorysLanguage) {
    Listening s;
    game::MainManager::Lang = "en";
    s.t.prefs.setString("scriptspeed", "fast");
    s.Play(Lines({"[Hana]Hello, coach!", "It was spring.", "끝"}), ScriptUrl("get_script.php", "get_global"));
    ASSERT_TRUE(s.t.world.runUntil([&] { return game::ReadAloud::voicesFetched; }, 5));
    ASSERT_TRUE(s.tap());
    ASSERT_EQ(s.said().size(), 2u);
    EXPECT_EQ(s.said()[0].utterance.voice, (Voice{"en", 64, 185}));
    EXPECT_EQ(s.said()[1].utterance.voice, (Voice{"en", 50, 175}));
}
