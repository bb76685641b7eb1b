// The process-wide audio device and the choice of backend at start-up.
#include "engine/media/audio/Audio.h"

#include "engine/core/Log.h"
#include "engine/media/audio/headless/HeadlessAudio.h"
#include "engine/media/audio/sdl/SdlAudio.h"

#include <cassert>

namespace engine::media {

std::unique_ptr<AudioDevice> createAudioDevice(bool headless) {
    if (!headless) {
        std::string error;
        if (auto sdl = SdlAudio::open(&error)) return sdl;
        logWarning("sound device unavailable, sound is recorded only: " + error);
    }
    return std::make_unique<HeadlessAudio>();
}

} // namespace engine::media
