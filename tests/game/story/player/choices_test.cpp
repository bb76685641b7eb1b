// Questions: collecting the answers in one tap, playing only the chosen branch, empty
// branches, the prologue's choice, automatic mode around a question, content errors.
#include "StoryFixture.h"

#include "engine/scene/Input.h"

#include <algorithm>

using namespace story_test;

namespace {

// Plays short scripts with questions in the story scene and checks the screen, the recorded stage
// commands and the cursor. One tap gathers the answer lines into the answer boxes; pressing a box
// moves the cursor into that branch, and the next answer line or the closing line sends play on
// behind the question. The cursor, GetScript::touchCount, is a class-wide zero-based line index,
// so a new StoryScene, whose constructor resets it, is built for every script played. The speed
// preference is set before the lines are played, because loading already starts the first line.
bool Logged(StoryScene& s, const std::string& line) {
    return s.w<Label>("logText").text.find(line) != std::string::npos;
}

// Gives one flag per answer box, kAnswerButtons of them, so a comparison also covers the boxes
// that must stay hidden and not just the ones in use.
std::vector<bool> AnswersShown(StoryScene& s) {
    std::vector<bool> out;
    for (int k = 0; k < GetScript::kAnswerButtons; ++k) out.push_back(s.shown("AnswerBox" + std::to_string(k)));
    return out;
}

const std::vector<std::string> kTwoAnswers = {
    "처음",        // 0
    "질문@",       // 1
    "답@A로 간다", // 2
    "A의 대사",    // 3
    "배경@bgA",    // 4
    "답@B로 간다", // 5
    "B의 대사",    // 6
    "배경@bgB",    // 7
    "질문끝@",     // 8
    "이후",        // 9
};

TEST(Choices, OneTapCollectsTheAnswersAndWaits) {
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    s.PlayLines(kTwoAnswers);
    ASSERT_TRUE(s.tap());
    EXPECT_TRUE(s.shown("SelectBox"));
    EXPECT_EQ(AnswersShown(s), (std::vector<bool>{true, true, false, false, false, false}));
    EXPECT_EQ(s.w<Label>("Answer0").text, "A로 간다");
    EXPECT_EQ(s.w<Label>("Answer1").text, "B로 간다");
    EXPECT_EQ(GetScript::touchCount, 8); // stays on the closing line
    EXPECT_EQ(GetScript::SelectBoxCount, 1);
    EXPECT_TRUE(s.staged.empty()); // no branch line was executed
    // While the answers wait, the tap area is switched off and the other controls are hidden, so
    // an answer box is the way on and a stray tap cannot move the cursor.
    EXPECT_FALSE(s.w<Button>("TouchButton").interactable);
    EXPECT_FALSE(s.shown("autoBtn"));
    EXPECT_FALSE(s.shown("progressBox"));
    EXPECT_FALSE(s.shown("viewSelectbg"));
    EXPECT_FALSE(s.gs().isTouch);
    EXPECT_EQ(s.text(), "처음"); // fast mode shows the last text again
    // The answer buttons are on top where they are drawn.
    EXPECT_EQ(engine::scene::Input::hit(s.t.world.scenes(), {360, 286})->name, "AnswerBox0");
}

TEST(Choices, OnlyTheChosenBranchIsPlayed) {
    struct Case {
        int answer;
        std::string played, other, stage;
    } cases[] = {{0, "A의 대사", "B의 대사", "background bgA"}, {1, "B의 대사", "A의 대사", "background bgB"}};
    for (const auto& c : cases) {
        StoryScene s;
        s.t.prefs.setString("scriptspeed", "fast");
        s.PlayLines(kTwoAnswers);
        ASSERT_TRUE(s.tap());
        ASSERT_TRUE(s.t.press("AnswerBox" + std::to_string(c.answer)));
        EXPECT_EQ(s.text(), c.played);
        // SelectIng stays true while a branch is being played. It has to drop, and answerIndex has
        // to be emptied, once play is behind the question; otherwise later lines would still be
        // treated as part of a branch.
        EXPECT_TRUE(s.gs().SelectIng);
        EXPECT_FALSE(s.shown("SelectBox"));
        EXPECT_TRUE(s.shown("ScriptBox"));
        EXPECT_TRUE(s.shown("progressBox"));
        EXPECT_TRUE(s.shown("autoBtn"));
        EXPECT_TRUE(s.w<Button>("TouchButton").interactable);
        ASSERT_TRUE(s.tap());
        EXPECT_EQ(s.text(), "이후");
        EXPECT_EQ(GetScript::touchCount, 10);
        EXPECT_FALSE(s.gs().SelectIng);
        EXPECT_TRUE(s.gs().answerIndex.empty());
        EXPECT_EQ(s.staged, std::vector<std::string>{c.stage});
        EXPECT_FALSE(Logged(s, c.other));
        EXPECT_TRUE(Logged(s, c.played));
    }
}

TEST(Choices, EmptyBranchGoesOnAfterTheQuestionInTheSameTap) {
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    s.PlayLines({"처음", "질문@", "답@A", "A대사", "답@B", "답@C", "C대사", "질문끝@", "이후"});
    ASSERT_TRUE(s.tap());
    EXPECT_EQ(AnswersShown(s), (std::vector<bool>{true, true, true, false, false, false}));
    ASSERT_TRUE(s.t.press("AnswerBox1"));
    EXPECT_EQ(s.text(), "이후");
    EXPECT_EQ(GetScript::touchCount, 9);
    EXPECT_FALSE(s.gs().SelectIng);
}

// In the prologue the choice is the index of the pressed box plus one, so box 2 gives "3". The
// last row presses the same box in the main story, where the choice has to keep its "1".
TEST(Choices, PrologueAnswerChoosesTheCharacter) {
    struct Case {
        std::string story;
        int answer;
        std::string chosen;
    } cases[] = {{"prologue", 2, "3"}, {"prologue", 0, "1"}, {"prologue", 4, "5"}, {"main", 2, "1"}};
    for (const auto& c : cases) {
        StoryScene s;
        // The story has to be set before Play, which builds the served row from it, and the
        // address must name the same story or the fake server has no answer for the request.
        StoryManager::story = c.story;
        s.Play(Lines({"누구와 연습할까?", "질문@", "답@1", "답@2", "답@3", "답@4", "답@5", "질문끝@", "끝"}),
               ScriptUrl("get_script.php", "", c.story));
        s.untilTyped();
        ASSERT_TRUE(s.tap());
        ASSERT_TRUE(s.t.press("AnswerBox" + std::to_string(c.answer)));
        EXPECT_EQ(StoryManager::Choice_Ch_Prologue, c.chosen) << c.story << " " << c.answer;
    }
}

// The question switches automatic mode off but keeps autoActive set, and that is how the answer
// knows to switch it on again. The tap area stays off after the answer because automatic mode is
// running once more.
TEST(Choices, AutomaticModePausesForTheAnswerAndResumes) {
    StoryScene s;
    s.PlayLines({"처음", "질문@", "답@A", "A대사", "답@B", "B대사", "질문끝@", "이후", "마지막"});
    s.untilTyped();
    ASSERT_TRUE(s.t.press("autoBtn"));
    ASSERT_TRUE(s.t.world.runUntil([&] { return s.shown("SelectBox"); }, 5));
    EXPECT_FALSE(s.w<Toggle>("autoBtn").isOn());
    EXPECT_FALSE(s.gs().auto_toggle);
    EXPECT_TRUE(s.gs().autoActive);
    EXPECT_FALSE(s.shown("autoBtn"));
    EXPECT_FALSE(s.w<Button>("TouchButton").interactable);
    s.t.world.runSeconds(5);
    EXPECT_EQ(GetScript::touchCount, 6); // nothing advances while the answers wait

    ASSERT_TRUE(s.t.press("AnswerBox1"));
    EXPECT_TRUE(s.w<Toggle>("autoBtn").isOn());
    EXPECT_TRUE(s.gs().auto_toggle);
    EXPECT_FALSE(s.w<Button>("TouchButton").interactable);
    EXPECT_EQ(GetScript::touchCount, 6);                                             // "B대사" was started at once
    ASSERT_TRUE(s.t.world.runUntil([&] { return GetScript::touchCount == 9; }, 10)); // and play goes on by itself
    EXPECT_FALSE(Logged(s, "A대사"));
}

TEST(Choices, AnswerWithAutomaticModeOffLeavesTheTapAreaOn) {
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    s.PlayLines(kTwoAnswers);
    ASSERT_TRUE(s.tap());
    ASSERT_TRUE(s.t.press("AnswerBox0"));
    EXPECT_FALSE(s.gs().auto_toggle);
    EXPECT_TRUE(s.w<Button>("TouchButton").interactable);
}

TEST(Choices, AnswersBeyondTheSixthArePassedOver) {
    std::vector<std::string> lines{"처음", "질문@"};
    for (int k = 1; k <= 8; ++k) {
        lines.push_back("답@" + std::to_string(k));
        lines.push_back("대사" + std::to_string(k));
    }
    lines.push_back("질문끝@");
    lines.push_back("이후");
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    s.PlayLines(lines);
    ASSERT_TRUE(s.tap());
    EXPECT_EQ(AnswersShown(s), std::vector<bool>(6, true));
    EXPECT_EQ(s.w<Label>("Answer5").text, "6");
    EXPECT_EQ(s.gs().answerIndex.size(), 6u);
    ASSERT_TRUE(s.t.press("AnswerBox5"));
    EXPECT_EQ(s.text(), "대사6");
    ASSERT_TRUE(s.tap());
    EXPECT_EQ(s.text(), "이후");
    EXPECT_FALSE(Logged(s, "대사7"));
    EXPECT_FALSE(Logged(s, "대사8"));
}

// Without a closing line the end of the script closes the question, so the cursor waits at 6, the
// line count. Reaching the end this way must not end the episode before an answer is given and its
// branch has been read.
TEST(Choices, QuestionLeftOpenClosesAtTheEndOfTheScript) {
    for (int answer : {0, 1}) {
        StoryScene s;
        s.t.prefs.setString("scriptspeed", "fast");
        s.PlayLines({"처음", "질문@", "답@A", "A대사", "답@B", "B대사"});
        ASSERT_TRUE(s.tap());
        EXPECT_TRUE(s.shown("SelectBox"));
        EXPECT_EQ(AnswersShown(s), (std::vector<bool>{true, true, false, false, false, false}));
        EXPECT_EQ(GetScript::touchCount, 6);
        EXPECT_EQ(s.ends, 0);
        ASSERT_TRUE(s.t.press("AnswerBox" + std::to_string(answer)));
        EXPECT_EQ(s.text(), answer == 0 ? "A대사" : "B대사");
        ASSERT_TRUE(s.tap());
        EXPECT_EQ(s.ends, 1);
        // The jump out of a branch normally lands one behind the closing line. Here there is none,
        // and the cursor must not run past the line count.
        EXPECT_LE(GetScript::touchCount, s.gs().LineCount());
    }
}

TEST(Choices, QuestionInsideABranchEndsTheBranch) {
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    s.PlayLines({"처음", "질문@", "답@A", "A대사", "질문@", "답@안쪽", "안쪽 대사", "질문끝@", "이후"});
    ASSERT_TRUE(s.tap());
    // Questions do not nest: the inner answer line is the second answer of the question.
    EXPECT_EQ(s.w<Label>("Answer1").text, "안쪽");
    ASSERT_TRUE(s.t.press("AnswerBox0"));
    EXPECT_EQ(s.text(), "A대사");
    // The inner question line on 4 ends the first branch, and play goes on behind the closing line
    // on 7.
    ASSERT_TRUE(s.tap());
    EXPECT_EQ(s.text(), "이후");
    EXPECT_FALSE(Logged(s, "안쪽 대사"));
}

// With no answers gathered there is nothing to press, so waiting here would lock the screen. The
// same tap passes both lines and leaves the tap area on.
TEST(Choices, StrayClosingLineAsksNothing) {
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    s.PlayLines({"처음", "질문@", "질문끝@", "이후"});
    ASSERT_TRUE(s.tap());
    EXPECT_FALSE(s.shown("SelectBox"));
    EXPECT_EQ(s.text(), "이후");
    EXPECT_TRUE(s.w<Button>("TouchButton").interactable);
}

TEST(Choices, QuestionWithoutAnswersGivesTheProgressBack) {
    for (std::string speed : {"fast", "normal"}) {
        StoryScene s;
        s.t.prefs.setString("scriptspeed", speed);
        s.PlayLines({"처음", "질문@", "질문끝@", "이후", "끝"});
        s.untilTyped();
        // Checked before the tap as well, so the last check proves that the box came back or
        // stayed and was not missing from the start.
        ASSERT_TRUE(s.shown("progressBox")) << speed;
        ASSERT_TRUE(s.tap());
        s.untilTyped();
        EXPECT_EQ(s.text(), "이후") << speed;
        EXPECT_TRUE(s.shown("progressBox")) << speed;
    }
}

// Fast or typed, automatic mode after an answer advances one line at a time: every line of
// the branch and after the question is shown, in order, once.
TEST(Choices, AutomaticModeAfterAnAnswerShowsEveryLineOnce) {
    for (std::string speed : {"fast", "normal", "slow"}) {
        StoryScene s;
        s.t.prefs.setString("scriptspeed", speed);
        s.PlayLines({"처음", "질문@", "답@A", "A대사", "답@B", "B첫째", "B둘째", "질문끝@", "이후 첫째", "이후 둘째",
                     "이후 셋째", "마지막"});
        s.untilTyped();
        ASSERT_TRUE(s.t.press("autoBtn"));
        ASSERT_TRUE(s.t.world.runUntil([&] { return s.shown("SelectBox"); }, 10)) << speed;
        ASSERT_TRUE(s.t.press("AnswerBox1"));
        std::vector<std::string> seen;
        ASSERT_TRUE(s.t.world.runUntil(
            [&] {
                // Samples the text only when typing has finished, so half-typed lines are not
                // recorded. A line standing over many frames is entered once, which works because
                // neighbouring lines of the script differ.
                if (!s.gs().isPrintText && !s.text().empty() && (seen.empty() || seen.back() != s.text()))
                    seen.push_back(s.text());
                return s.ends > 0;
            },
            60))
            << speed;
        EXPECT_EQ(seen, (std::vector<std::string>{"B첫째", "B둘째", "이후 첫째", "이후 둘째", "이후 셋째", "마지막"}))
            << speed;
    }
}

TEST(Choices, PressingAnAnswerThatIsNotThereDoesNothing) {
    StoryScene s;
    s.t.prefs.setString("scriptspeed", "fast");
    s.PlayLines(kTwoAnswers);
    ASSERT_TRUE(s.tap());
    s.gs().SelectedBtn(4);
    s.gs().SelectedBtn(-1);
    EXPECT_TRUE(s.shown("SelectBox"));
    EXPECT_EQ(GetScript::touchCount, 8);
}

TEST(StoryLayout, TapsReachTheRightControls) {
    StoryScene s;
    s.PlayLines({"하나"});
    struct Case {
        float x, y;
        std::string node;
    } cases[] = {
        {360, 1100, "TouchButton"}, // on the text box
        {360, 640, "TouchButton"},  // on the stage
        {636, 52, "autoBtn"},       {556, 52, "speedBtn"}, {458, 52, "skipBtn"},
        {262, 52, "captureBtn"},    {84, 52, "logBtn"},
    };
    // Asks for the topmost node at each point, so a picture or panel laid over a control would
    // fail here even though the control itself is shown.
    for (const auto& c : cases) {
        Node* hit = engine::scene::Input::hit(s.t.world.scenes(), {c.x, c.y});
        ASSERT_NE(hit, nullptr) << c.node;
        EXPECT_EQ(hit->name, c.node) << c.x << "," << c.y;
    }
}

} // namespace
