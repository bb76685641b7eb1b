// quorvel: the game client. Reads the command line and the settings, builds the platform
// services and the world, registers the game's controllers, opens the first scene and runs
// the frame loop (driven by an action script in headless runs).
#include "app/CommandLine.h"
#include "app/Resources.h"
#include "engine/core/Log.h"
#include "engine/device/desktop/DesktopBannerAds.h"
#include "engine/device/desktop/DesktopDevice.h"
#include "engine/device/desktop/DesktopPictures.h"
#include "engine/device/desktop/DesktopPush.h"
#include "engine/device/desktop/ListedApps.h"
#include "engine/drive/Driver.h"
#include "engine/media/Image.h"
#include "engine/media/audio/Audio.h"
#include "engine/media/audio/DeferredAudio.h"
#include "engine/media/video/VideoPlayer.h"
#include "engine/net/curl/CurlTransport.h"
#include "engine/render/sdl/SdlInput.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/scene/World.h"
#include "engine/speech/Speech.h"
#include "engine/storage/Files.h"
#include "engine/storage/FolderLock.h"
#include "engine/storage/Prefs.h"
#include "game/Controllers.h"
#include "game/assets/ScenePreparation.h"
#include "game/characters/Motion.h"
#include "game/server/ServerTool.h"
#include "game/server/Settings.h"
#include "game/settings/SettingManager.h"
#include "game/startup/IntroVideo.h"
#include "game/startup/MainManager.h"
#include "game/story/player/GetScript.h"
#include "game/story/progress/SavedPosition.h"
#include "game/story/progress/StoryManager.h"
#include "game/story/progress/StoryPosition.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include <malloc.h>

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

// A start-up step that cannot go on: main prints the reason and ends with status 2.
struct StartFailure {
    std::string reason;
};

// The settings file, checked, and the limits the engine takes from it before anything loads.
void loadSettings(const app::CommandLine& cl) {
    std::string error;
    game::Settings& settings = game::Settings::current();
    if (!cl.config.empty() && !game::Settings::Load(cl.config, settings, error)) throw StartFailure{error};
    if (!settings.CheckApiBase(error)) throw StartFailure{error};
    media::setMaxPicturePixels(settings.max_picture_pixels);
}

// The player's folder, ready before anything reads from it.
storage::DataFolder preparedDataFolder(const app::CommandLine& cl) {
    storage::DataFolder data(cl.dataDir.empty() ? storage::DataFolder::defaultRoot("quorvel")
                                                : std::filesystem::path(cl.dataDir));
    std::string error;
    if (!data.prepare(error)) throw StartFailure{error};
    return data;
}

// One game at a time in a data folder: two would write over each other's preferences, identity
// and model cache.
std::unique_ptr<storage::FolderLock> lockedDataFolder(const storage::DataFolder& data) {
    std::string error;
    auto lock = storage::FolderLock::take(data.root(), error);
    if (!lock)
        throw StartFailure{"cannot use the data folder: " + error +
                           ". If another quorvel plays from it, close that one, or start this one with "
                           "--data-dir DIR naming another folder."};
    return lock;
}

// The platform services of a desktop run, each the current one of its kind while the run lasts.
struct Services {
    Services(const app::CommandLine& cl, const game::Settings& settings)
        : data(preparedDataFolder(cl)),
          lock(lockedDataFolder(data)),
          prefs(data),
          device({cl.deviceId, cl.appVersion, cl.offline, cl.headless}),
          installedApps(settings.installed_apps),
          pictures("quorvel"),
          gallery(pictures),
          push(data.root()),
          ads(settings.ad_base) {
        storage::DataFolder::setCurrent(&data);
        storage::Prefs::setCurrent(&prefs);
        device::Device::setCurrent(&device);
        device::InstalledApps::setCurrent(&installedApps);
        device::PictureStorage::setCurrent(&pictures);
        device::PhotoGallery::setCurrent(&gallery);
        device::PushClient::setCurrent(&push);
        device::BannerAds::setCurrent(&ads);
    }

    storage::DataFolder data;
    std::unique_ptr<storage::FolderLock> lock;
    storage::Prefs prefs;
    device::DesktopDevice device;
    device::ListedApps installedApps;
    device::DesktopPictureStorage pictures;
    device::DesktopGallery gallery;
    device::DesktopPushClient push;
    device::DesktopBannerAds ads;
};

scene::World::Options worldOptions(const app::CommandLine& cl) {
    scene::World::Options options;
    options.virtualClock = cl.headless;
    options.layoutFolder = app::resourceFolder() + "/scenes";
    options.spriteFolder = app::resourceFolder() + "/sprites";
    return options;
}

net::CurlOptions curlOptions(const game::Settings& settings) {
    net::CurlOptions curl;
    curl.caFile = settings.ca_file;
    return curl;
}

// A window when not headless; off-screen drawing (screenshots) either way. Headless runs go
// on without drawing when it cannot be had. The window's video starts on a thread of its
// own while the first scene's requests and frames go on; the world draws into it, and its
// events become input, from the frame after it opened.
class Drawing {
public:
    Drawing(scene::World& world, const app::CommandLine& cl) : m_world(world) {
        render::RenderOptions options;
        options.window = !cl.headless;
        options.title = "quorvel";
        std::string why;
        if (cl.headless) {
            m_renderer = render::SdlRenderer::create(options, why);
            if (!m_renderer) logWarning("no off-screen drawing (" + why + "): screenshots are refused");
            world.setRenderer(m_renderer.get());
            return;
        }
        m_renderer = render::SdlRenderer::startOpening(
            options, [&world] { world.loop().wake(); }, why);
        if (!m_renderer) throw StartFailure{"cannot open the window: " + why};
    }

    // True once the world draws (at once when headless); throws when the window cannot be had.
    bool finishOpening() {
        if (!m_renderer || m_world.renderer()) return true;
        std::string why;
        switch (m_renderer->finishOpening(why)) {
        case render::SdlRenderer::Opening::Waiting: return false;
        case render::SdlRenderer::Opening::Failed: throw StartFailure{"cannot open the window: " + why};
        case render::SdlRenderer::Opening::Open: break;
        }
        m_world.setRenderer(m_renderer.get());
        m_windowInput = std::make_unique<render::SdlInput>(m_world, *m_renderer);
        return true;
    }

private:
    scene::World& m_world;
    std::unique_ptr<render::SdlRenderer> m_renderer;
    std::unique_ptr<render::SdlInput> m_windowInput;
};

// The game's part: its server, stored volumes, controllers, built-in resources and the
// story position the command line asks for.
void setUpGame(const app::CommandLine& cl, const std::string& appVersion) {
    game::ServerTool::Init(appVersion, game::Settings::current().api_base);
    // The players hear the stored volumes from the first frame, not only once a panel saved them.
    game::SettingManager::LoadStored();
    game::RegisterControllers();
    game::BuiltInMotions::SetFolder(app::resourceFolder() + "/motions");
    game::IntroVideo::moviePath = app::builtResourceFolder() + "/intro.ogv";
    game::MainManager::titlePicturePath = app::builtResourceFolder() + "/title.png";

    if (!cl.episode.empty() && !game::SetStoryPosition(cl.episode))
        throw StartFailure{"--episode " + cl.episode + " is not an episode key (prologue, m-1-3, a-1-1, s-1-3)"};
    // A story scene opened for preview, with no episode chosen by a screen before it, plays
    // the prologue from its first line.
    if (cl.scene == "Story" && game::StoryManager::assetUrl.empty()) {
        game::StoryManager::story = "prologue";
        game::StoryManager::ch = "0";
        game::StoryManager::ep = "0";
        game::StoryManager::assetUrl = "prologue";
    }
}

// --scene (content preview) makes the model bundles available first, as start-up would;
// --slot opens "Story" once the slot is read.
void openFirstScene(scene::World& world, const app::CommandLine& cl) {
    std::string first = cl.scene.empty() ? app::kFirstScene : cl.scene;
    bool opened = true;
    if (cl.slot >= 0) game::ContinueSlotForPreview(cl.slot);
    else opened = cl.scene.empty() ? world.scenes().loadNow(first) : game::OpenSceneWithModels(world.scenes(), first);
    if (!opened) {
        std::string folder = app::resourceFolder() + "/scenes";
        if (!world.scenes().hasLayout(first))
            throw StartFailure{"cannot open the scene " + first + ": there is no " + folder + "/" + first +
                               ".json. The layouts are the app/ folder of the source tree this program was built "
                               "from; when it moved, set QUORVEL_APP_DIR to that app/ folder" +
                               (cl.scene.empty() ? std::string(".") : ", or name a scene that exists with --scene.")};
        throw StartFailure{"cannot open the scene " + first + ": its layout " + folder + "/" + first +
                           ".json cannot be read (the device log says why)"};
    }
}

// Headless runs go as fast as the frames allow; a window gets about 60 frames a second until
// it (or the driver) ends the run. A transfer that finishes between two frames, a scene
// change, or a wait of a tenth of a second or more (a loading screen's half second) falling
// due before the next tick starts the next frame then. Shorter waits (typing) add no frames:
// one that falls due just after a tick makes that tick wait for it, by at most 5 ms. The
// ticks after keep their spacing from the frame that ran.
// `beforeFrame` runs before each windowed frame.
void runFrames(scene::World& world, bool headless, const std::function<void()>& beforeFrame) {
    if (headless) {
        world.loop().run();
        return;
    }
    using clock = std::chrono::steady_clock;
    constexpr double kLongWait = 0.1;
    constexpr auto kTickMayWait = std::chrono::milliseconds(5);
    auto next = clock::now();
    while (!world.loop().quitting()) {
        beforeFrame();
        world.runFrame();
        next += std::chrono::microseconds(16667);
        auto wake = next;
        if (auto due = world.loop().longWaitDue(kLongWait); due && *due < next) wake = *due;
        else if (auto soon = world.loop().longWaitDue(0, next); soon && *soon < next + kTickMayWait) wake = *soon;
        if (wake <= clock::now() || world.loop().sleepUntil(wake) || wake != next) next = clock::now();
    }
}

int run(const app::CommandLine& cl) {
    loadSettings(cl);
    std::optional<std::string> script;
    if (!cl.drive.empty() && !(script = readScript(cl.drive)))
        throw StartFailure{"cannot read the drive script " + cl.drive};

    Services services(cl, game::Settings::current());
    // A window's sound device opens while a loading screen waits, or at the first sound: not
    // before the first frame.
    std::unique_ptr<media::AudioDevice> audio;
    if (cl.headless) audio = media::createAudioDevice(true);
    else audio = std::make_unique<media::DeferredAudio>(false);
    scene::World world(worldOptions(cl), std::make_unique<net::CurlTransport>(curlOptions(game::Settings::current())),
                       std::move(audio));
    if (!cl.headless) world.setSpeech(speech::createSpeechDevice(false));
    media::setVideoBackend(cl.headless ? media::VideoBackend::Headless : media::VideoBackend::Decoding);
    world.loop().on(Phase::EndOfFrame, [&] {
        services.prefs.saveIfDirty();
        if (services.device.quitRequested()) world.loop().quit();
    });

    setUpGame(cl, services.device.appVersion());
    std::unique_ptr<std::ofstream> traceFile;
    if (!cl.traceLines.empty() && !(traceFile = traceScriptLines(cl.traceLines)))
        throw StartFailure{"cannot write the trace " + cl.traceLines};
    openFirstScene(world, cl);
    // After the first scene: its first requests are under way while the window opens.
    Drawing drawing(world, cl);

    // A driver acts at the end of frames that were drawn: it starts once the window is open.
    std::unique_ptr<drive::Driver> driver;
    if (script)
        driver = std::make_unique<drive::Driver>(world, drive::Driver::splitLines(*script), std::cout, prefText);
    bool driving = false;
    auto startDriving = [&] {
        if (driving || !drawing.finishOpening()) return;
        driving = true;
        if (driver) driver->start();
    };
    startDriving();
    runFrames(world, cl.headless, startDriving);

    services.prefs.saveIfDirty();
    int status = driver ? driver->exitStatus() : 0;
    logInfo("quit with status " + std::to_string(status));
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Pictures and sounds are big buffers that live a short while, decoded on several threads.
    // With glibc's moving threshold a freed big buffer raises it, so the next ones come from the
    // threads' heaps and stay there once freed; from a mebibyte up they are mapped and given back.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    std::string error;
    auto cl = app::CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!cl) {
        std::cerr << "quorvel: " << error << '\n' << app::CommandLine::usage();
        return 2;
    }
    if (!Log::open(cl->log)) {
        std::cerr << "quorvel: cannot write the log " << cl->log << '\n';
        return 2;
    }
    try {
        return run(*cl);
    } catch (const StartFailure& failure) {
        std::cerr << "quorvel: " << failure.reason << '\n';
        return 2;
    }
}
