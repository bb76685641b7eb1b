// The story stage as the script changes it: the background picture (also showing
// illustrations), the place caption, the sub-image or one character model in front, the
// music and the effects. While the story scene lives this controller is the script
// player's stage commands (unless other commands than the log-only defaults are installed);
// the interpreter records the stage state before calling them.
// Its Get… operations are also what the restore of a saved position and the episode flow
// call. A command whose bundle, picture, model or clip is missing changes nothing and logs
// one line.
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"
#include "game/story/player/StageCommands.h"

#include <string>
#include <string_view>
#include <vector>

namespace game {

class StoryStage : public engine::scene::ControllerOf<StoryStage> {
public:
    static void describe(engine::scene::Operations<StoryStage>& ops);

    engine::scene::Image* bg = nullptr;      // background and illustrations
    engine::scene::Image* subImg = nullptr;  // the sub-image in front of the background
    engine::scene::Node* ModelBox = nullptr; // holds the models; the alternative to subImg
    engine::scene::Node* placeBox = nullptr; // the place caption
    engine::scene::Label* placeText = nullptr;

    ~StoryStage() override;
    void created() override;
    // Sends again the illustration unlocks whose post was never answered.
    void started() override;

    // ---- the commands (argument = the text after the prefix) ----
    void Place(const std::string& caption);
    void Background(const std::string& name);
    void SubImage(const std::string& name);
    void EffectSound(const std::string& name);
    void Music(const std::string& name);
    void Illustration(const std::string& name);
    // Shows model `letter` instead of the sub-image and starts its motion.
    void Character(const std::string& letter, const std::string& motion);
    void HideCharacters();
    // whole = letter "_" id; id "1" returns the model to its base outfit.
    void Costume(const std::string& letter, const std::string& id, const std::string& whole);
    void StoryPreview();

    // ---- operations ----
    // The background picture `param` of the episode, faded in; false (nothing changed) when
    // the bundle or the picture is missing.
    bool GetBackground(const std::string& param);
    // The sub-image picture `param`, as GetBackground without the fade.
    bool GetSubImg(const std::string& param);
    void GetBacksound(const std::string& param);
    void GetEffectsound(const std::string& param);
    // Shows only the model named motionName and starts its motion motionFile.
    void GetModel(const std::string& motionName, const std::string& motionFile);
    // Starts the motion only (the preview models of the episode flow and the menu).
    void ChageMotion(const std::string& motionName, const std::string& motionFile);
    void Illust(const std::string& illust);
    // Asks the motion player of letter motionName for the clip at once, then waits a frame.
    engine::Task MotionPlay(std::string motionName, std::string motionFile);

    // The story-stage models (placed by Instantiate_Model), A … G; empty before placing.
    static const std::vector<engine::scene::Node*>& Models();
    // The story-stage model named `letter`; null when it was not placed.
    static engine::scene::Node* ModelNamed(std::string_view letter);
    // Stage commands that act on `stage`.
    static StageCommands CommandsOf(StoryStage& stage);

private:
    bool m_installed = false;
};

} // namespace game
