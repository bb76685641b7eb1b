// Whole-file reads and atomic writes; the data folder's names.
#include "engine/storage/Files.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>

using namespace engine::storage;
namespace fs = std::filesystem;

// Files are written and read back whole, and DataFolder turns names into paths under its root. The
// two meet in path(), which makes the folders a name needs, because writeFile does not make them
// itself. Failure is reported by value: no content from a read, false from a write or from
// prepare, and an empty path for a refused name. The tests work in temporary folders, except those
// on the root's own path, which only compare names.
TEST(Files, WriteThenReadGivesTheSameBytesAndLeavesNoTemporary) {
    TempFolder dir;
    fs::path f = dir.path() / "blob.bin";
    // The length is given because a string built from the literal alone would end at the zero
    // byte, after "a".
    std::string bytes("a\0b\xff\n", 5);
    ASSERT_TRUE(writeFile(f, bytes));
    EXPECT_EQ(readFile(f), bytes);
    ASSERT_TRUE(writeFile(f, "second"));
    EXPECT_EQ(readFile(f), "second");
    ASSERT_TRUE(writeFile(f, ""));
    // An empty file reads as an empty string, which is not the same as the nullopt of a missing
    // one.
    EXPECT_EQ(readFile(f), "");
    EXPECT_FALSE(fs::exists(dir.path() / "blob.bin.tmp"));

    std::string big(300 * 1024, 'x');
    // Marks every seventh byte with the low byte of its index, so a piece written twice or out of
    // place would show in a file of otherwise equal bytes.
    for (std::size_t i = 0; i < big.size(); i += 7) big[i] = char(i);
    ASSERT_TRUE(writeFile(f, big));
    EXPECT_EQ(readFile(f), big);
}

TEST(Files, MissingThingsAreNothing) {
    TempFolder dir;
    EXPECT_EQ(readFile(dir.path() / "none"), std::nullopt);
    EXPECT_EQ(readFile(dir.path()), std::nullopt) << "a folder is not a file";
    EXPECT_FALSE(writeFile(dir.path() / "no-folder" / "f", "x"));
    EXPECT_FALSE(fs::exists(dir.path() / "no-folder"));
}

TEST(DataFolder, PathMakesTheFoldersOnTheWay) {
    TempFolder dir;
    DataFolder data(dir.path() / "deep" / "root");
    fs::path p = data.path("assets/models/a.bin");
    EXPECT_EQ(p, dir.path() / "deep/root/assets/models/a.bin");
    EXPECT_TRUE(fs::is_directory(dir.path() / "deep/root/assets/models"));
    EXPECT_FALSE(fs::exists(p)) << "only folders are made";
    // The dots are resolved within the name, so a name may step back as long as it stays under the
    // root.
    EXPECT_EQ(data.path("x/../id.json"), dir.path() / "deep/root/id.json");
    EXPECT_EQ(data.path(""), data.root());
}

TEST(DataFolder, NamesOutsideTheFolderAreRefused) {
    TempFolder dir;
    DataFolder data(dir.path());
    // What counts is where the name ends up, not whether it has dots: the last one goes two
    // folders down and three up, which is one above the root.
    for (const char* name : {"../escape", "/etc/passwd", "a/../../escape", "..", "a/b/../../../c"})
        EXPECT_TRUE(data.path(name).empty()) << name;
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape"));
}

TEST(DataFolder, RootIsAbsoluteAndDefaultFollowsTheEnvironment) {
    DataFolder relative("some/where");
    EXPECT_TRUE(relative.root().is_absolute());
    EXPECT_EQ(relative.root(), (fs::current_path() / "some/where").lexically_normal());

    // The environment belongs to the whole process, so the old values are put back at the end.
    // They are copied into strings because the pointers from getenv may not outlast a setenv.
    std::string oldXdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_DATA_HOME", "/x/data", 1);
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(DataFolder::defaultRoot("app"), fs::path("/x/data/app"));
    setenv("XDG_DATA_HOME", "relative", 1); // only absolute values count
    EXPECT_EQ(DataFolder::defaultRoot("app"), fs::path("/home/u/.local/share/app"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DataFolder::defaultRoot("app"), fs::path("/home/u/.local/share/app"));
    // If it was unset or empty before, it stays unset, as the line above the last check left it.
    if (!oldXdg.empty()) setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
    setenv("HOME", oldHome.c_str(), 1);
}

TEST(Files, WrittenFilesAndANewDataFolderAreTheOwnersOnly) {
    TempFolder dir;
    DataFolder data(dir.path() / "private");
    // The root does not exist yet: path() makes it on the way, so this checks the mode of a folder
    // made without prepare().
    fs::path f = data.path("id.json");
    ASSERT_TRUE(writeFile(f, "{}"));
    auto others = fs::perms::group_all | fs::perms::others_all;
    // Only the bits for group and others are compared; what the owner may do is not checked here.
    EXPECT_EQ(fs::status(f).permissions() & others, fs::perms::none);
    EXPECT_EQ(fs::status(data.root()).permissions() & others, fs::perms::none);
}

TEST(DataFolder, PrepareMakesANewFolderPrivateAndLeavesAnExistingOneAlone) {
    TempFolder dir;
    std::string error;
    DataFolder fresh(dir.path() / "a" / "b");
    ASSERT_TRUE(fresh.prepare(error)) << error;
    auto others = fs::perms::group_all | fs::perms::others_all;
    EXPECT_EQ(fs::status(fresh.root()).permissions() & others, fs::perms::none);

    // A shared folder given on the command line keeps its mode (/tmp stays 1777).
    fs::path shared = dir.path() / "shared";
    fs::create_directories(shared);
    const fs::perms sharedMode = fs::perms::all | fs::perms::sticky_bit;
    // Set after the folder is made, because the umask would take bits away from a mode given at
    // creation.
    fs::permissions(shared, sharedMode);
    DataFolder given(shared);
    ASSERT_TRUE(given.prepare(error)) << error;
    EXPECT_EQ(fs::status(shared).permissions(), sharedMode);

    fs::path file = dir.path() / "plain";
    ASSERT_TRUE(writeFile(file, "x"));
    // A plain file stands where the root should be, so prepare fails and says why.
    EXPECT_FALSE(DataFolder(file).prepare(error));
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}

TEST(DataFolder, AReadOnlyFolderIsNamedAsSuch) {
    // Permission bits do not hold back the superuser, so the refusal below could not be seen.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes to read-only folders";
    TempFolder dir;
    fs::path locked = dir.path() / "locked";
    fs::create_directories(locked);
    // The folder can still be entered and listed, so only the missing write permission can make
    // prepare fail.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    EXPECT_FALSE(DataFolder(locked).prepare(error));
    EXPECT_NE(error.find("is read-only"), std::string::npos) << error;
    fs::permissions(locked, fs::perms::owner_all);
}
