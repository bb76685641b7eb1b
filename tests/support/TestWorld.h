// A world for scene tests: virtual clock, the real layouts of app/scenes, a fake HTTP
// transport, the recording audio device, a fresh private data folder and the game's
// class-wide state as at start-up (game::ResetClassWideState()).
//
//   TestWorld t;
//   t.fake.on("https://test.invalid/api/getuser.php?…", "ok");
//   t.load("Story");
//   t.world.runUntil([&] { return t.find("ScriptText")->shown(); });
#pragma once
#include "engine/device/desktop/DesktopDevice.h"
#include "engine/device/desktop/ListedApps.h"
#include "engine/device/headless/HeadlessServices.h"
#include "engine/media/audio/headless/HeadlessAudio.h"
#include "engine/net/fake/FakeTransport.h"
#include "engine/scene/World.h"
#include "engine/storage/Files.h"
#include "engine/storage/Prefs.h"
#include "tests/support/TempDir.h"

#include <memory>
#include <string>

namespace testing_support {

inline const std::string kTestApiBase = "https://test.invalid/api/";
inline const std::string kTestAssetBase = "http://test.invalid/cdn/";

class TestWorld {
    struct Parts;
    std::unique_ptr<Parts> m_parts; // first: the references below point into it
    struct Owner : engine::TaskOwner {};

public:
    explicit TestWorld(std::string deviceId = "device-test-0001");
    ~TestWorld();

    TempDir& dir;
    engine::net::FakeTransport& fake;
    engine::media::HeadlessAudio& audio;
    engine::scene::World& world;
    engine::storage::Prefs& prefs;
    engine::device::DesktopDevice& device;
    engine::device::ListedApps& installedApps; // the packages the device reports as installed
    // Recording device services; pictures go to dir/Pictures.
    engine::device::HeadlessPictureStorage& pictures;
    engine::device::HeadlessGallery& gallery;
    engine::device::HeadlessPushClient& push;
    engine::device::HeadlessBannerAds& ads;

    // Loads a scene from app/scenes now.
    bool load(const std::string& scene);
    engine::scene::Node* find(const std::string& name) { return world.scenes().find(name); }
    template <class T> T* widget(const std::string& name) {
        auto* n = find(name);
        return n ? n->get<T>() : nullptr;
    }
    // Runs a task owned by the test world (it ends with it).
    engine::TaskId startTask(engine::Task task) { return m_owner.startTask(std::move(task)); }

    // A tap on a button (as the driver's press); false when it is hidden or not interactable.
    bool press(const std::string& name);
    // The node and its parents are shown; false (a test failure) when there is no such node.
    bool shown(const std::string& name);
    // A label's text; "(no label NAME)" (a test failure) when there is none.
    std::string text(const std::string& name);

private:
    Owner m_owner;
};

} // namespace testing_support
