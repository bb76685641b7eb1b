// CPU of one story frame: the real story scene and its controllers, the demo content's seven
// models placed and one of them shown, a line of dialogue on screen. "Logic" is a frame as
// a headless run does it; "Drawn" adds drawing into a window (SDL dummy video driver).
// The content comes from $QUORVEL_CONTENT (a content build), else it is built here.
#include "engine/bundle/Bundle.h"
#include "engine/core/Log.h"
#include "engine/device/desktop/DesktopDevice.h"
#include "engine/media/audio/headless/HeadlessAudio.h"
#include "engine/net/fake/FakeTransport.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/scene/ModelComponent.h"
#include "engine/scene/Widgets.h"
#include "engine/scene/World.h"
#include "engine/storage/Files.h"
#include "engine/storage/Prefs.h"
#include "game/Controllers.h"
#include "game/assets/Model_Down_New.h"
#include "game/server/ServerTool.h"
#include "game/server/Settings.h"
#include "game/story/player/GetScript.h"
#include "game/story/progress/StoryManager.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <iostream>

using namespace engine;
namespace fs = std::filesystem;

namespace {

fs::path contentFolder() {
    if (const char* dir = std::getenv("QUORVEL_CONTENT"); dir && *dir) return dir;
    fs::path out = fs::temp_directory_path() / "quorvel-bench-content";
    std::string cmd = std::string(QUORVEL_BINARY_DIR) + "/tools/quorvel-content " + QUORVEL_SOURCE_DIR + "/content " +
                      out.string() + " > /dev/null";
    if (std::system(cmd.c_str()) != 0) std::cerr << "content build failed: " << cmd << '\n';
    return out;
}

struct StoryFrame {
    fs::path data = fs::temp_directory_path() / "quorvel-bench-data";
    storage::DataFolder folder{data};
    storage::Prefs prefs{folder};
    device::DesktopDevice device{device::DeviceOptions{"bench-device", "1.0.0", false, true}};
    net::FakeTransport* fake = nullptr;
    std::unique_ptr<scene::World> world;
    std::unique_ptr<render::SdlRenderer> renderer;

    StoryFrame() {
        Log::open("/dev/null");
        fs::create_directories(data);
        storage::DataFolder::setCurrent(&folder);
        storage::Prefs::setCurrent(&prefs);
        device::Device::setCurrent(&device);
        auto transport = std::make_unique<net::FakeTransport>();
        fake = transport.get();
        scene::World::Options o;
        o.layoutFolder = std::string(QUORVEL_SOURCE_DIR) + "/app/scenes";
        o.spriteFolder = std::string(QUORVEL_SOURCE_DIR) + "/app/sprites";
        world = std::make_unique<scene::World>(o, std::move(transport), std::make_unique<media::HeadlessAudio>());
        game::RegisterControllers();
        game::ServerTool::Init("1.0.0", "https://bench.invalid/api/");

        fs::path live = contentFolder() / "cdn/assets/live2d";
        for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) {
            std::string error;
            *game::Model_Down_New::BundleField(name) = bundle::Bundle::fromFile(live / name, &error);
            *game::Model_Down_New::BundleField(std::string(name) + "_motion") =
                bundle::Bundle::fromFile(live / (std::string(name) + "_motion"), &error);
        }
        // One line of dialogue, then a character shown in an outfit: the frame being measured.
        std::string script = "[하나]오늘도 연습하자!\n캐릭터@A_2\n의상@A_3\n[하나]코치님, 보고 계세요?";
        nlohmann::json row = {
            {"story", "main"}, {"character", "1"}, {"episode", "1"}, {"title", "연습"}, {"content", script}};
        fake->onPrefix("http", "fail"); // the episode's own bundles are not needed here (the latest rule wins)
        fake->onPrefix("https://bench.invalid/api/get_script.php", nlohmann::json{{"data", {row}}}.dump());
        game::StoryManager::assetUrl = "m-1-1";
        world->scenes().loadNow("Story");
        world->runSeconds(3);
        for (int tap = 0; tap < 1; ++tap) { // on to the character and the second line
            if (auto* button = world->scenes().find("TouchButton")) button->get<scene::Button>()->click();
            world->runSeconds(1);
        }
        int shownModels = 0, models = 0;
        for (auto* m : scene::ModelComponent::all()) {
            ++models;
            shownModels += m->node().shown();
        }
        std::cerr << "scene " << world->scenes().sceneName() << ": " << models << " models placed, " << shownModels
                  << " shown\n";
    }
    ~StoryFrame() {
        world.reset();
        game::Model_Down_New::ForgetAll();
    }
};

// One scene for every run: class-wide story state carries over between loads, as in the game.
StoryFrame& scene() {
    static StoryFrame s;
    return s;
}

void BM_StoryFrameLogic(benchmark::State& state) {
    StoryFrame& s = scene();
    for (auto _ : state) s.world->runFrame();
}
BENCHMARK(BM_StoryFrameLogic)->Unit(benchmark::kMicrosecond);

void BM_StoryFrameDrawn(benchmark::State& state) {
    StoryFrame& s = scene();
    std::string why;
    if (!s.renderer) {
        // A window on SDL's dummy video driver: drawn every frame as on the desktop.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        render::RenderOptions ro;
        ro.windowWidth = 720;
        ro.windowHeight = 1280;
        s.renderer = render::SdlRenderer::create(ro, why);
        if (s.renderer) s.world->setRenderer(s.renderer.get());
    }
    if (!s.renderer) {
        state.SkipWithError("no off-screen renderer");
        return;
    }
    for (auto _ : state) s.world->runFrame();
}
BENCHMARK(BM_StoryFrameDrawn)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
