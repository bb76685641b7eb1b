// A tap deep into a long episode: the backlog grows by one line per tap, and a tap at line
// 10,000 should cost no more than one at line 10 (fast text speed: no typing in the way).
#include "engine/core/Log.h"
#include "engine/device/desktop/DesktopDevice.h"
#include "engine/media/audio/headless/HeadlessAudio.h"
#include "engine/net/fake/FakeTransport.h"
#include "engine/scene/Widgets.h"
#include "engine/scene/World.h"
#include "engine/storage/Files.h"
#include "engine/storage/Prefs.h"
#include "game/Controllers.h"
#include "game/server/ServerTool.h"
#include "game/settings/SettingManager.h"
#include "game/story/player/GetScript.h"
#include "game/story/progress/StoryManager.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Plays a generated episode of any length in the real Story scene and times single taps on it. The
// constructor installs the process-wide folder, prefs and device, scripts the fake server's
// answers, and only then loads the scene, which needs all of these. The benchmark taps untimed up
// to the wanted line and times the taps that follow.
struct LongEpisode {
    fs::path data = fs::temp_directory_path() / "quorvel-bench-backlog";
    storage::DataFolder folder{data};
    storage::Prefs prefs{folder};
    device::DesktopDevice device{device::DeviceOptions{"bench-device", "1.0.0", false, true}};
    // Declared after the folder, prefs and device, so it is destroyed before the objects that the
    // current pointers refer to.
    std::unique_ptr<scene::World> world;
    scene::Button* touch = nullptr;

    explicit LongEpisode(int lines) {
        Log::open("/dev/null");
        fs::create_directories(data);
        storage::DataFolder::setCurrent(&folder);
        storage::Prefs::setCurrent(&prefs);
        device::Device::setCurrent(&device);
        prefs.setString("scriptspeed", "fast");
        auto transport = std::make_unique<net::FakeTransport>();
        std::string script;
        for (int i = 0; i < lines; ++i)
            script += (i ? "\n" : "") + std::string("[하나]긴 이야기의 ") + std::to_string(i) + "번째 대사";
        nlohmann::json row = {
            {"story", "main"}, {"character", "1"}, {"episode", "1"}, {"title", "긴 이야기"}, {"content", script}};
        // The latest matching rule wins, so the general failure comes first and the script's
        // address is then carved out of it.
        transport->onPrefix("http", "fail");
        transport->onPrefix("https://bench.invalid/api/get_script.php", nlohmann::json{{"data", {row}}}.dump());
        scene::World::Options o;
        o.layoutFolder = std::string(QUORVEL_SOURCE_DIR) + "/app/scenes";
        o.spriteFolder = std::string(QUORVEL_SOURCE_DIR) + "/app/sprites";
        world = std::make_unique<scene::World>(o, std::move(transport), std::make_unique<media::HeadlessAudio>());
        game::RegisterControllers();
        game::ServerTool::Init("1.0.0", "https://bench.invalid/api/");
        game::StoryManager::assetUrl.clear();
        game::GetScript::touchCount = 0;
        world->scenes().loadNow("Story");
        // Runs the scene for two seconds so that the episode is loaded before the first tap.
        world->runSeconds(2);
        touch = world->scenes().find("TouchButton")->get<scene::Button>();
    }
    void tap() { touch->click(); }
};

void BM_BacklogTapAtLine(benchmark::State& state) {
    const int at = int(state.range(0));
    LongEpisode episode(at + 1000);
    while (game::GetScript::touchCount < at) episode.tap();
    for (auto _ : state) episode.tap();
    // Shows the line reached after the timed taps, not the one they started from.
    state.counters["line"] = game::GetScript::touchCount;
}
// The iteration count is fixed because the library would otherwise raise it until enough time had
// passed, and the taps would run past the end of the script.
BENCHMARK(BM_BacklogTapAtLine)->Arg(10)->Arg(10000)->Iterations(500)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
