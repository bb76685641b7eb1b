// cpp-httplib wiring. The library parses requests and writes answers; accepting, connection
// limits and deadlines are Connections', the content files and the request bodies are read
// here: a body never grows past maxRequestBody (chunked or not), a POST reads its form and
// nothing of its query string, and /cdn/ serves regular files inside the content folder only.
#include "gameserver/http/HttpServer.h"

#include "gameserver/core/Log.h"
#include "gameserver/http/FaqPage.h"

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace gs {

namespace {

constexpr int listenBacklog = 1024;
// A body past maxRequestBody is still read, and dropped, up to this size, so that the peer
// gets its 413 on a connection that stays usable; past it the connection is reset.
constexpr std::size_t drainLimit = 1024 * 1024;

// The library serves an accepted socket through a private member; Connections does the
// accepting, so it needs that member. An explicit instantiation may name a private member,
// which hands out its address without changing the library.
using ProcessSocket = bool (httplib::Server::*)(socket_t);
struct ProcessSocketTag {
    friend ProcessSocket processSocket(ProcessSocketTag);
};
template <ProcessSocket Member>
struct ProcessSocketAccess {
    friend ProcessSocket processSocket(ProcessSocketTag) { return Member; }
};
template struct ProcessSocketAccess<&httplib::Server::process_and_close_socket>;

// A listener whose bound socket we accept on.
template <class Base>
struct Listener : Base {
    using Base::Base;
    int socket() const { return static_cast<int>(this->svr_sock_); }
};

void answer(httplib::Response& res, const Reply& r) {
    res.status = r.status;
    res.set_content(r.body, r.json ? "application/json; charset=utf-8" : "text/plain; charset=utf-8");
}

void refuse(httplib::Response& res, int status, const char* text) {
    res.status = status;
    res.set_content(text, "text/plain; charset=utf-8");
}

// Which section a path belongs to, and the script name within it.
bool locate(const std::string& path, Section& section, std::string_view& script) {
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
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decodeFormPart(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out.push_back(' ');
        } else if (s[i] == '%' && i + 2 < s.size() + 0 && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// An application/x-www-form-urlencoded body.
Params parseForm(std::string_view body) {
    Params out;
    while (!body.empty()) {
        auto amp = body.find('&');
        std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        if (pair.empty()) continue;
        auto eq = pair.find('=');
        out.emplace(decodeFormPart(pair.substr(0, eq)),
                    eq == std::string_view::npos ? std::string() : decodeFormPart(pair.substr(eq + 1)));
    }
    return out;
}

std::optional<std::uint64_t> contentLength(const httplib::Request& req) {
    if (!req.has_header("Content-Length")) return std::nullopt;
    const std::string& v = req.get_header_value("Content-Length");
    if (v.empty() || v.size() > 19 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::numeric_limits<std::uint64_t>::max();
    return std::stoull(v);
}

bool hasBody(const httplib::Request& req) {
    auto length = contentLength(req);
    return req.has_header("Transfer-Encoding") || (length && *length > 0);
}

const char* mimeType(const std::filesystem::path& file) {
    static const std::pair<const char*, const char*> types[] = {
        {".png", "image/png"},        {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},        {".webp", "image/webp"},     {".txt", "text/plain; charset=utf-8"},
        {".json", "application/json"}, {".html", "text/html; charset=utf-8"}, {".css", "text/css"},
        {".js", "text/javascript"},   {".mp4", "video/mp4"},       {".webm", "video/webm"},
        {".ogg", "audio/ogg"},        {".mp3", "audio/mpeg"},      {".wav", "audio/wav"},
    };
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [e, type] : types)
        if (ext == e) return type;
    return "application/octet-stream";
}

// A file under /cdn/: only a regular file whose real path (links followed) lies inside the
// content folder; a path holding a NUL byte names no file.
void serveFile(const std::filesystem::path& root, const httplib::Request& req, httplib::Response& res) {
    namespace fs = std::filesystem;
    std::string_view rel = std::string_view(req.path).substr(5);  // after "/cdn/"
    if (root.empty() || rel.empty() || rel.find('\0') != std::string_view::npos) return refuse(res, 404, "not found");
    std::error_code ec;
    fs::path real = fs::canonical(root / fs::path(rel).relative_path(), ec);
    if (ec) return refuse(res, 404, "not found");
    auto [inRoot, inReal] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (inRoot != root.end() || !fs::is_regular_file(real, ec)) return refuse(res, 404, "not found");
    auto size = fs::file_size(real, ec);
    auto in = std::make_shared<std::ifstream>(real, std::ios::binary);
    if (ec || !*in) return refuse(res, 404, "not found");
    res.status = 200;
    res.set_content_provider(static_cast<std::size_t>(size), mimeType(real),
                             [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 char buffer[64 * 1024];
                                 in->seekg(static_cast<std::streamoff>(offset));
                                 in->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
                                 auto n = in->gcount();
                                 if (n <= 0) return false;
                                 return sink.write(buffer, static_cast<std::size_t>(n));
                             });
}

}  // namespace

HttpServer::HttpServer(const Api& api, ServerOptions options) : m_api(api), m_options(std::move(options)) {}

HttpServer::~HttpServer() { stop(); }

void HttpServer::configure(httplib::Server& s, bool tls) {
    auto seconds = [](std::chrono::milliseconds ms) {
        return static_cast<time_t>(std::max<long long>(1, (ms.count() + 999) / 1000));
    };
    s.set_keep_alive_max_count(1000);
    s.set_keep_alive_timeout(seconds(m_options.limits.idleTimeout));
    s.set_read_timeout(5, 0);
    s.set_write_timeout(5, 0);
    s.set_payload_max_length(drainLimit);
    s.set_tcp_nodelay(true);

    std::filesystem::path root;
    if (!m_options.cdnDir.empty()) {
        std::error_code ec;
        root = std::filesystem::canonical(m_options.cdnDir, ec);
    }
    const bool apiHere = tls || apiOnHttp();
    // Everything but a POST to the API is answered here, before the library reads a body.
    s.set_pre_routing_handler([this, root, apiHere, tls](const httplib::Request& req, httplib::Response& res) {
        Connections::requestStarted();
        auto closing = [] { Connections::closeAfterAnswer(); };
        Section section;
        std::string_view script;
        bool api = locate(req.path, section, script);
        if (api && section == Section::Game && !apiHere && req.method != "POST") {
            if (hasBody(req)) closing();
            refuse(res, 403, "the API is served over HTTPS");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (api && req.method == "POST") {
            auto length = contentLength(req);
            if (length && *length > drainLimit) {
                closing();
                refuse(res, 413, "request body too large");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;  // the form is read below
        }
        if (hasBody(req)) {
            closing();
            refuse(res, 413, "no request body is taken here");
        } else if (api && req.method == "GET") {
            answer(res, m_api.handle(section, script, Method::Get, req.params, Origin{req.get_header_value("Host"), tls}));
        } else if ((req.method == "GET" || req.method == "HEAD") && req.path.starts_with("/cdn/")) {
            serveFile(root, req, res);
        } else if ((req.method == "GET" || req.method == "HEAD") && req.path == "/faq") {
            res.status = 200;
            res.set_content(std::string(faqPage()), "text/html; charset=utf-8");
        } else {
            refuse(res, 404, "not found");
        }
        return httplib::Server::HandlerResponse::Handled;
    });
    s.Post(R"(/(api|company|ads|push)(/.*)?)",
           [this, tls, apiHere](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
               std::string body;
               std::size_t received = 0;
               bool complete = read([&](const char* data, std::size_t n) {
                   received += n;
                   if (received > drainLimit) return false;
                   if (received <= maxRequestBody) body.append(data, n);
                   return true;
               });
               if (!complete) Connections::closeAfterAnswer();
               if (received > maxRequestBody) return refuse(res, 413, "request body too large");
               if (!complete) return refuse(res, 400, "bad request body");
               Section section;
               std::string_view script;
               if (!locate(req.path, section, script)) return refuse(res, 404, "not found");
               if (section == Section::Game && !apiHere) return refuse(res, 403, "the API is served over HTTPS");
               answer(res, m_api.handle(section, script, Method::Post, parseForm(body),
                                        Origin{req.get_header_value("Host"), tls}));
           });
    s.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        logLine("request failed: " + req.method + " " + req.path);
        res.status = 500;
        res.set_content("fail", "text/plain; charset=utf-8");
    });
    // Called once an answer is written.
    s.set_logger([this, tls](const httplib::Request& req, const httplib::Response& res) {
        Connections::answerWritten();
        if (m_options.accessLog)
            logLine(std::string(tls ? "https " : "http ") + req.method + " " + req.path + " " +
                    std::to_string(res.status));
    });
}

bool HttpServer::start(std::string& error) {
    if (!m_options.cdnDir.empty() && !std::filesystem::is_directory(m_options.cdnDir)) {
        error = "content folder " + m_options.cdnDir + " does not exist";
        return false;
    }
    m_connections = std::make_unique<Connections>(m_options.limits);
    auto listen = [&](auto& s, int wanted, int& bound, bool tls) {
        s.set_socket_options([](socket_t sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        if (wanted == 0) {
            bound = s.bind_to_any_port(m_options.bind.c_str());
        } else {
            bound = s.bind_to_port(m_options.bind.c_str(), wanted) ? wanted : -1;
        }
        if (bound <= 0) {
            error = std::string("cannot listen for ") + (tls ? "HTTPS" : "HTTP") + " on " + m_options.bind + ":" +
                    std::to_string(wanted);
            return false;
        }
        int fd = s.socket();
        ::listen(fd, listenBacklog);  // the library's own backlog is tiny
        m_listenFds.push_back(fd);
        httplib::Server* server = &s;
        m_connections->listen(fd, tls, [server](int sock) { (server->*processSocket(ProcessSocketTag{}))(sock); });
        return true;
    };

    auto http = std::make_unique<Listener<httplib::Server>>();
    configure(*http, false);
    if (!listen(*http, m_options.port, m_port, false)) return false;
    m_http = std::move(http);

    if (m_options.tlsPort >= 0) {
        auto tls = std::make_unique<Listener<httplib::SSLServer>>(m_options.certFile.c_str(), m_options.keyFile.c_str());
        if (!tls->is_valid()) {
            error = "cannot use the certificate " + m_options.certFile + " with the key " + m_options.keyFile;
            stop();
            return false;
        }
        configure(*tls, true);
        if (!listen(*tls, m_options.tlsPort, m_tlsPort, true)) {
            stop();
            return false;
        }
        m_https = std::move(tls);
    }
    return true;
}

void HttpServer::stop() {
    if (m_connections) m_connections->stop();
    for (int fd : m_listenFds) ::close(fd);
    m_listenFds.clear();
}

}  // namespace gs
