// A banner-advertising client: initialised once with the app's id; a banner view is made
// from an ad unit id, a size and a place on the screen, then loaded, shown and hidden. It
// reports five events. The view ends (and leaves the screen) when destroyed.
//
//   BannerAds::currentOrNull()->initialize(appId);
//   auto banner = BannerAds::currentOrNull()->createBanner(unitId, BannerSize::fullWidth(50), BannerPlace::Bottom);
//   banner->onLoaded = [] { … };  banner->onFailed = [](const std::string& why) { … };
//   banner->load();
#pragma once
#include "engine/core/Current.h"
#include <functional>
#include <memory>
#include <string>

namespace engine::device {

// Width and height in the phone's density-independent units (a phone is about 360 wide).
struct BannerSize {
    int width = 0; // 0: the full width of the screen
    int height = 50;
    static BannerSize fullWidth(int height) { return {0, height}; }
};

enum class BannerPlace { Top, Bottom };

class BannerView {
public:
    virtual ~BannerView() = default;

    std::function<void()> onLoaded;
    std::function<void(const std::string& message)> onFailed;
    std::function<void()> onOpening; // the player pressed the banner
    std::function<void()> onClosed;  // what the press opened is closed again
    std::function<void()> onLeaving; // the press leaves the app (a browser opens)

    // Fetches an advertisement; one of onLoaded / onFailed follows.
    virtual void load() = 0;
    // A loaded banner is on screen while shown (the default after loading).
    virtual void show() = 0;
    virtual void hide() = 0;

protected:
    void loaded() {
        if (onLoaded) onLoaded();
    }
    void failed(const std::string& m) {
        if (onFailed) onFailed(m);
    }
    void opening() {
        if (onOpening) onOpening();
    }
    void closed() {
        if (onClosed) onClosed();
    }
    void leaving() {
        if (onLeaving) onLeaving();
    }
};

class BannerAds : public Current<BannerAds> {
public:
    virtual ~BannerAds() = default;

    virtual void initialize(const std::string& appId) = 0;
    virtual std::unique_ptr<BannerView> createBanner(const std::string& unitId, BannerSize size, BannerPlace place) = 0;
};

} // namespace engine::device
