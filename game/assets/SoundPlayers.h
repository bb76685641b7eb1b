// The story scene's two sound players: music (`Backsound_Load`, looping by its layout) and
// effects (`Effectsound_Load`, overlapping one-shots), each playing a clip named by the
// script out of the episode's sound bundle. Their volumes follow the settings every frame
// after animation, so a change on the settings screen is heard at once.
#pragma once
#include "engine/scene/AudioPlayer.h"
#include "engine/scene/Controller.h"

#include <string>

namespace game {

class Backsound_Load : public engine::scene::ControllerOf<Backsound_Load> {
public:
    static void describe(engine::scene::Operations<Backsound_Load>& ops);

    engine::scene::AudioPlayer* backsound = nullptr;

    void created() override;
    void lateUpdate() override;
    // Plays the music clip `param` from its start. Without the episode's music bundle
    // nothing changes; a clip the bundle lacks leaves the music playing (logged).
    void PlayBacksound(const std::string& param);
};

class Effectsound_Load : public engine::scene::ControllerOf<Effectsound_Load> {
public:
    static void describe(engine::scene::Operations<Effectsound_Load>& ops);

    engine::scene::AudioPlayer* effectsound = nullptr;

    void created() override;
    void lateUpdate() override;
    // Plays the effect clip `param` over whatever plays; same rules as the music.
    void Playeffectsound(const std::string& param);
};

} // namespace game
