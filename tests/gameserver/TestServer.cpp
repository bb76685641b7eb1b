// The server fixture: database in a temporary folder, the fixture world, HttpServer on port 0.
#include "TestServer.h"

#include "gameserver/core/Log.h"
#include "gameserver/store/Schema.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>

namespace gs::test {

// Letters, digits and "-_.~" pass through, and other bytes become a percent sign and two hex
// digits. It works on bytes, so one UTF-8 character can give several groups: "김" becomes
// %EA%B9%80.
std::string encode(std::string_view value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The byte is read as unsigned because isalnum is undefined for negative values and a negative
    // shift result would index before the hex table.
    for (unsigned char ch : value) {
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            out.push_back(static_cast<char>(ch));
        } else {
            out.push_back('%');
            // The high half comes first: ':' is 0x3A, so this appends '3' and the next line 'A'.
            out.push_back(hex[ch >> 4]);
            out.push_back(hex[ch & 15]);
        }
    }
    return out;
}

// The environment variable wins over the path compiled in, so a built test can run against a
// source tree that has been moved.
std::string fixtureContent() {
    const char* root = std::getenv("QUORVEL_SOURCE_DIR");
    return std::string(root ? root : QUORVEL_SOURCE_DIR) + "/tests/gameserver/fixtures/content";
}

TempDir::TempDir() {
    std::random_device rd;
    m_path =
        std::filesystem::temp_directory_path() / ("gameserver-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    // The error_code form does not throw on a file system error, which matters because an
    // exception leaving a destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string freshDatabase(const TempDir& dir) {
    const char* shared = std::getenv("QUORVEL_TEST_DB");
    if (!shared || !*shared) return dir.file("server.db");
    static std::atomic<int> made{0};
    // The process id separates test programs running at the same time, and the counter separates
    // servers within one program.
    std::string schema = "test_" + std::to_string(getpid()) + "_" + std::to_string(++made);
    std::string error;
    auto db = openDatabase(shared, {}, error);
    if (!db) throw std::runtime_error("test database: " + error);
    db->write([&](Connection& c) { c.exec("CREATE SCHEMA " + schema); });
    std::string address = shared;
    // The search path makes connections opened with this address use the new schema. The equals
    // sign inside the option is written %3D because the option is itself a query value, and "&" is
    // used when the address already has a query.
    return address + (address.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
}

TestServer::TestServer() : TestServer(Options{}) {}

// Builds from the bottom up: database and schema first, then the objects that hold references to
// it, then the fixture world, and the HTTP server last, so that it never answers from a half-built
// state. Any failing step throws.
TestServer::TestServer(Options options) : m_now(std::time(nullptr)) {
    setLogEnabled(false);
    std::string path = options.dbPath.empty() ? freshDatabase(m_dir) : options.dbPath;
    std::string error;
    db = openDatabase(
        path, OpenOptions{.create = true, .walLimitBytes = options.walLimitBytes, .poolSize = options.poolSize}, error);
    if (!db || !migrate(*db, error)) throw std::runtime_error("test database: " + error);
    settings = std::make_unique<Settings>(*db);
    content = std::make_unique<Content>(*db);
    // The clock is read through m_now at each call, so setTime takes effect on a running server.
    store = std::make_unique<Store>(*db, [this] { return m_now.load(); });
    api = std::make_unique<Api>(*store, *content, *settings);
    if (options.seed) {
        World world;
        if (!loadWorld(fixtureContent(), world, error)) throw std::runtime_error("fixture world: " + error);
        content->replace(world);
    }
    ServerOptions so;
    so.port = 0;
    so.cdnDir = options.cdnDir.empty() ? fixtureContent() + "/cdn" : options.cdnDir;
    so.apiOverHttp = options.apiOverHttp;
    so.limits = options.limits;
    so.threads = options.threads;
    so.unixPath = options.unixPath;
    if (options.tls) {
        std::string cmd =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
            " -addext subjectAltName=IP:127.0.0.1 -keyout " +
            m_dir.file("key.pem") + " -out " + m_dir.file("cert.pem") + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
        so.tlsPort = 0;
        so.certFile = m_dir.file("cert.pem");
        so.keyFile = m_dir.file("key.pem");
    }
    m_server = std::make_unique<HttpServer>(*api, so);
    if (!m_server->start(error)) throw std::runtime_error("test server: " + error);
    // The real ports are known only after start(), since port 0 was requested.
    api->setListeners(m_server->port(), m_server->tlsPort());
    m_client = std::make_unique<httplib::Client>("127.0.0.1", m_server->port());
    m_client->set_keep_alive(true);
    m_client->set_tcp_nodelay(true);
}

TestServer::~TestServer() {
    // The client goes first, so its kept-alive connection is closed before the server is stopped.
    m_client.reset();
    m_server->stop();
}

Answer TestServer::get(const std::string& path) {
    auto r = m_client->Get(path.c_str());
    // No answer at all gives status 0 and an empty body, which a test can tell from an HTTP error.
    if (!r) return {};
    return {r->status, r->body};
}

Answer TestServer::post(const std::string& path, const Fields& fields) {
    std::string body;
    for (const auto& [k, v] : fields) body += (body.empty() ? "" : "&") + encode(k) + "=" + encode(v);
    auto r = m_client->Post(path.c_str(), body, "application/x-www-form-urlencoded");
    if (!r) return {};
    return {r->status, r->body};
}

void TestServer::signUp(const std::string& uid, std::int64_t coins) {
    auto body = postBody("/api/signup.php", {{"uid", uid},
                                             {"service", "quorvel"},
                                             {"coin", "60"},
                                             {"first_name", "나"},
                                             {"last_name", "김"},
                                             {"version", "0.1.0"}});
    ASSERT_NE(body, "fail") << "sign-up of " << uid;
    if (coins >= 0) {
        // The grant is the difference from the present balance, so it may be negative: a start of
        // 60 and a wanted 30 grants -30. A negative coins argument skips this and keeps the
        // starting balance.
        auto now = store->grantCoins(uid, coins - balance(uid));
        ASSERT_EQ(now, coins);
    }
}

} // namespace gs::test
