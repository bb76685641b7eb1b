#include "game/assets/SoundPlayers.h"

#include "engine/core/Log.h"
#include "game/assets/Resource_Down.h"
#include "game/settings/SettingManager.h"

namespace game {

using engine::scene::AudioPlayer;

namespace {

// The audio player on the controller's own node; one is added (logged) when the layout has none.
AudioPlayer& OwnPlayer(engine::scene::Controller& c, bool loop) {
    if (auto* a = c.node().get<AudioPlayer>()) return *a;
    engine::logWarning(c.className() + ": no audio player on " + c.node().name + "; one is added");
    auto& a = c.node().add<AudioPlayer>();
    a.loop = loop;
    return a;
}

// The clip out of the episode's bundle of that kind, also kept in Resource_Down's field.
// Null when the bundle is not held (silently) or lacks the clip (logged).
std::shared_ptr<engine::media::AudioClip> EpisodeClip(std::string_view suffix,
                                                      Resource_Down::BundlePtr Resource_Down::*field,
                                                      const std::string& name) {
    Resource_Down::BundlePtr bundle = Resource_Down::Held(suffix);
    if (Resource_Down::ins) Resource_Down::ins->*field = bundle;
    if (!bundle) return nullptr;
    engine::logInfo("sound " + name + " from " + bundle->name());
    auto clip = bundle->audio(name);
    // A clip that is there but cannot be read has been reported by the bundle.
    if (!clip && !bundle->contains(name, engine::bundle::AssetKind::Audio))
        engine::logWarning("no clip " + name + " in " + bundle->name());
    return clip;
}

} // namespace

void Backsound_Load::describe(engine::scene::Operations<Backsound_Load>& ops) {
    ops.add("PlayBacksound", &Backsound_Load::PlayBacksound);
}

void Backsound_Load::created() { backsound = &OwnPlayer(*this, true); }

void Backsound_Load::lateUpdate() { backsound->setVolume(SettingManager::BackVolume); }

void Backsound_Load::PlayBacksound(const std::string& param) {
    auto clip = EpisodeClip(Resource_Down::kBacksound, &Resource_Down::backsoundbundle, param);
    if (!clip) return;
    backsound->clip = clip;
    backsound->setVolume(SettingManager::BackVolume);
    backsound->play();
}

void Effectsound_Load::describe(engine::scene::Operations<Effectsound_Load>& ops) {
    ops.add("Playeffectsound", &Effectsound_Load::Playeffectsound);
}

void Effectsound_Load::created() { effectsound = &OwnPlayer(*this, false); }

void Effectsound_Load::lateUpdate() { effectsound->setVolume(SettingManager::EffectVolume); }

void Effectsound_Load::Playeffectsound(const std::string& param) {
    auto clip = EpisodeClip(Resource_Down::kEffectsound, &Resource_Down::effectsoundbundle, param);
    if (!clip) return;
    // From its start on the player's one voice: a new effect cuts the one still playing.
    effectsound->clip = clip;
    effectsound->setVolume(SettingManager::EffectVolume);
    effectsound->play();
}

} // namespace game
