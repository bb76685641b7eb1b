#include "engine/storage/FolderLock.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace engine::storage {

std::unique_ptr<FolderLock> FolderLock::take(const std::filesystem::path& folder, std::string& error) {
    const std::filesystem::path file = folder / kFileName;
    // Not inherited: a program the game starts (the browser opener) must not keep it.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open " + file.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int why = errno;
        char held[32] = {};
        ssize_t n = ::pread(fd, held, sizeof held - 1, 0);
        ::close(fd);
        std::string holder = n > 0 ? std::string(held, std::size_t(n)) : std::string();
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
        if (why == EWOULDBLOCK)
            error = folder.string() + " is in use" + (holder.empty() ? std::string() : " by process " + holder);
        else error = "cannot lock " + file.string() + ": " + std::strerror(why);
        return nullptr;
    }
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    return std::unique_ptr<FolderLock>(new FolderLock(fd));
}

FolderLock::~FolderLock() {
    // The file stays; only the lock goes (removing it could race a process just opening it).
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
}

} // namespace engine::storage
