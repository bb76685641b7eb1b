// A real server on a free loopback port with the fixture world, a settable clock and an
// HTTP client: what every server test starts from.
#pragma once
#include "gameserver/api/Api.h"
#include "gameserver/http/HttpServer.h"

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gs::test {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Percent-encodes a query or form value.
std::string encode(std::string_view value);

// The fixture content folder in the source tree.
std::string fixtureContent();

// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// A new, empty database for one server: a file in dir, or, when QUORVEL_TEST_DB names a
// PostgreSQL database (tests/gameserver/postgres.sh sets it), a schema of its own there.
std::string freshDatabase(const TempDir& dir);

struct Answer {
    int status = 0; // 0: no HTTP answer
    std::string body;
};

class TestServer {
public:
    struct Options {
        bool seed = true;        // load the fixture world
        bool tls = false;        // also serve HTTPS with a fresh self-signed certificate
        std::string dbPath;      // empty: freshDatabase()
        bool apiOverHttp = true; // the test client speaks plain HTTP
        std::string cdnDir;      // empty: the fixture's cdn/
        std::int64_t walLimitBytes = gs::OpenOptions{}.walLimitBytes;
        gs::ConnectionLimits limits = {};
        int threads = 0;                           // serving threads; 0: the server's default
        int poolSize = gs::OpenOptions{}.poolSize; // PostgreSQL's connections
        std::string unixPath;                      // also serve plain HTTP on this Unix socket
    };
    TestServer();
    explicit TestServer(Options options);
    ~TestServer();

    // GET of a path ("/api/getuser.php?…"); POST of form fields in the given order.
    Answer get(const std::string& path);
    Answer post(const std::string& path, const Fields& fields);
    // The bodies alone.
    std::string getBody(const std::string& path) { return get(path).body; }
    std::string postBody(const std::string& path, const Fields& fields) { return post(path, fields).body; }

    // A player signed up through the API; the balance set directly afterwards when given.
    void signUp(const std::string& uid, std::int64_t coins = -1);
    std::int64_t balance(const std::string& uid) { return store->account(uid).value().coin; }
    std::int64_t credit(const std::string& uid) { return store->account(uid).value().credit; }

    int port() const { return m_server->port(); }
    int tlsPort() const { return m_server->tlsPort(); }
    std::string certFile() const { return m_dir.file("cert.pem"); }
    const HttpServer& http() const { return *m_server; }
    // Stops serving; the database and the store stay.
    void stopServing() { m_server->stop(); }
    void setTime(std::time_t t) { m_now.store(t); }

    std::unique_ptr<Database> db;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Content> content;
    std::unique_ptr<Store> store;
    std::unique_ptr<Api> api;

private:
    TempDir m_dir;
    std::atomic<std::time_t> m_now;
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<httplib::Client> m_client;
};

} // namespace gs::test
