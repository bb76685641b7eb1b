// The connections of the listeners: accepting, the total and per-address limits (a busy answer
// past them), a worker thread per open connection, and the deadlines that close a connection
// which takes too long to send its request headers, sits idle between requests, or takes too
// long over one request. The HTTP library serves each accepted socket; the request handlers
// tell this registry where a connection is (request started, answer written).
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gs {

struct ConnectionLimits {
    int total = 1024;       // open connections over all listeners
    int perAddress = 128;   // open connections from one peer address (players behind one NAT share it)
    std::chrono::milliseconds headerTimeout{10'000};   // from accept to a request's complete headers
    std::chrono::milliseconds idleTimeout{5'000};      // between an answer and the next request's headers
    std::chrono::milliseconds requestTimeout{30'000};  // from complete headers to the answer written
};

class Connections {
public:
    explicit Connections(ConnectionLimits limits);
    ~Connections();
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;

    // Accepts on a listening socket in a thread of its own until stop(). Each connection within
    // the limits is handed to serve (which closes it) on a worker; one past them is refused:
    // a plain-HTTP peer gets "503 Service Unavailable", a TLS peer a closed connection.
    void listen(int listenFd, bool tls, std::function<void(int fd)> serve);
    // Stops accepting, closes every open connection and waits for the workers.
    void stop();

    // Called by the request handlers, on the worker that serves the connection (each open
    // connection has its own), so they need no lookup and no lock.
    static void requestStarted();
    static void answerWritten();
    // The connection closes once the current answer is written (a body left unread).
    static void closeAfterAnswer();

    int open() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        int fd = -1;               // our own duplicate: its number stays ours until the entry goes
        std::string addr;
        const Connections* owner = nullptr;
        std::atomic<Clock::rep> deadline{0};
        std::atomic<bool> closeAfter{false};
        std::atomic<bool> closed{false};  // shut down already
        void setDeadline(Clock::duration after) { deadline = (Clock::now() + after).time_since_epoch().count(); }
    };
    void acceptLoop(int listenFd, bool tls, std::shared_ptr<const std::function<void(int)>> serve);
    void refuse(int fd, bool tls);
    void watch();
    void work();
    static void shut(Entry& e);

    ConnectionLimits m_limits;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;       // workers: a job or stop
    std::condition_variable m_drained;    // stop(): the last connection ended
    std::map<std::uint64_t, std::unique_ptr<Entry>> m_open;
    std::uint64_t m_nextId = 0;
    std::map<std::string, int> m_perAddress;
    std::deque<std::function<void()>> m_jobs;
    int m_idleWorkers = 0;
    int m_running = 0;                    // connections being served
    bool m_stopping = false;
    std::vector<std::thread> m_workers, m_acceptors;
    std::thread m_watchdog;
};

}  // namespace gs
