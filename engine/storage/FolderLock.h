// One process at a time in a folder: an advisory lock on a file in it, held as long as the
// lock object lives and released by the system when the process ends in any way (a crash
// or a kill included), so a stale lock file never blocks the next run. The file holds the
// holder's process id, for the message of the one turned away.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

namespace engine::storage {

class FolderLock {
public:
    static constexpr const char* kFileName = "in-use.lock";

    // The lock, or null with the reason (which names the holding process when it is held).
    static std::unique_ptr<FolderLock> take(const std::filesystem::path& folder, std::string& error);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    explicit FolderLock(int fd) : m_fd(fd) {}
    int m_fd;
};

} // namespace engine::storage
