// quorvel: the game client. Reads the command line and the settings, builds the platform
// services and the world, registers the game's controllers, opens the first scene and runs
// the frame loop (driven by an action script in headless runs).
#include "app/CommandLine.h"
#include "app/Resources.h"
#include "engine/core/Log.h"
#include "engine/device/desktop/DesktopBannerAds.h"
#include "engine/device/desktop/DesktopDevice.h"
#include "engine/device/desktop/ListedApps.h"
#include "engine/device/desktop/DesktopPictures.h"
#include "engine/device/desktop/DesktopPush.h"
#include "engine/drive/Driver.h"
#include "engine/media/Image.h"
#include "engine/media/audio/Audio.h"
#include "engine/media/video/VideoPlayer.h"
#include "engine/net/curl/CurlTransport.h"
#include "engine/render/sdl/SdlInput.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/scene/World.h"
#include "engine/storage/Files.h"
#include "engine/storage/Prefs.h"
#include "game/Controllers.h"
#include "game/assets/ScenePreparation.h"
#include "game/characters/Motion.h"
#include "game/startup/IntroVideo.h"
#include "game/startup/MainManager.h"
#include "game/story/player/GetScript.h"
#include "game/story/progress/SavedPosition.h"
#include "game/story/progress/StoryManager.h"
#include "game/story/progress/StoryPosition.h"
#include "game/server/ServerTool.h"
#include "game/server/Settings.h"
#include "game/settings/SettingManager.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

using namespace engine;

namespace {

// Standard input is read to its end before the run starts, so commands cannot be fed in while the
// game plays. An empty standard input still gives a script, with no text in it.
std::optional<std::string> readScript(const std::string& source) {
    if (source == "-") {
        std::stringstream s;
        s << std::cin.rdbuf();
        return s.str();
    }
    return storage::readFile(source);
}

// Lets a drive script look at stored preferences. It asks Prefs::current() at each call, so it
// sees the value of that moment; an unknown key gives nullopt.
std::optional<std::string> prefText(const std::string& key) {
    const storage::PrefValue* v = storage::Prefs::current().value(key);
    if (!v) return std::nullopt;
    if (auto* s = std::get_if<std::string>(v)) return *s;
    std::ostringstream out;
    // A value that is not text has to be a float here, since std::get throws on anything else. The
    // stream writes 0.5 as "0.5" and 3 as "3".
    out << std::get<float>(*v);
    return out.str();
}

// Every script line the story player processes, one event a line, for content tools:
// "line KEY N", "answer KEY QUESTION-LINE ANSWER" (both from 1) and "end KEY".
std::unique_ptr<std::ofstream> traceScriptLines(const std::string& path) {
    auto out = std::make_unique<std::ofstream>(path, std::ios::trunc);
    if (!*out) return nullptr;
    // The callbacks below keep this plain pointer while the caller owns the stream, so the
    // returned object must stay alive as long as the story player can call them.
    std::ofstream* o = out.get();
    // The episode key is read when an event happens, not when the trace is set up, so a run that
    // moves on to another episode is traced under the new key.
    auto write = [o](const std::string& event) { *o << event << " " << game::StoryManager::assetUrl; };
    game::GetScript::trace.line = [o, write](std::int32_t line) {
        write("line");
        *o << " " << line + 1 << std::endl;
    };
    game::GetScript::trace.answer = [o, write](std::int32_t question, int answer) {
        write("answer");
        *o << " " << question + 1 << " " << answer + 1 << std::endl;
    };
    game::GetScript::trace.end = [o, write] {
        write("end");
        *o << std::endl;
    };
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    // Each refusal from here to the frame loop writes its reason to standard error and returns 2.
    // The usage text is added just for a bad command line.
    auto cl = app::CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!cl) {
        std::cerr << "quorvel: " << error << '\n' << app::CommandLine::usage();
        return 2;
    }
    // Opened ahead of the settings and services so that the log is ready before they are set up.
    if (!Log::open(cl->log)) {
        std::cerr << "quorvel: cannot write the log " << cl->log << '\n';
        return 2;
    }

    // A reference to the shared instance, so loading a file changes the values the rest of the
    // game reads. Without --config it stays as it is.
    game::Settings& settings = game::Settings::current();
    if (!cl->config.empty() && !game::Settings::load(cl->config, settings, error)) {
        std::cerr << "quorvel: " << error << '\n';
        return 2;
    }

    // Comes after the load so that an address from the settings file is checked too, and before
    // ServerTool::Init receives it.
    if (!settings.checkApiBase(error)) {
        std::cerr << "quorvel: " << error << '\n';
        return 2;
    }
    media::setMaxPicturePixels(settings.max_picture_pixels);

    std::optional<std::string> script;
    // The assignment inside the condition runs only with --drive. Otherwise script stays empty,
    // which later means that no driver is made.
    if (!cl->drive.empty() && !(script = readScript(cl->drive))) {
        std::cerr << "quorvel: cannot read the drive script " << cl->drive << '\n';
        return 2;
    }

    // This folder and the services after it are locals of main, and the setCurrent calls hand out
    // their addresses. They stay valid until main returns, so nothing that runs longer may use
    // them. The folder is prepared before Prefs and the push client are given it.
    storage::DataFolder data(cl->dataDir.empty() ? storage::DataFolder::defaultRoot("quorvel") : std::filesystem::path(cl->dataDir));
    if (!data.prepare(error)) {
        std::cerr << "quorvel: " << error << '\n';
        return 2;
    }
    storage::DataFolder::setCurrent(&data);
    storage::Prefs prefs(data);
    storage::Prefs::setCurrent(&prefs);

    device::DesktopDevice device({cl->deviceId, cl->appVersion, cl->offline, cl->headless});
    device::Device::setCurrent(&device);
    device::ListedApps installedApps(settings.installed_apps);
    device::InstalledApps::setCurrent(&installedApps);
    device::DesktopPictureStorage pictures("quorvel");
    device::PictureStorage::setCurrent(&pictures);
    // Built on pictures, so it has to be declared after it; locals are destroyed in reverse order.
    device::DesktopGallery gallery(pictures);
    device::PhotoGallery::setCurrent(&gallery);
    device::DesktopPushClient push(data.root());
    device::PushClient::setCurrent(&push);
    device::DesktopBannerAds ads(settings.ad_base);
    device::BannerAds::setCurrent(&ads);

    net::CurlOptions curl;
    curl.caFile = settings.ca_file;
    scene::World::Options options;
    // Goes with the choice of loop at the end: a headless run is not held to real time, so its
    // time comes from a virtual clock.
    options.virtualClock = cl->headless;
    options.layoutFolder = app::resourceFolder() + "/scenes";
    options.spriteFolder = app::resourceFolder() + "/sprites";
    scene::World world(options, std::make_unique<net::CurlTransport>(curl), media::createAudioDevice(cl->headless));
    media::setVideoBackend(cl->headless ? media::VideoBackend::Headless : media::VideoBackend::Decoding);
    // A window when not headless; off-screen drawing (screenshots) either way.
    render::RenderOptions drawing;
    drawing.window = !cl->headless;
    drawing.title = "quorvel";
    std::string why;
    std::unique_ptr<render::SdlRenderer> renderer = render::SdlRenderer::create(drawing, why);
    // A windowed run is useless without a renderer and ends here. A headless run goes on without
    // one and just loses its screenshots.
    if (!renderer && !cl->headless) {
        std::cerr << "quorvel: cannot open the window: " << why << '\n';
        return 2;
    }
    if (!renderer) logWarning("no off-screen drawing (" + why + "): screenshots are refused");
    // May be null, in a headless run whose off-screen drawing failed.
    world.setRenderer(renderer.get());
    std::unique_ptr<render::SdlInput> windowInput;
    if (renderer && !cl->headless) windowInput = std::make_unique<render::SdlInput>(world, *renderer);

    // Preferences changed during a frame are saved at its end rather than at each change. A quit
    // asked for through the device is also picked up here, so the current frame is finished first.
    world.loop().on(Phase::EndOfFrame, [&] {
        prefs.saveIfDirty();
        if (device.quitRequested()) world.loop().quit();
    });

    game::ServerTool::Init(device.appVersion(), settings.api_base);
    // The players hear the stored volumes from the first frame, not only once a panel saved them.
    game::SettingManager::LoadStored();
    // The controllers, folders and paths are all in place before a scene is opened below.
    game::RegisterControllers();
    game::BuiltInMotions::setFolder(app::resourceFolder() + "/motions");
    game::IntroVideo::moviePath = app::builtResourceFolder() + "/intro.ogv";
    game::MainManager::titlePicturePath = app::builtResourceFolder() + "/title.png";

    // Comes before the prologue default below, which applies only while assetUrl is still empty.
    if (!cl->episode.empty() && !game::SetStoryPosition(cl->episode)) {
        std::cerr << "quorvel: --episode " << cl->episode << " is not an episode key (prologue, m-1-3, a-1-1, s-1-3)\n";
        return 2;
    }
    // Held by main so that the stream outlasts the frame loop. The trace is installed before a
    // scene opens, so the first script line is not missed.
    std::unique_ptr<std::ofstream> traceFile;
    if (!cl->traceLines.empty() && !(traceFile = traceScriptLines(cl->traceLines))) {
        std::cerr << "quorvel: cannot write the trace " << cl->traceLines << '\n';
        return 2;
    }
    // A story scene opened for preview, with no episode chosen by a screen before it, plays
    // the prologue from its first line.
    if (cl->scene == "Story" && game::StoryManager::assetUrl.empty()) {
        game::StoryManager::story = "prologue";
        game::StoryManager::ch = "0";
        game::StoryManager::ep = "0";
        game::StoryManager::assetUrl = "prologue";
    }
    // --scene (content preview) makes the model bundles available first, as start-up would.
    std::string first = cl->scene.empty() ? app::kFirstScene : cl->scene;
    // --slot wins over --scene, and slot 0 counts because the default is -1. Its scene opens
    // later, so opened simply stays true. Without --scene the start-up scene is loaded directly,
    // as preparing models is then part of start-up itself.
    bool opened = true;
    if (cl->slot >= 0) game::ContinueSlotForPreview(cl->slot);  // opens "Story" once the slot is read
    else opened = cl->scene.empty() ? world.scenes().loadNow(first) : game::OpenSceneWithModels(world.scenes(), first);
    if (!opened) {
        std::cerr << "quorvel: cannot open the scene " << first << '\n';
        return 2;
    }

    // Made whenever a script was read, even an empty one, because the test is on the optional and
    // not on its text.
    std::unique_ptr<drive::Driver> driver;
    if (script) {
        driver = std::make_unique<drive::Driver>(world, drive::Driver::splitLines(*script), std::cout, prefText);
        driver->start();
    }

    // Without a window there is nobody to pace frames for, so the loop runs by itself until
    // something quits it.
    if (cl->headless) {
        world.loop().run();
    } else {
        // Real time: about 60 frames a second until the window (or the driver) ends the run.
        using clock = std::chrono::steady_clock;
        // The time at which the next frame is due. It moves in fixed steps instead of being
        // measured from each wake-up, so small sleeping errors do not add up. A frame that took 5
        // ms is followed by a sleep of about 11.7 ms.
        auto next = clock::now();
        while (!world.loop().quitting()) {
            world.runFrame();
            next += std::chrono::microseconds(16667);
            auto now = clock::now();
            // A late frame moves the schedule to the present instead of leaving a debt. After a
            // frame of 50 ms the next one starts at once, but no burst of frames follows to catch
            // up.
            if (next > now) std::this_thread::sleep_until(next);
            else next = now;
        }
    }
    // Catches preferences changed after the last end-of-frame save.
    prefs.saveIfDirty();
    // A driven run reports the driver's result, so a calling script can tell success from failure;
    // a run without a driver reports 0.
    int status = driver ? driver->exitStatus() : 0;
    logInfo("quit with status " + std::to_string(status));
    return status;
}
