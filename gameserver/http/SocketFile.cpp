// Stale means refused: connect() to a socket file that no process listens on fails with
// ECONNREFUSED at once, while a live listener accepts (or, its backlog full, asks to wait).
#include "gameserver/http/SocketFile.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gs {

bool SocketFile::claim(const std::string& path, std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The size test leaves one byte for the terminating NUL that the memcpy below copies along.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "the Unix socket path " + path + " is " + std::to_string(path.size()) + " bytes long; at most " +
                std::to_string(sizeof address.sun_path - 1) + " fit a socket address (use a shorter folder)";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    struct stat st {};
    // lstat, not stat: a symbolic link is judged as itself, so it counts as something other than a
    // socket even when it points to one.
    if (::lstat(path.c_str(), &st) != 0) return true; // nothing there yet
    if (!S_ISSOCK(st.st_mode)) {
        error = path + " exists and is not a socket; it is left as it is";
        return false;
    }
    // Non-blocking, so probing a live server whose backlog is full returns EAGAIN instead of
    // waiting.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return false;
    }
    int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // errno is saved before close(), which may overwrite it.
    int why = result == 0 ? 0 : errno;
    ::close(fd);
    // ENOENT means the file vanished after the lstat, which frees the path just as well; the
    // unlink below accepts it for the same reason.
    if (why != ECONNREFUSED && why != ENOENT) {
        error = why == 0 || why == EAGAIN || why == EINPROGRESS
                    ? "another server listens on the Unix socket " + path
                    : "cannot check the Unix socket " + path + ": " + std::strerror(why);
        return false;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = "cannot remove the stale Unix socket " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// To be called after bind() has created the file. Device and inode identify that very file, so
// release() can tell it from a later one at the same path.
void SocketFile::bound(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    m_path = path;
    m_device = st.st_dev;
    m_inode = st.st_ino;
}

void SocketFile::release() {
    if (m_path.empty()) return;
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == m_device && st.st_ino == m_inode)
        ::unlink(m_path.c_str());
    // Forgetting the path makes a second release() do nothing.
    m_path.clear();
}

} // namespace gs
