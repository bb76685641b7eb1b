// Fork and exec of the built server; its start-up line ("serving http://HOST:PORT/ …") names
// the port it took, where it has one.
#include "ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <thread>

namespace gs::test {

// Starts the server with its output going to a log file and polls that file until the start-up
// line appears, the process ends or 20 seconds pass. The last two throw with the log's text.
ServerProcess::ServerProcess(const std::string& db, const std::vector<std::string>& extra) {
    std::string binary = std::string(QUORVEL_BINARY_DIR) + "/gameserver/quorvel-server";
    std::vector<std::string> args = {binary, "--db", db};
    // Port 0 lets the system choose a free port, so parallel tests do not collide. With --unix no
    // port is passed.
    if (std::find(extra.begin(), extra.end(), "--unix") == extra.end()) args.insert(args.end(), {"--port", "0"});
    args.insert(args.end(), extra.begin(), extra.end());
    std::string log = m_dir.file("server.log");
    std::vector<char*> argv; // made before the fork: the child only opens, duplicates and runs
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    static const std::regex serving(R"(quorvel-server: serving (http://[^:/]+:([0-9]+)/)?)");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string text;
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream in(log);
        text.assign(std::istreambuf_iterator<char>(in), {});
        std::smatch m;
        if (std::regex_search(text, m, serving)) {
            m_port = m[2].matched ? std::stoi(m[2]) : -1;
            return;
        }
        int status = 0;
        // The process ended by itself and is now reaped. Clearing the pid keeps kill() below from
        // signalling it.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A constructor that throws gets no destructor call, so a server still running after the
    // timeout must be ended here.
    kill();
    throw std::runtime_error("quorvel-server did not start: " + text);
}

ServerProcess::~ServerProcess() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
}

void ServerProcess::kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    // Makes a second kill() and the destructor do nothing, as the system may give the old number
    // to another process.
    m_pid = -1;
}

} // namespace gs::test
