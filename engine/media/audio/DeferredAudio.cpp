/*
 * Sounds take one of two paths. Until the device is taken, play() queues them in m_kept under ids
 * made here; afterwards calls go straight to the device. takeOpened() is the handover, reached
 * from play() and update(), and fills m_started so that deviceVoice() can still translate the
 * earlier ids.
 */
#include "engine/media/audio/DeferredAudio.h"

#include <algorithm>
#include <chrono>

namespace engine::media {

DeferredAudio::DeferredAudio(bool headless) : m_open([headless] { return createAudioDevice(headless); }) {}

void DeferredAudio::prepare() {
    if (m_device || m_opening.valid()) return;
    m_opening = std::async(std::launch::async, m_open);
}

void DeferredAudio::takeOpened() {
    if (m_device || !m_opening.valid()) return;
    // A wait of zero only asks whether the opening thread is done, so a frame does not block on
    // it.
    if (m_opening.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    m_device = m_opening.get();
    // Each sound starts with the volume last set for it; one the device refuses (0) gets no entry,
    // so its id then counts as ended.
    for (const Kept& k : m_kept)
        if (VoiceId v = m_device->play(k.clip, k.volume, k.loop)) m_started[k.id] = v;
    m_kept.clear();
}

VoiceId DeferredAudio::play(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) {
    prepare();
    takeOpened();
    if (m_device) return m_device->play(clip, volume, loop);
    if (!clip) return 0;
    // The first kept id is 2^63 + 1: the counter gives 1 and kKept adds the top bit.
    m_kept.push_back({++m_lastKept | kKept, clip, volume, loop});
    return m_kept.back().id;
}

VoiceId DeferredAudio::deviceVoice(VoiceId voice) const {
    if (!(voice & kKept)) return voice;
    auto it = m_started.find(voice);
    return it == m_started.end() ? 0 : it->second;
}

void DeferredAudio::stop(VoiceId voice) {
    std::erase_if(m_kept, [voice](const Kept& k) { return k.id == voice; });
    if (m_device) m_device->stop(deviceVoice(voice));
}

void DeferredAudio::setVolume(VoiceId voice, float volume) {
    for (Kept& k : m_kept)
        if (k.id == voice) k.volume = volume;
    if (m_device) m_device->setVolume(deviceVoice(voice), volume);
}

bool DeferredAudio::isPlaying(VoiceId voice) const {
    if (std::any_of(m_kept.begin(), m_kept.end(), [voice](const Kept& k) { return k.id == voice; })) return true;
    VoiceId v = deviceVoice(voice);
    return m_device && v && m_device->isPlaying(v);
}

void DeferredAudio::update(double realDeltaSeconds) {
    takeOpened();
    if (!m_device) return;
    m_device->update(realDeltaSeconds);
    // Runs after the device's own update, so voices that ended in this step leave the map at once.
    std::erase_if(m_started, [this](const auto& e) { return !m_device->isPlaying(e.second); });
}

} // namespace engine::media
