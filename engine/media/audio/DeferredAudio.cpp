#include "engine/media/audio/DeferredAudio.h"

namespace engine::media {

void DeferredAudio::prepare() {
    if (!m_device) m_device = createAudioDevice(m_headless);
}

VoiceId DeferredAudio::play(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) {
    prepare();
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
    if (m_device) m_device->update(realDeltaSeconds);
}

} // namespace engine::media
