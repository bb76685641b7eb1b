#include "engine/net/curl/CurlTransport.h"

#include "engine/core/Log.h"

#include <curl/curl.h>

#include <sys/stat.h>
#include <algorithm>
#include <fstream>
#include <sstream>

namespace engine::net {

namespace {

void globalInit() {
    // Once per process, before the first handle (not thread-safe in older libcurl).
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) logError(std::string("curl init failed: ") + curl_easy_strerror(rc));
}

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return bool(in) || in.eof();
}

bool isDirectory(const char* path) {
    struct stat st {};
    return path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

CURLM* multiOf(void* m) { return static_cast<CURLM*>(m); }

} // namespace

// Made on the caller's thread, then owned by the transfer thread until it has finished.
struct CurlTransport::Transfer {
    TransferId id = 0;
    HttpRequest request;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string postBody;
    HttpResponse response;
    std::size_t maxBody = 0; // 0: no cap
    bool tooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        if (t->maxBody && t->response.body.size() + size * count > t->maxBody) {
            // Returning less than was given makes libcurl end the transfer.
            t->tooLarge = true;
            return 0;
        }
        t->response.body.append(data, size * count);
        return size * count;
    }
    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
            // The last status line wins (after a 100 Continue, say).
            static_cast<Transfer*>(self)->response.statusLine = std::string(line);
        }
        return size * count;
    }
};

CurlTransport::CurlTransport(CurlOptions options) : m_options(std::move(options)) {
    globalInit();
    trustExtraCertificate();
    m_multi = curl_multi_init();
    if (!m_multi) logError("curl: no multi handle; every request will fail");
    else m_thread = std::thread([this] { run(); });
}

void CurlTransport::trustExtraCertificate() {
    if (m_options.caFile.empty()) return;
    std::string extra;
    if (!readFile(m_options.caFile, extra)) {
        logError("ca_file cannot be read, ignored: " + m_options.caFile);
        m_options.caFile.clear();
        return;
    }
    // With OpenSSL, CURLOPT_CAINFO replaces the CA bundle while the CA folder stays in use.
    // Without a folder, hand libcurl the system bundle and the extra certificate together.
    char* defaultPath = nullptr;
    char* defaultBundle = nullptr;
    if (CURL* probe = curl_easy_init()) {
        curl_easy_getinfo(probe, CURLINFO_CAPATH, &defaultPath);
        curl_easy_getinfo(probe, CURLINFO_CAINFO, &defaultBundle);
        bool haveFolder = isDirectory(defaultPath);
        std::string system;
        if (!haveFolder && defaultBundle && readFile(defaultBundle, system)) m_caBundle = system + "\n" + extra;
        else if (!haveFolder) logWarning("no system CA store found: only ca_file is trusted");
        curl_easy_cleanup(probe);
    }
}

CurlTransport::~CurlTransport() {
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        curl_multi_wakeup(multiOf(m_multi));
        m_thread.join();
    }
    for (auto& [id, t] : m_active) release(*t);
    m_active.clear();
    if (m_multi) curl_multi_cleanup(multiOf(m_multi));
}

void CurlTransport::release(Transfer& t) {
    if (t.easy) {
        curl_multi_remove_handle(multiOf(m_multi), t.easy);
        curl_easy_cleanup(t.easy);
        t.easy = nullptr;
    }
    if (t.headers) curl_slist_free_all(t.headers);
    t.headers = nullptr;
}

void CurlTransport::configure(Transfer& t) {
    const HttpRequest& request = t.request;
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Addresses may come from server answers: never let one reach file:// or other schemes.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_caBundle.empty()) {
        curl_blob blob{m_caBundle.data(), m_caBundle.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    } else if (!m_options.caFile.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, m_options.caFile.c_str());
    }
    if (m_options.connectTimeoutSeconds > 0)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(m_options.connectTimeoutSeconds * 1000));
    if (m_options.totalTimeoutSeconds > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(m_options.totalTimeoutSeconds * 1000));
    // A transfer that stalls is given up long before the overall limit would end it.
    if (m_options.lowSpeedSeconds > 0) {
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, long(std::max(1L, m_options.lowSpeedBytesPerSecond)));
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(m_options.lowSpeedSeconds));
    }
    t.maxBody = request.maxBodyBytes;
    // A declared length over the cap is refused before any of the body arrives.
    if (request.maxBodyBytes) curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxBodyBytes));

    if (request.method == HttpRequest::Method::Post) {
        t.postBody = formEncode(request.form);
        // libcurl's default content type for a POST body is application/x-www-form-urlencoded.
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.postBody.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.postBody.c_str());
        // Large bodies would get "Expect: 100-continue" and a round trip more; an empty
        // "Expect:" only suppresses that header, it sends nothing.
        t.headers = curl_slist_append(nullptr, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
}

TransferId CurlTransport::start(const HttpRequest& request, std::function<void(HttpResponse)> done) {
    auto t = std::make_unique<Transfer>();
    t->id = m_nextId++;
    t->request = request;
    TransferId id = t->id;
    m_callbacks.emplace(id, std::move(done));
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable()) {
            t->response.error = "curl: cannot create a transfer";
            m_finished.push_back(std::move(t)); // reported at the next poll, never from inside start()
            return id;
        }
        m_toStart.push_back(std::move(t));
    }
    curl_multi_wakeup(multiOf(m_multi));
    return id;
}

void CurlTransport::cancel(TransferId id) {
    if (m_callbacks.erase(id) == 0) return;
    if (!m_thread.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        m_toCancel.push_back(id);
    }
    curl_multi_wakeup(multiOf(m_multi));
}

void CurlTransport::onFinished(std::function<void()> signal) {
    std::lock_guard lock(m_mutex);
    m_signal = std::move(signal);
}

void CurlTransport::poll(int waitMs) {
    if (m_polling) return; // a callback polling again: the outer poll goes on
    m_polling = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_polling};

    std::vector<std::unique_ptr<Transfer>> finished;
    {
        std::unique_lock lock(m_mutex);
        if (m_finished.empty() && waitMs > 0 && !m_callbacks.empty())
            m_answered.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return !m_finished.empty(); });
        finished.swap(m_finished);
    }
    // A callback may cancel transfers of this batch or start new ones: look each one up again.
    for (auto& t : finished) {
        auto it = m_callbacks.find(t->id);
        if (it == m_callbacks.end()) continue; // cancelled
        std::function<void(HttpResponse)> done = std::move(it->second);
        m_callbacks.erase(it);
        if (done) done(std::move(t->response));
    }
}

// ---- the transfer thread ------------------------------------------------------------------

void CurlTransport::run() {
    CURLM* multi = multiOf(m_multi);
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> starting;
        std::vector<TransferId> cancelled;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) return;
            starting.swap(m_toStart);
            cancelled.swap(m_toCancel);
        }
        for (auto& t : starting) {
            t->easy = curl_easy_init();
            if (!t->easy) {
                t->response.error = "curl: cannot create a transfer";
                finish(std::move(t));
                continue;
            }
            configure(*t);
            CURLMcode rc = curl_multi_add_handle(multi, t->easy);
            if (rc != CURLM_OK) {
                t->response.error = std::string("curl: ") + curl_multi_strerror(rc);
                curl_easy_cleanup(t->easy);
                t->easy = nullptr;
                finish(std::move(t));
                continue;
            }
            TransferId id = t->id;
            m_active.emplace(id, std::move(t));
        }
        // Started and cancelled ones are both taken before this: a cancel always finds its
        // transfer here, or it has finished already (its answer is then dropped by poll()).
        for (TransferId id : cancelled) {
            auto it = m_active.find(id);
            if (it == m_active.end()) continue;
            release(*it->second);
            m_active.erase(it);
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        collectFinished();
        // Sleeps until a socket is ready, one of libcurl's timers is due or start(),
        // cancel() or the destructor wakes it.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}

void CurlTransport::collectFinished() {
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multiOf(m_multi), &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        if (!t) continue;
        CURLcode result = msg->data.result;
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        t->response.status = status;
        if (result != CURLE_OK) t->response.error = t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(result);
        if (t->tooLarge || result == CURLE_FILESIZE_EXCEEDED) t->response.error = bodyTooLargeError(t->maxBody);
        if (!t->response.error.empty()) {
            // Nothing of a failed transfer is kept (a part of a bundle is no bundle).
            t->response.body.clear();
            t->response.body.shrink_to_fit();
        }
        release(*t); // msg is invalid from here on
        auto it = m_active.find(t->id);
        if (it == m_active.end()) continue;
        std::unique_ptr<Transfer> done = std::move(it->second);
        m_active.erase(it);
        finish(std::move(done));
    }
}

void CurlTransport::finish(std::unique_ptr<Transfer> t) {
    std::lock_guard lock(m_mutex);
    m_finished.push_back(std::move(t));
    m_answered.notify_all();
    // Under the lock: once onFinished({}) has returned, the old signal is never called again.
    if (m_signal) m_signal();
}

} // namespace engine::net
