// The running engine: frame loop, scenes, input and the platform services, wired into the
// frame phases. The app builds one with real backends; tests build one with fakes.
#pragma once
#include "engine/core/Current.h"
#include "engine/core/FrameLoop.h"
#include "engine/media/audio/Audio.h"
#include "engine/net/Http.h"
#include "engine/scene/Input.h"
#include "engine/scene/SceneManager.h"
#include "engine/speech/Speech.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::scene {

// Draws the scenes (a window, or off-screen for screenshots).
class SceneRenderer {
public:
    virtual ~SceneRenderer() = default;
    // Draws a frame; a windowed renderer presents it.
    virtual void render(SceneManager& scenes) = 0;
    // Draws the current frame off-screen and writes it as PNG. False with a reason on failure.
    virtual bool screenshot(SceneManager& scenes, const std::string& path, std::string& why) = 0;
    // Draws the current frame off-screen at the view's size into RGBA rows, top down.
    virtual bool capture(SceneManager& scenes, std::vector<std::uint8_t>& rgba, int& width, int& height,
                         std::string& why) = 0;
    // True when every frame must be drawn (a window); false when only screenshots draw.
    virtual bool drawsEveryFrame() const = 0;
};

class World : public Current<World> {
public:
    struct Options {
        bool virtualClock = true;
        std::string layoutFolder; // app/scenes
        std::string spriteFolder; // app/sprites
    };
    World(Options options, std::unique_ptr<net::HttpTransport> transport, std::unique_ptr<media::AudioDevice> audio);
    // Installs itself, its transport and its audio device as current until it ends.
    ~World();

    FrameLoop& loop() { return m_loop; }
    Clock& clock() { return m_loop.clock(); }
    SceneManager& scenes() { return *m_scenes; }
    Input& input() { return m_input; }
    net::HttpTransport& transport() { return *m_transport; }
    media::AudioDevice& audio() { return *m_audio; }
    // Read-aloud: a recording device until a real one is set (installed as current either way).
    speech::SpeechDevice& speech() { return *m_speech; }
    void setSpeech(std::unique_ptr<speech::SpeechDevice> device);

    // Keeps a service alive as long as the world (services register themselves as current).
    template <class T> T& keep(std::unique_ptr<T> service) {
        T& ref = *service;
        m_kept.push_back(std::shared_ptr<void>(std::move(service)));
        return ref;
    }

    void setRenderer(SceneRenderer* r) { m_renderer = r; }
    SceneRenderer* renderer() const { return m_renderer; }

    void runFrame() { m_loop.runFrame(); }
    void runFrames(int n) {
        for (int i = 0; i < n; ++i) runFrame();
    }
    // Runs frames for this many seconds of real (unscaled) clock time.
    void runSeconds(double seconds);
    // Runs frames until the condition holds or `seconds` of real clock time passed; true if it held.
    bool runUntil(const std::function<bool()>& condition, double seconds = 10);

private:
    Options m_options;
    FrameLoop m_loop;
    std::unique_ptr<net::HttpTransport> m_transport;
    std::unique_ptr<net::TransportBinding> m_transportBinding;
    std::unique_ptr<media::AudioDevice> m_audio;
    std::unique_ptr<SceneManager> m_scenes;
    Input m_input;
    SceneRenderer* m_renderer = nullptr;
    bool m_sceneStarting = false; // a scene was loaded at the end of the last frame
    std::vector<std::shared_ptr<void>> m_kept;
    std::optional<CurrentScope<media::AudioDevice>> m_audioInstalled;
    std::unique_ptr<speech::SpeechDevice> m_speech;
    std::optional<CurrentScope<speech::SpeechDevice>> m_speechInstalled;
    CurrentScope<World> m_installed{this}; // last: installed before the body runs, gone first
};

} // namespace engine::scene
