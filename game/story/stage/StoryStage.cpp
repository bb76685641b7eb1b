/*
 * Carries out the script player's stage commands on the story scene: pictures, captions, character
 * models, costumes and sound. On creation a stage binds its widgets and puts commands that refer
 * to itself into the class-wide GetScript::stage, unless a set is installed already; the stage
 * that installed them takes them out again when it is destroyed. Picture commands look in the
 * bundles held for the episode and leave the old picture on when the new one is not found. Sounds
 * go to the scene's players and models to Instantiate_Model, and a missing helper costs a log line
 * or nothing. Unlocked illustrations are posted as tasks, and unanswered posts are repeated when a
 * stage starts.
 */
#include "game/story/stage/StoryStage.h"

#include "engine/core/Log.h"
#include "game/assets/Instantiate_Model.h"
#include "game/assets/Resource_Down.h"
#include "game/assets/SoundPlayers.h"
#include "game/characters/Characters.h"
#include "game/characters/Letters.h"
#include "game/characters/Motion.h"
#include "game/startup/FadeAni.h"
#include "game/story/player/GetScript.h"
#include "game/story/progress/StoryManager.h"
#include "game/story/stage/Gallery.h"

namespace game {

using engine::scene::Image;
using engine::scene::Label;
using engine::scene::Node;
using BundlePtr = Resource_Down::BundlePtr;

namespace {

const StoryStage* s_installedBy = nullptr; // whose commands GetScript::stage holds

// The picture `name` of the episode's bundle of that kind, also kept in Resource_Down's
// field. Null, with one log line, when the bundle is not held or lacks the picture.
std::shared_ptr<const engine::media::Sprite> EpisodePicture(std::string_view suffix, BundlePtr Resource_Down::*field,
                                                            const std::string& name, const char* what) {
    BundlePtr bundle = Resource_Down::Held(suffix);
    // Written even when the bundle is null, so the field does not go on naming an earlier one. The
    // member pointer lets backgrounds and sub-images share this function.
    if (Resource_Down::ins) Resource_Down::ins->*field = bundle;
    if (!bundle) {
        // The name logged is the asset key followed by the suffix, so for "m-1-3" it starts with
        // that key.
        engine::logWarning(std::string(what) + " " + name + ": no bundle " + StoryManager::assetUrl +
                           std::string(suffix));
        return nullptr;
    }
    auto picture = bundle->picture(name);
    // A picture that is there but cannot be decoded has been reported by the bundle.
    if (!picture && !bundle->contains(name, engine::bundle::AssetKind::Picture))
        engine::logWarning(std::string(what) + " " + name + ": no such picture in " + bundle->name());
    return picture;
}

// Decodes the picture on a thread for the command that shows it later (which reports what is
// missing).
std::shared_future<void> DecodeAhead(std::string_view suffix, const std::string& name) {
    BundlePtr bundle = Resource_Down::Held(suffix);
    // Without a bundle the future has no shared state: valid() is false, and it must not be waited
    // on.
    return bundle ? bundle->decodeAhead(name) : std::shared_future<void>();
}

} // namespace

void StoryStage::describe(engine::scene::Operations<StoryStage>& ops) {
    ops.add("GetBacksound", &StoryStage::GetBacksound);
    ops.add("GetEffectsound", &StoryStage::GetEffectsound);
    ops.add("Illust", &StoryStage::Illust);
    ops.add("HideCharacters", &StoryStage::HideCharacters);
}

StoryStage::~StoryStage() {
    // A stage that found commands installed in created() never became s_installedBy, so its end
    // leaves the other stage's commands in place.
    if (s_installedBy != this) return;
    // The installed lambdas refer to this object and must be gone before it is.
    GetScript::stage = StageCommands::LogOnly();
    s_installedBy = nullptr;
}

// The list is a copy, so posts that change the stored one do not disturb the loop. Each pair keeps
// the character it was unlocked for, whatever the position is now, and posting it again adds no
// second entry.
void StoryStage::started() {
    // Unlocks of earlier scenes whose post the server never answered are sent again.
    for (auto& [ch, illust] : PendingGalleryPosts()) startTask(PostGalleryFor(ch, illust));
}

void StoryStage::created() {
    bg = &widget<Image>("bg");
    subImg = &widget<Image>("subImg");
    ModelBox = &nodeNamed("ModelBox");
    placeBox = &nodeNamed("placeBox");
    placeText = &widget<Label>("placeText");
    // The widgets are bound before this test, so the operations also work on a stage whose
    // commands are not installed.
    if (!GetScript::stage.logOnly) {
        engine::logInfo("StoryStage: the stage commands are installed already; these stay");
        return;
    }
    GetScript::stage = CommandsOf(*this);
    s_installedBy = this;
}

// The lambdas hold `s` by reference, so the set must not be called after the stage is gone. The
// two decode-ahead commands capture nothing and need only the held bundles.
StageCommands StoryStage::CommandsOf(StoryStage& s) {
    StageCommands c;
    c.place = [&s](GetScript&, const std::string& a) { s.Place(a); };
    c.background = [&s](GetScript&, const std::string& a) { s.Background(a); };
    c.subImage = [&s](GetScript&, const std::string& a) { s.SubImage(a); };
    c.effectSound = [&s](GetScript&, const std::string& a) { s.EffectSound(a); };
    c.music = [&s](GetScript&, const std::string& a) { s.Music(a); };
    c.illustration = [&s](GetScript&, const std::string& a) { s.Illustration(a); };
    c.character = [&s](GetScript&, const std::string& letter, const std::string& motion) {
        s.Character(letter, motion);
    };
    c.hideCharacters = [&s](GetScript&) { s.HideCharacters(); };
    c.costume = [&s](GetScript&, const std::string& letter, const std::string& id, const std::string& whole) {
        s.Costume(letter, id, whole);
    };
    c.storyPreview = [&s](GetScript&) { s.StoryPreview(); };
    c.decodeBackgroundAhead = [](GetScript&, const std::string& a) {
        return DecodeAhead(Resource_Down::kBackground, a);
    };
    c.decodeSubImageAhead = [](GetScript&, const std::string& a) { return DecodeAhead(Resource_Down::kSubImg, a); };
    return c;
}

// ---- the commands -------------------------------------------------------------------------

void StoryStage::Place(const std::string& caption) {
    placeBox->setShown(true);
    placeText->text = caption;
}

void StoryStage::Background(const std::string& name) {
    // The caption belongs to the old place and goes only when the new background is really there.
    if (GetBackground(name)) placeBox->setShown(false);
}

void StoryStage::SubImage(const std::string& name) {
    // A missing picture leaves the models on. Otherwise sub-image and models take turns: this
    // command hides ModelBox, and Character does the reverse.
    if (!GetSubImg(name)) return;
    ModelBox->setShown(false);
    subImg->node().setShown(true);
}

void StoryStage::EffectSound(const std::string& name) { GetEffectsound(name); }

void StoryStage::Music(const std::string& name) { GetBacksound(name); }

void StoryStage::Illustration(const std::string& name) {
    // Illustrations come from the background bundle. Unlike Background, this leaves the place
    // caption as it is.
    GetBackground(name);
    // Reaching the line unlocks the illustration, whether or not its picture could be shown.
    Illust(name);
}

void StoryStage::Character(const std::string& letter, const std::string& motion) {
    // The sub-image goes even when the model turns out to be missing, so the stage is then left
    // without either.
    subImg->node().setShown(false);
    ModelBox->setShown(true);
    if (!ModelNamed(letter)) {
        // The one shown before must not stay on as if it were the one asked for.
        HideCharacters();
        engine::logWarning("character " + letter + "_" + motion + ": no model " + letter + " on the stage");
        return;
    }
    GetModel(letter, motion);
}

void StoryStage::HideCharacters() {
    for (Node* m : Models()) m->setShown(false);
    // An empty stage is the script's choice too, so the flag is set here just as in GetModel.
    if (Instantiate_Model::ins) Instantiate_Model::ins->modelsSetByScript = true;
}

void StoryStage::Costume(const std::string& letter, const std::string& id, const std::string& whole) {
    if (!ApplyCostumeCommand(letter, id, whole))
        engine::logWarning("costume " + whole + ": no costume controller for " + letter);
}

void StoryStage::StoryPreview() {
    if (Instantiate_Model::ins) Instantiate_Model::ins->Instantiate_Model_Story_Preview();
    else engine::logWarning("story jump: no model placer for the preview models");
}

// ---- operations ---------------------------------------------------------------------------

bool StoryStage::GetBackground(const std::string& param) {
    auto picture = EpisodePicture(Resource_Down::kBackground, &Resource_Down::backgroundbundle, param, "background");
    if (!picture) return false;
    bg->sprite = std::move(picture);
    // The fade runs only for a picture that was found; a scene without FadeAni changes the
    // background at once.
    if (FadeAni::ins) FadeAni::ins->StartFadeAnim();
    return true;
}

bool StoryStage::GetSubImg(const std::string& param) {
    auto picture = EpisodePicture(Resource_Down::kSubImg, &Resource_Down::subImgbundle, param, "sub-image");
    if (!picture) return false;
    subImg->sprite = std::move(picture);
    return true;
}

void StoryStage::GetBacksound(const std::string& param) {
    if (!Backsound_Load::ins) {
        engine::logWarning("music " + param + ": no music player in the scene");
        return;
    }
    // The player says nothing without the bundle; the command says it once.
    if (!Resource_Down::Held(Resource_Down::kBacksound))
        engine::logWarning("music " + param + ": no bundle " + StoryManager::assetUrl +
                           std::string(Resource_Down::kBacksound));
    // A missing bundle is only logged above; the player still gets the command.
    Backsound_Load::ins->PlayBacksound(param);
}

void StoryStage::GetEffectsound(const std::string& param) {
    if (!Effectsound_Load::ins) {
        engine::logWarning("effect " + param + ": no effect player in the scene");
        return;
    }
    if (!Resource_Down::Held(Resource_Down::kEffectsound))
        engine::logWarning("effect " + param + ": no bundle " + StoryManager::assetUrl +
                           std::string(Resource_Down::kEffectsound));
    Effectsound_Load::ins->Playeffectsound(param);
}

void StoryStage::GetModel(const std::string& motionName, const std::string& motionFile) {
    // Character passes its letter as `motionName`. One pass shows the model with exactly that name
    // and hides the others, so no separate hide is needed before it.
    for (Node* m : Models()) m->setShown(m->name == motionName);
    if (Instantiate_Model::ins) Instantiate_Model::ins->modelsSetByScript = true;
    startTask(MotionPlay(motionName, motionFile));
}

// Changes the motion only; unlike GetModel it leaves alone which model is shown.
void StoryStage::ChageMotion(const std::string& motionName, const std::string& motionFile) {
    startTask(MotionPlay(motionName, motionFile));
}

engine::Task StoryStage::MotionPlay(std::string motionName, std::string motionFile) {
    // A name without a motion player is logged only if it is a character letter; for other names
    // nothing happens.
    if (MotionPlayerBase* player = MotionPlayerOf(motionName)) player->ChangeMotion(motionName, motionFile);
    else if (CharacterLetter(motionName)) engine::logWarning("MotionPlay: no motion player for " + motionName);
    // Makes this function a coroutine, as startTask needs; the motion has been changed before it,
    // and nothing follows.
    co_await engine::nextFrame();
}

// The task notes the unlock in the preferences before it sends the request, so one still
// unanswered when the scene ends is found by the next started().
void StoryStage::Illust(const std::string& illust) { startTask(PostGallery(illust)); }

const std::vector<Node*>& StoryStage::Models() {
    // The empty list gives callers something to loop over when there is no model placer, so they
    // need no null test.
    static const std::vector<Node*> none;
    return Instantiate_Model::ins ? Instantiate_Model::ins->ModelBundle : none;
}

Node* StoryStage::ModelNamed(std::string_view letter) { return Instantiate_Model::StageModel(letter); }

} // namespace game
