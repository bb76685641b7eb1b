// The banner advertisement at the bottom of the main screen: initialised with the build's
// advertising app id when the controller starts, loaded from the game's banner unit (or the
// advertising service's test unit when `isTest` is set in the layout), hidden with its
// controller and shown again with it.
#pragma once
#include "engine/device/BannerAds.h"
#include "engine/scene/Controller.h"

#include <memory>
#include <string>

namespace game {

class BannerAdManager : public engine::scene::ControllerOf<BannerAdManager> {
public:
    static void describe(engine::scene::Operations<BannerAdManager>& ops);

    std::unique_ptr<engine::device::BannerView> banner;
    std::string appId;
    bool isTest = false;

    void started() override;
    void shown() override;
    void hidden() override;

    void RequestBanner();
    void ShowBanner();
    void HideBanner();

private:
    bool m_hiddenWithController = false;
    bool m_hiddenByCall = false;
};

} // namespace game
