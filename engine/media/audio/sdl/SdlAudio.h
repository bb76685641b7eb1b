// The SDL_mixer audio backend: one mixer channel per voice, clips decoded once.
// Only one can be open at a time (the mixer is process-wide).
#pragma once
#include "engine/media/audio/Audio.h"

#include <memory>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace engine::media {

class SdlAudio : public AudioDevice {
public:
    // Opens the sound device (SDL audio subsystem + mixer). Null and *error when it cannot.
    static std::unique_ptr<SdlAudio> open(std::string* error = nullptr);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    VoiceId play(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) override;
    void stop(VoiceId voice) override;
    void setVolume(VoiceId voice, float volume) override;
    bool isPlaying(VoiceId voice) const override;
    void update(double realDeltaSeconds) override;

    // Mixer channels allocated now (grows when every channel is busy).
    int channelCount() const { return int(m_channelVoice.size()); }

private:
    explicit SdlAudio(std::uint64_t generation);
    int channelOf(VoiceId voice) const;
    int freeChannel();
    struct Decoded;
    Mix_Chunk* chunkOf(const AudioClip& clip);

    std::uint64_t m_generation;          // tells this device's decoded clips from older ones
    std::vector<VoiceId> m_channelVoice; // channel → the voice it plays (0: none)
    VoiceId m_nextId = 1;
};

} // namespace engine::media
