// Saves across script edits: the server keeps every script version it served, and a record
// written in an earlier one is moved to the same line of the script served now when it is
// read (story info, slot list, their global variants), then stored so; the operator sees
// beforehand where the saves of edited episodes would move.
#include "TestServer.h"

#include "gameserver/cli/Cli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <sstream>

using gs::test::Fields;
using gs::test::TempDir;
using gs::test::TestServer;
using nlohmann::json;

namespace {

using Lines = std::vector<std::string>;

// Forty lines: a background, text, a question with two answers, more text.
Lines episodeLines() {
    Lines l = {"배경@room"};
    // Each "줄 i" stands at index i, here and again from 19 on, so the number in the text is also
    // its place. Location 31 therefore means that index 30, "줄 30", was the last line shown. The
    // edits and expected numbers below depend on this.
    for (int i = 1; i <= 9; ++i) l.push_back("[하나] 줄 " + std::to_string(i));
    l.insert(l.end(), {"[하나] 물어볼게.", "질문@", "답@예", "[하나] 예를 골랐다.", "[하나] 예 둘째 줄.", "답@아니오",
                       "[하나] 아니오를 골랐다.", "[하나] 아니오 둘째 줄.", "질문끝@"});
    // The question block fills indexes 10 to 18, so the numbering resumes at 19.
    for (int i = 19; i <= 39; ++i) l.push_back("[하나] 줄 " + std::to_string(i));
    return l;
}

std::string join(const Lines& lines, const std::string& eol = "\n") {
    std::string out;
    // The line end goes between lines and not after the last, so a script has as many lines as the
    // vector has entries.
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? eol : "") + lines[i];
    return out;
}

// The fixture world with main 1-1's Korean (and global) script replaced.
void seed(TestServer& s, const std::string& script, const std::string& global = {}) {
    // The world is loaded afresh on each call, so edits do not pile up: the caller passes the
    // whole script, and the other episodes stay as the fixture has them.
    gs::World world;
    std::string error;
    // A failed ASSERT leaves this function but not the test that called it.
    ASSERT_TRUE(gs::loadWorld(gs::test::fixtureContent(), world, error)) << error;
    for (auto& e : world.episodes)
        if (e.story == "main" && e.ch == 1 && e.ep == 1) {
            e.script = script;
            e.scriptGlobal = global;
        }
    s.content->replace(world);
}

Fields save(const std::string& location, const std::string& curScript) {
    // The uid has to stay the second field: the operator test replaces it by position to save for
    // other players.
    Fields f = {
        {"mode", "insert"},         {"uid", "p1"},          {"story", "main"},  {"ch", "1"},        {"ep", "1"},
        {"title", "한밤의 연습실"}, {"location", location}, {"slotIndex", "1"}, {"chName", "하나"}, {"curPlace", ""},
        {"curScript", curScript},   {"curBg", "room"},      {"curSound", ""},   {"curSub", ""},     {"curCh", "A_1"},
        {"curClothes", "A_1_p"}};
    // An insert without one of the seven costume fields is refused, so the unused ones are sent
    // empty.
    for (int k = 2; k <= 7; ++k) f.push_back({"curClothes" + std::to_string(k), ""});
    return f;
}

// Takes the first record of the answer. The lang argument is a ready piece of query with its own
// "&", and an answer that is not JSON, such as "noData", makes the parse throw.
json storyInfo(TestServer& s, const std::string& mode = "getStoryInfo", const std::string& lang = "") {
    return json::parse(s.getBody("/api/set_proceed.php?mode=" + mode + "&uid=p1&slotIndex=1" + lang))["data"][0];
}

} // namespace

TEST(MovedSaves, ASavedLineFollowsTheEditOfItsScript) {
    // When the shown line survives, the location follows it and the saved text stays "줄 30". When
    // it is gone, the record falls back to an earlier line and takes its text from the script,
    // which is why those expected texts begin with the space after "]". With the "아니오" branch
    // removed, location 17 becomes 12, just after the question command at index 11 and outside the
    // other branch, with the text of index 10.
    struct Case {
        const char* edit;
        std::function<void(Lines&)> change;
        std::string eol;
        std::string saved;          // location saved: the line after the one shown
        std::string location, text; // as read after the edit
    } cases[] = {
        {"five lines inserted before it", [](Lines& l) { l.insert(l.begin() + 5, 5, "[하나] 새 줄"); }, "\n", "31",
         "36", "줄 30"},
        {"lines inserted after it", [](Lines& l) { l.insert(l.begin() + 35, 3, "[하나] 뒤 줄"); }, "\n", "31", "31",
         "줄 30"},
        {"the line itself changed", [](Lines& l) { l[30] = "[하나] 줄 30, 고쳐 씀"; }, "\n", "31", "30", " 줄 29"},
        {"the line deleted", [](Lines& l) { l.erase(l.begin() + 30); }, "\n", "31", "30", " 줄 29"},
        {"the line and the stage command before it deleted",
         [](Lines& l) {
             // Index 29 is now a stage command and has no text to show, so the fallback reaches "줄
             // 28" at index 28, giving location 29.
             l[29] = "배경@night";
             l.erase(l.begin() + 30);
         },
         "\n", "31", "29", " 줄 28"},
        {"its whole scene moved to the end",
         [](Lines& l) {
             Lines scene(l.begin() + 26, l.begin() + 34);
             l.erase(l.begin() + 26, l.begin() + 34);
             l.insert(l.end(), scene.begin(), scene.end());
         },
         "\n", "31", "37", "줄 30"},
        {"the branch it is in removed", [](Lines& l) { l.erase(l.begin() + 15, l.begin() + 18); }, "\n", "17", "12",
         " 물어볼게."},
        {"another branch removed", [](Lines& l) { l.erase(l.begin() + 15, l.begin() + 18); }, "\n", "14", "14",
         "줄 30"},
        {"line ends changed to CR LF only", [](Lines&) {}, "\r\n", "31", "31", "줄 30"},
        {"at the start", [](Lines& l) { l.insert(l.begin(), "장소@옥상"); }, "\n", "0", "0", "줄 30"},
        {"the last line deleted", [](Lines& l) { l.pop_back(); }, "\n", "40", "39", " 줄 38"},
        {"past the end: the episode stays over", [](Lines& l) { l.pop_back(); }, "\n", "41", "39", "줄 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        TestServer s;
        seed(s, join(episodeLines()));
        s.signUp("p1");
        // Saved while the unedited script is served, so the record belongs to that version.
        // Seeding the edit first would leave nothing to move.
        ASSERT_EQ(s.postBody("/api/set_proceed.php", save(c.saved, "줄 30")), "ok");
        Lines edited = episodeLines();
        c.change(edited);
        seed(s, join(edited, c.eol));
        auto row = storyInfo(s);
        EXPECT_EQ(row["location"], c.location);
        EXPECT_EQ(row["curScript"], c.text);
        EXPECT_EQ(row["curBg"], "room") << "the stage stays as saved";
        auto list = json::parse(s.getBody("/api/set_proceed.php?mode=countCheck&uid=p1"))["data"];
        EXPECT_EQ(list[0]["curScript"], c.text) << "the slot list shows the moved line";
        // Stored so: the record now belongs to the current version and is not moved again.
        seed(s, join(edited, c.eol));
        // With the five inserted lines, a second move of the same record would give 41 instead of
        // 36.
        EXPECT_EQ(storyInfo(s)["location"], c.location);
        std::string stored;
        // Reads the row itself, because an answer could show a moved location that was never
        // written back.
        s.db->read([&](gs::Connection& conn) {
            stored = conn.exec("SELECT location FROM progress WHERE uid = 'p1' AND slot = 1").text(0, 0);
        });
        EXPECT_EQ(stored, c.location);
    }
}

TEST(MovedSaves, GlobalRecordsFollowTheGlobalScript) {
    TestServer s;
    Lines global = episodeLines();
    // Only the numbered lines are translated. The prefix is cut by its size in bytes, which leaves
    // the number whatever the encoded length of the Korean text.
    for (auto& l : global)
        if (l.starts_with("[하나] 줄 ")) l = "[Hana] Line " + l.substr(std::string("[하나] 줄 ").size());
    seed(s, join(episodeLines()), join(global));
    s.signUp("p1");
    Fields f = {{"mode", "insert_global"},
                {"uid", "p1"},
                {"story", "main"},
                {"ch", "1"},
                {"ep", "1"},
                {"location", "31"},
                {"slotIndex", "1"},
                {"chName", "Hana"},
                {"curPlace", ""},
                {"curScript", "Line 30"},
                {"curBg", ""},
                {"curSound", ""},
                {"curSub", ""},
                {"curCh", ""},
                {"curClothes", ""},
                {"lang", "jp"}};
    ASSERT_EQ(s.postBody("/api/set_proceed.php", f), "ok");
    Lines edited = global;
    // Four lines before the saved one take 31 to 35. The Korean script gets a single line, so
    // following the wrong script would give 32.
    edited.insert(edited.begin() + 2, 4, "[Hana] New");
    Lines korean = episodeLines();
    korean.insert(korean.begin() + 2, "[하나] 한국어만 바뀜");
    seed(s, join(korean), join(edited));
    EXPECT_EQ(storyInfo(s, "getStoryInfo_global", "&lang=jp")["location"], "35") << "moved by the global edit";
}

TEST(MovedSaves, TheOperatorSeesWhereSavesWouldMove) {
    // Declared before the server, so the directory that holds the database is removed after the
    // server is gone.
    TempDir dir;
    std::string db = dir.file("moved.db");
    auto admin = [&](std::vector<std::string> args) {
        // The command opens the same database file as the running server, so it sees the saves
        // just posted.
        args.insert(args.begin(), {"admin", "--db", db});
        std::ostringstream out, err;
        int status = gs::runCommand(args, out, err);
        // EXPECT is used because ASSERT does not compile in a function that returns a value.
        EXPECT_EQ(status, 0) << err.str();
        return out.str();
    };
    {
        TestServer s(TestServer::Options{.dbPath = db});
        seed(s, join(episodeLines()));
        s.signUp("p1");
        s.signUp("p2");
        s.signUp("p3");
        for (auto [uid, location] : {std::pair{"p1", "31"}, {"p2", "5"}, {"p3", "0"}}) {
            Fields f = save(location, "x");
            f[1].second = uid;
            ASSERT_EQ(s.postBody("/api/set_proceed.php", f), "ok");
        }
        // The records belong to the script being served, so no episode counts as edited yet.
        EXPECT_EQ(admin({"saves-moved"}), "no saves in edited episodes\n");
        Lines edited = episodeLines();
        // The erase comes first: after the insert at 20, index 30 would hold "줄 29" and p1's line
        // would survive.
        edited.erase(edited.begin() + 30);                  // p1's line
        edited.insert(edited.begin() + 20, "[하나] 새 줄"); // after p2's
        seed(s, join(edited));
        EXPECT_EQ(admin({"saves-moved"}), "m-1-1: 3 saves, 2 unchanged, 0 moved, 1 moved to an earlier line\n");
        EXPECT_EQ(admin({"saves-moved", "m-1-2"}), "no saves in m-1-2\n");
        // One line near the top takes p2 from 5 to 6, while p3 at 0 stays. p1 still counts as
        // moved to an earlier line; had the first report stored its result, p1 would count as
        // plainly moved here.
        edited.insert(edited.begin() + 1, "[하나] 맨 앞");
        seed(s, join(edited));
        EXPECT_EQ(admin({"saves-moved", "m-1-1"}), "m-1-1: 3 saves, 1 unchanged, 1 moved, 1 moved to an earlier line\n")
            << "a report only reads";
    }
}
