// Fetching the script and the interpreter: request, answer handling, the dispatch order, the
// outcomes of every kind of line, flow commands and malformed lines.
#include "StoryFixture.h"

#include "engine/scene/SceneManager.h"
#include "game/startup/FadeAni.h"

using namespace story_test;

namespace {

// Drives the story scene from a fake server answer to what the player sees. The answer is split
// into lines, and the interpreter applies command lines one after another until a text line stops
// it, a flow command takes over or the script ends; the tests read the result from the labels, the
// recorded stage commands, the count of episode ends and the class-wide cursor
// GetScript::touchCount. Server rules, speed and start flags must be set before the scene loads,
// because loading sends the request and starts the first line. Tests that loop over one shared
// scene put back the state that would carry over.
class InterpreterScene : public ::testing::Test {
protected:
    // Built anew for every test, so its constructor gives each one a reset story position and
    // empty records.
    StoryScene s;
    // In fast mode a line is complete in the tap that starts it, so the tests can read the text
    // right away without running frames for the typing.
    void SetUp() override { s.t.prefs.setString("scriptspeed", "fast"); }
};

// ---- the script request and answer ----

TEST_F(InterpreterScene, RequestNamesScriptAndModeFromTesterFlagAndLanguage) {
    // The two settings act independently: the tester flag picks the script name, and a language
    // other than "ko" turns on the global mode. All four combinations of script and mode are
    // covered.
    struct Case {
        bool admin;
        std::string lang, url;
    } cases[] = {
        {false, "ko", ScriptUrl("get_script.php", "")},
        {true, "ko", ScriptUrl("get_script_test.php", "")},
        {false, "jp", ScriptUrl("get_script.php", "get_global")},
        {true, "en", ScriptUrl("get_script_test.php", "get_global")},
    };
    for (const auto& c : cases) {
        game::InitManager::isAdmin = c.admin;
        game::MainManager::Lang = c.lang;
        // Emptied for each row so that the count of one below means this load sent exactly one
        // request.
        s.t.fake.clearRequests();
        ASSERT_TRUE(s.t.load("Story"));
        ASSERT_EQ(s.t.fake.requests().size(), 1u);
        EXPECT_EQ(s.t.fake.last().url, c.url);
        EXPECT_FALSE(s.t.fake.last().isPost());
    }
}

// The request asks for main, character 1, episode 1, and the row names something else. The row
// wins: the class-wide identity is overwritten by what the server sent.
TEST_F(InterpreterScene, AnswerSetsEpisodeIdentityAndBacklogTitle) {
    s.t.fake.on(ScriptUrl(), ScriptAnswer("안녕", "another", "4", "7", "비밀"));
    ASSERT_TRUE(s.t.load("Story"));
    ASSERT_TRUE(s.t.world.runUntil([&] { return s.gs().LineCount() > 0; }));
    EXPECT_EQ(StoryManager::story, "another");
    EXPECT_EQ(StoryManager::ch, "4");
    EXPECT_EQ(StoryManager::ep, "7");
    EXPECT_EQ(StoryManager::title, "비밀");
    // rfind with position 0 can only match at the very start, so this checks that the backlog
    // opens with the title in bold.
    EXPECT_EQ(s.w<Label>("logText").text.rfind("<b>비밀</b>", 0), 0u);
}

// The row carries character and episode as JSON numbers, while the class-wide fields are strings.
// Reading them strictly as strings would fail on such an answer.
TEST_F(InterpreterScene, NumbersInTheAnswerAreReadAsText) {
    s.t.fake.on(ScriptUrl(), R"({"data":[{"story":"main","character":2,"episode":3,"title":"t","content":"x"}]})");
    ASSERT_TRUE(s.t.load("Story"));
    ASSERT_TRUE(s.t.world.runUntil([&] { return s.gs().LineCount() > 0; }));
    EXPECT_EQ(StoryManager::ch, "2");
    EXPECT_EQ(StoryManager::ep, "3");
}

TEST_F(InterpreterScene, UnusableAnswersAreReportedAndRetriedAndNeverEndTheEpisode) {
    struct Case {
        engine::net::HttpResponse answer;
        std::string note;
    } cases[] = {
        {engine::net::FakeTransport::status(500), "HTTP error"},
        {engine::net::FakeTransport::status(404), "not found"},
        {engine::net::FakeTransport::status(302), "redirect"},
        {engine::net::FakeTransport::transportError("connection reset"), "no connection"},
        {engine::net::FakeTransport::ok("fail"), "fail"},
        {engine::net::FakeTransport::ok("not json"), "not JSON"},
        {engine::net::FakeTransport::ok(R"({"data":[]})"), "no row"},
        {engine::net::FakeTransport::ok(R"({"data":[{"story":"main","character":"1","episode":"1","title":"t"}]})"),
         "no content"},
        {engine::net::FakeTransport::ok(
             R"({"data":[{"story":null,"character":null,"episode":null,"title":null,"content":null}]})"),
         "all null"},
    };
    for (const auto& c : cases) {
        // The round before ended with a script being played, which moved the cursor and set the
        // episode identity. Its server rules go as well, or its good answer would be served in
        // place of this row's failure.
        ResetStoryState();
        s.t.fake.clearRules();
        s.t.fake.clearRequests();
        s.t.fake.on(ScriptUrl(), c.answer);
        ASSERT_TRUE(s.t.load("Story"));
        s.frames(10);
        EXPECT_EQ(s.gs().LineCount(), 0) << c.note;
        EXPECT_FALSE(s.gs().ScriptArrived()) << c.note;
        EXPECT_EQ(s.text(), "") << c.note;
        // The player is told; the popup's button asks again.
        EXPECT_TRUE(s.shown("KeepGoingObject/popup")) << c.note;
        EXPECT_EQ(s.w<Label>("PopupText").text, "네트워크가 원할하지 않습니다.") << c.note;
        // A tap on the empty stage (or a skip) ends nothing.
        s.tap();
        // Skipping is tried besides the tap because both can end an episode. The count is not
        // reset between rounds, so a zero here also shows that the earlier retries ended nothing.
        s.gs().SkipEpisode();
        s.frames(3);
        EXPECT_EQ(s.ends, 0) << c.note;

        // The retry fetches again and the episode plays.
        s.t.fake.on(ScriptUrl(), ScriptAnswer("[미나]다시 왔어\n끝"));
        // The script of the retry has two lines on purpose: in a continued game a one-line script
        // ends the episode as soon as it arrives. The count of 2 below is the failed request plus
        // this one.
        ASSERT_TRUE(s.t.press("OkBtn")) << c.note;
        ASSERT_TRUE(s.t.world.runUntil([&] { return s.gs().ScriptArrived(); }, 5)) << c.note;
        EXPECT_EQ(s.t.fake.count(ScriptUrl()), 2u) << c.note;
        EXPECT_FALSE(s.shown("KeepGoingObject/popup")) << c.note << s.w<Label>("PopupTitle").text;
        s.untilTyped();
        EXPECT_EQ(s.text(), "다시 왔어") << c.note;
    }
}

TEST_F(InterpreterScene, TheFlowsSkipAtSceneStartStillEndsBeforeTheScript) {
    StoryManager::isSkipSkip = true;
    // The answer is held back, so the one end counted can only come from the skip flag and not
    // from anything in the script.
    s.t.fake.holdUnanswered();
    ASSERT_TRUE(s.t.load("Story"));
    s.frames(2);
    EXPECT_EQ(s.ends, 1);
}

TEST_F(InterpreterScene, TheFlowsSkipPlaysNothingOfTheScriptThatArrivesAfterIt) {
    // The answer comes after the skip has ended the episode (the fetch waits for the start).
    struct Case {
        // A new game asks for the prologue, character 0 and episode 0, whatever the class-wide
        // position says, so its row needs its own address.
        bool newStart; // a new game plays the prologue
        std::string url;
        engine::net::HttpResponse answer;
        const char* note;
    } cases[] = {
        {true, ScriptUrl("get_script.php", "", "prologue", "0", "0"),
         engine::net::FakeTransport::ok(ScriptAnswer("[미나]안녕\n배경@bg\n끝", "prologue", "0", "0")), "new game"},
        {false, ScriptUrl(), engine::net::FakeTransport::ok(ScriptAnswer("[미나]안녕\n배경@bg\n끝")), "continued"},
        {false, ScriptUrl(), engine::net::FakeTransport::ok("fail"), "failed fetch"},
    };
    for (const auto& c : cases) {
        // The scene object is shared by the rows, so the records are emptied by hand. The skip
        // flag is set after the reset and before the load, since the scene looks at it when it
        // starts.
        ResetStoryState();
        StoryManager::story = "main";
        StoryManager::ch = StoryManager::ep = "1";
        s.staged.clear();
        s.ends = 0;
        s.t.fake.clearRules();
        s.t.fake.on(c.url, c.answer);
        game::MainManager::NewStart = c.newStart;
        StoryManager::isSkipSkip = true;
        ASSERT_TRUE(s.t.load("Story")) << c.note;
        s.frames(10);
        EXPECT_EQ(s.ends, 1) << c.note;
        EXPECT_EQ(s.text(), "") << c.note;
        EXPECT_TRUE(s.staged.empty()) << c.note;
        EXPECT_EQ(GetScript::touchCount, 0) << c.note;
        // No script failure is reported behind the next-episode screen either (the coin
        // check this fixture leaves unanswered has its own popup).
        EXPECT_FALSE(s.shown("KeepGoingObject/popup") && s.w<Label>("PopupTitle").text == "네트워크") << c.note;
        // The script may have arrived by now. A tap must not start it, as the episode has already
        // been counted as ended.
        s.tap();
        s.frames(3);
        EXPECT_EQ(s.text(), "") << c.note;
        EXPECT_TRUE(s.staged.empty()) << c.note;
    }
}

TEST_F(InterpreterScene, CarriageReturnLineEndsPlayLikeLineFeeds) {
    s.Play("배경@bg1\r\n효과음@door\r\n[미나]안녕\r\n");
    // The line feed at the end of the content leaves an empty fourth line. It is kept in the
    // buffer, so the line count is one more than the lines that carry something.
    ASSERT_EQ(s.gs().LineCount(), 4);
    EXPECT_EQ(s.gs().tBuf[0], "배경@bg1");
    EXPECT_EQ(s.gs().tBuf[3], "");
    // Every command names its picture or sound without the carriage return.
    EXPECT_EQ(GetScript::curBg, "bg1");
    EXPECT_EQ(s.staged, (std::vector<std::string>{"background bg1", "effect door"}));
    EXPECT_EQ(s.text(), "안녕");
    EXPECT_EQ(s.w<Label>("whoText").text, "미나");
}

TEST(Interpreter, FinishedEpisodeEndsAtOnceWhenTheScriptArrives) {
    struct Case {
        bool newStart;
        int cursor, lines, ends;
        bool firstLineShown;
    } cases[] = {
        {false, 0, 1, 1, true},                               // ends, and the first line is still shown after loading
        {true, 0, 1, 0, true},                                // a brand-new game never ends here
        {false, 40, 41, 1, false}, {false, 40, 42, 0, false}, // a resumed game waits for the tap
        {true, 40, 41, 0, true},                              // a new game starts the prologue from its first line
    };
    for (const auto& c : cases) {
        StoryScene one;
        game::MainManager::NewStart = c.newStart;
        // Set after the scene object is built, because its constructor resets the cursor, and
        // before the script is loaded, because the check for a finished episode runs on arrival.
        GetScript::touchCount = c.cursor;
        std::vector<std::string> lines(std::size_t(c.lines), "대사");
        if (c.newStart) one.Play(Lines(lines), ScriptUrl("get_script.php", "", "prologue", "0", "0"));
        else one.PlayLines(lines);
        one.frames(2);
        EXPECT_EQ(one.ends, c.ends) << c.cursor << "/" << c.lines;
        // Reads the line handed to the typing instead of the label, which at this speed may still
        // be incomplete after two frames.
        EXPECT_EQ(one.gs().orignText == "대사", c.firstLineShown) << c.cursor << "/" << c.lines;
        if (!c.firstLineShown) {
            EXPECT_EQ(GetScript::touchCount, c.cursor);
        }
    }
}

TEST_F(InterpreterScene, FirstLineWaitsForTheLoadingOverlay) {
    s.t.fake.on(ScriptUrl(), ScriptAnswer("첫 줄"));
    ASSERT_TRUE(s.t.load("Story"));
    // The overlay holds back only the showing: the script still arrives and is split, so the line
    // count is 1 while the text stays empty and the cursor has not moved. Hiding it lets the first
    // line start without a tap.
    s.node("lodintUI1").setShown(true); // a loader at work
    s.frames(10);
    EXPECT_EQ(s.gs().LineCount(), 1);
    EXPECT_EQ(s.text(), "");
    s.node("lodintUI1").setShown(false);
    s.frames(2);
    EXPECT_EQ(s.text(), "첫 줄");
    EXPECT_EQ(GetScript::touchCount, 1);
}

// ---- text lines ----

TEST(Interpreter, TextLinesShowNamePlateAndText) {
    // The name in brackets fills the plate, and "나" stands for the player. Text before a lone
    // closing bracket is dropped without a plate, and an empty line counts as a text line that
    // stops the tap. A line holding "김티티" gets the full name there and keeps a later "티티" as
    // written; a line with "티티" alone gets the short name.
    struct Case {
        std::string line;
        bool plate;
        std::string name, text;
    } cases[] = {
        {"[나]좋아", true, "김철수", "좋아"},
        {"[미나]반가워", true, "미나", "반가워"},
        {"[]이름 없는 말", true, "", "이름 없는 말"},
        {"앞]뒤", false, "", "뒤"},
        {"괄호 없는 나레이션", false, "", "괄호 없는 나레이션"},
        {"", false, "", ""},
        {"[미나]김티티, 그리고 티티", true, "미나", "김철수, 그리고 티티"},
        {"티티야 일어나", false, "", "철수야 일어나"},
    };
    for (const auto& c : cases) {
        StoryScene one;
        one.t.prefs.setString("scriptspeed", "fast");
        // The line before has a name plate, so the rows without one prove that it is taken away
        // again. The line after keeps the tested line from being the last.
        one.PlayLines({"[미나]처음", c.line, "끝"});
        ASSERT_EQ(one.text(), "처음");
        ASSERT_TRUE(one.tap());
        EXPECT_EQ(one.shown("whoBox"), c.plate) << c.line;
        EXPECT_EQ(one.w<Label>("whoText").text, c.name) << c.line;
        EXPECT_EQ(one.text(), c.text) << c.line;
        EXPECT_EQ(GetScript::touchCount, 2) << c.line;
        // The backlog keeps the raw line, placeholders and brackets as written.
        const std::string& log = one.w<Label>("logText").text;
        // Sizes are in bytes on both sides, so the cut is right for Korean text too. The extra one
        // is the line feed before the entry.
        EXPECT_EQ(log.substr(log.size() - c.line.size() - 1), "\n" + c.line) << c.line;
    }
}

// ---- commands and the dispatch order ----

TEST(Interpreter, CommandsApplyInOrderAndRecordTheStage) {
    // Each row gives the stage call and the class-wide field that keeps the argument. The field
    // takes the whole argument even where the stage gets parts of it: "A_3_x" is stored as written
    // but staged as A and 3. Sound effects have no field, an illustration is kept in the
    // background's field, and the letter of a costume chooses its field.
    struct Case {
        std::string line, staged;
        std::string* field;
        std::string value;
    } cases[] = {
        {"캐릭터@B_2", "character B 2", &GetScript::curCh, "B_2"},
        {"캐릭터@A_3_x", "character A 3", &GetScript::curCh, "A_3_x"},
        {"캐릭터@99", "hide characters", &GetScript::curCh, "99"},
        {"장소@옥상", "place 옥상", &GetScript::curPlace, "옥상"},
        {"배경@bg_room", "background bg_room", &GetScript::curBg, "bg_room"},
        {"조연@sub1", "sub sub1", &GetScript::curSub, "sub1"},
        {"이미지@pic2", "sub pic2", &GetScript::curSub, "pic2"},
        {"효과음@door", "effect door", nullptr, ""},
        {"사운드@door", "effect door", nullptr, ""},
        {"배경음악@bgm1", "music bgm1", &GetScript::curSound, "bgm1"},
        {"일러스트@ill_3", "illust ill_3", &GetScript::curBg, "ill_3"},
        {"의상@C_7", "costume C 7 C_7", &GetScript::curClothes3, "C_7"},
        {"의상@C_1", "costume C 1 C_1", &GetScript::curClothes3, "C_1"},
        {"의상@A_12", "costume A 12 A_12", &GetScript::curClothes, "A_12"},
        {"의상@G_2", "costume G 2 G_2", &GetScript::curClothes7, "G_2"},
    };
    for (const auto& c : cases) {
        StoryScene one;
        one.t.prefs.setString("scriptspeed", "fast");
        one.PlayLines({"처음", c.line, "다음"});
        ASSERT_TRUE(one.tap());
        EXPECT_EQ(one.staged, std::vector<std::string>{c.staged}) << c.line;
        // The field is reached through a pointer, so this reads the value after the tap and not
        // the one from when the table was made.
        if (c.field) {
            EXPECT_EQ(*c.field, c.value) << c.line;
        }
        EXPECT_EQ(one.text(), "다음") << c.line;
        // Text on 0, command on 1 and text on 2 are all passed by the load and a single tap.
        EXPECT_EQ(GetScript::touchCount, 3) << c.line;
    }
}

TEST_F(InterpreterScene, OneTapAppliesEveryCommandUpToTheNextText) {
    s.PlayLines({"배경@bg1", "장소@교실", "배경음악@bgm", "[미나]안녕", "둘째"});
    EXPECT_EQ(s.staged, (std::vector<std::string>{"background bg1", "place 교실", "music bgm"}));
    EXPECT_EQ(s.text(), "안녕");
    EXPECT_EQ(GetScript::touchCount, 4);
    ASSERT_TRUE(s.tap());
    EXPECT_EQ(s.text(), "둘째");
    // The cursor is at the line count now, but the last text must stay readable, so the end waits
    // for the next tap.
    EXPECT_EQ(s.ends, 0);
    ASSERT_TRUE(s.tap()); // after the last text line: the episode ends, nothing is shown
    EXPECT_EQ(s.ends, 1);
    EXPECT_EQ(s.text(), "");
}

TEST_F(InterpreterScene, CommandChainReachingTheEndEndsTheEpisode) {
    s.PlayLines({"마지막 대사", "배경@bg2", "효과음@bang"});
    ASSERT_TRUE(s.tap());
    EXPECT_EQ(s.staged, (std::vector<std::string>{"background bg2", "effect bang"}));
    EXPECT_EQ(s.ends, 1);
    // All three lines are passed, and the cursor stops exactly at the line count.
    EXPECT_EQ(GetScript::touchCount, 3);
    // The presentation after the chain shows the last text again (fast mode).
    EXPECT_EQ(s.text(), "마지막 대사");
}

TEST(Interpreter, CursorAtOrBeyondTheEndEndsWithoutReading) {
    for (int cursor : {2, 3, 500}) {
        StoryScene one;
        one.t.prefs.setString("scriptspeed", "fast");
        game::MainManager::NewStart = true;
        one.Play(Lines({"a", "b"}), ScriptUrl("get_script.php", "", "prologue", "0", "0"));
        // Moved after loading, so the first line has already been shown and the two-line script is
        // in the buffer. Then 2 is exactly the end, and 3 and 500 would read outside the buffer if
        // the cursor were compared for equality only.
        GetScript::touchCount = cursor;
        one.gs().TouchScript();
        EXPECT_EQ(one.ends, 1) << cursor;
        EXPECT_EQ(one.text(), "") << cursor;
    }
}

// Nothing of the episode was played: a tap (or the skip control) before the script arrived
// does not end it.
TEST_F(InterpreterScene, TapBeforeTheScriptArrivesEndsNothing) {
    s.t.fake.hold(ScriptUrl());
    ASSERT_TRUE(s.t.load("Story"));
    s.frames(2);
    s.gs().TouchScript();
    s.gs().SkipEpisode();
    EXPECT_EQ(s.ends, 0);
    EXPECT_EQ(s.gs().LineCount(), 0);
    // The early calls must not have used up anything either: once the held answer is given, play
    // starts at the first line.
    s.t.fake.answerPending(ScriptUrl(), engine::net::FakeTransport::ok(ScriptAnswer("하나\n둘")));
    ASSERT_TRUE(s.t.world.runUntil([&] { return s.text() == "하나"; }, 5));
    EXPECT_EQ(s.ends, 0);
}

TEST(Interpreter, MalformedLinesArePassedOver) {
    // Covers an unclosed name, missing numbers, unknown or missing costume letters and jumps with
    // a missing, non-numeric or overflowing episode; the last number does not fit into 64 bits.
    // Each is passed over in the same tap, leaving no stage call, no changed field and no end.
    for (std::string line : {"[닫히지 않은 이름", "캐릭터@A", "의상@B", "의상@H_2", "의상@_2", "스토리@m-2",
                             "스토리@m-2-x", "스토리@m-2-", "스토리@m-2-99999999999999999999"}) {
        StoryScene one;
        one.t.prefs.setString("scriptspeed", "fast");
        one.PlayLines({"처음", line, "다음"});
        ASSERT_TRUE(one.tap());
        EXPECT_EQ(one.text(), "다음") << line;
        EXPECT_TRUE(one.staged.empty()) << line;
        EXPECT_EQ(GetScript::curCh, "") << line;
        EXPECT_EQ(GetScript::curClothes2, "") << line;
        EXPECT_EQ(StoryManager::ep, "1") << line;
        EXPECT_EQ(one.ends, 0) << line;
    }
}

// ---- flow commands ----

TEST(Interpreter, StoryJumpOffersTheNamedEpisode) {
    // The argument is a letter, a character and an episode, joined by hyphens. "m" means main and
    // "a" another; the episode is stored one lower, so "a-2-5" gives episode "4" and an episode of
    // 1 gives "0". A carriage return or a further part behind the number is ignored.
    struct Case {
        std::string arg, story, ch, ep;
    } cases[] = {
        {"m-3-1", "main", "3", "0"},   {"a-2-5", "another", "2", "4"},
        {"x-6-2", "main", "6", "1"}, // another letter leaves the story kind
        {"m-2-5\r", "main", "2", "4"}, {"m-2-5-extra", "main", "2", "4"},
    };
    for (const auto& c : cases) {
        StoryScene one;
        one.t.prefs.setString("scriptspeed", "fast");
        one.PlayLines({"처음", "스토리@" + c.arg, "남은 줄"});
        ASSERT_TRUE(one.tap());
        EXPECT_EQ(StoryManager::story, c.story) << c.arg;
        EXPECT_EQ(StoryManager::ch, c.ch) << c.arg;
        EXPECT_EQ(StoryManager::ep, c.ep) << c.arg;
        EXPECT_EQ(one.staged, std::vector<std::string>{"preview"}) << c.arg;
        EXPECT_EQ(one.ends, 1) << c.arg;
        EXPECT_EQ(GetScript::touchCount, 1) << c.arg; // the jump line is not passed
    }
}

TEST_F(InterpreterScene, EndingStaysOnItsLineAndFadesTheStage) {
    s.PlayLines({"마지막", "엔딩@우리들의 약속", "보이지 않는 줄"});
    ASSERT_TRUE(s.tap());
    EXPECT_TRUE(s.shown("EndingCavas"));
    EXPECT_EQ(s.w<Label>("endingText").text, "우리들의 약속");
    // The cursor is not moved past the ending line, so the line behind it is never reached and a
    // repeated call runs the ending again instead of playing on.
    EXPECT_EQ(GetScript::touchCount, 1);
    ASSERT_NE(game::FadeAni::ins, nullptr);
    EXPECT_TRUE(game::FadeAni::ins->isPlaying);
    // The fade runs over frames, and the background node is switched off only when it is through,
    // so the check needs the time to pass first.
    s.frames(90);
    EXPECT_FALSE(s.node("bg").shownSelf()); // the stage faded out
    s.node("EndingCavas").setShown(false);
    s.gs().TouchScript(); // a further call shows the ending again
    EXPECT_TRUE(s.shown("EndingCavas"));
    EXPECT_EQ(GetScript::touchCount, 1);
    EXPECT_TRUE(s.t.press("endingBtn"));
    // The scene change is only requested at this point, so the pending scene is read, not the
    // current one.
    EXPECT_EQ(s.t.world.scenes().pendingScene(), "Main");
}

TEST_F(InterpreterScene, ArrestLeavesForTheMainScene) {
    s.PlayLines({"잡혔다", "체포@", "다음"});
    ASSERT_TRUE(s.tap());
    EXPECT_EQ(s.t.world.scenes().pendingScene(), "Main");
    // As with the ending, the cursor stays on the command's own line and the text behind it is not
    // played.
    EXPECT_EQ(GetScript::touchCount, 1);
}

} // namespace
