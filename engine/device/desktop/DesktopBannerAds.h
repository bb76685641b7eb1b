// The desktop's banner advertising: a house banner from the game's own server.
// A load asks GET base + "banner?app=" + app id + "&unit=" + unit id; the answer is
// {"img": picture address, "link": address to open} or "fail" (no banner for that unit).
// A loaded banner is the node "AdBanner" on the persistent root, drawn over the scene at the
// top or bottom of the view; a press opens "link" in the browser.
#pragma once
#include "engine/device/BannerAds.h"

#include <string>

namespace engine::device {

class DesktopBannerAds : public BannerAds {
public:
    // `base` ends with "/" (the setting ad_base).
    explicit DesktopBannerAds(std::string base) : m_base(std::move(base)) {}

    void initialize(const std::string& appId) override;
    std::unique_ptr<BannerView> createBanner(const std::string& unitId, BannerSize size, BannerPlace place) override;

    // The name of the banner's node.
    static constexpr const char* kNodeName = "AdBanner";
    // View units per density-independent unit: a phone is about 360 units wide.
    static constexpr float kPhoneWidth = 360;

private:
    std::string m_base;
    std::string m_appId;
};

} // namespace engine::device
