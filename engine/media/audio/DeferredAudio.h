// A sound device opened when it is first needed, or when prepared: opening the system's
// device can take a tenth of a second, which need not come before the first frame nor stop
// frames at all. A prepared device opens on a thread of its own; the first sound waits for it.
#pragma once
#include "engine/media/audio/Audio.h"

#include <future>
#include <memory>

namespace engine::media {

class DeferredAudio : public AudioDevice {
public:
    explicit DeferredAudio(bool headless) : m_headless(headless) {}

    // Starts opening the device (as createAudioDevice does) unless it is open or opening.
    void prepare() override;

    // Opens the device first (or waits for the opening to end).
    VoiceId play(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) override;
    // Before the device opens no voice exists: these have nothing to act on.
    void stop(VoiceId voice) override;
    void setVolume(VoiceId voice, float volume) override;
    bool isPlaying(VoiceId voice) const override;
    void update(double realDeltaSeconds) override;

    // True once the device is open (an unavailable one opens as the recording device).
    bool isOpen() const { return m_device != nullptr; }

private:
    // Takes the device from the opening thread once it is done (at once when `wait`).
    void takeOpened(bool wait);

    bool m_headless;
    std::unique_ptr<AudioDevice> m_device;
    std::future<std::unique_ptr<AudioDevice>> m_opening;
};

} // namespace engine::media
