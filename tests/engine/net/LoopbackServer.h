// Test fixtures for transports over real sockets: an HTTP or HTTPS server on a free
// 127.0.0.1 port in its own thread, and a self-signed certificate for 127.0.0.1 made at run time.
//
// Routes:  /echo (GET or POST; answers "echo")   /sink (POST of any size)
//          /fail (200 "fail")   /status/N (status N)
//          /bytes (1 MiB of every byte value)     /slow (answers after 300 ms)
//          /gate (waits until openGate(); gateReached() tells that it has arrived)
#pragma once
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// A key and a self-signed certificate (subjectAltName IP:127.0.0.1) as PEM files in a
// temporary folder, removed again by the destructor.
class TestCertificate {
public:
    TestCertificate();
    ~TestCertificate();
    const std::string& certFile() const { return m_cert; }
    const std::string& keyFile() const { return m_key; }
    bool valid() const { return m_valid; }

private:
    std::filesystem::path m_dir;
    std::string m_cert, m_key;
    bool m_valid = false;
};

struct SeenRequest {
    std::string method;
    std::string target; // path and query exactly as sent
    std::string body;
    httplib::Headers headers;
};

class LoopbackServer {
public:
    // HTTPS when a certificate is given.
    explicit LoopbackServer(const TestCertificate* tls = nullptr);
    ~LoopbackServer();

    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" or "https://…".
    std::string base() const;
    std::vector<SeenRequest> seen() const;
    std::optional<SeenRequest> lastSeen() const;

    bool gateReached() const { return m_gateReached; }
    void openGate();

    static constexpr std::size_t kBytesSize = 1 << 20;
    static std::string bytesBody();

private:
    void route();
    void record(const httplib::Request& req);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    bool m_tls = false;
    mutable std::mutex m_mutex;
    std::vector<SeenRequest> m_seen;
    std::condition_variable m_gateChanged;
    bool m_gateOpen = false;
    std::atomic<bool> m_gateReached{false};
};

// A 127.0.0.1 port that nothing listens on (bound, then released).
int unusedPort();

} // namespace nettest
