// Awaiting HTTP answers inside tasks driven by a real frame loop on the virtual clock.
#include "LoopbackServer.h"
#include "engine/core/FrameLoop.h"
#include "engine/net/curl/CurlTransport.h"
#include "engine/net/fake/FakeTransport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace engine;
using namespace engine::net;
using nettest::LoopbackServer;

namespace {

// Adds nothing to TaskOwner. The tests use it for its lifetime and for stopAllTasks(), the two
// ways in which a running task is cancelled here.
struct Owner : TaskOwner {};

// Written by fetchInto after its request is answered. The tests keep it outside the task so that
// it can still be read once the task is gone; -1 marks a frame and a time that were not filled in.
struct Seen {
    bool resumed = false;
    HttpResponse response;
    long frame = -1;
    double gameTime = -1;
    bool updateRanBefore = false;
};

// The request is taken by value so that it lives in the coroutine across the suspension. The two
// pointers are merely borrowed: what they point to has to be alive whenever the task resumes.
Task fetchInto(HttpRequest request, Seen* seen, const bool* updateRan) {
    seen->response = co_await http(std::move(request));
    seen->resumed = true;
    seen->frame = FrameLoop::current().clock().frame();
    seen->gameTime = FrameLoop::current().clock().time();
    // Copied at the moment of resuming, since the flag changes again later in the same frame.
    seen->updateRanBefore = *updateRan;
}

// Runs frames until the predicate holds; the real-time deadline only guards a hung test.
bool runUntil(FrameLoop& loop, const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The predicate is tested before the first frame, so a condition that already holds runs no
    // frame at all.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        loop.runFrame();
    }
    return true;
}

class HttpTask : public testing::Test {
protected:
    LoopbackServer server;
    FrameLoop loop{true};
    CurlTransport curl;
    // Declared after the loop and the transport it joins, so it is destroyed before both of them.
    TransportBinding binding{loop, curl};
    bool updateRan = false; // reset each frame: tells in which phase a task resumed
    void SetUp() override {
        ASSERT_TRUE(server.running());
        // The flag has to be cleared before the answer is delivered in this phase; otherwise the
        // task would read the true left by the previous frame's Update.
        loop.on(Phase::Network, [this] { updateRan = false; });
        loop.on(Phase::Update, [this] { updateRan = true; });
    }
    std::string url(const char* path) const { return server.base() + path; }
};

} // namespace

TEST_F(HttpTask, AwaitedAnswerResumesTaskInTheNetworkPhase) {
    Owner owner;
    Seen seen;
    // startTask runs the coroutine up to its co_await, so the transfer is in flight before a
    // single frame has run.
    owner.startTask(fetchInto({HttpRequest::Method::Post, url("/echo"), {{"k", "v w"}}}, &seen, &updateRan));
    EXPECT_FALSE(seen.resumed);
    EXPECT_EQ(curl.inFlight(), 1u);
    ASSERT_TRUE(runUntil(loop, [&] { return seen.resumed; }));
    EXPECT_FALSE(seen.response.failed()) << seen.response.errorText();
    EXPECT_EQ(seen.response.body, "echo");
    EXPECT_FALSE(seen.updateRanBefore);
    // The space in the form value "v w" is sent as %20, not as a plus sign.
    EXPECT_EQ(server.lastSeen()->body, "k=v%20w");
}

TEST_F(HttpTask, DestroyingTheOwnerCancelsTheTransfer) {
    auto owner = std::make_unique<Owner>();
    Seen seen;
    owner->startTask(fetchInto({HttpRequest::Method::Get, url("/gate"), {}}, &seen, &updateRan));
    // Waiting for the gate makes sure that the server is already handling the request, so the
    // cancel hits a transfer that is half done.
    ASSERT_TRUE(runUntil(loop, [&] { return server.gateReached(); }));
    EXPECT_EQ(curl.inFlight(), 1u);
    owner.reset();
    EXPECT_EQ(curl.inFlight(), 0u);
    // Releases the answer after the cancel. The frames that follow would resume the task if the
    // transport still held on to it.
    server.openGate();
    for (int i = 0; i < 30; ++i) loop.runFrame();
    EXPECT_FALSE(seen.resumed);
}

TEST_F(HttpTask, StopAllTasksCancelsTheTransfer) {
    Owner owner;
    Seen seen;
    owner.startTask(fetchInto({HttpRequest::Method::Get, url("/gate"), {}}, &seen, &updateRan));
    // A single frame and no wait for the gate: the cancel may come at an earlier stage of the
    // transfer than in the test above.
    loop.runFrame();
    owner.stopAllTasks();
    EXPECT_EQ(curl.inFlight(), 0u);
    server.openGate();
    for (int i = 0; i < 30; ++i) loop.runFrame();
    EXPECT_FALSE(seen.resumed);
}

TEST_F(HttpTask, GameTimeHoldsWhileARequestIsInFlight) {
    Owner owner;
    Seen seen;
    loop.runFrame(); // time moves while nothing is in flight
    const double before = loop.clock().time();
    const long startFrame = loop.clock().frame();
    EXPECT_GT(before, 0.0);
    owner.startTask(fetchInto({HttpRequest::Method::Get, url("/slow"), {}}, &seen, &updateRan));
    bool movedWhileInFlight = false;
    ASSERT_TRUE(runUntil(loop, [&] {
        // Runs between frames, so it sees the time that each frame leaves behind. Time may move
        // again once the task has resumed, hence the first condition.
        if (!seen.resumed && loop.clock().time() != before) movedWhileInFlight = true;
        return seen.resumed;
    }));
    EXPECT_FALSE(movedWhileInFlight);
    // Exact equality is right here, because a held clock keeps the very same double. The frame
    // number goes on counting meanwhile.
    EXPECT_EQ(seen.gameTime, before);
    EXPECT_GT(seen.frame, startFrame);
    EXPECT_FALSE(seen.response.failed()) << seen.response.errorText();
    EXPECT_EQ(seen.response.body, "slow");
    // Free again once the answer is in.
    loop.runFrame();
    // The sum counts from before the request, so it also shows that the frame which brought the
    // answer added no time.
    EXPECT_DOUBLE_EQ(loop.clock().time(), before + Clock::kVirtualFrame);
}

// ---- with the fake transport --------------------------------------------------------------

namespace {

class FakeHttpTask : public testing::Test {
protected:
    FrameLoop loop{true};
    FakeTransport fake;
    TransportBinding binding{loop, fake};
    bool updateRan = false;
};

} // namespace

TEST_F(FakeHttpTask, AnswerArrivesInTheFrameAfterTheRequest) {
    fake.on("https://x/api/info.php?mode=coin", "25\n");
    Owner owner;
    Seen seen;
    owner.startTask(fetchInto({HttpRequest::Method::Get, "https://x/api/info.php?mode=coin", {}}, &seen, &updateRan));
    EXPECT_FALSE(seen.resumed); // never answered from inside start()
    loop.runFrame();
    ASSERT_TRUE(seen.resumed);
    // The count stands at 0 before the first runFrame(), so the answer came in the very next
    // frame.
    EXPECT_EQ(seen.frame, 1);
    EXPECT_EQ(seen.response.body, "25\n");
    EXPECT_EQ(seen.response.status, 200);
}

TEST_F(FakeHttpTask, HeldRequestHoldsTheVirtualClockAndOwnerEndCancelsIt) {
    fake.hold("https://x/");
    auto owner = std::make_unique<Owner>();
    Seen seen;
    owner->startTask(fetchInto({HttpRequest::Method::Get, "https://x/a", {}}, &seen, &updateRan));
    for (int i = 0; i < 10; ++i) loop.runFrame();
    EXPECT_EQ(loop.clock().time(), 0.0);
    EXPECT_FALSE(seen.resumed);
    owner.reset();
    EXPECT_EQ(fake.inFlight(), 0u);
    EXPECT_EQ(fake.last().state, FakeRequest::State::Cancelled);
    loop.runFrame();
    EXPECT_DOUBLE_EQ(loop.clock().time(), Clock::kVirtualFrame);
}

TEST(HttpAwaiterWithoutTransport, AnswersWithAnErrorAtOnce) {
    FrameLoop loop(true);
    // The fixtures' bindings end with their tests, so no transport may be left over from an
    // earlier one.
    ASSERT_EQ(HttpTransport::currentOrNull(), nullptr);
    Owner owner;
    Seen seen;
    bool updateRan = false;
    owner.startTask(fetchInto({HttpRequest::Method::Get, "https://x/a", {}}, &seen, &updateRan));
    // No frame has run: without a transport the await completes inside startTask.
    ASSERT_TRUE(seen.resumed);
    EXPECT_TRUE(seen.response.failed());
    EXPECT_FALSE(seen.response.error.empty());
}

TEST(TransportBindingLife, EndingTheBindingReleasesTransportAndClock) {
    FrameLoop loop(true);
    FakeTransport fake;
    fake.hold("");
    {
        TransportBinding binding(loop, fake);
        EXPECT_EQ(HttpTransport::currentOrNull(), &fake);
        fake.start({HttpRequest::Method::Get, "https://x/a", {}}, [](HttpResponse) {});
        loop.runFrame();
        EXPECT_EQ(loop.clock().time(), 0.0);
    }
    EXPECT_EQ(HttpTransport::currentOrNull(), nullptr);
    loop.runFrame();
    // The fake was never told to answer, yet time moves by one frame: the hold on the clock ends
    // with the binding, not with the request.
    EXPECT_DOUBLE_EQ(loop.clock().time(), Clock::kVirtualFrame);
}

TEST(HttpResponse, OnlyATwoHundredAnswerSucceeds) {
    // Pairs sit on both sides of each limit, 199 with 200 and 299 with 301. Redirects and 304
    // count as failures too, and 0 stands for a response without a status.
    struct Case {
        long status;
        bool failed;
    } cases[] = {{0, true},   {100, true}, {199, true}, {200, false}, {204, false}, {299, false},
                 {301, true}, {302, true}, {304, true}, {404, true},  {500, true}};
    for (const Case& c : cases) {
        HttpResponse r;
        r.status = c.status;
        r.statusLine = "HTTP/1.1 " + std::to_string(c.status) + " Something";
        EXPECT_EQ(r.failed(), c.failed) << c.status;
        if (c.failed && c.status != 0) {
            EXPECT_EQ(r.errorText(), r.statusLine);
        }
    }
}
