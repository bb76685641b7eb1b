// A scripted HTTP transport for headless tests: records every request and answers from
// rules the test sets up. Answers are delivered from poll(), like a real transport's.
//
//   FakeTransport fake;
//   fake.on("https://x/api/info.php?mode=a", "25\n");           // exact URL → 200 "25\n"
//   fake.onPrefix("https://x/cdn/", FakeTransport::status(404));
//   fake.hold("https://x/api/slow.php");                         // stays in flight
//   ... run frames ...
//   EXPECT_EQ(fake.last().field("uid"), "abc");
//   fake.answerPending("https://x/api/slow.php", FakeTransport::ok("ok"));
//
// The latest rule that matches a request answers it. A request no rule matches fails with
// the error "no handler" at the next poll (logged), unless holdUnanswered() was asked for.
#pragma once
#include "engine/net/Http.h"

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine::net {

// One request as the fake saw it.
struct FakeRequest {
    enum class State { Pending, Answered, Cancelled };
    TransferId id = 0;
    HttpRequest::Method method = HttpRequest::Method::Get;
    std::string url;
    FormFields form;
    std::size_t maxBodyBytes = 0;
    State state = State::Pending;

    bool isPost() const { return method == HttpRequest::Method::Post; }
    // The URL without its query.
    std::string path() const;
    // The first query value of that name, percent-decoded; nullopt when absent.
    std::optional<std::string> query(std::string_view name) const;
    // The first form field of that name; nullopt when absent.
    std::optional<std::string> field(std::string_view name) const;
    // "GET url" or "POST url name=value&…" (for test failure messages).
    std::string describe() const;
};

// What a rule answers with: a body (status 200), a whole response, or a function of the request.
class FakeAnswer {
public:
    using Responder = std::function<HttpResponse(const FakeRequest&)>;
    FakeAnswer(std::string body);
    FakeAnswer(const char* body) : FakeAnswer(std::string(body)) {}
    FakeAnswer(HttpResponse response);
    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, FakeAnswer> &&
             std::is_invocable_r_v<HttpResponse, F&, const FakeRequest&>) FakeAnswer(F f)
        : m_make(std::move(f)) {}
    HttpResponse operator()(const FakeRequest& r) const { return m_make(r); }

private:
    Responder m_make;
};

class FakeTransport final : public HttpTransport {
public:
    using Match = std::function<bool(const FakeRequest&)>;

    static HttpResponse ok(std::string body = {});
    static HttpResponse status(long code, std::string body = {});
    static HttpResponse transportError(std::string text);

    class Rule {
    public:
        // Answers once the request has been polled n times (1: at the next poll).
        Rule& afterPolls(int n) {
            m_polls = n < 1 ? 1 : n;
            return *this;
        }

    private:
        friend class FakeTransport;
        Match m_match;
        std::optional<FakeAnswer> m_answer; // none: hold the request
        std::optional<int> m_polls;
    };

    FakeTransport() = default;
    ~FakeTransport() override;

    // ---- rules (the latest matching one wins) ----
    Rule& on(std::string url, FakeAnswer answer); // exact URL, query included
    Rule& onPrefix(std::string urlPrefix, FakeAnswer answer);
    Rule& onMatch(Match match, FakeAnswer answer);
    // Matching requests stay in flight until complete() or answerPending().
    Rule& hold(std::string urlPrefix);
    // Requests that no rule matches stay in flight instead of failing.
    void holdUnanswered(bool hold = true) { m_holdUnanswered = hold; }
    // Rules without afterPolls() answer after this many polls (default 1).
    void answerAfterPolls(int n) { m_defaultPolls = n < 1 ? 1 : n; }
    void clearRules() { m_rules.clear(); }

    // ---- what was sent ----
    const std::vector<FakeRequest>& requests() const { return m_requests; }
    // The latest request; one with id 0 and an empty URL when none was sent.
    const FakeRequest& last() const;
    std::vector<FakeRequest> requestsTo(std::string_view urlPrefix) const;
    std::size_t count(std::string_view urlPrefix) const;
    // Ids of the transfers in flight, oldest first.
    std::vector<TransferId> pending() const;
    // Forgets the record; transfers in flight stay in flight.
    void clearRequests() { m_requests.clear(); }
    // Every recorded request, one describe() a line.
    std::string describe() const;

    // ---- answering by hand (delivered at the next poll) ----
    // False when that transfer is not in flight.
    bool complete(TransferId id, HttpResponse response);
    // Answers every transfer in flight (or those whose URL starts with the prefix); returns how many.
    int answerPending(HttpResponse response);
    int answerPending(std::string_view urlPrefix, HttpResponse response);

    // ---- HttpTransport ----
    TransferId start(const HttpRequest& request, std::function<void(HttpResponse)> done) override;
    void cancel(TransferId id) override;
    // Never waits: waitMs is ignored.
    void poll(int waitMs) override;
    std::size_t inFlight() const override { return m_pending.size(); }

private:
    struct Pending {
        FakeRequest request;
        std::function<void(HttpResponse)> done;
        int polls = 0;
        std::optional<HttpResponse> forced;
        std::size_t maxBodyBytes = 0; // the request's cap, applied to the answer
    };
    Rule& addRule(Match match, std::optional<FakeAnswer> answer);
    const Rule* findRule(const FakeRequest& r) const;
    Pending* findPending(TransferId id);
    void setState(TransferId id, FakeRequest::State state);

    std::vector<std::unique_ptr<Rule>> m_rules;
    std::vector<FakeRequest> m_requests;
    std::vector<Pending> m_pending;
    TransferId m_nextId = 1;
    int m_defaultPolls = 1;
    bool m_holdUnanswered = false;
};

} // namespace engine::net
