// Boost.Asio and Beast wiring. Each serving thread runs an io_context of its own (no locks
// shared between threads on the way of a request); the acceptors hand the connections out to
// them in turn. A connection is a session that reads a request's headers, decides, reads the
// body where one is taken, answers and waits for the next request. Every wait has a deadline (the stream's
// timer): headers within the header timeout (after an answer: idle timeout plus that), the
// rest of a request within the request timeout; an expired connection is closed. A body is
// never kept past maxRequestBody (chunked or not); up to drainLimit it is read and dropped so
// the connection stays usable, past that the connection is closed after the 413. A POST reads
// its form and nothing of its query string; /cdn/ serves regular files inside the content
// folder only. Handlers run on the serving threads, each on a fiber (http/Fiber.h): a write
// waiting for its group commit suspends its fiber and the thread serves other connections
// meanwhile; SQLite answers in microseconds on the thread, while on PostgreSQL a fiber waits
// for the database's answer (and for a pooled connection) without its thread. Stopping lets
// the writes that wait reach their answer first. TCP and Unix-socket connections take one path
// (templates on the protocol); only TLS and the peer's address differ.
#include "gameserver/http/HttpServer.h"

#include "gameserver/core/Log.h"
#include "gameserver/http/Fiber.h"
#include "gameserver/http/Routes.h"
#include "gameserver/http/SocketFile.h"
#include "gameserver/http/SupportPages.h"

#include <sys/socket.h>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>

namespace gs {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using unix_socket = asio::local::stream_protocol;
// Streams bound to their thread's io_context by type: no type-erased executor on the way of
// every operation.
template <class Protocol> using SocketOf =
    typename Protocol::socket::template rebind_executor<asio::io_context::executor_type>::other;
template <class Protocol> using PlainStream = beast::basic_stream<Protocol, asio::io_context::executor_type>;
using TlsStream = beast::ssl_stream<PlainStream<tcp>>;

namespace {

constexpr int listenBacklog = 1024;
// A body past maxRequestBody is still read, and dropped, up to this size, so that the peer
// gets its 413 on a connection that stays usable; past it the connection is closed.
constexpr std::size_t drainLimit = 1024 * 1024;
constexpr std::uint32_t headerLimit = 16 * 1024;

} // namespace

// Declared in the order that lets the io_contexts go first: the sessions they end give their
// places back and use the TLS context until then.
struct HttpServer::State {
    const Api& api;
    const ServerOptions& options;
    std::filesystem::path root; // the content folder's real path; empty: no files
    bool apiOnHttp = false;
    std::atomic<int> open{0};
    std::atomic<bool> stopping{false}; // no request is taken any more
    std::atomic<int> waiting{0};       // handlers whose fibers wait for a commit
    std::mutex mutex;
    std::map<std::string, int> perAddress;
    std::optional<asio::ssl::context> tls;
    // One per serving thread, each kept running while the server is up; the first also runs
    // the acceptors.
    std::vector<std::unique_ptr<asio::io_context>> loops;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
    std::atomic<unsigned> nextLoop{0};
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
    std::unique_ptr<unix_socket::acceptor> unixAcceptor;
    SocketFile unixFile;

    State(const Api& a, const ServerOptions& o) : api(a), options(o) {}
};

namespace {

using State = HttpServer::State;

// One counted connection: its place in the limits, given back when the session ends.
class Place {
public:
    Place(State& s, std::string addr) : m_state(s), m_addr(std::move(addr)) {}
    ~Place() {
        std::lock_guard lock(m_state.mutex);
        if (auto it = m_state.perAddress.find(m_addr); it != m_state.perAddress.end() && --it->second <= 0)
            m_state.perAddress.erase(it);
        --m_state.open;
    }
    Place(const Place&) = delete;

private:
    State& m_state;
    std::string m_addr;
};

template <class Stream> class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    static constexpr bool secure = std::is_same_v<Stream, TlsStream>;

    Session(Stream stream, State& state, std::string addr)
        : m_stream(std::move(stream)), m_state(state), m_place(state, std::move(addr)) {}

    void start() {
        if constexpr (secure) {
            lowest().expires_after(m_state.options.limits.headerTimeout);
            m_stream.async_handshake(asio::ssl::stream_base::server,
                                     [self = this->shared_from_this()](beast::error_code ec) {
                                         if (ec) return self->close();
                                         self->readHead(self->m_state.options.limits.headerTimeout);
                                     });
        } else {
            readHead(m_state.options.limits.headerTimeout);
        }
    }

private:
    auto& lowest() { return beast::get_lowest_layer(m_stream); }

    void readHead(std::chrono::milliseconds limit) {
        m_parser.emplace();
        m_parser->header_limit(headerLimit);
        m_parser->body_limit(drainLimit);
        m_closeAfter = false;
        lowest().expires_after(limit);
        http::async_read_header(
            m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onHead(ec); });
    }

    // Everything but a POST to the API is answered from the headers alone.
    void onHead(beast::error_code ec) {
        if (ec || m_state.stopping) return close();
        lowest().expires_after(m_state.options.limits.requestTimeout);
        const auto& req = m_parser->get();
        std::string_view target(req.target().data(), req.target().size());
        auto question = target.find('?');
        m_path = decodePath(target.substr(0, question));
        m_query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
        const bool apiHere = secure || m_state.apiOnHttp;
        const auto method = req.method();
        const auto length = m_parser->content_length();
        const bool hasBody = m_parser->chunked() || (length && *length > 0);
        Section section;
        std::string_view script;
        bool api = locate(m_path, section, script);
        if (api && section == Section::Game && !apiHere && method != http::verb::post) {
            m_closeAfter = hasBody;
            return text(http::status::forbidden, "the API is served over HTTPS");
        }
        if (api && method == http::verb::post) {
            if (length && *length > drainLimit) {
                m_closeAfter = true;
                return text(http::status::payload_too_large, "request body too large");
            }
            return http::async_read(
                m_stream, m_buffer, *m_parser,
                [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
        }
        if (hasBody) {
            m_closeAfter = true;
            return text(http::status::payload_too_large, "no request body is taken here");
        }
        if (api && method == http::verb::get) return handle(section, script, Method::Get, parseForm(m_query));
        const bool read = method == http::verb::get || method == http::verb::head;
        if (read && m_path.starts_with("/cdn/")) return file();
        if (auto page = read ? supportPage(m_path) : std::nullopt)
            return send(answer(http::status::ok, *page, "text/html; charset=utf-8"));
        text(http::status::not_found, "not found");
    }

    void onBody(beast::error_code ec) {
        if (ec == http::error::body_limit) {
            m_closeAfter = true;
            return text(http::status::payload_too_large, "request body too large");
        }
        if (ec) return close();
        const std::string& body = m_parser->get().body();
        if (body.size() > maxRequestBody) return text(http::status::payload_too_large, "request body too large");
        Section section;
        std::string_view script;
        if (!locate(m_path, section, script)) return text(http::status::not_found, "not found");
        if (section == Section::Game && !(secure || m_state.apiOnHttp))
            return text(http::status::forbidden, "the API is served over HTTPS");
        handle(section, script, Method::Post, parseForm(body));
    }

    // On a fiber: a handler that waits for a commit leaves the thread to the other connections.
    void handle(Section section, std::string_view script, Method method, Params params) {
        runOnFiber(lowest().get_executor(), m_state.waiting,
                   [self = this->shared_from_this(), section, script, method, params = std::move(params)] {
                       self->reply(self->m_state.api.handle(section, script, method, params, self->origin()));
                   });
    }

    Origin origin() const {
        auto host = m_parser->get()[http::field::host];
        return Origin{std::string(host.data(), host.size()), secure};
    }

    void reply(const Reply& r) {
        send(answer(static_cast<http::status>(r.status), r.body,
                    r.json ? "application/json; charset=utf-8" : "text/plain; charset=utf-8"));
    }

    void text(http::status status, std::string_view body) { send(answer(status, body, "text/plain; charset=utf-8")); }

    http::response<http::string_body> answer(http::status status, std::string_view body, const char* type) {
        http::response<http::string_body> res{status, m_parser->get().version()};
        res.set(http::field::content_type, type);
        res.body() = body;
        res.prepare_payload();
        return res;
    }

    void file() {
        auto real = contentFile(m_state.root, m_path);
        http::file_body::value_type content;
        beast::error_code ec;
        if (real) content.open(real->c_str(), beast::file_mode::scan, ec);
        if (!real || ec) return text(http::status::not_found, "not found");
        auto size = content.size();
        http::response<http::file_body> res{std::piecewise_construct, std::make_tuple(std::move(content)),
                                            std::make_tuple(http::status::ok, m_parser->get().version())};
        res.set(http::field::content_type, mimeType(*real));
        res.content_length(size);
        send(std::move(res));
    }

    template <class Body> void send(http::response<Body>&& res) {
        // A HEAD answer has the headers of the GET one (its length included) and no body.
        if constexpr (!std::is_same_v<Body, http::empty_body>)
            if (m_parser->get().method() == http::verb::head)
                return send(http::response<http::empty_body>(std::move(res.base())));
        const bool keep = m_parser->get().keep_alive() && !m_closeAfter;
        res.keep_alive(keep);
        auto held = std::make_shared<http::response<Body>>(std::move(res));
        http::async_write(m_stream, *held,
                          [self = this->shared_from_this(), held, keep](beast::error_code ec, std::size_t) {
                              if (self->m_state.options.accessLog)
                                  logLine(std::string(secure ? "https " : "http ") +
                                          std::string(self->m_parser->get().method_string()) + " " + self->m_path +
                                          " " + std::to_string(held->result_int()));
                              if (ec || !keep) return self->close();
                              const auto& limits = self->m_state.options.limits;
                              self->readHead(limits.idleTimeout + limits.headerTimeout);
                          });
    }

    void close() {
        beast::error_code ec;
        lowest().socket().shutdown(asio::socket_base::shutdown_both, ec);
        lowest().close();
    }

    Stream m_stream;
    State& m_state;
    Place m_place;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::string m_path;        // decoded
    std::string_view m_query;  // inside the parser's target
    bool m_closeAfter = false; // close once the answer is written (a body left unread)
};

// Past the limits a new connection is told so: plain HTTP gets "503 Service Unavailable", a TLS
// peer a closed connection.
template <class Socket> void refuse(Socket& socket, bool tls) {
    if (!tls) {
        static const char busy[] =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "Content-Length: 4\r\nRetry-After: 1\r\nConnection: close\r\n\r\nbusy";
        ::send(socket.native_handle(), busy, sizeof busy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    beast::error_code ec;
    socket.shutdown(asio::socket_base::shutdown_send, ec);
    socket.close(ec);
}

// The peer as the limits count it. One on the Unix socket can only be a process on this
// machine (the front): all of them count as one local address, as loopback peers do.
std::string peerAddress(SocketOf<tcp>& socket, beast::error_code& ec) {
    auto peer = socket.remote_endpoint(ec);
    return ec ? std::string() : peer.address().to_string();
}
std::string peerAddress(SocketOf<unix_socket>&, beast::error_code&) { return "local"; }

template <class Protocol> void admit(State& s, SocketOf<Protocol> socket, bool tls) {
    beast::error_code ec;
    std::string addr = peerAddress(socket, ec);
    if constexpr (std::is_same_v<Protocol, tcp>)
        if (!ec) socket.set_option(tcp::no_delay(true), ec);
    if (ec) return;
    {
        std::lock_guard lock(s.mutex);
        int& fromAddress = s.perAddress[addr];
        if (s.open >= s.options.limits.total || fromAddress >= s.options.limits.perAddress) {
            if (fromAddress == 0) s.perAddress.erase(addr);
            return refuse(socket, tls);
        }
        ++fromAddress;
        ++s.open;
    }
    if constexpr (std::is_same_v<Protocol, tcp>)
        if (tls)
            return std::make_shared<Session<TlsStream>>(TlsStream(PlainStream<tcp>(std::move(socket)), *s.tls), s, addr)
                ->start();
    std::make_shared<Session<PlainStream<Protocol>>>(PlainStream<Protocol>(std::move(socket)), s, addr)->start();
}

template <class Protocol> void acceptNext(State& s, typename Protocol::acceptor& acceptor, bool tls) {
    auto& loop = *s.loops[s.nextLoop++ % s.loops.size()];
    acceptor.async_accept(loop, [&s, &acceptor, tls](beast::error_code ec, SocketOf<Protocol> socket) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
        // The session starts on its own thread, which alone touches it from then on.
        if (!ec)
            asio::post(socket.get_executor(),
                       [&s, socket = std::move(socket), tls]() mutable { admit<Protocol>(s, std::move(socket), tls); });
        acceptNext<Protocol>(s, acceptor, tls);
    });
}

// Opens, binds and starts accepting; the error code says why not.
template <class Protocol> void listen(State& s, typename Protocol::acceptor& acceptor,
                                      const typename Protocol::endpoint& at, bool tls, beast::error_code& ec) {
    acceptor.open(at.protocol(), ec);
    if constexpr (std::is_same_v<Protocol, tcp>)
        if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(at, ec);
    if (!ec) acceptor.listen(listenBacklog, ec);
    if (!ec) acceptNext<Protocol>(s, acceptor, tls);
}

} // namespace

HttpServer::HttpServer(const Api& api, ServerOptions options) : m_api(api), m_options(std::move(options)) {}

// Stops the threads before the members go, since the accepting and serving threads hold raw
// pointers to the servers.
HttpServer::~HttpServer() { stop(); }

int HttpServer::openConnections() const { return m_state ? m_state->open.load() : 0; }

bool HttpServer::start(std::string& error) {
    if (m_options.port < 0 && m_options.tlsPort < 0 && m_options.unixPath.empty()) {
        error = "no port and no Unix socket to listen on";
        return false;
    }
    if (!m_options.cdnDir.empty() && !std::filesystem::is_directory(m_options.cdnDir)) {
        error = "content folder " + m_options.cdnDir + " does not exist";
        return false;
    }
    m_state = std::make_unique<State>(m_api, m_options);
    if (!m_options.cdnDir.empty()) {
        std::error_code ec;
        m_state->root = std::filesystem::canonical(m_options.cdnDir, ec);
    }
    m_state->apiOnHttp = apiOnHttp();
    int threads = m_options.threads > 0 ? m_options.threads
                                        : std::max(2, static_cast<int>(std::thread::hardware_concurrency()) / 2);
    for (int i = 0; i < threads; ++i) {
        m_state->loops.push_back(std::make_unique<asio::io_context>(1));
        m_state->keepRunning.push_back(asio::make_work_guard(*m_state->loops.back()));
    }
    if (m_options.tlsPort >= 0) {
        try {
            auto& ctx = m_state->tls.emplace(asio::ssl::context::tls_server);
            ctx.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                            asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                            asio::ssl::context::no_tlsv1_1);
            ctx.use_certificate_chain_file(m_options.certFile);
            ctx.use_private_key_file(m_options.keyFile, asio::ssl::context::pem);
        } catch (const std::exception&) {
            error = "cannot use the certificate " + m_options.certFile + " with the key " + m_options.keyFile;
            m_state.reset();
            return false;
        }
    }
    auto listenTcp = [&](int wanted, int& bound, bool tls) {
        beast::error_code ec;
        auto address = asio::ip::make_address(m_options.bind, ec);
        auto acceptor = std::make_unique<tcp::acceptor>(*m_state->loops.front());
        if (!ec) listen<tcp>(*m_state, *acceptor, tcp::endpoint(address, static_cast<unsigned short>(wanted)), tls, ec);
        if (ec) {
            error = std::string("cannot listen for ") + (tls ? "HTTPS" : "HTTP") + " on " + m_options.bind + ":" +
                    std::to_string(wanted);
            return false;
        }
        bound = acceptor->local_endpoint().port();
        m_state->acceptors.push_back(std::move(acceptor));
        return true;
    };
    // The Unix socket last: a port that cannot be had leaves no socket file behind.
    auto listenUnix = [&] {
        const std::string& path = m_options.unixPath;
        if (!SocketFile::claim(path, error)) return false;
        beast::error_code ec;
        m_state->unixAcceptor = std::make_unique<unix_socket::acceptor>(*m_state->loops.front());
        auto& acceptor = *m_state->unixAcceptor;
        listen<unix_socket>(*m_state, acceptor, unix_socket::endpoint(path), false, ec);
        beast::error_code unbound;
        if (acceptor.is_open() && acceptor.local_endpoint(unbound).path() == path && !unbound)
            m_state->unixFile.bound(path); // ours to remove, even when listen() failed after the bind
        if (ec) {
            error = "cannot listen for HTTP on the Unix socket " + path + ": " + ec.message();
            m_state->unixFile.release();
            return false;
        }
        return true;
    };
    if ((m_options.port >= 0 && !listenTcp(m_options.port, m_port, false)) ||
        (m_options.tlsPort >= 0 && !listenTcp(m_options.tlsPort, m_tlsPort, true)) ||
        (!m_options.unixPath.empty() && !listenUnix())) {
        m_state.reset();
        return false;
    }
    for (auto& loop : m_state->loops) m_threads.emplace_back([io = loop.get()] { io->run(); });
    return true;
}

void HttpServer::stop() {
    if (!m_state) return;
    m_state->stopping = true;
    m_state->keepRunning.clear();
    for (auto& loop : m_state->loops) loop->stop();
    for (auto& t : m_threads) t.join();
    m_threads.clear();
    // Requests waiting for a commit go on to their answer here, so that none is left behind
    // in a queue of writes (its commit, or its turn to lead one, would never come). Each wait
    // ends once the write ahead of it committed.
    while (m_state->waiting > 0) {
        std::size_t ran = 0;
        for (auto& loop : m_state->loops) {
            loop->restart();
            ran += loop->poll();
        }
        if (!ran) std::this_thread::yield();
    }
    // The sessions still open end with their io_contexts, which destroy the pending handlers.
    m_state->acceptors.clear();
    m_state->unixAcceptor.reset();
    m_state->unixFile.release();
    m_state.reset();
}

} // namespace gs
