// The HTTP transport of real runs: libcurl's multi interface on a thread of its own, so a
// transfer (TLS handshakes included) moves on between frames instead of one step a frame;
// finished transfers wait for poll() (the frame loop's network phase), which runs their
// callbacks on the caller's thread. No retries, no cookies, no redirects, no headers beyond
// libcurl's minimal ones. TLS peers and host names are always verified. A request's body
// cap stops its transfer as soon as it is passed.
#pragma once
#include "engine/net/Http.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine::net {

struct CurlOptions {
    // An extra trusted certificate (PEM), e.g. a local server's self-signed one. Trusted
    // besides the system's CAs where this libcurl has a CA folder or bundle to keep.
    std::string caFile;
    double connectTimeoutSeconds = 15; // 0: libcurl's own default
    double totalTimeoutSeconds = 60;   // 0: no limit
    // A transfer slower than this many bytes a second for lowSpeedSeconds is given up
    // (a stalled server). lowSpeedSeconds 0: no such limit.
    long lowSpeedBytesPerSecond = 16;
    long lowSpeedSeconds = 20;
};

class CurlTransport final : public HttpTransport {
public:
    explicit CurlTransport(CurlOptions options = {});
    ~CurlTransport() override;

    TransferId start(const HttpRequest& request, std::function<void(HttpResponse)> done) override;
    void cancel(TransferId id) override;
    void poll(int waitMs) override;
    std::size_t inFlight() const override { return m_callbacks.size(); }
    void onFinished(std::function<void()> signal) override;

private:
    struct Transfer;
    void trustExtraCertificate();
    void configure(Transfer& t);
    void run();
    void collectFinished();
    void finish(std::unique_ptr<Transfer> t);
    void release(Transfer& t);

    CurlOptions m_options;
    std::string m_caBundle;  // system bundle + caFile, when no CA folder keeps the system CAs
    void* m_multi = nullptr; // CURLM*; libcurl stays out of this header

    // The caller's thread only.
    std::map<TransferId, std::function<void(HttpResponse)>> m_callbacks; // not yet answered
    TransferId m_nextId = 1;
    bool m_polling = false;

    // Shared with the transfer thread, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::vector<std::unique_ptr<Transfer>> m_toStart;
    std::vector<TransferId> m_toCancel;
    std::vector<std::unique_ptr<Transfer>> m_finished;
    std::function<void()> m_signal;
    bool m_stopping = false;

    // The transfer thread only.
    std::map<TransferId, std::unique_ptr<Transfer>> m_active;
    std::thread m_thread;
};

} // namespace engine::net
