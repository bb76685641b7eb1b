/*
 * Puts together a scene world for one test and drives it by node name. Parts owns the data folder,
 * the device services, the scopes that install them and the World, and TestWorld hands out
 * references into it. The constructor body then registers the controllers and resets the
 * class-wide state, so both are done before a test can call load(). The helpers press(), shown()
 * and text() work on whatever nodes find() sees.
 */
#include "tests/support/TestWorld.h"

#include "engine/device/desktop/DesktopDevice.h"
#include "engine/scene/Widgets.h"
#include "engine/storage/Prefs.h"
#include "game/ClassWideState.h"
#include "game/Controllers.h"
#include "game/server/ServerTool.h"
#include "game/server/Settings.h"

#include <gtest/gtest.h>

namespace testing_support {

using namespace engine;

struct TestWorld::Parts {
    // Members are built from top to bottom and destroyed in reverse. The folder is first because
    // the data, picture and gallery services take paths in it, and it is removed after them.
    TempDir dir;
    storage::DataFolder data{dir.path()};
    storage::Prefs prefs{data};
    device::DesktopDevice device;
    device::ListedApps installedApps;
    device::HeadlessPictureStorage pictures{dir.path() / "Pictures"};
    device::HeadlessGallery gallery{dir.path() / "Gallery"};
    device::HeadlessPushClient push;
    device::HeadlessBannerAds ads;
    // Installed for the world's lifetime; whatever was installed before comes back after it.
    CurrentScope<storage::DataFolder> dataInstalled{&data};
    CurrentScope<storage::Prefs> prefsInstalled{&prefs};
    CurrentScope<device::Device> deviceInstalled{&device};
    CurrentScope<device::InstalledApps> appsInstalled{&installedApps};
    CurrentScope<device::PictureStorage> picturesInstalled{&pictures};
    CurrentScope<device::PhotoGallery> galleryInstalled{&gallery};
    CurrentScope<device::PushClient> pushInstalled{&push};
    CurrentScope<device::BannerAds> adsInstalled{&ads};
    net::FakeTransport* fake;
    media::HeadlessAudio* audio;
    std::unique_ptr<scene::World> world; // last: it goes before the services it uses

    explicit Parts(const std::string& deviceId) : device(device::DeviceOptions{deviceId, "1.0.0", false, true}) {
        auto transport = std::make_unique<net::FakeTransport>();
        auto sound = std::make_unique<media::HeadlessAudio>();
        // Taken before the moves below, which leave transport and sound empty; neither pointer
        // owns its object.
        fake = transport.get();
        audio = sound.get();
        scene::World::Options o;
        o.virtualClock = true;
        o.layoutFolder = std::string(QUORVEL_SOURCE_DIR) + "/app/scenes";
        o.spriteFolder = std::string(QUORVEL_SOURCE_DIR) + "/app/sprites";
        world = std::make_unique<scene::World>(o, std::move(transport), std::move(sound));
    }
};

TestWorld::TestWorld(std::string deviceId)
    : m_parts(std::make_unique<Parts>(deviceId)),
      dir(m_parts->dir),
      fake(*m_parts->fake),
      audio(*m_parts->audio),
      world(*m_parts->world),
      prefs(m_parts->prefs),
      device(m_parts->device),
      installedApps(m_parts->installedApps),
      pictures(m_parts->pictures),
      gallery(m_parts->gallery),
      push(m_parts->push),
      ads(m_parts->ads) {
    game::RegisterControllers();
    game::ResetClassWideState();
    // The whole object is replaced first, so no setting from an earlier test in this process
    // survives.
    game::Settings::current() = game::Settings{};
    game::Settings::current().api_base = kTestApiBase;
    game::Settings::current().asset_base = kTestAssetBase;
    game::ServerTool::Init("1.0.0", kTestApiBase);
    game::ServerTool::LocalUID.clear();
}

// Defined here because unique_ptr needs the complete Parts to delete it. m_owner is declared last
// and so is destroyed before m_parts and the world in it.
TestWorld::~TestWorld() = default;

bool TestWorld::load(const std::string& scene) { return world.scenes().loadNow(scene); }

bool TestWorld::press(const std::string& name) {
    auto* n = find(name);
    if (!n || !n->shown()) return false;
    // A Button that is not interactable does not end the search: a Toggle on the same node is
    // still tried.
    if (auto* b = n->get<scene::Button>(); b && b->interactable) {
        b->click();
        return true;
    }
    if (auto* t = n->get<scene::Toggle>(); t && t->interactable) {
        t->setIsOn(!t->isOn());
        return true;
    }
    return false;
}

bool TestWorld::shown(const std::string& name) {
    auto* n = find(name);
    EXPECT_NE(n, nullptr) << "no node " << name;
    // EXPECT_NE records a failure but does not return, so null still has to be handled here.
    return n && n->shown();
}

std::string TestWorld::text(const std::string& name) {
    auto* l = widget<scene::Label>(name);
    EXPECT_NE(l, nullptr) << "no label " << name;
    return l ? l->text : "(no label " + name + ")";
}

} // namespace testing_support
