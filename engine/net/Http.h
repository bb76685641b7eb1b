// HTTP requests as the game sees them: GET, URL-encoded form POST, GET of bytes or a picture.
// A transport does the transfers; the frame loop polls it in the network phase. Tasks await
// a request with `co_await http(request)`; destroying the task cancels the transfer.
#pragma once
#include "engine/core/Current.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Task.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::net {

using FormFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    enum class Method { Get, Post };
    Method method = Method::Get;
    std::string url;
    FormFields form; // POST body fields, sent in this order as application/x-www-form-urlencoded
    // The largest answer body taken; a longer one stops the transfer and fails it with
    // nothing of the body kept. 0: no cap.
    std::size_t maxBodyBytes = 0;
};

struct HttpResponse {
    long status = 0;        // 0 when no HTTP answer arrived
    std::string body;       // raw bytes
    std::string error;      // the transport's error text; empty on a completed transfer
    std::string statusLine; // "HTTP/1.1 404 Not Found" when the transport reports it
    // Failure: the connection failed or the status is outside 2xx (no redirect is followed,
    // so a 3xx answer carries nothing the caller asked for).
    bool failed() const { return !error.empty() || status < 200 || status >= 300; }
    // The text to log for a failure (the status line, or the transport's message).
    std::string errorText() const;
};

// The error text of an answer that passed its request's cap.
std::string bodyTooLargeError(std::size_t cap);
// Enforces the cap on a complete answer (for transports that receive it whole).
void limitBody(HttpResponse& response, std::size_t cap);

using TransferId = std::uint64_t;

class HttpTransport : public Current<HttpTransport> {
public:
    HttpTransport() = default;
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;
    // Stops being the current transport; pending callbacks never run.
    virtual ~HttpTransport();

    // Starts a transfer; `done` runs later, from poll(), exactly once unless cancelled.
    // Never calls `done` from inside start(). Ids are never 0 and never reused.
    virtual TransferId start(const HttpRequest& request, std::function<void(HttpResponse)> done) = 0;
    // Ends the transfer at once; its callback never runs. Unknown or finished ids are ignored.
    virtual void cancel(TransferId id) = 0;
    // Moves transfers on and runs the callbacks of finished ones. Waits up to waitMs for
    // activity when transfers are in flight (headless runs would spin otherwise).
    // Callbacks may start and cancel transfers.
    virtual void poll(int waitMs) = 0;
    // Transfers started and not yet completed or cancelled.
    virtual std::size_t inFlight() const = 0;
    // `signal` is called, from any thread, when a transfer has finished and waits for poll():
    // a loop sleeping until its next frame may wake for it. Transports that finish transfers
    // only inside poll() never call it. An empty function stops the calls.
    virtual void onFinished(std::function<void()> signal) { (void)signal; }

    // Lets holders of a transfer id find out whether this transport still exists.
    std::weak_ptr<HttpTransport*> token() const { return m_token; }

private:
    std::shared_ptr<HttpTransport*> m_token = std::make_shared<HttpTransport*>(this);
};

// Makes `transport` current, polls it in the loop's network phase, holds the virtual clock
// while transfers are in flight and wakes the loop when one finishes. Undone by the destructor.
class TransportBinding {
public:
    // waitMs: how long a network phase may wait for activity while the virtual clock is held.
    TransportBinding(FrameLoop& loop, HttpTransport& transport, int waitMs = 10);
    ~TransportBinding();
    TransportBinding(const TransportBinding&) = delete;
    TransportBinding& operator=(const TransportBinding&) = delete;

private:
    FrameLoop& m_loop;
    HttpTransport& m_transport;
    FrameLoop::HookId m_hook;
};

// %XX-encodes every byte but unreserved characters (A-Z a-z 0-9 - . _ ~), RFC 3986.
std::string percentEncode(std::string_view value);
// name=value pairs joined by '&', each name and value percent-encoded, in the given order.
std::string formEncode(const FormFields& fields);

// co_await http(request) → HttpResponse. Without a current transport the answer is an
// error at once.
class HttpAwaiter {
public:
    explicit HttpAwaiter(HttpRequest r) : m_request(std::move(r)) {}
    HttpAwaiter(HttpAwaiter&&) = default;
    ~HttpAwaiter();
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Task::Handle h);
    HttpResponse await_resume() { return std::move(m_response); }

private:
    HttpRequest m_request;
    HttpResponse m_response;
    TransferId m_id = 0;
    bool m_pending = false;
    std::weak_ptr<HttpTransport*> m_transport;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

inline HttpAwaiter http(HttpRequest request) { return HttpAwaiter(std::move(request)); }
inline HttpAwaiter httpGet(std::string url, std::size_t maxBodyBytes = 0) {
    return http({HttpRequest::Method::Get, std::move(url), {}, maxBodyBytes});
}
inline HttpAwaiter httpPost(std::string url, FormFields form, std::size_t maxBodyBytes = 0) {
    return http({HttpRequest::Method::Post, std::move(url), std::move(form), maxBodyBytes});
}

} // namespace engine::net
