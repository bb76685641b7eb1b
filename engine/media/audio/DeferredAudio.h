// A sound device opened when it is first needed, or when prepared: opening the system's
// device can take a tenth of a second, which need not come before the first frame.
#pragma once
#include "engine/media/audio/Audio.h"

#include <memory>

namespace engine::media {

class DeferredAudio : public AudioDevice {
public:
    explicit DeferredAudio(bool headless) : m_headless(headless) {}

    // Opens the device now (as createAudioDevice does) unless it is open.
    void prepare() override;

    VoiceId play(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) override;
    // Before the device opens no voice exists: these have nothing to act on.
    void stop(VoiceId voice) override;
    void setVolume(VoiceId voice, float volume) override;
    bool isPlaying(VoiceId voice) const override;
    void update(double realDeltaSeconds) override;

private:
    bool m_headless;
    std::unique_ptr<AudioDevice> m_device;
};

} // namespace engine::media
