/*
 * Holds the parts of HTTP that don't depend on how bytes are transferred: tying a transport to the
 * frame loop, encoding forms, capping bodies and suspending a task on a request. A waiting task
 * starts its transfer on the current transport; the loop's network phase polls that transport,
 * whose callback stores the answer and signals the task.
 */
#include "engine/net/Http.h"

#include "engine/core/Log.h"

#include <cassert>

namespace engine::net {

HttpTransport::~HttpTransport() {
    if (currentOrNull() == this) setCurrent(nullptr);
}

// The transport's message wins over the status line; a 2xx status never yields its line, only
// "HTTP 200" or the like.
std::string HttpResponse::errorText() const {
    if (!error.empty()) return error;
    if ((status < 200 || status >= 300) && status != 0 && !statusLine.empty()) return statusLine;
    if (status == 0) return "no answer";
    return "HTTP " + std::to_string(status);
}

std::string bodyTooLargeError(std::size_t cap) {
    return "the answer is larger than " + std::to_string(cap) + " bytes; not taken";
}

void limitBody(HttpResponse& response, std::size_t cap) {
    // A body of exactly `cap` bytes still passes.
    if (cap == 0 || response.body.size() <= cap) return;
    response.body.clear();
    response.body.shrink_to_fit();
    response.error = bodyTooLargeError(cap);
}

// ---- TransportBinding ---------------------------------------------------------------------

TransportBinding::TransportBinding(FrameLoop& loop, HttpTransport& transport, int waitMs)
    : m_loop(loop), m_transport(transport) {
    HttpTransport::setCurrent(&transport);
    HttpTransport* t = &transport;
    Clock* clock = &loop.clock();
    clock->setHold([t] { return t->inFlight() > 0; });
    // Only a held virtual clock waits: a windowed loop is paced by rendering instead.
    m_hook = loop.on(Phase::Network, [t, clock, waitMs] { t->poll(clock->held() ? waitMs : 0); });
    // A loop sleeping until its next frame takes an answer as it comes.
    transport.onFinished([&loop] { loop.wake(); });
}

// Calls into both the transport and the loop, so they must outlive the binding. A different
// transport made current since then is left in place.
TransportBinding::~TransportBinding() {
    m_transport.onFinished({});
    m_loop.remove(m_hook);
    m_loop.clock().setHold({});
    if (HttpTransport::currentOrNull() == &m_transport) HttpTransport::setCurrent(nullptr);
}

// ---- encoding -----------------------------------------------------------------------------

std::string percentEncode(std::string_view value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // Unsigned, so that bytes from 0x80 up index the table correctly: 0xE9 becomes %E9.
    for (unsigned char c : value) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string formEncode(const FormFields& fields) {
    std::string out;
    bool first = true;
    for (const auto& [name, value] : fields) {
        if (!first) out += '&';
        first = false;
        out += percentEncode(name);
        out += '=';
        out += percentEncode(value);
    }
    return out;
}

// ---- HttpAwaiter --------------------------------------------------------------------------

HttpAwaiter::~HttpAwaiter() {
    if (!m_pending) return;
    // The token expires with the transport, and then there is nothing left to cancel.
    if (auto t = m_transport.lock()) (*t)->cancel(m_id);
}

bool HttpAwaiter::await_suspend(Task::Handle h) {
    HttpTransport* transport = HttpTransport::currentOrNull();
    if (!transport) {
        logError("HTTP request without a transport: " + m_request.url);
        m_response.error = "no HTTP transport";
        // Returning false resumes the task at once, with the error as its answer.
        return false;
    }
    TaskSignal signal = suspendForSignal(h);
    m_pending = true;
    m_transport = transport->token();
    std::weak_ptr<bool> alive = m_alive;
    // The callback checks `alive` before touching `this`, since the awaiter may be gone. The
    // signal comes last: by then the answer is stored and the destructor no longer cancels.
    m_id = transport->start(m_request, [this, alive, signal](HttpResponse r) {
        if (alive.expired()) return;
        m_pending = false;
        m_response = std::move(r);
        signal.fire();
    });
    return true;
}

} // namespace engine::net
