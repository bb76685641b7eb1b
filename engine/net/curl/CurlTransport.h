// The HTTP transport of real runs: libcurl's multi interface, driven by poll() from the
// frame loop's network phase. No retries, no cookies, no redirects, no headers beyond
// libcurl's minimal ones. TLS peers and host names are always verified. A request's body
// cap stops its transfer as soon as it is passed.
#pragma once
#include "engine/net/Http.h"

#include <map>
#include <memory>
#include <string>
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
    std::size_t inFlight() const override { return m_transfers.size(); }

private:
    struct Transfer;
    void configure(Transfer& t, const HttpRequest& request);
    void collectFinished(std::vector<TransferId>& finished);
    void release(Transfer& t);

    CurlOptions m_options;
    std::string m_caBundle;  // system bundle + caFile, when no CA folder keeps the system CAs
    void* m_multi = nullptr; // CURLM*; libcurl stays out of this header
    std::map<TransferId, std::unique_ptr<Transfer>> m_transfers;
    TransferId m_nextId = 1;
    bool m_polling = false;
};

} // namespace engine::net
