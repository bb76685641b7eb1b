#include "engine/net/Http.h"

#include <cassert>

namespace engine::net {

namespace {
HttpTransport* g_transport = nullptr;
}

HttpTransport& HttpTransport::current() {
    assert(g_transport && "no HTTP transport installed");
    return *g_transport;
}

void HttpTransport::setCurrent(HttpTransport* t) { g_transport = t; }

std::string HttpResponse::errorText() const {
    if (!error.empty()) return error;
    if (status == 0) return "no answer";
    return "HTTP " + std::to_string(status);
}

std::string percentEncode(std::string_view value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~';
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
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += percentEncode(name);
        out += '=';
        out += percentEncode(value);
    }
    return out;
}

HttpAwaiter::~HttpAwaiter() {
    if (m_pending && g_transport) g_transport->cancel(m_id);
}

void HttpAwaiter::await_suspend(Task::Handle h) {
    TaskSignal signal = suspendForSignal(h);
    m_pending = true;
    std::weak_ptr<bool> alive = m_alive;
    m_id = HttpTransport::current().start(m_request, [this, alive, signal](HttpResponse r) {
        if (alive.expired()) return;
        m_pending = false;
        m_response = std::move(r);
        signal.fire();
    });
}

} // namespace engine::net
