// Random scripts played with random taps, answers, skips and automatic mode: the player must
// never crash, never read outside its lines and never move the cursor past the line count.
#include "StoryFixture.h"

#include "engine/core/Log.h"

#include <random>
#include <sstream>

using namespace story_test;

namespace {

// Feeds generated scripts to the story player and plays each with up to 24 random actions,
// checking while a player remains that the cursor and the answer count stay in bounds. One seeded
// generator supplies the script text, the starting state and the actions. A fake server answers
// with the current text, so that text and the static story state are set before FreshPlayer makes
// a player. Totals of questions and episode ends then show that the play reached those parts.
class Random {
public:
    explicit Random(unsigned seed) : m_gen(seed) {}
    // Both ends of the distribution are inclusive, hence n - 1; n must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_gen); }
    // below(100) gives 0 to 99, so chance(15) holds for the 15 values 0 to 14.
    bool chance(int percent) { return below(100) < percent; }
    template <class T, std::size_t N> const T& pick(const T (&items)[N]) { return items[std::size_t(below(int(N)))]; }

private:
    // Every draw advances this one engine, so adding or removing a draw anywhere changes all later
    // scripts and actions.
    std::mt19937 m_gen;
};

// The empty prefix stands here three times among 23 entries, which makes lines without a command
// more frequent than any single command.
const char* const kPrefixes[] = {"[나]",    "[",         "캐릭터@", "장소@",     "배경@",   "조연@",
                                 "이미지@", "효과음@",   "사운드@", "배경음악@", "질문@",   "답@",
                                 "질문끝@", "일러스트@", "체포@",   "의상@",     "스토리@", "엔딩@",
                                 "",        "",          "",        "[미나]",    "]"};
// Mixes plain names with awkward input: an invalid UTF-8 byte, an unclosed tag, a lone carriage
// return, command prefixes in mid-line, and 2147483648, one more than a signed 32-bit integer
// holds.
const char* const kPieces[] = {"",
                               "A",
                               "B_2",
                               "_",
                               "99",
                               "G_1",
                               "H_3",
                               "m",
                               "-",
                               "a-2-5",
                               "m-3-x",
                               "1",
                               "]",
                               "[",
                               "\r",
                               " ",
                               "김티티",
                               "티티",
                               "😀",
                               "\xff",
                               "<b>",
                               "</b",
                               "가나다라마바사",
                               "x_y_z",
                               "m-1-2147483648",
                               "m-1--3",
                               "답@",
                               "질문끝@"};

// Joins one prefix and zero to three pieces; an empty prefix with no pieces gives an empty line.
std::string RandomLine(Random& r) {
    std::string line = r.pick(kPrefixes);
    int pieces = r.below(4);
    for (int i = 0; i < pieces; ++i) line += r.pick(kPieces);
    return line;
}

std::string RandomScript(Random& r) {
    int lines = r.below(40);
    std::string content;
    for (int i = 0; i < lines; ++i) {
        // Separators go before each line but the first, so a script ends in a line break only
        // through the later 20 percent draw or a piece that holds one.
        if (i) content += r.chance(15) ? "\r\n" : "\n";
        content += RandomLine(r);
    }
    if (r.chance(20)) content += "\n";
    return content;
}

// A fresh script player on the same stage (building the whole scene for every script would
// spend the test's time parsing layouts). Every 100th script gets a freshly loaded scene.
void FreshPlayer(StoryScene& s, int n) {
    if (!s.t.world.scenes().pendingScene().empty()) {
        s.frames(1); // a scene change asked for by the script (while there is no such scene, nothing changes)
    }
    // Script 0 takes this branch and so loads the first scene; a missing player also needs it, as
    // there is then no node to replace below.
    if (n % 100 == 0 || !GetScript::ins) {
        ASSERT_TRUE(s.t.load("Story"));
        return;
    }
    // Destruction is deferred, so a frame must run before ins is checked and a second player is
    // added.
    s.gs().node().destroyLater();
    s.frames(1);
    ASSERT_EQ(GetScript::ins, nullptr);
    Node& fresh = s.t.world.scenes().sceneRoot().createChild("GetScript");
    ASSERT_NE(s.t.world.scenes().addController(fresh, "GetScript"), nullptr);
}

TEST(RandomScripts, NeverReadOutsideTheLinesNorPassTheEnd) {
    const char* const speeds[] = {"fast", "normal", "slow", "other"};
    const int kScripts = 1200;
    testing_support::TempDir logDir;
    engine::Log::open(logDir.file("device.log")); // thousands of stage lines stay out of the test output

    StoryScene s;
    std::string content;
    // The handler captures content by reference, so this single registration serves whatever
    // script the loop assigned last.
    s.t.fake.onPrefix(testing_support::kTestApiBase, [&](const engine::net::FakeRequest& req) {
        return engine::net::FakeTransport::ok(ScriptAnswer(content, req.query("story").value_or(""),
                                                           req.query("character").value_or(""),
                                                           req.query("episode").value_or("")));
    });
    Random r(20240611);
    int played = 0, questions = 0, ends = 0;
    for (int n = 0; n < kScripts; ++n) {
        content = RandomScript(r);
        ResetStoryState();
        game::MainManager::NewStart = r.chance(50);
        StoryManager::isSkipSkip = r.chance(5);
        // The second draw happens only when the first fails: 20 percent prologue, 16 percent
        // another, 64 percent main.
        StoryManager::story = r.chance(20) ? "prologue" : r.chance(20) ? "another" : "main";
        std::size_t count = game::SplitScript(content).size();
        // One script in five starts at a cursor from -1 to count + 1; with 5 lines, below(8) - 1
        // gives -1 to 6.
        GetScript::touchCount = r.chance(80) ? 0 : r.below(int(count) + 3) - 1;
        // A start already past the end raises the limit: with 5 lines and a start of 6 it is 6,
        // otherwise 5. The floor likewise drops to -1 only for a start of -1.
        const std::int64_t limit = std::max<std::int64_t>(GetScript::touchCount, std::int64_t(count));
        const std::int64_t floor = std::min<std::int32_t>(GetScript::touchCount, 0);
        s.t.prefs.setString("scriptspeed", r.pick(speeds));
        SCOPED_TRACE("script " + std::to_string(n) + ":\n" + content);
        FreshPlayer(s, n);
        s.frames(2);
        for (int action = 0; action < 24; ++action) {
            // An action can remove the player or leave the scene; the remaining actions are
            // dropped, but the script still counts as played.
            if (!GetScript::ins || s.t.world.scenes().sceneName() != "Story") break;
            GetScript& gs = s.gs();
            switch (r.below(12)) {
            case 0:
            case 1:
            case 2: s.tap(); break;
            case 3: gs.TouchScript(); break; // as a delayed call would
            case 4: s.t.press("autoBtn"); break;
            case 5: s.t.press("AnswerBox" + std::to_string(r.below(7))); break;
            case 6: s.t.press(r.chance(50) ? "speedBtn" : "autoSpeed" + std::to_string(1 + r.below(3))); break;
            case 7: s.t.press("skipBtn"); break;
            case 8: s.t.press(r.chance(50) ? "skipNoticePopupYes" : "skipWarningPopupNo"); break;
            // Passes -1 to 6, so indexes on both sides of the valid range are tried.
            case 9: gs.SelectedBtn(r.below(8) - 1); break;
            default: s.frames(1 + r.below(r.chance(8) ? 150 : 6)); break;
            }
            // Checked again because the action just taken may have removed the player that s.gs()
            // returns.
            if (!GetScript::ins) break;
            ASSERT_LE(GetScript::touchCount, limit) << "action " << action;
            ASSERT_GE(GetScript::touchCount, floor) << "action " << action;
            ASSERT_LE(GetScript::SelectBoxCount, std::max<std::int64_t>(limit, 0));
            ASSERT_LE(s.gs().answerIndex.size(), std::size_t(GetScript::kAnswerButtons));
            // Counts actions that end with the box showing, so one question left open for three
            // actions adds three.
            if (s.gs().SelectBox->shown()) ++questions;
        }
        ++played;
        ends += s.ends;
        s.ends = 0;
    }
    engine::Log::close();
    EXPECT_EQ(played, kScripts);
    // The random scripts do reach questions and episode ends.
    EXPECT_GT(questions, 100);
    EXPECT_GT(ends, kScripts / 2);
}

} // namespace
