// Sound: clips and the audio device that plays them as voices.
// Backends: sdl/ (SDL_mixer, the real device) and headless/ (records what plays, for tests
// and --headless). A voice of a non-looping clip stops by itself at the clip's end.
// Voices never cut each other off: every play gets a voice of its own.
#pragma once
#include "engine/core/Current.h"
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::media {

struct AudioClip {
    std::string name;
    std::string encoded;                       // the file's bytes (WAV or Ogg Vorbis)
    double lengthSeconds = 0;                  // read from the file's header
    mutable std::shared_ptr<void> backendData; // the decoded copy of the backend that played it
};

// Reads the length and checks the format of WAV (PCM or float samples) or Ogg Vorbis bytes
// without decoding them. Null and *error on bad data.
std::shared_ptr<AudioClip> loadAudioClip(std::string_view bytes, std::string name, std::string* error = nullptr);
// A clip of 16-bit samples (interleaved when stereo) made in the program; null for no
// channels or no rate. Its bytes are the WAV file encodeWav makes.
std::shared_ptr<AudioClip> clipFromSamples(std::string name, std::span<const std::int16_t> samples, int rate,
                                           int channels = 1);

// A 16-bit PCM WAV file of the samples (interleaved when stereo): sounds made by tools, tests
// and the program itself. Beside encodePng in Image.h.
std::string encodeWav(std::span<const std::int16_t> samples, int rate, int channels = 1);

using VoiceId = std::uint64_t; // 0 is never a voice

class AudioDevice : public Current<AudioDevice> {
public:
    virtual ~AudioDevice() = default;
    // Starts the clip from its beginning at volume 0..1. Returns 0 when it cannot play.
    virtual VoiceId play(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) = 0;
    // Unknown or ended voices are ignored by stop and setVolume.
    virtual void stop(VoiceId voice) = 0;
    virtual void setVolume(VoiceId voice, float volume) = 0;
    virtual bool isPlaying(VoiceId voice) const = 0;
    // Once a frame, with the real seconds since the last frame.
    virtual void update(double realDeltaSeconds) = 0;
    // Readies the device ahead of its first sound (opening one can take a tenth of a second),
    // at a moment when nothing is expected to move on screen.
    virtual void prepare() {}
};

// The SDL_mixer device, or the recording one when headless is asked for or the sound
// device cannot be opened (then with a warning in the log).
std::unique_ptr<AudioDevice> createAudioDevice(bool headless);

} // namespace engine::media
