// The recording audio backend: no sound, but voices that start, run on their own clock and
// end after their clip's length, and a record of every play. Used by --headless and tests.
#pragma once
#include "engine/media/audio/Audio.h"

#include <vector>

namespace engine::media {

class HeadlessAudio : public AudioDevice {
public:
    struct PlayRecord {
        std::string clip; // the clip's name
        float volume = 0; // as asked, clamped to 0..1
        bool loop = false;
        double time = 0; // this device's clock when it started
    };
    struct Voice {
        VoiceId id = 0;
        std::shared_ptr<const AudioClip> clip;
        float volume = 0;
        bool loop = false;
        double startTime = 0;
    };

    VoiceId play(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) override;
    void stop(VoiceId voice) override;
    void setVolume(VoiceId voice, float volume) override;
    bool isPlaying(VoiceId voice) const override;
    // Advances the device's clock; non-looping voices past their clip's end are gone after it.
    void update(double realDeltaSeconds) override;

    // Every play since construction (or clearPlays), oldest first.
    const std::vector<PlayRecord>& plays() const { return m_plays; }
    void clearPlays() { m_plays.clear(); }
    // The voices that are playing now, in the order they started.
    const std::vector<Voice>& voices() const { return m_voices; }
    // The voice, or null when it is not playing.
    const Voice* voice(VoiceId id) const;
    double time() const { return m_time; }

private:
    std::vector<Voice> m_voices;
    std::vector<PlayRecord> m_plays;
    VoiceId m_nextId = 1;
    double m_time = 0;
};

} // namespace engine::media
