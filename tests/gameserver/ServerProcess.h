// quorvel-server as its own process on a given database, for tests of several processes
// sharing one database: started on a free port (or, with --unix in the extra arguments, on
// that socket alone), stopped (or killed) by the test.
#pragma once
#include "TestServer.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace gs::test {

class ServerProcess {
public:
    // Starts the built server on db and waits for its start-up line; throws when it fails.
    explicit ServerProcess(const std::string& db, const std::vector<std::string>& extra = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;

    int port() const { return m_port; } // -1: none
    // SIGKILL: the process ends at once, mid-request, without any cleanup of its own.
    void kill();

private:
    TempDir m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace gs::test
