// The file a Unix-socket listener is bound to. A path is taken over only from a socket that
// nothing listens on any more (left behind by a killed server); a live server's socket or any
// other file there is never removed. On a clean stop the listener's own file goes again.
#pragma once
#include <sys/types.h>

#include <string>

namespace gs {

class SocketFile {
public:
    // Makes path free for a socket to be bound there: nothing there, or a stale socket removed.
    // False with error set when the path does not fit a socket address, a server answers on
    // it, or it is something else than a socket.
    static bool claim(const std::string& path, std::string& error);

    // Remembers the socket just bound at path, which release() removes.
    void bound(const std::string& path);
    // Removes the bound socket's file, unless another file has taken its place meanwhile.
    void release();

private:
    std::string m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

} // namespace gs
