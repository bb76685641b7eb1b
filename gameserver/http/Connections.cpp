// Connection registry. Deadlines are checked by one watchdog thread a few times a second; an
// expired connection is shut down through our duplicate of its socket, which makes the
// library's blocked read return so that its worker closes the connection and ends.
#include "gameserver/http/Connections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace gs {

namespace {

// Numeric flags keep getnameinfo from asking DNS, which would stall the accepting thread. The
// address text becomes the key of m_perAddress.
bool peerOf(const sockaddr_storage& sa, socklen_t len, std::string& addr, int& port) {
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), len, host, sizeof host, serv, sizeof serv,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return false;
    addr = host;
    port = std::atoi(serv);
    return true;
}

}  // namespace

Connections::Connections(ConnectionLimits limits) : m_limits(limits) {
    m_watchdog = std::thread([this] { watch(); });
}

Connections::~Connections() { stop(); }

namespace {
// The connection the worker thread serves now.
thread_local void* currentEntry = nullptr;
}  // namespace

void Connections::listen(int listenFd, bool tls, std::function<void(int)> serve) {
    std::lock_guard lock(m_mutex);
    auto shared = std::make_shared<const std::function<void(int)>>(std::move(serve));
    m_acceptors.emplace_back([this, listenFd, tls, shared] { acceptLoop(listenFd, tls, shared); });
}

void Connections::acceptLoop(int listenFd, bool tls, std::shared_ptr<const std::function<void(int)>> serve) {
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) return;
        }
        // The wait ends after 100 ms at the latest, so that the loop gets back to m_stopping even
        // when no peer connects.
        pollfd p{listenFd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        sockaddr_storage sa{};
        socklen_t len = sizeof sa;
        int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::string addr;
        int port = 0;
        if (!peerOf(sa, len, addr, port)) {
            ::close(fd);
            continue;
        }
        int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::unique_lock lock(m_mutex);
        // The lookup creates a zero count for a new address; the refusal below erases it again, so
        // that refused peers leave nothing in the map.
        int& fromAddress = m_perAddress[addr];
        int mine = -1;
        // Limits are tested and the counts raised under one lock, so two listeners cannot both
        // take the last place. With perAddress 128, a count of 127 passes and becomes 128; the
        // next peer is refused. A failed duplication leaves mine at -1 and is refused as well.
        if (!m_stopping && static_cast<int>(m_open.size()) < m_limits.total && fromAddress < m_limits.perAddress)
            mine = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (mine < 0) {
            if (fromAddress == 0) m_perAddress.erase(addr);
            // The refusal writes to the network, so it runs without the lock that workers and the
            // watchdog need.
            lock.unlock();
            refuse(fd, tls);
            continue;
        }
        ++fromAddress;
        auto entry = std::make_unique<Entry>();
        entry->fd = mine;
        entry->addr = addr;
        entry->owner = this;
        entry->setDeadline(m_limits.headerTimeout);
        Entry* raw = entry.get();
        std::uint64_t id = m_nextId++;
        m_open.emplace(id, std::move(entry));
        // Counts the connection from the moment it is queued, so stop() also waits for jobs no
        // worker has taken yet.
        ++m_running;
        m_jobs.push_back([this, fd, id, raw, addr, serve] {
            currentEntry = raw;
            (*serve)(fd);  // closes fd
            currentEntry = nullptr;
            // The duplicate is closed and its entry erased under the lock the watchdog holds while
            // it walks m_open; otherwise it could shut down a reused descriptor number.
            std::lock_guard lock(m_mutex);
            if (auto it = m_open.find(id); it != m_open.end()) {
                ::close(it->second->fd);
                m_open.erase(it);
            }
            if (auto it = m_perAddress.find(addr); it != m_perAddress.end() && --it->second <= 0) m_perAddress.erase(it);
            // Both stop() and the watchdog wait on m_drained; waking just one could miss stop().
            if (--m_running == 0) m_drained.notify_all();
        });
        // Every waiting worker takes one queued job: start one more when they do not suffice.
        if (static_cast<int>(m_jobs.size()) > m_idleWorkers) m_workers.emplace_back([this] { work(); });
        else m_wake.notify_one();
    }
}

void Connections::refuse(int fd, bool tls) {
    if (!tls) {
        static const char busy[] =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "Content-Length: 4\r\nRetry-After: 1\r\nConnection: close\r\n\r\nbusy";
        ::send(fd, busy, sizeof busy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
    }
    ::close(fd);
}

void Connections::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idleWorkers;
        m_wake.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
        --m_idleWorkers;
        // Queued jobs are still run after stop is asked for; a worker ends once the queue is
        // empty.
        if (m_jobs.empty()) return;  // stopping
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // The job takes m_mutex itself when it ends, so it must be called unlocked.
        lock.unlock();
        job();
        lock.lock();
    }
}

// Ends the traffic but leaves the descriptor open: the worker's job closes it. The exchange lets
// the first caller act and makes repeated calls do nothing.
void Connections::shut(Entry& e) {
    if (e.closed.exchange(true)) return;
    // Reset rather than a polite close: a peer still sending would otherwise keep a socket
    // that nobody reads any more half open until the system gives up on it.
    linger reset{1, 0};
    setsockopt(e.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::shutdown(e.fd, SHUT_RDWR);
}

void Connections::watch() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // Waiting releases the lock; stop() notifies m_drained, so the watchdog need not sit out
        // its 100 ms.
        m_drained.wait_for(lock, std::chrono::milliseconds(100));
        auto now = Clock::now().time_since_epoch().count();
        for (auto& [id, e] : m_open)
            if (now >= e->deadline.load()) shut(*e);
    }
}

void Connections::requestStarted() {
    if (auto* e = static_cast<Entry*>(currentEntry)) e->setDeadline(e->owner->m_limits.requestTimeout);
}

// The next deadline covers both the idle wait and the next headers: by default 5 s + 10 s = 15 s
// from now.
void Connections::answerWritten() {
    auto* e = static_cast<Entry*>(currentEntry);
    if (!e) return;
    if (e->closeAfter) shut(*e);
    else e->setDeadline(e->owner->m_limits.idleTimeout + e->owner->m_limits.headerTimeout);
}

void Connections::closeAfterAnswer() {
    if (auto* e = static_cast<Entry*>(currentEntry)) e->closeAfter = true;
}

int Connections::open() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_open.size());
}

// Acceptors are joined first, so that no connection can be added after the open ones are shut
// down. The threads are swapped into local vectors because they need m_mutex to finish, so joining
// them under it would deadlock.
void Connections::stop() {
    std::vector<std::thread> acceptors, workers;
    {
        std::unique_lock lock(m_mutex);
        if (m_stopping && m_workers.empty() && m_acceptors.empty() && !m_watchdog.joinable()) return;
        m_stopping = true;
        acceptors.swap(m_acceptors);
    }
    for (auto& t : acceptors) t.join();
    {
        std::unique_lock lock(m_mutex);
        for (auto& [id, e] : m_open) shut(*e);
        m_wake.notify_all();
        m_drained.notify_all();
        m_drained.wait(lock, [&] { return m_running == 0; });
        workers.swap(m_workers);
        m_wake.notify_all();
    }
    for (auto& t : workers) t.join();
    if (m_watchdog.joinable()) m_watchdog.join();
}

}  // namespace gs
