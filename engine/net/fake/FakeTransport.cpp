/*
 * Stands in for a network: start() only records a request and queues it with its callback, and
 * poll() decides which queued requests get an answer and then hands the answers out. An answer
 * comes either from one set by hand through complete() or answerPending(), or from the newest
 * matching rule once the request has been polled often enough. The record in m_requests and the
 * queue in m_pending hold separate copies tied together by the transfer id, so the record can be
 * cleared while transfers go on. There is no locking here: callbacks, matchers and responders run
 * inside poll() on its caller's thread.
 */
#include "engine/net/fake/FakeTransport.h"

#include "engine/core/Log.h"

#include <algorithm>

namespace engine::net {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes %XX pairs only: a '+' stays a '+', and a '%' without two hex digits after it is copied
// as it stands, so "a%4" comes back unchanged.
std::string percentDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        int hi, lo;
        // The bound is checked first, so s[i + 1] and s[i + 2] exist when read; lo is set only if
        // hi was a hex digit.
        if (s[i] == '%' && i + 2 < s.size() && (hi = hexValue(s[i + 1])) >= 0 && (lo = hexValue(s[i + 2])) >= 0) {
            // For "%3D" this is 3 * 16 + 13 = 61, the character '='. The two digits are skipped
            // here and the '%' by the loop's own step.
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

// ---- FakeRequest --------------------------------------------------------------------------

std::string FakeRequest::path() const { return url.substr(0, url.find('?')); }

std::optional<std::string> FakeRequest::query(std::string_view name) const {
    std::size_t q = url.find('?');
    if (q == std::string::npos) return std::nullopt;
    std::string_view rest = std::string_view(url).substr(q + 1);
    // A fragment is cut off first, or it would end up in the last value.
    rest = rest.substr(0, rest.find('#'));
    while (true) {
        std::size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        std::size_t eq = pair.find('=');
        // Decoding comes after the split at '&' and '=', so an encoded %26 or %3D inside a value
        // does not break it apart.
        std::string key = percentDecode(pair.substr(0, eq));
        // A name without '=' counts as present with an empty value: for "?a&b=1", query("a") gives
        // "" and not nullopt.
        if (key == name) return eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) return std::nullopt;
        rest = rest.substr(amp + 1);
    }
}

std::optional<std::string> FakeRequest::field(std::string_view name) const {
    for (const auto& [k, v] : form)
        if (k == name) return v;
    return std::nullopt;
}

std::string FakeRequest::describe() const {
    if (!isPost()) return "GET " + url;
    return "POST " + url + " " + formEncode(form);
}

// ---- FakeAnswer ---------------------------------------------------------------------------

FakeAnswer::FakeAnswer(std::string body)
    : m_make([b = std::move(body)](const FakeRequest&) { return FakeTransport::ok(b); }) {}

// The stored response is copied for each call, so one rule can answer any number of requests.
FakeAnswer::FakeAnswer(HttpResponse response) : m_make([r = std::move(response)](const FakeRequest&) { return r; }) {}

// ---- FakeTransport ------------------------------------------------------------------------

HttpResponse FakeTransport::ok(std::string body) { return status(200, std::move(body)); }

HttpResponse FakeTransport::status(long code, std::string body) {
    HttpResponse r;
    r.status = code;
    r.body = std::move(body);
    r.statusLine = "HTTP/1.1 " + std::to_string(code);
    return r;
}

HttpResponse FakeTransport::transportError(std::string text) {
    HttpResponse r;
    r.error = std::move(text);
    return r;
}

// Transfers still in flight are dropped here without their callbacks being run.
FakeTransport::~FakeTransport() = default;

// Rules are held by pointer so that the returned reference, used for afterPolls(), stays valid
// when m_rules grows. clearRules() ends its life.
FakeTransport::Rule& FakeTransport::addRule(Match match, std::optional<FakeAnswer> answer) {
    auto rule = std::make_unique<Rule>();
    rule->m_match = std::move(match);
    rule->m_answer = std::move(answer);
    m_rules.push_back(std::move(rule));
    return *m_rules.back();
}

FakeTransport::Rule& FakeTransport::on(std::string url, FakeAnswer answer) {
    return addRule([u = std::move(url)](const FakeRequest& r) { return r.url == u; }, std::move(answer));
}

FakeTransport::Rule& FakeTransport::onPrefix(std::string urlPrefix, FakeAnswer answer) {
    return addRule([p = std::move(urlPrefix)](const FakeRequest& r) { return r.url.starts_with(p); },
                   std::move(answer));
}

FakeTransport::Rule& FakeTransport::onMatch(Match match, FakeAnswer answer) {
    return addRule(std::move(match), std::move(answer));
}

FakeTransport::Rule& FakeTransport::hold(std::string urlPrefix) {
    // A rule without an answer is what poll() takes as held.
    return addRule([p = std::move(urlPrefix)](const FakeRequest& r) { return r.url.starts_with(p); }, std::nullopt);
}

const FakeTransport::Rule* FakeTransport::findRule(const FakeRequest& r) const {
    for (auto it = m_rules.rbegin(); it != m_rules.rend(); ++it)
        if ((*it)->m_match(r)) return it->get();
    return nullptr;
}

// The reference points into m_requests, so the next start() or clearRequests() may invalidate it;
// copy the request to keep it longer.
const FakeRequest& FakeTransport::last() const {
    static const FakeRequest none;
    return m_requests.empty() ? none : m_requests.back();
}

std::vector<FakeRequest> FakeTransport::requestsTo(std::string_view urlPrefix) const {
    std::vector<FakeRequest> out;
    for (const auto& r : m_requests)
        if (r.url.starts_with(urlPrefix)) out.push_back(r);
    return out;
}

std::size_t FakeTransport::count(std::string_view urlPrefix) const {
    return std::count_if(m_requests.begin(), m_requests.end(),
                         [&](const FakeRequest& r) { return r.url.starts_with(urlPrefix); });
}

std::vector<TransferId> FakeTransport::pending() const {
    std::vector<TransferId> ids;
    for (const auto& p : m_pending) ids.push_back(p.request.id);
    return ids;
}

std::string FakeTransport::describe() const {
    std::string out;
    for (const auto& r : m_requests) out += r.describe() + "\n";
    return out;
}

FakeTransport::Pending* FakeTransport::findPending(TransferId id) {
    for (auto& p : m_pending)
        if (p.request.id == id) return &p;
    return nullptr;
}

// Updates the record only. After clearRequests() the id may no longer be there, and then nothing
// happens.
void FakeTransport::setState(TransferId id, FakeRequest::State state) {
    for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it)
        if (it->id == id) {
            it->state = state;
            return;
        }
}

bool FakeTransport::complete(TransferId id, HttpResponse response) {
    Pending* p = findPending(id);
    if (!p) return false;
    // Only stored here; the next poll() delivers it, ahead of any rule or poll count. A second
    // call before that poll replaces the first answer.
    p->forced = std::move(response);
    return true;
}

int FakeTransport::answerPending(HttpResponse response) { return answerPending("", std::move(response)); }

// An empty prefix matches every URL, which is how the overload without a prefix reaches all
// transfers in flight.
int FakeTransport::answerPending(std::string_view urlPrefix, HttpResponse response) {
    int n = 0;
    for (auto& p : m_pending)
        if (p.request.url.starts_with(urlPrefix)) {
            p.forced = response;
            ++n;
        }
    return n;
}

TransferId FakeTransport::start(const HttpRequest& request, std::function<void(HttpResponse)> done) {
    FakeRequest r;
    r.id = m_nextId++;
    r.method = request.method;
    r.url = request.url;
    r.form = request.form;
    r.maxBodyBytes = request.maxBodyBytes;
    m_requests.push_back(r);
    // The queue takes its own copy, whose state is not updated later; setState() changes the one
    // in m_requests.
    m_pending.push_back(Pending{std::move(r), std::move(done), 0, std::nullopt, request.maxBodyBytes});
    return m_requests.back().id;
}

void FakeTransport::cancel(TransferId id) {
    auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending& p) { return p.request.id == id; });
    if (it == m_pending.end()) return;
    // The callback goes with the entry and is never run. An id that was already answered has left
    // the queue, so its recorded state stays Answered.
    m_pending.erase(it);
    setState(id, FakeRequest::State::Cancelled);
}

void FakeTransport::poll(int) {
    // Decide every answer first, then run callbacks: they may start or cancel transfers,
    // and requests started by them wait for the next poll.
    std::vector<std::pair<TransferId, HttpResponse>> due;
    // Works on a snapshot of ids and looks each one up again, because a responder that starts a
    // transfer can move the entries of m_pending.
    std::vector<TransferId> ids = pending();
    for (TransferId id : ids) {
        Pending* p = findPending(id);
        if (!p) continue;
        // Held and unmatched requests are counted too, so a rule added later may find its number
        // of polls already reached and answer at once.
        ++p->polls;
        if (p->forced) {
            due.emplace_back(id, *p->forced);
            continue;
        }
        FakeRequest request = p->request; // a responder may start transfers: no references kept
        int polls = p->polls;
        // The rule is looked up anew at each poll, so one added while a request is in flight can
        // take it over, even from hold().
        if (const Rule* rule = findRule(request)) {
            if (!rule->m_answer) continue; // held
            // With afterPolls(3) the first two polls pass and the third answers. The responder
            // runs only when the answer is due, not while waiting.
            if (polls >= rule->m_polls.value_or(m_defaultPolls)) due.emplace_back(id, (*rule->m_answer)(request));
            continue;
        }
        if (m_holdUnanswered) continue;
        logWarning("fake transport: no handler for " + request.describe());
        due.emplace_back(id, transportError("no handler"));
    }
    for (auto& [id, response] : due) {
        auto it =
            std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending& p) { return p.request.id == id; });
        if (it == m_pending.end()) continue; // cancelled by an earlier callback
        auto done = std::move(it->done);
        // Must come before the erase, which destroys the entry holding the cap.
        limitBody(response, it->maxBodyBytes);
        // The entry leaves the queue and the record is marked before the callback runs, so the
        // callback sees its own transfer as finished, and a start() inside it cannot disturb an
        // iterator still in use.
        m_pending.erase(it);
        setState(id, FakeRequest::State::Answered);
        if (done) done(std::move(response));
    }
}

} // namespace engine::net
