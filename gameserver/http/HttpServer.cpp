// cpp-httplib wiring. Tuned for many short requests over few connections: keep-alive up to
// 1000 requests per connection, TCP_NODELAY, a listen backlog large enough for a burst of
// new connections, and a thread pool larger than the number of busy connections (the
// library gives each connection a thread while it is open).
#include "gameserver/http/HttpServer.h"

#include "gameserver/core/Log.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace gs {

namespace {

constexpr std::size_t maxBody = 64 * 1024;
constexpr int listenBacklog = 1024;

void answer(httplib::Response& res, const Reply& r) {
    res.status = r.status;
    res.set_content(r.body, r.json ? "application/json; charset=utf-8" : "text/plain; charset=utf-8");
}

}  // namespace

HttpServer::HttpServer(const Api& api, ServerOptions options) : m_api(api), m_options(std::move(options)) {}

HttpServer::~HttpServer() { stop(); }

void HttpServer::configure(httplib::Server& s, bool tls) {
    unsigned threads = m_options.threads > 0
                           ? static_cast<unsigned>(m_options.threads)
                           : std::max(96u, 4 * std::max(1u, std::thread::hardware_concurrency()));
    s.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    s.set_keep_alive_max_count(1000);
    s.set_keep_alive_timeout(5);
    s.set_read_timeout(5, 0);
    s.set_write_timeout(5, 0);
    s.set_payload_max_length(maxBody);
    s.set_tcp_nodelay(true);

    // Which section a path belongs to, and the script name within it.
    auto locate = [](const std::string& path, Section& section, std::string_view& script) {
        std::string_view p(path);
        if (p == "/api" || p.starts_with("/api/")) {
            section = Section::Game;
            script = p.size() > 5 ? p.substr(5) : std::string_view();
        } else if (p.starts_with("/company/")) {
            section = Section::Company;
            script = p.substr(9);
        } else if (p.starts_with("/ads/")) {
            section = Section::Ads;
            script = p.substr(5);
        } else if (p == "/push" || p.starts_with("/push/")) {
            section = Section::Push;
            script = {};
        } else {
            return false;
        }
        return true;
    };
    // GETs are answered before the library's routing (no pattern matching per request);
    // everything else that is not an API path goes on to the files under /cdn/.
    s.set_pre_routing_handler([this, locate](const httplib::Request& req, httplib::Response& res) {
        Section section;
        std::string_view script;
        if (req.method != "GET" || !locate(req.path, section, script)) return httplib::Server::HandlerResponse::Unhandled;
        answer(res, m_api.handle(section, script, Method::Get, req.params));
        return httplib::Server::HandlerResponse::Handled;
    });
    // POST bodies are read by the library after the pre-routing step, so forms come here.
    s.Post(R"(/(api|company|push)(/.*)?)", [this, locate](const httplib::Request& req, httplib::Response& res) {
        Section section;
        std::string_view script;
        if (!locate(req.path, section, script)) {
            res.status = 404;
            return;
        }
        answer(res, m_api.handle(section, script, Method::Post, req.params));
    });
    if (!m_options.cdnDir.empty()) s.set_mount_point("/cdn", m_options.cdnDir);
    s.set_file_extension_and_mimetype_mapping("txt", "text/plain; charset=utf-8");
    s.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        logLine("request failed: " + req.method + " " + req.path);
        res.status = 500;
        res.set_content("fail", "text/plain; charset=utf-8");
    });
    if (m_options.accessLog) {
        s.set_logger([tls](const httplib::Request& req, const httplib::Response& res) {
            logLine(std::string(tls ? "https " : "http ") + req.method + " " + req.path + " " +
                    std::to_string(res.status));
        });
    }
}

bool HttpServer::start(std::string& error) {
    if (!m_options.cdnDir.empty() && !std::filesystem::is_directory(m_options.cdnDir)) {
        error = "content folder " + m_options.cdnDir + " does not exist";
        return false;
    }
    auto listen = [&](httplib::Server& s, int wanted, int& bound, const char* what) {
        int fd = -1;
        s.set_socket_options([&fd](socket_t sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            fd = sock;
        });
        if (wanted == 0) {
            bound = s.bind_to_any_port(m_options.bind.c_str());
        } else {
            bound = s.bind_to_port(m_options.bind.c_str(), wanted) ? wanted : -1;
        }
        if (bound <= 0) {
            error = std::string("cannot listen for ") + what + " on " + m_options.bind + ":" + std::to_string(wanted);
            return false;
        }
        if (fd >= 0) ::listen(fd, listenBacklog);  // the library's own backlog is tiny
        m_threads.emplace_back([&s] { s.listen_after_bind(); });
        // stop() only reaches a server that runs: wait for it, so that start-then-stop ends.
        for (int i = 0; i < 5000 && !s.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    };

    m_http = std::make_unique<httplib::Server>();
    configure(*m_http, false);
    if (!listen(*m_http, m_options.port, m_port, "HTTP")) return false;

    if (m_options.tlsPort >= 0) {
        auto tls = std::make_unique<httplib::SSLServer>(m_options.certFile.c_str(), m_options.keyFile.c_str());
        if (!tls->is_valid()) {
            error = "cannot use the certificate " + m_options.certFile + " with the key " + m_options.keyFile;
            stop();
            return false;
        }
        m_https = std::move(tls);
        configure(*m_https, true);
        if (!listen(*m_https, m_options.tlsPort, m_tlsPort, "HTTPS")) {
            stop();
            return false;
        }
    }
    return true;
}

void HttpServer::stop() {
    if (m_http) m_http->stop();
    if (m_https) m_https->stop();
    for (auto& t : m_threads)
        if (t.joinable()) t.join();
    m_threads.clear();
}

}  // namespace gs
