// The scripted transport that scene tests rely on: rules, holding, records, callbacks.
#include "engine/net/fake/FakeTransport.h"

#include <gtest/gtest.h>

using namespace engine::net;

namespace {

HttpRequest get(std::string url) { return {HttpRequest::Method::Get, std::move(url), {}}; }

// Keeps the answers in order of arrival, so one object can serve several requests and show which
// was delivered first. The callback holds this, so the object must outlive the transfers.
struct Calls {
    std::vector<HttpResponse> answers;
    std::function<void(HttpResponse)> callback() {
        return [this](HttpResponse r) { answers.push_back(std::move(r)); };
    }
};

} // namespace

TEST(FakeTransport, LatestMatchingRuleAnswers) {
    FakeTransport fake;
    fake.onPrefix("https://x/api/", "prefix");
    fake.on("https://x/api/a.php?m=1", "exact");
    fake.onMatch([](const FakeRequest& r) { return r.query("m") == "2"; }, FakeTransport::status(500, "boom"));
    fake.on("https://x/api/b.php", [](const FakeRequest& r) { return FakeTransport::ok("got " + *r.field("k")); });

    struct Case {
        HttpRequest request;
        long status;
        std::string body;
    };
    const Case cases[] = {
        {get("https://x/api/a.php?m=1"), 200, "exact"},
        {get("https://x/api/a.php?m=1&z"), 200, "prefix"}, // exact means exact
        {get("https://x/api/a.php?m=2"), 500, "boom"},
        {{HttpRequest::Method::Post, "https://x/api/b.php", {{"k", "v"}}}, 200, "got v"},
        {get("https://x/api/c.php"), 200, "prefix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.url);
        Calls calls;
        fake.start(c.request, calls.callback());
        EXPECT_TRUE(calls.answers.empty());
        fake.poll(0);
        ASSERT_EQ(calls.answers.size(), 1u);
        EXPECT_EQ(calls.answers[0].status, c.status);
        EXPECT_EQ(calls.answers[0].body, c.body);
        EXPECT_EQ(calls.answers[0].failed(), c.status >= 400);
    }
    // A newer rule for the same address replaces the older one.
    fake.on("https://x/api/a.php?m=1", "newer");
    Calls calls;
    fake.start(get("https://x/api/a.php?m=1"), calls.callback());
    fake.poll(0);
    ASSERT_EQ(calls.answers.size(), 1u);
    EXPECT_EQ(calls.answers[0].body, "newer");
}

TEST(FakeTransport, UnansweredRequestFailsAtNextPollUnlessHeld) {
    FakeTransport fake;
    Calls calls;
    fake.start(get("https://x/none"), calls.callback());
    EXPECT_EQ(fake.inFlight(), 1u);
    fake.poll(0);
    ASSERT_EQ(calls.answers.size(), 1u);
    EXPECT_TRUE(calls.answers[0].failed());
    EXPECT_EQ(calls.answers[0].error, "no handler");
    EXPECT_EQ(fake.last().state, FakeRequest::State::Answered);

    fake.holdUnanswered();
    TransferId id = fake.start(get("https://x/none"), calls.callback());
    for (int i = 0; i < 5; ++i) fake.poll(0);
    EXPECT_EQ(calls.answers.size(), 1u);
    EXPECT_EQ(fake.pending(), std::vector<TransferId>{id});
    EXPECT_TRUE(fake.complete(id, FakeTransport::ok("late")));
    EXPECT_EQ(calls.answers.size(), 1u); // delivered by poll, not by complete()
    fake.poll(0);
    ASSERT_EQ(calls.answers.size(), 2u);
    EXPECT_EQ(calls.answers[1].body, "late");
    EXPECT_FALSE(fake.complete(id, FakeTransport::ok()));
}

TEST(FakeTransport, HoldAndAnswerPendingByPrefix) {
    FakeTransport fake;
    fake.onPrefix("https://x/", "default");
    fake.hold("https://x/slow");
    Calls slow, fast;
    fake.start(get("https://x/slow/1"), slow.callback());
    fake.start(get("https://x/slow/2"), slow.callback());
    fake.start(get("https://x/fast"), fast.callback());
    fake.poll(0);
    EXPECT_EQ(fast.answers.size(), 1u);
    EXPECT_TRUE(slow.answers.empty());
    // The return value is the number of waiting transfers that got the answer: none under this
    // prefix, two under the next. They are delivered by the following poll.
    EXPECT_EQ(fake.answerPending("https://x/other", FakeTransport::ok()), 0);
    EXPECT_EQ(fake.answerPending("https://x/slow", FakeTransport::transportError("reset")), 2);
    fake.poll(0);
    ASSERT_EQ(slow.answers.size(), 2u);
    EXPECT_EQ(slow.answers[1].error, "reset");
    EXPECT_EQ(fake.inFlight(), 0u);
}

TEST(FakeTransport, AnswersAfterThePollsAsked) {
    FakeTransport fake;
    fake.on("https://x/a", "a").afterPolls(3);
    fake.on("https://x/b", "b");
    // The general delay is set after both rules, yet it reaches only "b", since "a" has a delay of
    // its own.
    fake.answerAfterPolls(2);
    Calls calls;
    fake.start(get("https://x/a"), calls.callback());
    fake.start(get("https://x/b"), calls.callback());
    std::vector<std::size_t> answeredAfterPoll;
    for (int i = 0; i < 4; ++i) {
        fake.poll(0);
        answeredAfterPoll.push_back(calls.answers.size());
    }
    // Poll 1 delivers nothing, poll 2 delivers "b" with the general delay of 2, poll 3 delivers
    // "a" with its own delay of 3, and poll 4 adds nothing. The later request is therefore
    // answered first.
    EXPECT_EQ(answeredAfterPoll, (std::vector<std::size_t>{0, 1, 2, 2}));
    EXPECT_EQ(calls.answers[0].body, "b");
    EXPECT_EQ(calls.answers[1].body, "a");
}

TEST(FakeTransport, RecordsRequests) {
    FakeTransport fake;
    EXPECT_EQ(fake.last().id, 0u);
    EXPECT_EQ(fake.last().url, "");
    fake.onPrefix("", "ok");
    fake.start(get("https://x/api/info.php?mode=getInfo&uid=a%20b&flag"), [](HttpResponse) {});
    fake.start({HttpRequest::Method::Post, "https://x/api/save.php", {{"uid", "u1"}, {"b", "2"}, {"a", "1"}}},
               [](HttpResponse) {});
    ASSERT_EQ(fake.requests().size(), 2u);
    const FakeRequest& g = fake.requests()[0];
    EXPECT_FALSE(g.isPost());
    EXPECT_EQ(g.path(), "https://x/api/info.php");
    EXPECT_EQ(g.query("mode"), "getInfo");
    EXPECT_EQ(g.query("uid"), "a b");
    EXPECT_EQ(g.query("flag"), "");
    EXPECT_EQ(g.query("none"), std::nullopt);
    const FakeRequest& p = fake.last();
    EXPECT_TRUE(p.isPost());
    EXPECT_EQ(p.form, (FormFields{{"uid", "u1"}, {"b", "2"}, {"a", "1"}}));
    EXPECT_EQ(p.field("b"), "2");
    EXPECT_EQ(p.field("c"), std::nullopt);
    EXPECT_EQ(fake.count("https://x/api/"), 2u);
    EXPECT_EQ(fake.requestsTo("https://x/api/save").size(), 1u);
    EXPECT_EQ(fake.describe(),
              "GET https://x/api/info.php?mode=getInfo&uid=a%20b&flag\n"
              "POST https://x/api/save.php uid=u1&b=2&a=1\n");
    fake.clearRequests();
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(fake.inFlight(), 2u); // the record is gone, the transfers are not
}

TEST(FakeTransport, CallbacksMayStartAndCancelTransfers) {
    FakeTransport fake;
    fake.onPrefix("https://x/", "ok");
    Calls second, chained;
    TransferId secondId = 0;
    int firstCalls = 0;
    fake.start(get("https://x/1"), [&](HttpResponse) {
        ++firstCalls;
        fake.cancel(secondId); // due in this same poll
        fake.start(get("https://x/3"), chained.callback());
    });
    secondId = fake.start(get("https://x/2"), second.callback());
    fake.poll(0);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_TRUE(second.answers.empty());
    EXPECT_TRUE(chained.answers.empty()); // started during the poll: answered at the next
    EXPECT_EQ(fake.requests()[1].state, FakeRequest::State::Cancelled);
    fake.poll(0);
    EXPECT_EQ(chained.answers.size(), 1u);
    EXPECT_TRUE(second.answers.empty());
}

TEST(FakeTransport, DestroyedWhileCurrentStopsBeingCurrent) {
    {
        FakeTransport fake;
        HttpTransport::setCurrent(&fake);
        EXPECT_EQ(&HttpTransport::current(), &fake);
    }
    // The destructor has to clear the current pointer if it points to the object, or later code
    // would reach a dead transport.
    EXPECT_EQ(HttpTransport::currentOrNull(), nullptr);
}
