// Plain HTTP on a Unix stream socket, as a front on the same machine reaches the server: the
// same answers as on the port, the path taken over only from a socket nothing listens on, and
// the file gone after a clean stop.
#include "ServerProcess.h"
#include "TestServer.h"

#include "gameserver/store/Schema.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

using gs::test::Answer;
using gs::test::ServerProcess;
using gs::test::TempDir;
using gs::test::TestServer;

namespace {

// A socket connected to path; -1 when nothing answers there.
int connectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    return -1;
}

// One request on a connection of its own, closed after the answer. A form makes it a POST.
Answer request(const std::string& path, const std::string& target, const std::string& form = {}) {
    int fd = connectTo(path);
    if (fd < 0) return {};
    std::string text = (form.empty() ? "GET " : "POST ") + target + " HTTP/1.1\r\nHost: localhost\r\n";
    if (!form.empty())
        text += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(form.size()) +
                "\r\n";
    text += "Connection: close\r\n\r\n" + form;
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, n);
    ::close(fd);
    auto end = reply.find("\r\n\r\n");
    if (!reply.starts_with("HTTP/1.1 ") || end == std::string::npos) return {};
    return {std::stoi(reply.substr(9, 3)), reply.substr(end + 4)};
}

bool isSocket(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

std::string contents(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A socket file that nothing listens on, as a killed server leaves it.
void leaveStaleSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::listen(fd, 1);
    ::close(fd);
}

const std::string balanceOf = "/api/getuser.php?mode=getCoinInfo&service=quorvel&uid=";

} // namespace

TEST(UnixSocket, AnswersAsThePortDoes) {
    TempDir dir;
    const std::string path = dir.file("server.sock");
    TestServer s({.unixPath = path});
    s.signUp("u1", 40);
    ASSERT_TRUE(isSocket(path));
    EXPECT_EQ(request(path, balanceOf + "u1").body, s.getBody(balanceOf + "u1"));
    EXPECT_EQ(request(path, balanceOf + "u1").body, "40");
    EXPECT_EQ(request(path, "/api/update_coin.php", "mode=consume_coin&uid=u1&service=quorvel&coin=3").body, "ok");
    EXPECT_EQ(s.balance("u1"), 37);
    EXPECT_EQ(request(path, "/nowhere").status, 404);
}

// Every process on the socket counts as one local peer, as loopback ones share 127.0.0.1.
TEST(UnixSocket, ItsPeersShareOneAddressesLimit) {
    TempDir dir;
    const std::string path = dir.file("server.sock");
    gs::ConnectionLimits limits;
    limits.perAddress = 2;
    TestServer s({.limits = limits, .threads = 1, .unixPath = path});
    int held[2] = {connectTo(path), connectTo(path)};
    ASSERT_GE(held[0], 0);
    ASSERT_GE(held[1], 0);
    EXPECT_EQ(request(path, balanceOf + "nobody").status, 503);
    ::close(held[0]);
    Answer after;
    for (int i = 0; i < 100 && after.status != 200; ++i) {
        usleep(10'000); // the server sees the close in its own time
        after = request(path, balanceOf + "nobody");
    }
    EXPECT_EQ(after.status, 200) << "a place given back is taken again";
    ::close(held[1]);
}

// What is found at the path at start-up: only a socket that nothing listens on is replaced.
TEST(UnixSocket, ThePathIsTakenOverFromAStaleSocketOnly) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>(const std::string& path)> prepare; // keeps what it made alive
        std::string refusal;                                                   // empty: the server starts
        std::string fileAfter; // for a regular file: what it still holds
    };
    const Case cases[] = {
        {"nothing", [](const std::string&) { return nullptr; }, "", ""},
        {"a stale socket",
         [](const std::string& path) {
             leaveStaleSocket(path);
             return nullptr;
         },
         "", ""},
        {"a regular file",
         [](const std::string& path) {
             std::ofstream(path) << "keep me";
             return nullptr;
         },
         "exists and is not a socket", "keep me"},
        {"a folder",
         [](const std::string& path) {
             std::filesystem::create_directory(path);
             return nullptr;
         },
         "exists and is not a socket", ""},
        {"a live server's socket",
         [](const std::string& path) {
             return std::make_shared<TestServer>(TestServer::Options{.seed = false, .unixPath = path});
         },
         "another server listens on the Unix socket", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("server.sock");
        auto kept = c.prepare(path);
        std::string error;
        try {
            TestServer s({.seed = false, .unixPath = path});
            EXPECT_EQ(request(path, balanceOf + "nobody").status, 200);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        if (c.refusal.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_FALSE(std::filesystem::exists(path)) << "removed by the stop";
        } else {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
        if (!c.fileAfter.empty()) {
            EXPECT_EQ(contents(path), c.fileAfter) << "left as it was";
        }
        if (kept) {
            EXPECT_EQ(request(path, balanceOf + "nobody").status, 200) << "the live server still answers";
        }
    }
}

TEST(UnixSocket, APathTooLongForASocketAddressIsRefusedWithTheReason) {
    TempDir dir;
    const std::string path = dir.file(std::string(120, 'x') + ".sock");
    try {
        TestServer s({.seed = false, .unixPath = path});
        FAIL() << "started on " << path;
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("at most 107 fit a socket address"), std::string::npos) << e.what();
    }
}

// The stop removes the server's own socket, never a file that has taken its place.
TEST(UnixSocket, AStopRemovesItsOwnSocketOnly) {
    TempDir dir;
    const std::string path = dir.file("server.sock");
    {
        TestServer s({.seed = false, .unixPath = path});
        ASSERT_TRUE(isSocket(path));
        std::filesystem::remove(path);
        std::ofstream(path) << "someone else's";
    }
    EXPECT_EQ(contents(path), "someone else's");
}

// As scale.sh restarts a process that died: the socket a killed server left is taken over by
// the next one, which has no port of its own.
TEST(UnixSocket, AKilledServersSocketIsTakenOverByTheNextOne) {
    TempDir dir;
    const std::string path = dir.file("server.sock");
    std::string db = gs::test::freshDatabase(dir), error;
    {
        auto open = gs::openDatabase(db, gs::OpenOptions{.create = true}, error);
        ASSERT_TRUE(open && gs::migrate(*open, error)) << error;
        gs::Store(*open).createAccount("u1", 25, "나", "김");
    }
    ServerProcess first(db, {"--unix", path});
    EXPECT_EQ(first.port(), -1) << "--unix alone takes no port";
    EXPECT_EQ(request(path, balanceOf + "u1").body, "25");
    first.kill();
    ASSERT_TRUE(isSocket(path)) << "a killed server leaves its socket behind";
    EXPECT_EQ(request(path, balanceOf + "u1").status, 0);
    ServerProcess next(db, {"--unix", path});
    EXPECT_EQ(request(path, balanceOf + "u1").body, "25");
}
