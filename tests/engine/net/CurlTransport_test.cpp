// The libcurl transport against a loopback server: what arrives, failure classes, TLS trust,
// cancellation and callbacks that start or cancel transfers.
#include "engine/net/curl/CurlTransport.h"
#include "LoopbackServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using namespace engine::net;
using nettest::LoopbackServer;
using nettest::TestCertificate;
using testing::HasSubstr;

namespace {

// Polls until the predicate holds; the deadline only guards against a hung test.
bool pollUntil(HttpTransport& t, const std::function<bool()>& done) {
    // The deadline is tested only while the predicate is false, so a condition met by the very
    // last poll still counts as success.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        t.poll(10);
    }
    return true;
}

// The callback captures this, so an Outcome must stay in place and outlive its transfer. Counting
// the calls, rather than setting a flag, lets a test notice a second delivery for the same
// request.
struct Outcome {
    int calls = 0;
    HttpResponse response;
    std::function<void(HttpResponse)> callback() {
        return [this](HttpResponse r) {
            ++calls;
            response = std::move(r);
        };
    }
};

HttpRequest get(std::string url) { return {HttpRequest::Method::Get, std::move(url), {}}; }
HttpRequest post(std::string url, FormFields form) {
    return {HttpRequest::Method::Post, std::move(url), std::move(form)};
}

// Starts one request and polls until its callback has run.
HttpResponse fetch(HttpTransport& t, const HttpRequest& request) {
    Outcome out;
    t.start(request, out.callback());
    // EXPECT_ is used because ASSERT_ returns without a value, which a function returning
    // HttpResponse cannot do. After a timeout the caller gets the default response and fails on
    // its own checks too.
    EXPECT_TRUE(pollUntil(t, [&] { return out.calls > 0; })) << request.url;
    EXPECT_EQ(out.calls, 1);
    // A finished transfer must have left the count by the time the poll that delivered it returns.
    EXPECT_EQ(t.inFlight(), 0u);
    return out.response;
}

// The server outlives the transport, so the transport's idle connections close first.
class CurlHttp : public testing::Test {
protected:
    LoopbackServer server;
    CurlTransport curl;
    // A fatal failure in SetUp() makes gtest skip the test body, so no test talks to a server that
    // did not start.
    void SetUp() override { ASSERT_TRUE(server.running()); }
};

} // namespace

TEST_F(CurlHttp, GetQueryArrivesAsSent) {
    // The target mixes unreserved characters with ready-made separators. It has to reach the
    // server unchanged, so the transport may not encode a URL a second time.
    const std::string target = "/echo?mode=getInfo&uid=AbC-123_x.y~z&n=42";
    HttpResponse r = fetch(curl, get(server.base() + target));
    EXPECT_FALSE(r.failed()) << r.errorText();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "echo");
    auto seen = server.lastSeen();
    // The optional is empty if no request arrived, so this must stop the test before the
    // dereferences below.
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, "GET");
    EXPECT_EQ(seen->target, target);
    EXPECT_TRUE(seen->body.empty());
}

TEST_F(CurlHttp, PostSendsFieldsInOrderUrlEncoded) {
    FormFields form = {{"uid", "abc"}, {"text", "a b&c=d"}, {"ko", "한글"}, {"plus", "1+1"}, {"empty", ""}, {"a", "z"}};
    HttpResponse r = fetch(curl, post(server.base() + "/echo", form));
    EXPECT_FALSE(r.failed()) << r.errorText();
    auto seen = server.lastSeen();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, "POST");
    EXPECT_EQ(seen->target, "/echo");
    EXPECT_EQ(seen->body, "uid=abc&text=a%20b%26c%3Dd&ko=%ED%95%9C%EA%B8%80&plus=1%2B1&empty=&a=z");
    auto header = [&](const char* name) {
        auto it = seen->headers.find(name);
        return it == seen->headers.end() ? std::string("(absent)") : it->second;
    };
    EXPECT_EQ(header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(header("Expect"), "(absent)");
    EXPECT_EQ(header("Cookie"), "(absent)");
    EXPECT_EQ(header("User-Agent"), "(absent)");
}

TEST_F(CurlHttp, LargePostBodyIsSentWithoutExpectContinue) {
    // 2 << 20 is 2,097,152 bytes, large enough for libcurl to add an Expect: 100-continue header
    // by itself. The small form in the test before would not bring that out.
    std::string big(2 << 20, 'x');
    HttpResponse r = fetch(curl, post(server.base() + "/sink", {{"data", big}}));
    EXPECT_FALSE(r.failed()) << r.errorText();
    auto seen = server.lastSeen();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->body, "data=" + big);
    EXPECT_EQ(seen->headers.count("Expect"), 0u);
}

TEST_F(CurlHttp, FailureClasses) {
    // Separates an HTTP error status from a transport failure. A 404 counts as failed but keeps
    // its status and body, while the error field stays empty.
    struct Case {
        std::string url;
        bool failed;
        long status;
        std::string body;
    };
    const Case cases[] = {
        {server.base() + "/status/404", true, 404, "status body 404"},
        {server.base() + "/status/500", true, 500, "status body 500"},
        {server.base() + "/status/400", true, 400, "status body 400"},
        {server.base() + "/status/204", false, 204, ""},
        // A refusal word is an answer, not a transport failure.
        {server.base() + "/fail", false, 200, "fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HttpResponse r = fetch(curl, get(c.url));
        EXPECT_EQ(r.failed(), c.failed);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
        EXPECT_TRUE(r.error.empty()) << r.error;
        if (c.failed) {
            // With an empty error field the text has to come from the HTTP answer, so it must at
            // least contain the number, such as "404".
            EXPECT_THAT(r.errorText(), HasSubstr(std::to_string(c.status)));
        }
    }
}

TEST_F(CurlHttp, ConnectionRefusedCarriesErrorText) {
    // The port was bound for a moment and closed again, so the connection attempt should be
    // refused at once instead of running into a timeout.
    int port = nettest::unusedPort();
    ASSERT_GT(port, 0);
    HttpResponse r = fetch(curl, get("http://127.0.0.1:" + std::to_string(port) + "/echo"));
    EXPECT_TRUE(r.failed());
    // Status 0 means that no HTTP answer came. In that case errorText() has nothing but the
    // transport's own error to pass on.
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(r.errorText(), r.error);
}

TEST_F(CurlHttp, OnlyHttpSchemesAreFetched) {
    HttpResponse r = fetch(curl, get("file:///etc/hostname"));
    EXPECT_TRUE(r.failed());
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(r.body.empty());
}

TEST_F(CurlHttp, BinaryBodyRoundTrip) {
    HttpResponse r = fetch(curl, get(server.base() + "/bytes"));
    ASSERT_FALSE(r.failed()) << r.errorText();
    // The size is checked first, and the contents are compared inside EXPECT_TRUE so that a
    // mismatch does not print the binary data. The body starts with a zero byte, so handling it as
    // a C string would cut it to nothing.
    ASSERT_EQ(r.body.size(), LoopbackServer::kBytesSize);
    EXPECT_TRUE(r.body == LoopbackServer::bytesBody());
}

TEST_F(CurlHttp, CancelledTransferNeverCallsBack) {
    // Cancelled before the first poll, and cancelled while the server holds the answer.
    Outcome early, held, later;
    TransferId a = curl.start(get(server.base() + "/echo"), early.callback());
    curl.cancel(a);
    TransferId b = curl.start(get(server.base() + "/gate"), held.callback());
    EXPECT_EQ(curl.inFlight(), 1u);
    ASSERT_TRUE(pollUntil(curl, [&] { return server.gateReached(); }));
    curl.cancel(b);
    curl.cancel(b);     // twice: ignored
    curl.cancel(12345); // unknown: ignored
    EXPECT_EQ(curl.inFlight(), 0u);
    server.openGate();
    // A later transfer completing shows that polling went on past the cancelled ones.
    curl.start(get(server.base() + "/echo"), later.callback());
    ASSERT_TRUE(pollUntil(curl, [&] { return later.calls > 0; }));
    for (int i = 0; i < 5; ++i) curl.poll(1);
    EXPECT_EQ(early.calls, 0);
    EXPECT_EQ(held.calls, 0);
    EXPECT_EQ(later.calls, 1);
}

TEST_F(CurlHttp, CallbacksMayStartAndCancelTransfers) {
    Outcome held, chained;
    TransferId gated = curl.start(get(server.base() + "/gate"), held.callback());
    int firstCalls = 0;
    curl.start(get(server.base() + "/echo"), [&](HttpResponse r) {
        ++firstCalls;
        EXPECT_FALSE(r.failed());
        curl.cancel(gated);
        curl.start(post(server.base() + "/echo", {{"next", "1"}}), chained.callback());
    });
    ASSERT_TRUE(pollUntil(curl, [&] { return chained.calls > 0; }));
    server.openGate();
    for (int i = 0; i < 5; ++i) curl.poll(1);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(held.calls, 0);
    EXPECT_EQ(chained.calls, 1);
    EXPECT_FALSE(chained.response.failed());
    // The cancelled /gate request may reach the server after the chained one (its own
    // connection, sent before the cancel): look for the chained one among all that came.
    std::vector<std::string> posted;
    for (const auto& seen : server.seen())
        if (seen.method == "POST") posted.push_back(seen.body);
    EXPECT_EQ(posted, std::vector<std::string>{"next=1"});
}

// Transfers go on between polls (on the transport's own thread) and say when one has
// finished, so a loop sleeping until its next frame can take the answer at once; the
// callback still runs from poll() only.
TEST_F(CurlHttp, TransfersFinishBetweenPollsAndSignalIt) {
    std::mutex m;
    std::condition_variable cv;
    int signals = 0;
    curl.onFinished([&] {
        std::lock_guard lock(m);
        ++signals;
        cv.notify_all();
    });
    Outcome out;
    curl.start(get(server.base() + "/echo"), out.callback());
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return signals > 0; }));
    }
    EXPECT_EQ(out.calls, 0);
    EXPECT_EQ(curl.inFlight(), 1u);
    curl.poll(0);
    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(out.response.body, "echo");
    EXPECT_EQ(curl.inFlight(), 0u);

    curl.onFinished({});
    Outcome second;
    curl.start(get(server.base() + "/echo"), second.callback());
    ASSERT_TRUE(pollUntil(curl, [&] { return second.calls > 0; }));
    std::lock_guard lock(m);
    EXPECT_EQ(signals, 1) << "no signal once it is taken away";
}

TEST_F(CurlHttp, TotalTimeOutEndsTransfer) {
    // The gate holds its answer for up to 20 seconds, so the limit of 0.2 seconds has to end the
    // transfer first. The test needs its own transport because the fixture's one uses default
    // options.
    CurlTransport quick(CurlOptions{.totalTimeoutSeconds = 0.2});
    HttpResponse r = fetch(quick, get(server.base() + "/gate"));
    EXPECT_TRUE(r.failed());
    EXPECT_FALSE(r.error.empty());
    server.openGate();
}

TEST_F(CurlHttp, DestroyingTheTransportDropsTransfersInFlight) {
    Outcome out;
    {
        // The inner scope destroys the transport while the server still holds the answer. The
        // Outcome lives outside it, so a callback made during destruction would be counted as
        // well.
        CurlTransport local;
        local.start(get(server.base() + "/gate"), out.callback());
        ASSERT_TRUE(pollUntil(local, [&] { return server.gateReached(); }));
    }
    server.openGate();
    EXPECT_EQ(out.calls, 0);
}

// ---- HTTPS --------------------------------------------------------------------------------

class CurlHttps : public testing::Test {
protected:
    // Declared before the server, so it is destroyed after it: the certificate directory is
    // removed once the server has stopped. The server is a pointer because it may only be built
    // after valid() has been checked.
    TestCertificate cert;
    std::unique_ptr<LoopbackServer> server;
    void SetUp() override {
        ASSERT_TRUE(cert.valid());
        server = std::make_unique<LoopbackServer>(&cert);
        ASSERT_TRUE(server->running());
    }
};

TEST_F(CurlHttps, SelfSignedCertificateTrustedThroughCaFile) {
    // The self-signed certificate is its own issuer, so naming its file as the CA file is enough
    // to complete the chain.
    CurlTransport curl(CurlOptions{.caFile = cert.certFile()});
    HttpResponse r = fetch(curl, post(server->base() + "/echo", {{"uid", "x y"}}));
    EXPECT_FALSE(r.failed()) << r.errorText();
    EXPECT_EQ(r.body, "echo");
    ASSERT_TRUE(server->lastSeen());
    EXPECT_EQ(server->lastSeen()->body, "uid=x%20y");
}

TEST_F(CurlHttps, SelfSignedCertificateRefusedWithoutCaFile) {
    CurlTransport curl;
    HttpResponse r = fetch(curl, get(server->base() + "/echo"));
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.error, HasSubstr("certificate"));
    // The client gives up during the TLS handshake, before it sends any HTTP request, so the
    // server has nothing to record.
    EXPECT_TRUE(server->seen().empty());
}

TEST_F(CurlHttps, HostNameIsVerifiedToo) {
    // The certificate names 127.0.0.1 only.
    CurlTransport curl(CurlOptions{.caFile = cert.certFile()});
    // The issuer is trusted here exactly as in the passing test, so the name in the URL is the
    // only thing left to refuse.
    HttpResponse r = fetch(curl, get("https://localhost:" + std::to_string(server->port()) + "/echo"));
    EXPECT_TRUE(r.failed());
    EXPECT_THAT(r.error, HasSubstr("localhost"));
    EXPECT_TRUE(server->seen().empty());
}

TEST_F(CurlHttps, UnreadableCaFileIsIgnored) {
    // A CA file that cannot be read must not switch verification off: the self-signed server is
    // refused just as it is without the option.
    CurlTransport curl(CurlOptions{.caFile = cert.certFile() + ".missing"});
    HttpResponse r = fetch(curl, get(server->base() + "/echo"));
    EXPECT_TRUE(r.failed());
    EXPECT_THAT(r.error, HasSubstr("certificate"));
}
