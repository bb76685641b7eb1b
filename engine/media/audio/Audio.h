// Sound: clips and the audio device that plays them as voices.
// Backends: sdl/ (SDL_mixer, the real device) and headless/ (records what plays, for tests
// and --headless). A voice of a non-looping clip stops by itself at the clip's end.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::media {

struct AudioClip {
    std::string name;
    std::string encoded;        // the file's bytes (WAV or Ogg Vorbis)
    double lengthSeconds = 0;   // read from the file's header
    mutable std::shared_ptr<void> backendData;  // the backend's decoded copy
};

// Reads the length and checks the format of WAV or Ogg Vorbis bytes. Null and *error on bad data.
std::shared_ptr<AudioClip> loadAudioClip(std::string_view bytes, std::string name, std::string* error = nullptr);

using VoiceId = std::uint64_t;

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual VoiceId play(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) = 0;
    virtual void stop(VoiceId voice) = 0;
    virtual void setVolume(VoiceId voice, float volume) = 0;
    virtual bool isPlaying(VoiceId voice) const = 0;
    // Once a frame, with the real seconds since the last frame.
    virtual void update(double realDeltaSeconds) = 0;

    static AudioDevice& current();
    static void setCurrent(AudioDevice* device);
};

} // namespace engine::media
