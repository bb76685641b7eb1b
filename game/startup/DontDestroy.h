// The button-sound player: a persistent object with an effect player and two short button
// sounds, at the stored effect volume.
#pragma once
#include "engine/media/audio/Audio.h"
#include "engine/scene/AudioPlayer.h"
#include "engine/scene/Controller.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace game {

class DontDestroy : public engine::scene::ControllerOf<DontDestroy> {
public:
    static void describe(engine::scene::Operations<DontDestroy>& ops);

    engine::scene::AudioPlayer* audioSource = nullptr;
    std::shared_ptr<const engine::media::AudioClip> press1, press2;

    void created() override;
    // The effect volume from the preference "effectvol" (1 when it is missing).
    void ApplySettingVolume();
    // Each plays its sound once; a sound still playing goes on.
    void PlayButtonSound1();
    void PlayButtonSound2();
};

// The built-in button sounds: a short click of the given pitch, as mono samples at kClickRate.
inline constexpr int kClickRate = 22050;
std::vector<std::int16_t> ButtonClickSamples(double frequency, double seconds);

} // namespace game
