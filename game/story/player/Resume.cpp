// Resuming a saved position in the story scene: the loaders call LoadSet once their bundles
// and models are in place; it rebuilds the stage from the class-wide stage state and puts
// the cursor back on the line that was shown when the save was taken.
#include "engine/core/Log.h"
#include "game/characters/Costume.h"
#include "game/characters/Letters.h"
#include "game/startup/MainManager.h"
#include "game/story/player/GetScript.h"
#include "game/story/player/ScriptLine.h"
#include "game/story/progress/StoryManager.h"
#include "game/story/stage/StoryStage.h"

namespace game {

using engine::scene::Node;

void GetScript::LoadSet() {
    if (StoryStage* stage = StoryStage::ins) {
        if (!curBg.empty()) stage->GetBackground(curBg);
        // The picture only: whether the sub-image shows is decided with the character below.
        // "99" is how a save marks a hidden sub-image: there is no picture to look up.
        if (!curSub.empty() && curSub != "99") stage->GetSubImg(curSub);
        if (!curSound.empty()) stage->GetBacksound(curSound);
        if (!curPlace.empty()) {
            stage->placeBox->setShown(true);
            stage->placeText->text = curPlace;
        }
        auto pieces = SplitAt(curCh, '_');
        if (curCh.empty() || curCh == "99" || pieces.size() < 2) {
            stage->HideCharacters();
        } else {
            stage->subImg->node().setShown(false);
            stage->ModelBox->setShown(true);
            stage->GetModel(std::string(pieces[0]), std::string(pieces[1]));
        }
    } else {
        engine::logWarning("LoadSet: no stage in this scene; only the cursor is restored");
    }
    for (char letter : kCharacterLetters) {
        const std::string l(1, letter);
        const std::string& field = *ClothesField(l);
        if (field.empty()) continue;
        auto pieces = SplitAt(field, '_');
        if (pieces.size() < 2) continue;
        // The stage model's own controller: the preview models, placed when a restored episode
        // ends at once, would otherwise take the costume.
        Node* model = StoryStage::ModelNamed(l);
        StageCostume* costume = model ? model->get<StageCostume>() : StageCostumeOf(l);
        if (!costume) engine::logWarning("LoadSet: no costume controller for " + l);
        else if (pieces[1] == "1") costume->OriginCostume(field);
        else costume->ChangeCostume(field);
    }
    // The loaders may each call this (a held episode: the resource loader at once, the model
    // placer again once the models are placed); the cursor steps back once per scene.
    if (!m_cursorRestored && touchCount != 0) --touchCount;
    m_cursorRestored = true;
    Progressbar->setValue(float(touchCount));
    callLater(1.5, [this] { IsLoad(); });
}

void GetScript::IsLoad() { StoryManager::isload = false; }

void GetScript::BackEpisode() {
    if (MainManager::NewStart) return;
    if (StoryManager::ins) StoryManager::ins->GoPreviousStory();
    else engine::logWarning("BackEpisode: no episode flow in this scene");
}

} // namespace game
