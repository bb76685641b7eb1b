// Recording backends of the device services.
#include "engine/device/headless/HeadlessServices.h"

#include <algorithm>

namespace engine::device {

// With answerAtOnce off, the permission keeps its old value and hasFocus() is false until
// answerRequest() is called.
void HeadlessPictureStorage::requestPermission() {
    ++requests;
    if (answerAtOnce) permission = grantOnRequest;
    else m_dialogOpen = true;
}

void HeadlessPictureStorage::answerRequest(bool grant) {
    m_dialogOpen = false;
    permission = grant;
}

bool HeadlessPictureStorage::openAppSettings() {
    ++settingsPagesOpened;
    return settingsPageOpens;
}

// The request is recorded before failWith is looked at, so refused saves show up in saves as well.
GallerySave HeadlessGallery::save(const RgbPicture& picture, const std::string& album, const std::string& namePattern) {
    saves.push_back({picture.width, picture.height, album, namePattern});
    if (failWith) return *failWith;
    GallerySave result;
    std::string name = namePattern;
    if (auto at = name.find("{0}"); at != std::string::npos) name.replace(at, 3, stamp);
    if (name.ends_with(".png")) name.resize(name.size() - 4);
    auto path = writeNewPng(folder / album, name, picture, result.error);
    if (path) {
        result.saved = true;
        // Set on success only, so lastPicturePath() keeps naming the earlier file after a failed
        // write.
        m_lastSaved = result.path = path->string();
    }
    return result;
}

// The album is ignored: a preset lastPicture wins, else the last file saved to whichever album.
std::optional<std::string> HeadlessGallery::lastPicturePath(const std::string&) const {
    return lastPicture ? lastPicture : m_lastSaved;
}

void HeadlessPushClient::checkDependencies(std::function<void(PushDependency)> done) {
    ++dependencyChecks;
    if (done) done(dependency);
}

HeadlessBanner::HeadlessBanner(HeadlessBannerAds& ads, std::string unit, BannerSize s, BannerPlace p)
    : unitId(std::move(unit)), size(s), place(p), m_ads(ads) {
    // The list holds plain pointers that the destructor removes, so the ads object must outlive
    // its banners.
    m_ads.banners.push_back(this);
}

HeadlessBanner::~HeadlessBanner() { std::erase(m_ads.banners, this); }

// loadedOk is set before the signal, so a listener already sees the new visible(). A failed reload
// also takes a loaded banner off screen.
void HeadlessBanner::load() {
    ++loads;
    if (m_ads.failLoads) {
        loadedOk = false;
        failed(*m_ads.failLoads);
        return;
    }
    loadedOk = true;
    loaded();
}

// A banner that is not visible fires nothing.
bool HeadlessBanner::press() {
    if (!visible()) return false;
    opening();
    leaving();
    closed();
    return true;
}

} // namespace engine::device
