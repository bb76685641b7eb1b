// The banner advertisement.
#include "game/settings/BannerAdManager.h"

#include "engine/core/Log.h"
#include "game/server/Settings.h"

namespace game {

using namespace engine::scene;
namespace device = engine::device;

void BannerAdManager::describe(Operations<BannerAdManager>& ops) {
    ops.add("RequestBanner", &BannerAdManager::RequestBanner);
    ops.add("ShowBanner", &BannerAdManager::ShowBanner);
    ops.add("HideBanner", &BannerAdManager::HideBanner);
    ops.field("isTest", &BannerAdManager::isTest);
}

void BannerAdManager::started() {
    appId = Settings::current().ad_app_id;
    device::BannerAds* ads = device::BannerAds::currentOrNull();
    // The platform may offer no banner advertising; `banner` then stays null, which is why the
    // other methods test it.
    if (!ads) {
        engine::logWarning("banner: this platform has no banner advertising");
        return;
    }
    // The service is initialised with the app id before the first banner is requested.
    ads->initialize(appId);
    RequestBanner();
}

void BannerAdManager::RequestBanner() {
    device::BannerAds* ads = device::BannerAds::currentOrNull();
    if (!ads) return;
    const Settings& s = Settings::current();
    // Assigning to the owning pointer destroys a banner left from an earlier request.
    banner = ads->createBanner(isTest ? s.test_banner_unit_id : s.banner_unit_id, device::BannerSize::fullWidth(50),
                               device::BannerPlace::Bottom);
    // The handlers are set before load() so that no event of the loading is missed. They capture
    // nothing, so none depends on this controller still existing.
    banner->onLoaded = [] { engine::logInfo("banner: loaded"); };
    banner->onFailed = [](const std::string& message) { engine::logWarning("banner: failed to load: " + message); };
    banner->onOpening = [] { engine::logInfo("banner: opening"); };
    banner->onClosed = [] { engine::logInfo("banner: closed"); };
    banner->onLeaving = [] { engine::logInfo("banner: leaving the application"); };
    banner->load();
}

void BannerAdManager::ShowBanner() {
    m_hiddenByCall = false;
    if (banner) banner->show();
}

void BannerAdManager::HideBanner() {
    // Remembered even without a banner, and kept apart from the controller's own hiding so that
    // shown() can tell the two.
    m_hiddenByCall = true;
    if (banner) banner->hide();
}

void BannerAdManager::hidden() {
    m_hiddenWithController = true;
    if (banner) banner->hide();
}

// What went with the controller comes back with it; a banner hidden by HideBanner() stays so.
void BannerAdManager::shown() {
    // Does nothing unless hidden() came before, so a first shown() leaves the banner alone.
    if (!m_hiddenWithController) return;
    m_hiddenWithController = false;
    if (banner && !m_hiddenByCall) banner->show();
}

} // namespace game
