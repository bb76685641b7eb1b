// The HTTP side: one listener for plain HTTP and, with a certificate, one for HTTPS, both
// serving /api/, /company/, /push/ through the Api and the content folder's cdn/ under /cdn/.
#pragma once
#include "gameserver/api/Api.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace gs {

struct ServerOptions {
    std::string bind = "127.0.0.1";
    int port = 8480;     // 0: any free port
    int tlsPort = -1;    // -1: no HTTPS; 0: any free port
    std::string certFile, keyFile;
    std::string cdnDir;  // served under /cdn/; empty: nothing is
    int threads = 0;     // request threads per listener; 0: enough for 64 busy connections and more
    bool accessLog = false;
};

class HttpServer {
public:
    HttpServer(const Api& api, ServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the ports and starts serving in background threads. False with error set when a
    // port cannot be bound or the certificate cannot be used.
    bool start(std::string& error);
    // Stops accepting, finishes the requests in flight and joins the threads.
    void stop();

    int port() const { return m_port; }
    int tlsPort() const { return m_tlsPort; }

private:
    void configure(httplib::Server& server, bool tls);

    const Api& m_api;
    ServerOptions m_options;
    std::unique_ptr<httplib::Server> m_http, m_https;
    std::vector<std::thread> m_threads;
    int m_port = 0, m_tlsPort = -1;
};

}  // namespace gs
