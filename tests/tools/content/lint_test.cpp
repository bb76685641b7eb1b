// The content lint run as an author runs it (`quorvel-content lint FOLDER --json`) on the built
// demo content and on copies of it with one fault of each kind.
#include "Built.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

namespace {

namespace fs = std::filesystem;
using content_test::built;
using content_test::readFile;
using nlohmann::json;
using testing_support::TempDir;

// Outcome of one lint run. status stays -1 when the tool could not be started or did not exit
// normally.
struct LintRun {
    int status = -1;
    json report;
};

LintRun runLint(const fs::path& folder) {
    const fs::path tool = fs::path(QUORVEL_BINARY_DIR) / "tools" / "quorvel-content";
    const std::string cmd = "'" + tool.string() + "' lint '" + folder.string() + "' --json";
    LintRun r;
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        // Reads to the end of the output before pclose, so a report longer than the buffer is
        // collected whole. Only standard output is captured.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        int rc = ::pclose(p);
        // pclose gives a wait status, and WEXITSTATUS has a meaning only when WIFEXITED holds.
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // With exceptions switched off, output that is not JSON gives a discarded value. Tests check
    // is_discarded() before they read members.
    r.report = json::parse(out, nullptr, false);
    return r;
}

// A copy of the built demo content that shares the files' bytes; a file is replaced, never
// written through, so the shared build stays as it is.
struct Copy {
    // Declared before root, whose initialiser uses its path; the whole copy goes away with it.
    TempDir dir;
    fs::path root;
    explicit Copy(const fs::path& from) : root(dir.path() / "content") {
        // Hard links cannot cross filesystems, so the temp folder has to be on the same one as the
        // build output.
        fs::copy(from, root, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    }
    void replace(const fs::path& rel, const std::string& bytes) {
        // Removing drops only this copy's link. Opening the existing file for writing would empty
        // the bytes it shares with the build.
        fs::remove(root / rel);
        std::ofstream(root / rel, std::ios::binary) << bytes;
    }
};

// Lines of the report about FILE (its path ends so), LINE → messages.
std::multimap<int, std::string> findingsIn(const json& report, const std::string& fileEnd,
                                           const std::string& severity = "error") {
    // A multimap, because one line can have several findings.
    std::multimap<int, std::string> out;
    for (const json& d : report.at("diagnostics")) {
        const std::string f = d.at("file");
        // The size is compared first: with a shorter path the unsigned subtraction would wrap
        // round to a huge position.
        if (f.size() >= fileEnd.size() && f.compare(f.size() - fileEnd.size(), fileEnd.size(), fileEnd) == 0 &&
            d.at("severity") == severity)
            out.emplace(d.at("line").get<int>(), d.at("message").get<std::string>());
    }
    return out;
}

// Searches the messages of all diagnostics, whatever their file, line or severity.
bool anyMessage(const json& report, const std::string& part) {
    for (const json& d : report.at("diagnostics"))
        if (d.at("message").get<std::string>().find(part) != std::string::npos) return true;
    return false;
}

TEST(ContentLint, TheDemoContentIsClean) {
    const auto* b = built();
    ASSERT_NE(b, nullptr);
    LintRun r = runLint(b->out);
    ASSERT_FALSE(r.report.is_discarded());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.report.at("errors"), 0) << r.report.dump(2);
    EXPECT_EQ(r.report.at("warnings"), 0) << r.report.dump(2);
}

TEST(ContentLint, NamesEveryFaultyLineWithItsReason) {
    const auto* b = built();
    ASSERT_NE(b, nullptr);
    struct Case {
        std::string line, message;
    };
    // Appended to a character's first episode; each line's finding must name it.
    const std::vector<Case> cases = {
        {"배겅@hallway", "unknown command \"배겅@\" (did you mean \"배경@\"?)"},
        {"[서윤 안녕, 코치!", "speaker line without \"]\""},
        {"답@길을 잃었어", "answer outside a question"},
        {"배경@nowhere", "no such background \"nowhere\""},
        {"조연@theme_calm", "no such sub-image"},
        {"효과음@theme_calm", "no such sound effect"},
        {"배경음악@door", "no such music track"},
        {"일러스트@999", "no such illustration"},
        {"캐릭터@A_9", "model A has no motion 9"},
        {"캐릭터@H_1", "character needs 99 or a letter"},
        {"의상@B_9", "model B has no outfit parameter B_9_p"},
        {"스토리@m-7-9", "jump to an episode that does not exist"},
        {"장소@", "empty caption"},
    };
    Copy c(b->out);
    std::string script = readFile(b->out / "scripts" / "m-1-1.txt");
    const int first = int(std::count(script.begin(), script.end(), '\n')) + 2;
    for (const Case& k : cases) script += "\n" + k.line;
    // Questions: one without answers, one with seven, one never closed (the last).
    const int empty = first + int(cases.size()), seven = empty + 2, open = seven + 9;
    // Follows the numbers worked out above. If first is 12, the 13 cases end at 24, the empty
    // question is at 25 and its end at 26, the next question at 27 with answers on 28 to 34, its
    // end at 35, and the unclosed question at 36.
    script += "\n질문@\n질문끝@\n질문@";
    for (int i = 0; i < 7; ++i) script += "\n답@" + std::to_string(i + 1);
    script += "\n질문끝@\n질문@\n답@하나\n답@둘";
    c.replace("scripts/m-1-1.txt", script);

    LintRun r = runLint(c.root);
    ASSERT_FALSE(r.report.is_discarded());
    EXPECT_EQ(r.status, 1);
    auto found = findingsIn(r.report, "scripts/m-1-1.txt");
    // True when any finding on that line contains the text; equal_range covers all the messages
    // stored for the line.
    auto has = [&](int line, const std::string& part) {
        auto [from, to] = found.equal_range(line);
        for (auto it = from; it != to; ++it)
            if (it->second.find(part) != std::string::npos) return true;
        return false;
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(has(first + int(i), cases[i].message)) << "line " << first + int(i) << " " << cases[i].line;
    // The finding is expected on the line that ends the question, one below its start. For too
    // many answers it is the seventh answer, and for an unclosed question the line that opens it.
    EXPECT_TRUE(has(empty + 1, "question without answers"));
    EXPECT_TRUE(has(seven + 7, "more than six answers"));
    EXPECT_TRUE(has(open, "question without its end"));
    // Only the faulty lines are reported.
    for (const auto& [line, message] : found) EXPECT_GE(line, first) << message;
}

TEST(ContentLint, FindsWhatTheWorldAndItsFoldersLack) {
    const auto* b = built();
    ASSERT_NE(b, nullptr);
    Copy c(b->out);
    // A copy of the parsed world, so the erase below does not reach the object that built() shares
    // with other tests.
    json world = b->world;
    for (json& e : world["episodes"])
        if (e.value("story", "") == "main" && e.value("ch", 0) == 2 && e.value("ep", 0) == 1) e.erase("preview");
    c.replace("world.json", world.dump(2));
    // As in replace(), this removes only the copy's link, and the shared build keeps its file.
    fs::remove(c.root / "cdn/assets/m-1-2/m-1-2-subimg");
    fs::remove(c.root / "scripts/m-3-1.txt");
    fs::remove(c.root / "cdn/illust/101.png");
    // No episode has this key, so the script belongs to nothing; that is expected as a warning,
    // not as an error.
    c.replace("scripts/x-9-9.txt", "나레이션");

    LintRun r = runLint(c.root);
    ASSERT_FALSE(r.report.is_discarded());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(anyMessage(r.report, "no preview text"));
    EXPECT_TRUE(anyMessage(r.report, "missing bundle") && anyMessage(r.report, "m-1-2-subimg"));
    EXPECT_TRUE(anyMessage(r.report, "no script") && anyMessage(r.report, "m-3-1.txt"));
    EXPECT_FALSE(findingsIn(r.report, "scripts/m-1-1.txt").empty()) << "illustration 101 is gone from illust/";
    EXPECT_FALSE(findingsIn(r.report, "scripts/x-9-9.txt", "warning").empty());
}

TEST(ContentLint, WarnsOfBundleEntriesNoScriptNames) {
    const auto* b = built();
    ASSERT_NE(b, nullptr);
    Copy c(b->out);
    // Drop the only line naming one background: its picture stays in the bundle, unused.
    std::string script = readFile(b->out / "scripts" / "m-1-2.txt");
    // The "@" directly after the word keeps music lines, which begin with 배경음악@, from matching.
    std::size_t at = script.find("배경@");
    ASSERT_NE(at, std::string::npos);
    std::size_t end = script.find('\n', at);
    const std::string name = script.substr(at + std::string("배경@").size(), end - at - std::string("배경@").size());
    std::string rest = script.substr(0, at) + script.substr(end + 1);
    // If another line still names the picture, it is not unused and there is nothing to test.
    if (rest.find("배경@" + name) != std::string::npos) GTEST_SKIP() << name << " is named twice in m-1-2";
    c.replace("scripts/m-1-2.txt", rest);

    LintRun r = runLint(c.root);
    ASSERT_FALSE(r.report.is_discarded());
    // Warnings alone leave the exit status at 0; the tests with errors expect 1.
    EXPECT_EQ(r.status, 0) << r.report.dump(2);
    EXPECT_TRUE(anyMessage(r.report, "\"" + name + "\" is in the bundle but no script names it")) << r.report.dump(2);
}

TEST(ContentLint, RefusesAFolderThatIsNoContent) {
    // The folder exists but is empty, and the tool must still print a JSON report that says why it
    // refuses.
    TempDir empty;
    LintRun r = runLint(empty.path());
    ASSERT_FALSE(r.report.is_discarded());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(anyMessage(r.report, "is this a built content folder?"));
}

} // namespace
