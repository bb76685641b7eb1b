// One process per data folder: the second is turned away with the holder's id, and the lock
// goes with its holder, however the holder ends.
#include "engine/storage/FolderLock.h"
#include "tests/engine/storage/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using engine::storage::FolderLock;

TEST(FolderLock, ASecondHolderIsTurnedAwayUntilTheFirstLetsGo) {
    TempFolder dir;
    std::string error;
    auto first = FolderLock::take(dir.path(), error);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(FolderLock::take(dir.path(), error));
    EXPECT_EQ(error, dir.path().string() + " is in use by process " + std::to_string(getpid()));
    first.reset();
    EXPECT_TRUE(FolderLock::take(dir.path(), error)) << error;
}

TEST(FolderLock, AKilledHolderLeavesNoLockBehind) {
    TempFolder dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string why;
        auto lock = FolderLock::take(dir.path(), why);
        char ok = lock ? 'y' : 'n';
        [[maybe_unused]] auto w = write(ready[1], &ok, 1);
        pause(); // holds it until killed
        _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, 'y');
    std::string error;
    EXPECT_FALSE(FolderLock::take(dir.path(), error));
    EXPECT_NE(error.find("by process " + std::to_string(child)), std::string::npos) << error;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // The lock file (with the dead holder's id) is still there; the lock is not.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / FolderLock::kFileName));
    EXPECT_TRUE(FolderLock::take(dir.path(), error)) << error;
}

TEST(FolderLock, AFolderThatCannotHoldTheFileSaysSo) {
    TempFolder dir;
    std::string error;
    EXPECT_FALSE(FolderLock::take(dir.path() / "missing", error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}
