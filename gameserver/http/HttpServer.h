// The HTTP side: a listener for plain HTTP (a TCP port, a Unix socket or both) and, with a
// certificate, one for HTTPS, serving
// /api/, /company/, /ads/, /push/ through the Api and the content folder's cdn/ under /cdn/.
// Event-driven (Boost.Asio and Beast): a few threads serve every connection, so an idle
// kept-alive connection costs a socket and a buffer, no thread and no polling.
#pragma once
#include "gameserver/api/Api.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace gs {

// Every request body, chunked or not, is refused (413) past this size: it holds the longest
// form the server stores (a save whose line has 2,000 Korean characters, percent-encoded).
constexpr std::size_t maxRequestBody = 64 * 1024;

struct ConnectionLimits {
    int total = 1024;     // open connections over all listeners
    int perAddress = 128; // open connections from one peer address (players behind one NAT share it)
    std::chrono::milliseconds headerTimeout{10'000};  // from accept to a request's complete headers
    std::chrono::milliseconds idleTimeout{5'000};     // between an answer and the next request's headers
    std::chrono::milliseconds requestTimeout{30'000}; // from complete headers to the answer written
};

struct ServerOptions {
    std::string bind = "127.0.0.1";
    int port = 8480; // 0: any free port; -1: no plain-HTTP port (the Unix socket alone)
    // Plain HTTP on a Unix stream socket at this path as well (a front such as nginx on the same
    // machine); empty: none. The file gets the umask's mode: connecting needs write permission.
    std::string unixPath;
    int tlsPort = -1; // -1: no HTTPS; 0: any free port
    std::string certFile, keyFile;
    std::string cdnDir; // served under /cdn/; empty: nothing is
    // With both ports open the API answers on the HTTPS one only, unless this allows the
    // plain one too (test set-ups).
    bool apiOverHttp = false;
    ConnectionLimits limits;
    bool accessLog = false;
    // Threads that serve the connections; 0: half the processors (at least 2). The kernel's
    // share of every request (its TCP work, about two thirds of the time in profiles) and the
    // front (nginx, or a load generator) need cores too: once every core runs a serving
    // thread, one that is preempted holds its connections for a scheduler slice (~3 ms),
    // which is the whole latency tail, while the extra threads add little throughput.
    int threads = 0;
};

class HttpServer {
public:
    HttpServer(const Api& api, ServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the ports (and the Unix socket) and starts serving in background threads. False with error set when a
    // port cannot be bound or the certificate cannot be used.
    bool start(std::string& error);
    // Stops accepting, ends the open connections, joins the threads and removes the Unix
    // socket's file.
    void stop();

    int port() const { return m_port; } // -1: none
    int tlsPort() const { return m_tlsPort; }
    // Whether the plain-HTTP port answers /api/.
    bool apiOnHttp() const { return m_options.tlsPort < 0 || m_options.apiOverHttp; }
    int openConnections() const;

    struct State; // what the connections share: the Api, the options, the counts

private:
    const Api& m_api;
    ServerOptions m_options;
    std::unique_ptr<State> m_state;
    std::vector<std::thread> m_threads;
    int m_port = -1, m_tlsPort = -1;
};

} // namespace gs
