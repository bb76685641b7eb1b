// Recording backends of the device services for tests: each records what it was asked and
// answers as the test says.
#pragma once
#include "engine/device/BannerAds.h"
#include "engine/device/PhotoGallery.h"
#include "engine/device/PictureStorage.h"
#include "engine/device/PushClient.h"

#include <vector>

namespace engine::device {

class HeadlessPictureStorage : public PictureStorage {
public:
    explicit HeadlessPictureStorage(std::filesystem::path folder) : folder(std::move(folder)) {}

    // What it answers.
    std::filesystem::path folder;
    std::string product = "quorvel";
    bool permission = true;     // held now
    bool grantOnRequest = true; // the player's answer to a request
    bool answerAtOnce = true;   // false: the dialog stays until answerRequest()
    bool settingsPageOpens = true;

    // What it was asked.
    int requests = 0;
    int settingsPagesOpened = 0;
    std::vector<std::filesystem::path> announced;

    // Closes a pending dialog with the player's answer.
    void answerRequest(bool grant);

    bool hasPermission() const override { return permission; }
    void requestPermission() override;
    bool hasFocus() const override { return !m_dialogOpen; }
    void announceFile(const std::filesystem::path& file) override { announced.push_back(file); }
    bool openAppSettings() override;
    std::string productName() const override { return product; }
    std::filesystem::path picturesFolder() const override { return folder; }

private:
    bool m_dialogOpen = false;
};

// Saves for real into folder/album (so a test can read the file back), unless told to fail.
class HeadlessGallery : public PhotoGallery {
public:
    explicit HeadlessGallery(std::filesystem::path folder) : folder(std::move(folder)) {}

    std::filesystem::path folder;
    std::string stamp = "20260102030405";   // what "{0}" becomes
    std::optional<GallerySave> failWith;    // answered instead of saving
    std::optional<std::string> lastPicture; // set: lastPicturePath() answers this

    struct Save {
        int width, height;
        std::string album, namePattern;
    };
    std::vector<Save> saves;

    GallerySave save(const RgbPicture& picture, const std::string& album, const std::string& namePattern) override;
    std::optional<std::string> lastPicturePath(const std::string& album) const override;

private:
    std::optional<std::string> m_lastSaved;
};

class HeadlessPushClient : public PushClient {
public:
    std::string token; // handed to each new subscriber when not empty
    PushDependency dependency = PushDependency::Available;
    int dependencyChecks = 0;

    // The service reports a (new) token, or a message, to the subscribers.
    void sendToken(const std::string& t) {
        token = t;
        deliverToken(t);
    }
    void sendMessage(const PushMessage& m) { deliverMessage(m); }

    void checkDependencies(std::function<void(PushDependency)> done) override;

protected:
    std::string knownToken() override { return token; }
};

class HeadlessBannerAds;

class HeadlessBanner : public BannerView {
public:
    HeadlessBanner(HeadlessBannerAds& ads, std::string unitId, BannerSize size, BannerPlace place);
    ~HeadlessBanner() override;

    const std::string unitId;
    const BannerSize size;
    const BannerPlace place;
    int loads = 0;
    bool loadedOk = false;
    bool hidden = false;

    // On screen: loaded and not hidden.
    bool visible() const { return loadedOk && !hidden; }
    // A press on a visible banner: opening, leaving, closed.
    bool press();

    void load() override;
    void show() override { hidden = false; }
    void hide() override { hidden = true; }

private:
    HeadlessBannerAds& m_ads;
};

class HeadlessBannerAds : public BannerAds {
public:
    std::string appId; // what initialize() was given
    int initializations = 0;
    std::optional<std::string> failLoads; // set: every load fails with this message
    std::vector<HeadlessBanner*> banners; // the live banner views, oldest first

    void initialize(const std::string& id) override {
        appId = id;
        ++initializations;
    }
    std::unique_ptr<BannerView> createBanner(const std::string& unitId, BannerSize size, BannerPlace place) override {
        return std::make_unique<HeadlessBanner>(*this, unitId, size, place);
    }
};

} // namespace engine::device
