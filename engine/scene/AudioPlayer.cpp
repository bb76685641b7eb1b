/*
 * Plays a clip on one voice and one-shot effects on voices of their own, through the current audio
 * device. Voice 0 stands for no clip voice. Each shot keeps its own scale, so a later volume
 * change preserves the balance between them.
 */
#include "engine/scene/AudioPlayer.h"

#include <algorithm>

namespace engine::scene {

AudioPlayer::~AudioPlayer() { stop(); }

void AudioPlayer::setVolume(float v) {
    m_volume = std::clamp(v, 0.f, 1.f);
    auto& dev = media::AudioDevice::current();
    if (m_voice) dev.setVolume(m_voice, m_volume);
    for (auto& s : m_shots) dev.setVolume(s.voice, m_volume * s.scale);
}

// Restarts only the clip's own voice; one-shots go on sounding.
void AudioPlayer::play() {
    auto& dev = media::AudioDevice::current();
    if (m_voice) dev.stop(m_voice);
    m_voice = clip ? dev.play(clip, m_volume, loop) : 0;
}

void AudioPlayer::stop() {
    auto& dev = media::AudioDevice::current();
    if (m_voice) dev.stop(m_voice);
    m_voice = 0;
    for (auto& s : m_shots) dev.stop(s.voice);
    m_shots.clear();
}

bool AudioPlayer::isPlaying() const { return m_voice && media::AudioDevice::current().isPlaying(m_voice); }

void AudioPlayer::playOneShot(const std::shared_ptr<const media::AudioClip>& effect, float volumeScale) {
    if (!effect) return;
    auto& dev = media::AudioDevice::current();
    // Finished shots are dropped here, before a new one is added, so the list does not grow with
    // every effect played.
    std::erase_if(m_shots, [&](const Shot& s) { return !dev.isPlaying(s.voice); });
    m_shots.push_back(Shot{dev.play(effect, m_volume * volumeScale, false), volumeScale, effect});
}

std::string AudioPlayer::playingName() const {
    if (isPlaying()) return clip->name;
    auto& dev = media::AudioDevice::current();
    for (auto it = m_shots.rbegin(); it != m_shots.rend(); ++it)
        if (dev.isPlaying(it->voice)) return it->clip->name;
    return {};
}

} // namespace engine::scene
