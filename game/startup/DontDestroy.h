// The button-sound player: a persistent object with an effect player and two short button
// sounds, at the stored effect volume.
#pragma once
#include "engine/media/audio/Audio.h"
#include "engine/scene/AudioPlayer.h"
#include "engine/scene/Controller.h"

#include <memory>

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

// A short click of the given pitch as WAV bytes (the built-in button sounds).
std::string ButtonClickWav(double frequency, double seconds);

} // namespace game
