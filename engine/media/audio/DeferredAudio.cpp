#include "engine/media/audio/DeferredAudio.h"

#include <chrono>

namespace engine::media {

void DeferredAudio::prepare() {
    if (m_device || m_opening.valid()) return;
    m_opening = std::async(std::launch::async, [headless = m_headless] { return createAudioDevice(headless); });
}

void DeferredAudio::takeOpened(bool wait) {
    if (m_device || !m_opening.valid()) return;
    if (!wait && m_opening.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    m_device = m_opening.get();
}

VoiceId DeferredAudio::play(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) {
    prepare();
    takeOpened(true);
    return m_device->play(clip, volume, loop);
}

void DeferredAudio::stop(VoiceId voice) {
    if (m_device) m_device->stop(voice);
}

void DeferredAudio::setVolume(VoiceId voice, float volume) {
    if (m_device) m_device->setVolume(voice, volume);
}

bool DeferredAudio::isPlaying(VoiceId voice) const { return m_device && m_device->isPlaying(voice); }

void DeferredAudio::update(double realDeltaSeconds) {
    takeOpened(false);
    if (m_device) m_device->update(realDeltaSeconds);
}

} // namespace engine::media
