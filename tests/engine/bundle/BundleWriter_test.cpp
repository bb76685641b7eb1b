// Writing bundles: compression per kind, reproducible output, refused names, and the
// quorvel-pack tool on a real folder.
#include "engine/bundle/BundleWriter.h"
#include "engine/bundle/Bundle.h"
#include "tests/engine/bundle/BundleFixtures.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <cstdlib>

using namespace engine::bundle;
using namespace bundle_test;

namespace {

// Checks the writing side at three levels: packBundle on entries in memory, collectBundleFiles and
// packBundleFile on folders, and the quorvel-pack program run through the shell. Archives are read
// back with compressionOf, which uses libzip directly, or with Bundle, so names, methods and
// contents are seen from outside the writer. File tests work in a TempDir that goes away with the
// test, and the tool tests are skipped when the program has not been built.
TEST(BundleWriter, StoresCompressedFormatsAndDeflatesTheRest) {
    // The same 300 letters go into each entry, and they are not valid PNG or Ogg data, so only the
    // extension can explain a difference in method. The capitals in b.JPG show that case does not
    // matter.
    const std::string text(300, 'a');
    const std::string archive = packBundle({{"a.png", text},
                                            {"b.JPG", text},
                                            {"c.jpeg", text},
                                            {"d.ogg", text},
                                            {"e.wav", text},
                                            {"f.json", text},
                                            {"g.txt", text},
                                            {"h.bin", text}});
    using V = std::vector<std::pair<std::string, int>>;
    // WAV is deflated because it holds plain samples, while PNG, JPEG and Ogg are compressed
    // already.
    EXPECT_EQ(compressionOf(archive), (V{{"a.png", ZIP_CM_STORE},
                                         {"b.JPG", ZIP_CM_STORE},
                                         {"c.jpeg", ZIP_CM_STORE},
                                         {"d.ogg", ZIP_CM_STORE},
                                         {"e.wav", ZIP_CM_DEFLATE},
                                         {"f.json", ZIP_CM_DEFLATE},
                                         {"g.txt", ZIP_CM_DEFLATE},
                                         {"h.bin", ZIP_CM_DEFLATE}}));
}

TEST(BundleWriter, OutputDependsOnlyOnTheEntries) {
    // Deliberately out of order: sorted by name they are a/first.json, m.wav, z/last.txt. The next
    // call passes them in yet another order and must give identical bytes.
    const std::vector<BundleFile> files = {{"z/last.txt", "zzz"}, {"a/first.json", "{}"}, {"m.wav", makeWav(10)}};
    const std::string once = packBundle(files);
    ASSERT_FALSE(once.empty());
    EXPECT_EQ(packBundle({files[2], files[0], files[1]}), once);
    // Sorted by entry name inside the archive.
    const auto methods = compressionOf(once);
    ASSERT_EQ(methods.size(), 3u);
    EXPECT_EQ(methods[0].first, "a/first.json");
    EXPECT_EQ(methods[2].first, "z/last.txt");
}

TEST(BundleWriter, RefusesUnsafeAndRepeatedNames) {
    // Each bad name travels with a good one, so an empty result shows that a single name refuses
    // the whole archive. The error string is new in each round, so an earlier message cannot
    // satisfy a later check.
    for (const char* bad : {"../x.png", "/abs.png", "a/../../b.png", "", "folder/"}) {
        std::string error;
        EXPECT_TRUE(packBundle({{"ok.png", "x"}, {bad, "y"}}, &error).empty()) << bad;
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    // A repeated name is refused even though the contents differ, and the error must say which
    // name it was.
    EXPECT_TRUE(packBundle({{"a/x.png", "1"}, {"a/x.png", "2"}}, &error).empty());
    EXPECT_NE(error.find("a/x.png"), std::string::npos);
}

TEST(BundleWriter, KeepsNonAsciiNames) {
    const std::string name = "배경/교실.txt";
    // The lookup uses the bare name without folder and extension, so the UTF-8 name has to survive
    // both writing and reading.
    auto bundle = Bundle::fromBytes(packBundle({{name, "밝은 교실"}}), "ko");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->text("교실"), "밝은 교실");
}

TEST(BundleWriter, CollectsFoldersRelativeAndSkipsTheOutput) {
    TempDir dir;
    dir.write("art/bg/room.png", "p");
    dir.write("art/top.txt", "t");
    dir.write("art/out.zip", "old output");
    dir.write("single.json", "{}");
    std::vector<BundleFile> files;
    std::string error;
    // The last argument is the output path. It lies inside the art folder here, and without
    // leaving it out an earlier output would be packed into the new one. Folder entries are named
    // relative to the folder given, so "art" itself does not appear.
    ASSERT_TRUE(collectBundleFiles({dir.path() / "art", dir.path() / "single.json"}, files, &error,
                                   dir.path() / "art" / "out.zip"))
        << error;
    std::vector<std::string> names;
    for (const BundleFile& f : files) names.push_back(f.entryName);
    // Sorted so that the test does not depend on the order in which folders are walked.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bg/room.png", "single.json", "top.txt"}));

    files.clear();
    EXPECT_FALSE(collectBundleFiles({dir.path() / "nothing-here"}, files, &error));
    EXPECT_NE(error.find("nothing-here"), std::string::npos);
}

TEST(BundleWriter, PackedFileReplacesOnlyWhenComplete) {
    TempDir dir;
    dir.write("in/a.txt", "alpha");
    const auto out = dir.path() / "out.zip";
    std::string error;
    ASSERT_TRUE(packBundleFile(out, {dir.path() / "in"}, &error)) << error;
    const std::string first = readFile(out);

    // The first input is fine and the second is missing, so the failure must leave the earlier
    // out.zip byte for byte and no .part file beside it.
    EXPECT_FALSE(packBundleFile(out, {dir.path() / "in", dir.path() / "missing"}, &error));
    EXPECT_EQ(readFile(out), first);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.zip.part"));

    std::filesystem::create_directories(dir.path() / "void");
    // A folder without files is a failure here and leaves no archive, although packBundle accepts
    // an empty list of entries.
    EXPECT_FALSE(packBundleFile(dir.path() / "void.zip", {dir.path() / "void"}, &error));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "void.zip"));
}

// The tool as the content build runs it.
class PackTool : public ::testing::Test {
protected:
    void SetUp() override {
        tool = std::filesystem::path(QUORVEL_BINARY_DIR) / "tools" / "quorvel-pack";
        // Skipping in SetUp also keeps the test body from running, so a build without the tool
        // does not fail.
        if (!std::filesystem::exists(tool)) GTEST_SKIP() << "quorvel-pack is not built at " << tool;
    }
    int run(const std::string& arguments) {
        // The single quotes let paths contain spaces, but a path with a single quote in it would
        // break the command. The tool's error output is dropped; only the exit code is checked.
        const std::string command = "'" + tool.string() + "' " + arguments + " 2>/dev/null";
        const int status = std::system(command.c_str());
        // A tool ended by a signal gives -1, which matches none of the expected codes, so a crash
        // cannot pass for a reported failure.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

    std::filesystem::path tool;
};

TEST_F(PackTool, PacksAFolderIntoABundleThatReadsBack) {
    TempDir dir;
    const Picture room = makePicture(3, 2, 50, 100, 150);
    const std::string wav = makeWav(1600);
    dir.write("src/bg/room.png", room.png);
    dir.write("src/sound/bell.wav", wav);
    dir.write("src/models/A.model.json", R"({"id":"A"})");
    dir.write("src/models/motions/1.motion.json", R"({"m":"1"})");
    const auto out = dir.path() / "episode.zip";
    // The output path comes first and the inputs follow.
    ASSERT_EQ(run(quoted(out) + " " + quoted(dir.path() / "src")), 0);

    std::string error;
    auto bundle = Bundle::fromFile(out.string(), &error);
    ASSERT_TRUE(bundle) << error;
    ASSERT_TRUE(bundle->picture("room"));
    EXPECT_EQ(bundle->picture("room")->texture->rgba, room.rgba);
    ASSERT_TRUE(bundle->audio("bell"));
    EXPECT_EQ(bundle->audio("bell")->encoded, wav);
    // 1600 samples at the default 8000 Hz last 0.2 seconds.
    EXPECT_NEAR(bundle->audio("bell")->lengthSeconds, 0.2, 1e-6);
    EXPECT_EQ(bundle->textOf("A.model.json"), R"({"id":"A"})");
    EXPECT_EQ(bundle->fileNames(".motion.json"), (std::vector<std::string>{"1.motion.json"}));

    using V = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(compressionOf(readFile(out)), (V{{"bg/room.png", ZIP_CM_STORE},
                                               {"models/A.model.json", ZIP_CM_DEFLATE},
                                               {"models/motions/1.motion.json", ZIP_CM_DEFLATE},
                                               {"sound/bell.wav", ZIP_CM_DEFLATE}}));

    // Packing the same folder again gives the same bytes.
    const auto again = dir.path() / "again.zip";
    ASSERT_EQ(run(quoted(again) + " " + quoted(dir.path() / "src")), 0);
    EXPECT_EQ(readFile(again), readFile(out));
}

TEST_F(PackTool, PacksSingleFilesUnderTheirOwnNames) {
    TempDir dir;
    dir.write("deep/er/one.txt", "1");
    dir.write("two.json", "2");
    const auto out = dir.path() / "files.zip";
    // A file given directly is packed under its last path part, so deep/er/one.txt becomes
    // one.txt.
    ASSERT_EQ(run(quoted(out) + " " + quoted(dir.path() / "deep/er/one.txt") + " " + quoted(dir.path() / "two.json")),
              0);
    using V = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(compressionOf(readFile(out)), (V{{"one.txt", ZIP_CM_DEFLATE}, {"two.json", ZIP_CM_DEFLATE}}));
}

TEST_F(PackTool, ReportsMisuseAndFailures) {
    TempDir dir;
    // Exit code 2 means the command line lacks an output or an input; 1 means the arguments were
    // complete but the packing failed.
    EXPECT_EQ(run(""), 2);
    EXPECT_EQ(run(quoted(dir.path() / "x.zip")), 2);
    EXPECT_EQ(run(quoted(dir.path() / "x.zip") + " " + quoted(dir.path() / "missing")), 1);
    dir.write("a.txt", "a");
    dir.write("b/a.txt", "other");
    // Two inputs that both give the entry "a.txt".
    EXPECT_EQ(run(quoted(dir.path() / "x.zip") + " " + quoted(dir.path() / "a.txt") + " " + quoted(dir.path() / "b")),
              1);
    // Covers the failed runs above together: none of them may leave an archive behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.zip"));
}

} // namespace
