// The HTTP side: one listener for plain HTTP and, with a certificate, one for HTTPS, serving
// /api/, /company/, /push/ through the Api and the content folder's cdn/ under /cdn/.
#pragma once
#include "gameserver/api/Api.h"
#include "gameserver/http/Connections.h"

#include <memory>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace gs {

// Every request body, chunked or not, is refused (413) past this size: it holds the longest
// form the server stores (a save whose line has 2,000 Korean characters, percent-encoded).
constexpr std::size_t maxRequestBody = 64 * 1024;

struct ServerOptions {
    std::string bind = "127.0.0.1";
    int port = 8480;     // 0: any free port
    int tlsPort = -1;    // -1: no HTTPS; 0: any free port
    std::string certFile, keyFile;
    std::string cdnDir;  // served under /cdn/; empty: nothing is
    // With both ports open the API answers on the HTTPS one only, unless this allows the
    // plain one too (test set-ups).
    bool apiOverHttp = false;
    ConnectionLimits limits;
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
    // Stops accepting, ends the open connections and joins the threads.
    void stop();

    int port() const { return m_port; }
    int tlsPort() const { return m_tlsPort; }
    // Whether the plain-HTTP port answers /api/.
    bool apiOnHttp() const { return m_options.tlsPort < 0 || m_options.apiOverHttp; }
    int openConnections() const { return m_connections ? m_connections->open() : 0; }

private:
    void configure(httplib::Server& server, bool tls);

    const Api& m_api;
    ServerOptions m_options;
    std::unique_ptr<Connections> m_connections;
    std::unique_ptr<httplib::Server> m_http, m_https;
    std::vector<int> m_listenFds;
    int m_port = 0, m_tlsPort = -1;
};

}  // namespace gs
