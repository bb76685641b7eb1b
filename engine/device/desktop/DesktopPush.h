// The desktop's push client: no messaging service, but a registration token made once from
// the system's random source and kept in the private data folder ("push_token"), reported
// to every subscriber. Its dependencies are always available; no message ever arrives.
#pragma once
#include "engine/device/PushClient.h"

#include <filesystem>

namespace engine::device {

class DesktopPushClient : public PushClient {
public:
    // The token file lives in `dataFolder`.
    explicit DesktopPushClient(std::filesystem::path dataFolder);

    void checkDependencies(std::function<void(PushDependency)> done) override;
    // The token (made and stored on first use); empty when it can be neither read nor made.
    const std::string& token();

protected:
    std::string knownToken() override;

private:
    std::filesystem::path m_file;
    std::string m_token;
};

} // namespace engine::device
