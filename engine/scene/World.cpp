#include "engine/scene/World.h"

#include "engine/scene/Layout.h"
#include "engine/scene/ModelComponent.h"
#include "engine/speech/headless/HeadlessSpeech.h"

#include <cassert>

namespace engine::scene {

World::World(Options options, std::unique_ptr<net::HttpTransport> transport, std::unique_ptr<media::AudioDevice> audio)
    : m_options(std::move(options)),
      m_loop(m_options.virtualClock),
      m_transport(std::move(transport)),
      m_audio(std::move(audio)) {
    m_audioInstalled.emplace(m_audio.get());
    setSpeech(std::make_unique<speech::HeadlessSpeech>());
    SpriteLibrary::setFolder(m_options.spriteFolder);
    m_scenes = std::make_unique<SceneManager>(m_options.layoutFolder);

    // Polled in the network phase; the virtual clock stands still while a request is in flight.
    m_transportBinding = std::make_unique<net::TransportBinding>(m_loop, *m_transport);
    m_loop.on(Phase::Input, [this] { m_input.deliver(*m_scenes); });
    m_loop.on(Phase::Update, [this] { m_scenes->update(); });
    m_loop.on(Phase::Animation, [this] { ModelComponent::animateAll(float(m_loop.clock().deltaTime())); });
    m_loop.on(Phase::LateUpdate, [this] {
        m_scenes->lateUpdate();
        m_audio->update(m_loop.clock().realDeltaTime());
        m_speech->update(m_loop.clock().realDeltaTime());
    });
    m_loop.on(Phase::Render, [this] {
        if (m_renderer && m_renderer->drawsEveryFrame()) m_renderer->render(*m_scenes);
    });
    m_loop.on(Phase::EndOfFrame, [this] {
        // A scene loaded here starts in the next frame, and what its start waits a frame for
        // (a loading screen's timing begins there) goes on in the one after: a window's frame
        // timer runs both at once rather than a tick later.
        const bool switching = !m_scenes->pendingScene().empty();
        const bool sceneStarted = m_sceneStarting;
        m_scenes->endOfFrame();
        m_sceneStarting = switching;
        if (switching || sceneStarted) m_loop.wake();
    });
}

World::~World() {
    // Scenes go first: their controllers' tasks may hold transfers and voices.
    m_scenes.reset();
    m_kept.clear();
    m_transportBinding.reset();
    m_speechInstalled.reset();
    m_speech.reset(); // before the audio device it plays through
    m_audioInstalled.reset();
    SpriteLibrary::clear();
    m_installed.end();
}

void World::setSpeech(std::unique_ptr<speech::SpeechDevice> device) {
    m_speechInstalled.reset();
    m_speech = std::move(device);
    m_speechInstalled.emplace(m_speech.get());
}

void World::runSeconds(double seconds) {
    double end = clock().realTime() + seconds;
    while (clock().realTime() < end && !m_loop.quitting()) runFrame();
}

bool World::runUntil(const std::function<bool()>& condition, double seconds) {
    double end = clock().realTime() + seconds;
    while (!condition()) {
        // The condition is tested before the time, so one that already holds runs no frame. On
        // timeout or quit it gets one last test.
        if (clock().realTime() >= end || m_loop.quitting()) return condition();
        runFrame();
    }
    return true;
}

} // namespace engine::scene
