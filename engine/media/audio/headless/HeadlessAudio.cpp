// The recording audio backend.
#include "engine/media/audio/headless/HeadlessAudio.h"

#include <algorithm>

namespace engine::media {

namespace {
// NaN is the one value unequal to itself; std::clamp would hand it back unchanged, so it becomes 0
// here.
float clampVolume(float v) { return v != v ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
} // namespace

VoiceId HeadlessAudio::play(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) {
    if (!clip) return 0;
    volume = clampVolume(volume);
    // The record outlives the voice: stop() and update() touch only m_voices, and a later
    // setVolume() does not alter it.
    m_plays.push_back({clip->name, volume, loop, m_time});
    VoiceId id = m_nextId++;
    m_voices.push_back({id, clip, volume, loop, m_time});
    return id;
}

void HeadlessAudio::stop(VoiceId id) {
    std::erase_if(m_voices, [id](const Voice& v) { return v.id == id; });
}

void HeadlessAudio::setVolume(VoiceId id, float volume) {
    for (auto& v : m_voices)
        if (v.id == id) v.volume = clampVolume(volume);
}

bool HeadlessAudio::isPlaying(VoiceId id) const { return voice(id) != nullptr; }

// The pointer leads into m_voices, so a later play(), stop() or update() may invalidate it.
const HeadlessAudio::Voice* HeadlessAudio::voice(VoiceId id) const {
    auto it = std::find_if(m_voices.begin(), m_voices.end(), [id](const Voice& v) { return v.id == id; });
    return it == m_voices.end() ? nullptr : &*it;
}

void HeadlessAudio::update(double realDeltaSeconds) {
    // Negative and NaN steps are ignored, so the clock does not run backwards.
    if (realDeltaSeconds > 0) m_time += realDeltaSeconds;
    // A 2 s clip started at 1.5 goes at the first update that brings the clock to 3.5; a looping
    // one stays until stop().
    std::erase_if(m_voices,
                  [this](const Voice& v) { return !v.loop && m_time - v.startTime >= v.clip->lengthSeconds; });
}

} // namespace engine::media
