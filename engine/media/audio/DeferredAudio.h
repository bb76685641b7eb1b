// A sound device opened when it is first needed, or when prepared: opening the system's
// device can take a tenth of a second, which need not come before the first frame nor stop
// frames at all. The device opens on a thread of its own. Sounds played while it opens are
// kept and start once a frame takes the open device; until then they count as playing.
#pragma once
#include "engine/media/audio/Audio.h"

#include <functional>
#include <future>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine::media {

class DeferredAudio : public AudioDevice {
public:
    using Opener = std::function<std::unique_ptr<AudioDevice>()>;
    // Opens createAudioDevice(headless).
    explicit DeferredAudio(bool headless);
    explicit DeferredAudio(Opener open) : m_open(std::move(open)) {}

    // Starts opening the device unless it is open or opening.
    void prepare() override;

    VoiceId play(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) override;
    void stop(VoiceId voice) override;
    void setVolume(VoiceId voice, float volume) override;
    bool isPlaying(VoiceId voice) const override;
    // Takes the device once it is open, and starts the sounds kept meanwhile.
    void update(double realDeltaSeconds) override;

    // True once the device is open (an unavailable one opens as the recording device).
    bool isOpen() const { return m_device != nullptr; }

private:
    void takeOpened();
    // The device's voice of a voice handed out while it opened (0: none, or ended).
    VoiceId deviceVoice(VoiceId voice) const;

    // Voices handed out before the device opened have this bit; the device's own never do.
    static constexpr VoiceId kKept = VoiceId(1) << 63;
    struct Kept {
        VoiceId id;
        std::shared_ptr<const AudioClip> clip;
        float volume;
        bool loop;
    };

    Opener m_open;
    std::unique_ptr<AudioDevice> m_device;
    std::future<std::unique_ptr<AudioDevice>> m_opening;
    std::vector<Kept> m_kept;                       // waiting for the device, in order
    std::unordered_map<VoiceId, VoiceId> m_started; // kept voice → the device's
    VoiceId m_lastKept = 0;
};

} // namespace engine::media
