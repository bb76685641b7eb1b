/*
 * Runs an HTTP or HTTPS server on a loopback port for the transport tests and makes the
 * certificate that HTTPS needs. A certificate has to be written before a server is built from its
 * files. The server's constructor registers the routes, binds a port and then starts the accepting
 * thread. Handlers run outside the test's thread, so the request log and the gate's open flag are
 * shared under one mutex, and tests receive copies of the log. The destructor opens the gate
 * before it stops and joins, to let a waiting handler finish.
 */
#include "LoopbackServer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>

namespace nettest {

namespace {

// Writes one object per call: the certificate if cert is not null, otherwise the private key,
// unencrypted because no cipher is passed.
bool writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    BIO* out = BIO_new_file(path.c_str(), "w");
    if (!out) return false;
    bool ok = cert ? PEM_write_bio_X509(out, cert) == 1
                   : PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    BIO_free(out);
    return ok;
}

// Success is carried along in ok, so the first failure skips the signing and writing that follow,
// and one exit frees both objects; the OpenSSL free functions accept null.
bool makeSelfSigned(const std::string& certPath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    bool ok = key && x;
    if (ok) {
        unsigned char serial[8];
        RAND_bytes(serial, sizeof serial);
        // Clears the sign bit. DER integers are signed, so a first byte such as 0x9a would need an
        // extra zero byte in front; it becomes 0x1a and the serial stays within eight bytes.
        serial[0] &= 0x7f;
        BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
        BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x));
        BN_free(bn);
        // The field counts from zero, so 2 means X.509 version 3, the version that allows
        // extensions.
        X509_set_version(x, 2);
        // Valid from an hour ago, which tolerates a small clock difference, until a day from now.
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
        X509_set_pubkey(x, key);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        // Issuer and subject are the same name, as a self-signed certificate requires.
        X509_set_issuer_name(x, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // The certificate is its own issuer and subject here. The "hash" extension below is
        // computed from the subject's public key, so the key must have been set by now.
        X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
        // Clients connect by address, which is matched against an IP entry in the subject
        // alternative name.
        const std::pair<int, const char*> extensions[] = {
            {NID_basic_constraints, "critical,CA:TRUE"},
            {NID_subject_key_identifier, "hash"},
            {NID_subject_alt_name, "IP:127.0.0.1"},
        };
        for (auto [nid, value] : extensions) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            // X509_add_ext stores a copy, so ext is freed in each round, also after a failure.
            ok = ok && ext && X509_add_ext(x, ext, -1) == 1;
            X509_EXTENSION_free(ext);
        }
        // Signed last, because the signature covers the fields and extensions set above. The
        // result is the signature's length, hence the comparison with 0.
        ok = ok && X509_sign(x, key, EVP_sha256()) > 0;
        ok = ok && writePem(certPath, x, nullptr) && writePem(keyPath, nullptr, key);
    }
    X509_free(x);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace

TestCertificate::TestCertificate() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-net-XXXXXX").string();
    // mkdtemp replaces the X's in place and so needs the writable buffer. On failure m_dir stays
    // empty, the certificate stays invalid and the destructor has nothing to remove.
    if (!::mkdtemp(pattern.data())) return;
    m_dir = pattern;
    m_cert = (m_dir / "cert.pem").string();
    m_key = (m_dir / "key.pem").string();
    m_valid = makeSelfSigned(m_cert, m_key);
}

TestCertificate::~TestCertificate() {
    std::error_code ec;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
}

LoopbackServer::LoopbackServer(const TestCertificate* tls) : m_tls(tls != nullptr) {
    // A client that hangs up mid-answer must not kill the test process.
    std::signal(SIGPIPE, SIG_IGN);
    if (tls) m_server = std::make_unique<httplib::SSLServer>(tls->certFile().c_str(), tls->keyFile().c_str());
    else m_server = std::make_unique<httplib::Server>();
    // Returning early leaves m_port at 0 and no thread started, so running() is false and the
    // destructor skips the join.
    if (!m_server->is_valid()) return;
    // Idle connections of a finished client must not hold up stop().
    m_server->set_keep_alive_timeout(1);
    route();
    int port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0) return;
    m_port = port;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() is ignored until the accept loop runs: wait for it (bounded).
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
    // A handler waiting in /gate would otherwise keep stop() and join() waiting until its 20
    // seconds are up.
    openGate();
    if (m_server) m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string LoopbackServer::base() const {
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

std::vector<SeenRequest> LoopbackServer::seen() const {
    std::lock_guard lock(m_mutex);
    return m_seen;
}

std::optional<SeenRequest> LoopbackServer::lastSeen() const {
    std::lock_guard lock(m_mutex);
    if (m_seen.empty()) return std::nullopt;
    return m_seen.back();
}

void LoopbackServer::openGate() {
    {
        // Changing the flag under the mutex keeps a handler from missing the notification between
        // testing the flag and going to sleep.
        std::lock_guard lock(m_mutex);
        m_gateOpen = true;
    }
    m_gateChanged.notify_all();
}

std::string LoopbackServer::bytesBody() {
    std::string body(kBytesSize, '\0');
    // Since 7 is odd, 256 consecutive bytes take every value once. The i / 256 term shifts each
    // block by one: byte 0 is 0, byte 256 is 1, so misplaced blocks show up.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = char((i * 7 + i / 256) & 0xff);
    return body;
}

void LoopbackServer::record(const httplib::Request& req) {
    std::lock_guard lock(m_mutex);
    m_seen.push_back(SeenRequest{req.method, req.target, req.body, req.headers});
}

void LoopbackServer::route() {
    auto echo = [this](const httplib::Request& req, httplib::Response& res) {
        record(req);
        res.set_content("echo", "text/plain");
    };
    m_server->Get("/echo", echo);
    m_server->Post("/echo", echo);
    // Streams the body in: no limit on the size of a form.
    m_server->Post("/sink",
                   [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
                       // With a content reader the body is not in req yet; it is gathered into a
                       // copy, which can then be recorded like the other requests.
                       httplib::Request copy = req;
                       read([&](const char* data, size_t size) {
                           copy.body.append(data, size);
                           return true;
                       });
                       record(copy);
                       res.set_content("sink", "text/plain");
                   });
    m_server->Get("/fail", [this](const httplib::Request& req, httplib::Response& res) {
        record(req);
        res.set_content("fail", "text/plain");
    });
    m_server->Get(R"(/status/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        record(req);
        res.status = std::stoi(req.matches[1]);
        // A 204 response must not carry a body.
        if (res.status != 204) res.set_content("status body " + std::string(req.matches[1]), "text/plain");
    });
    m_server->Get("/bytes", [this](const httplib::Request& req, httplib::Response& res) {
        record(req);
        res.set_content(bytesBody(), "application/octet-stream");
    });
    m_server->Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
        record(req);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content("slow", "text/plain");
    });
    m_server->Get("/gate", [this](const httplib::Request& req, httplib::Response& res) {
        record(req);
        // Has to come after record(), which locks the same non-recursive mutex. The wait below
        // releases it, so openGate() and lastSeen() can get in.
        std::unique_lock lock(m_mutex);
        m_gateReached = true;
        // Bounded so that a failing test cannot hang the server thread.
        m_gateChanged.wait_for(lock, std::chrono::seconds(20), [this] { return m_gateOpen; });
        res.set_content("released", "text/plain");
    });
}

int unusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one, which getsockname then reports. If a call fails,
    // the result is 0.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd); // never listened on: connecting is refused
    return port;
}

} // namespace nettest
