// An audio player on a node: one clip played from the start (looping or not), plus one-shot
// effects that overlap instead of cutting each other off. Volume applies to both.
#pragma once
#include "engine/media/audio/Audio.h"
#include "engine/scene/Node.h"

#include <memory>
#include <vector>

namespace engine::scene {

class AudioPlayer : public Component {
public:
    ~AudioPlayer() override;
    std::shared_ptr<const media::AudioClip> clip;
    bool loop = false;

    float volume() const { return m_volume; }
    void setVolume(float v);
    void play();            // the clip from its start; stops what this player played before
    void stop();            // the clip and the one-shots
    bool isPlaying() const; // the clip (not the one-shots)
    void playOneShot(const std::shared_ptr<const media::AudioClip>& effect, float volumeScale = 1);
    // The clip name of what plays now (the clip, else the newest one-shot still playing).
    std::string playingName() const;

private:
    float m_volume = 1;
    media::VoiceId m_voice = 0;
    struct Shot {
        media::VoiceId voice;
        float scale;
        std::shared_ptr<const media::AudioClip> clip;
    };
    std::vector<Shot> m_shots;
};

} // namespace engine::scene
