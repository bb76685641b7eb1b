// What the server does with requests and connections that a client would not send: bodies
// past the limit (chunked too), forms with query fields or repeated fields, the API over plain
// HTTP beside HTTPS, connections that send nothing or send slowly, too many connections, and
// paths under /cdn/ that lead out of the content folder.
#include "TestServer.h"

#include "gameserver/http/Certificate.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using gs::test::encode;
using gs::test::Fields;
using gs::test::TempDir;
using gs::test::TestServer;
using namespace std::chrono_literals;

namespace {

// A raw connection from a chosen loopback address (127.0.0.x), to speak as a misbehaving peer.
class Peer {
public:
    // Binds before connecting, so that the server sees `source` as the peer's address and counts
    // the connection under it. A refused connection does not stop the constructor; connected()
    // reports it.
    Peer(int port, const char* source = "127.0.0.1") {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, which lets the kernel pick a free one; many peers can then share
        // one source address.
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        timeval limit{20, 0}; // a send the server never takes fails instead of hanging the test
        setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    ~Peer() { ::close(m_fd); }
    // The destructor closes the descriptor, so a copy would close it a second time, perhaps after
    // the number had gone to another socket.
    Peer(const Peer&) = delete;

    bool connected() const { return m_connected; }
    bool send(std::string_view data) {
        while (!data.empty()) {
            // One call may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write
            // to a closed connection into an error return; without it SIGPIPE would end the whole
            // test program.
            auto n = ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // Everything the server sends until it closes the connection or `wait` passes without a
    // byte; closed() tells which.
    std::string receive(std::chrono::milliseconds wait = 10s) {
        std::string out;
        char buffer[4096];
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            // The wait starts anew after every read, so it limits the silence between bytes and
            // not the whole time. Returning here leaves closed() false.
            if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return out;
            auto n = ::recv(m_fd, buffer, sizeof buffer, 0);
            // Zero is an orderly close and a negative result an error such as a reset; both count
            // as closed, since a server that drops a connection with unread input may reset it.
            if (n <= 0) {
                m_closed = true;
                return out;
            }
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }
    bool closed() const { return m_closed; }

private:
    int m_fd = -1;
    bool m_connected = false, m_closed = false;
};

// Joins the fields in their order and keeps repeated names: mode=a and uid=p1 become
// "mode=a&uid=p1". The tests of repeated fields depend on that.
std::string formOf(const Fields& fields) {
    std::string body;
    for (const auto& [k, v] : fields) body += (body.empty() ? "" : "&") + encode(k) + "=" + encode(v);
    return body;
}

// Without a line end the whole answer is returned, so an empty answer gives an empty line and a
// failed comparison instead of an exception.
std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

Fields spend(const std::string& uid, const std::string& coin) {
    return {{"mode", "consume_coin"}, {"uid", uid}, {"service", "quorvel"}, {"coin", coin}};
}

} // namespace

TEST(RequestBodies, ChunkedBodiesAreCappedLikeAnyOther) {
    TestServer s;
    s.signUp("p1", 10);
    {
        // A small chunked form is read as any form.
        Peer peer(s.port());
        std::string body = formOf(spend("p1", "2"));
        char size[16];
        // A chunk's size is written in hexadecimal: a body of 47 bytes is announced as "2f".
        std::snprintf(size, sizeof size, "%zx", body.size());
        // "Connection: close" lets receive() end with the answer instead of waiting out its ten
        // seconds. The chunk of size 0 ends the body.
        ASSERT_TRUE(
            peer.send("POST /api/update_coin.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                      "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n" +
                      std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n"));
        auto answer = peer.receive();
        EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
        EXPECT_TRUE(answer.ends_with("ok")) << answer;
        EXPECT_EQ(s.balance("p1"), 8);
    }
    // The limit has to hold whatever becomes of the request, so the cases include a method, a
    // content path and an unknown path besides the form the API reads.
    struct Case {
        const char* what;
        std::string head;
    } cases[] = {
        {"API form", "POST /api/update_coin.php HTTP/1.1\r\n"},
        {"other method", "PUT /api/update_coin.php HTTP/1.1\r\n"},
        {"content path", "POST /cdn/assets/live2d/a HTTP/1.1\r\n"},
        {"unknown path", "GET /elsewhere HTTP/1.1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Peer peer(s.port());
        ASSERT_TRUE(peer.send(c.head + "Host: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                       "Transfer-Encoding: chunked\r\n\r\n"));
        // 64 MiB in 1 MiB chunks: the server stops reading long before, so the sender is cut off.
        std::string chunk = "100000\r\n" + std::string(1 << 20, 'a') + "\r\n";
        // Socket buffers still accept data after the server stops reading, so the number of chunks
        // sent varies between runs; only falling short of 64 is checked. The closing chunk of size
        // 0 is never sent.
        int sent = 0;
        while (sent < 64 && peer.send(chunk)) ++sent;
        EXPECT_LT(sent, 64) << "the whole body was taken";
        // Reads off whatever answer came before the close, since closed() turns true only when
        // receive() meets the end.
        peer.receive(5s);
        EXPECT_TRUE(peer.closed());
    }
    EXPECT_EQ(s.postBody("/api/update_coin.php", spend("p1", "1")), "ok") << "the server still answers";
}

TEST(RequestBodies, ASaveWithTheLongestLineFitsTheBodyLimit) {
    TestServer s;
    s.signUp("p1", 10);
    // Each "한" is 3 bytes in UTF-8 and 9 once percent-encoded. The slot is the length modulo 3, so
    // lengths 2000, 1000 and 2001 go to slots 2, 1 and 0 and no save overwrites another.
    auto save = [&](std::size_t chars) {
        std::string line;
        for (std::size_t i = 0; i < chars; ++i) line += "한";
        Fields f = {
            {"mode", "insert"}, {"uid", "p1"},     {"story", "main"},   {"ch", "1"},
            {"ep", "1"},        {"title", "제목"}, {"location", "3"},   {"slotIndex", std::to_string(chars % 3)},
            {"chName", "하나"}, {"curPlace", ""},  {"curScript", line}, {"curBg", "bg"},
            {"curSound", ""},   {"curSub", ""},    {"curCh", ""},       {"curClothes", "A_1_p"}};
        for (int k = 2; k <= 7; ++k) f.push_back({"curClothes" + std::to_string(k), ""});
        return s.post("/api/set_proceed.php", f);
    };
    auto longest = save(2000); // 18 kB percent-encoded
    EXPECT_EQ(longest.status, 200);
    EXPECT_EQ(longest.body, "ok");
    EXPECT_EQ(save(1000).body, "ok");
    // This form's line is only 9 encoded bytes longer than the one accepted above, so the refusal
    // comes from the count of characters and not from the size of the body.
    EXPECT_EQ(save(2001).body, "fail") << "longer than the line a save keeps";
}

TEST(RequestBodies, APostReadsItsFormOnlyAndAFieldGivenTwiceIsRefused) {
    TestServer s;
    s.signUp("p1", 50);
    s.signUp("p2", 50);
    // The query names another payer and a price of 40, so a server that mixed it with the form
    // would change p2's balance or take more than 1 from p1.
    EXPECT_EQ(s.postBody("/api/update_coin.php?uid=p2&coin=40", spend("p1", "1")), "ok");
    EXPECT_EQ(s.balance("p1"), 49);
    EXPECT_EQ(s.balance("p2"), 50) << "the query string does not name the payer";
    // Here the query alone would be a complete spend, yet the empty form decides.
    EXPECT_EQ(s.postBody("/api/update_coin.php?mode=consume_coin&uid=p2&service=quorvel&coin=1", {}), "fail")
        << "a form without fields";

    Fields twice = spend("p1", "1");
    twice.push_back({"uid", "p2"});
    EXPECT_EQ(s.postBody("/api/update_coin.php", twice), "fail");
    twice = spend("p1", "1");
    twice.push_back({"coin", "40"});
    EXPECT_EQ(s.postBody("/api/update_coin.php", twice), "fail");
    EXPECT_EQ(s.getBody("/api/getuser.php?mode=getCoinInfo&uid=p1&uid=p2&service=quorvel"), "fail");
    // The first spend left p1 a credit of 1, which would cover another spend of 1 without touching
    // the balance. The "fail" answers therefore show the refusals, while the balances show that
    // neither second value was used: a coin of 40 would have taken 39 more.
    EXPECT_EQ(s.balance("p1"), 49);
    EXPECT_EQ(s.balance("p2"), 50);
}

TEST(Https, WithBothPortsTheApiAnswersOnTheHttpsPortOnly) {
    // Both ports are open, but the API is switched off on the plain one.
    TestServer s(TestServer::Options{.tls = true, .apiOverHttp = false});
    httplib::Client plain("127.0.0.1", s.port());
    auto r = plain.Get("/api/getuser.php?mode=getCoinInfo&uid=p1&service=quorvel");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    r = plain.Post("/api/signup.php", "uid=p1&service=quorvel&coin=60&first_name=a&last_name=b&version=1",
                   "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403) << "writes too";
    // The status alone would not prove that nothing was written, so the store is asked too; the
    // same sign-up over HTTPS must create the account below.
    EXPECT_FALSE(s.store->account("p1"));
    r = plain.Get("/cdn/assets/live2d/a");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "BUNDLE-A") << "content stays on plain HTTP";
    r = plain.Get("/company/get_freecoin.php?mode=get_app&app=quorvel&platform=android");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);

    httplib::SSLClient tls("127.0.0.1", s.tlsPort());
    tls.set_ca_cert_path(s.certFile().c_str());
    // The server's certificate file serves as the client's CA file, so the check can stay on, and
    // the handshake fails if the server presents a certificate that this file does not vouch for.
    tls.enable_server_certificate_verification(true);
    r = tls.Post("/api/signup.php", "uid=p1&service=quorvel&coin=60&first_name=a&last_name=b&version=1",
                 "application/x-www-form-urlencoded");
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_NE(r->body, "fail");
    EXPECT_TRUE(s.store->account("p1"));
}

TEST(Https, CertificateWarnings) {
    TestServer s(TestServer::Options{.tls = true}); // a certificate valid for two days
    std::time_t now = std::time(nullptr);
    struct Case {
        std::time_t at;
        const char* says; // nullptr: no warning
    } cases[] = {
        {now - 2 * 86400, "is not valid before"},
        {now + 3 * 86400, "expired on"},
        {now, "expires on"}, // within two weeks
    };
    // The moment is an argument, so one certificate can be seen before its start, after its end
    // and close to its end without waiting: with two days of validity, three days from now is past
    // the end.
    for (const auto& c : cases)
        EXPECT_NE(gs::certificateWarning(s.certFile(), c.at).find(c.says), std::string::npos) << c.says;
    TempDir dir;
    std::ofstream(dir.file("bad.pem")) << "not a certificate";
    EXPECT_NE(gs::certificateWarning(dir.file("bad.pem"), now).find("not a PEM"), std::string::npos);
    EXPECT_NE(gs::certificateWarning(dir.file("missing.pem"), now).find("cannot be read"), std::string::npos);
    // Needs the openssl command on the path. Ninety days lie well beyond the two weeks in which a
    // warning is due, and -nodes leaves the key without a passphrase, so nothing prompts.
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 90 -subj /CN=127.0.0.1 -keyout " +
                      dir.file("k.pem") + " -out " + dir.file("c.pem") + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // A minute is added so that the moment checked lies clearly after the certificate's start.
    EXPECT_EQ(gs::certificateWarning(dir.file("c.pem"), std::time(nullptr) + 60), "");
}

TEST(Connections, PastTheLimitsANewConnectionIsToldBusy) {
    gs::ConnectionLimits limits;
    limits.total = 6;
    limits.perAddress = 3;
    TestServer s(TestServer::Options{.limits = limits});
    std::vector<std::unique_ptr<Peer>> idle;
    for (int i = 0; i < 3; ++i) idle.push_back(std::make_unique<Peer>(s.port(), "127.0.0.2"));
    // connect() can succeed before the server has accepted and counted the connection, so this
    // waits up to a second for the count; otherwise the fourth might arrive too early to be
    // refused.
    for (int i = 0; i < 100 && s.http().openConnections() < 3; ++i) std::this_thread::sleep_for(10ms);
    {
        // This peer sends no request: the 503 has to come unasked, as soon as the connection is
        // over the limit.
        Peer fourth(s.port(), "127.0.0.2");
        auto answer = fourth.receive();
        EXPECT_EQ(statusLine(answer), "HTTP/1.1 503 Service Unavailable") << "per address";
    }
    EXPECT_EQ(s.getBody("/api/"), "ok") << "another address still gets in";
    for (int i = 0; i < 2; ++i) idle.push_back(std::make_unique<Peer>(s.port(), "127.0.0.3"));
    // The idle peers make only 3 + 2 = 5, so reaching six relies on the connection behind
    // getBody() staying open.
    for (int i = 0; i < 100 && s.http().openConnections() < 6; ++i) std::this_thread::sleep_for(10ms);
    // A fresh address has no connections of its own, so only the total can refuse it.
    Peer last(s.port(), "127.0.0.4");
    EXPECT_EQ(statusLine(last.receive()), "HTTP/1.1 503 Service Unavailable") << "in all";
    idle.clear();
    // Destroying the peers closes their sockets, but the server notices that in its own time. One
    // connection may remain, as the idle peers were not the only ones.
    for (int i = 0; i < 500 && s.http().openConnections() > 1; ++i) std::this_thread::sleep_for(10ms);
    Peer again(s.port(), "127.0.0.2");
    ASSERT_TRUE(again.send("GET /api/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_TRUE(again.receive().ends_with("ok")) << "room again once they closed";
}

// Connections that hold a worker without finishing a request are closed at their deadline:
// headers sent a line at a time, nothing sent at all, a body that never ends, and a kept-alive
// connection left idle.
TEST(Connections, SlowAndIdleConnectionsAreClosedAtTheirDeadlines) {
    gs::ConnectionLimits limits;
    // Header and idle limits are shorter than the request limit, and each is far below the 15
    // seconds the peers wait, so a silence that long means a deadline was missed.
    limits.headerTimeout = 1s;
    limits.idleTimeout = 1s;
    limits.requestTimeout = 2s;
    TestServer s(TestServer::Options{.limits = limits});
    Peer trickle(s.port()), silent(s.port()), endless(s.port()), kept(s.port());
    // Announces 60000 bytes and sends 5, so the server is left waiting for the rest of the body.
    ASSERT_TRUE(
        endless.send("POST /api/update_coin.php HTTP/1.1\r\nHost: x\r\nContent-Length: 60000\r\n"
                     "Content-Type: application/x-www-form-urlencoded\r\n\r\nmode="));
    ASSERT_TRUE(kept.send("GET /api/ HTTP/1.1\r\nHost: x\r\n\r\n"));
    // Sends from a second thread because the main one must be reading meanwhile to see the close.
    std::thread slow([&] {
        trickle.send("GET /api/ HTTP/1.1\r\n");
        // Forty lines at 250 ms would last ten seconds. Each gap is shorter than the one-second
        // header limit, so a limit that started anew with every line would never close this
        // connection. A failed send ends the loop early.
        for (int i = 0; i < 40 && trickle.send("X-Slow: " + std::to_string(i) + "\r\n"); ++i)
            std::this_thread::sleep_for(250ms);
    });
    trickle.receive(15s);
    EXPECT_TRUE(trickle.closed()) << "headers sent a line at a time";
    // Joined before the test returns, because the thread uses `trickle`, and destroying a thread
    // that is still joinable ends the program.
    slow.join();
    silent.receive(15s);
    EXPECT_TRUE(silent.closed()) << "nothing sent";
    endless.receive(15s);
    EXPECT_TRUE(endless.closed()) << "a body that never ends";
    // HTTP/1.1 keeps a connection open unless told otherwise, so the answer comes first and the
    // close only after the idle time.
    auto answer = kept.receive(15s);
    EXPECT_TRUE(answer.ends_with("ok")) << answer;
    EXPECT_TRUE(kept.closed()) << "left idle after its answer";
}

TEST(Connections, HundredsOfIdleAndSlowConnectionsLeaveRoomForOthers) {
    TestServer s;
    std::vector<std::unique_ptr<Peer>> crowd;
    for (int i = 0; i < 400; ++i) {
        std::string source = "127.0.1." + std::to_string(2 + i / 40);
        crowd.push_back(std::make_unique<Peer>(s.port(), source.c_str()));
        // The blank line that would end the headers is left out, so the request stays unfinished.
        if (i % 2) crowd.back()->send("GET /api/ HTTP/1.1\r\nX-Slow: 1\r\n"); // and never more
    }
    for (int i = 0; i < 300 && s.http().openConnections() < 400; ++i) std::this_thread::sleep_for(10ms);
    // Counted before the sign-up and requests below, which may open connections of their own.
    EXPECT_EQ(s.http().openConnections(), 400);
    s.signUp("p1", 7);
    EXPECT_EQ(s.getBody("/api/getuser.php?mode=getCoinInfo&uid=p1&service=quorvel"), "7");
    EXPECT_EQ(s.get("/cdn/assets/live2d/a").body, "BUNDLE-A");
}

TEST(ContentFiles, OnlyRegularFilesInsideTheContentFolder) {
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directories(dir.path() / "cdn" / "sub");
    std::ofstream(dir.path() / "cdn" / "a") << "A";
    std::ofstream(dir.path() / "cdn" / "sub" / "b.png") << "B";
    std::ofstream(dir.path() / "secret.txt") << "SECRET";
    fs::create_symlink("/etc/passwd", dir.path() / "cdn" / "passwd");
    fs::create_symlink(dir.path() / "secret.txt", dir.path() / "cdn" / "secret.txt");
    // A relative link is resolved from its own folder, so this one leads to cdn/secret.txt, itself
    // a link out of the content folder: two links have to be followed to see where it ends.
    fs::create_symlink("../secret.txt", dir.path() / "cdn" / "sub" / "up.txt");
    fs::create_symlink("sub/b.png", dir.path() / "cdn" / "inside.png");
    // Here a folder in the middle of the path is the link, while the file at its end is a regular
    // one; checking the last name alone would miss it.
    fs::create_symlink(dir.path(), dir.path() / "cdn" / "root");
    TestServer s(TestServer::Options{.cdnDir = (dir.path() / "cdn").string()});
    struct Case {
        const char* path;
        int status;
        const char* body;
    } cases[] = {
        {"/cdn/a", 200, "A"},
        {"/cdn/sub/b.png", 200, "B"},
        {"/cdn/inside.png", 200, "B"}, // a link that stays inside
        {"/cdn/passwd", 404, nullptr}, // links that lead out
        {"/cdn/secret.txt", 404, nullptr},
        {"/cdn/sub/up.txt", 404, nullptr},
        {"/cdn/root/secret.txt", 404, nullptr},
        {"/cdn/a%00.png", 404, nullptr}, // a NUL does not cut the name short
        {"/cdn/a%00", 404, nullptr},
        {"/cdn/sub", 404, nullptr}, // a folder
        {"/cdn/sub/../../secret.txt", 404, nullptr},
        {"/cdn/%2e%2e/secret.txt", 404, nullptr},
    };
    for (const auto& c : cases) {
        auto answer = s.get(c.path);
        EXPECT_EQ(answer.status, c.status) << c.path;
        // A refusal's wording is left open; its body only must not carry the text of the file
        // outside.
        if (c.body) EXPECT_EQ(answer.body, c.body) << c.path;
        else EXPECT_EQ(answer.body.find("SECRET"), std::string::npos) << c.path;
    }
}
