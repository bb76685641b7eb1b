// Puts the seven character models into a scene from the model bundles loaded at start-up:
// onto the story stage ("Story"), into the character room ("MyMaid") and into the
// next-episode preview. Then it ends the scene's loading phase: it hides the models and
// its loading panel, or has the story player restore a saved position.
//
// How others find the models: story-stage and room models are nodes named "A" … "G"
// under `ModelPos` (also listed in `ModelBundle` and `Maids`); preview models keep the
// name "A(Clone)" … and are addressed by slot in `Model_Preview`.
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/Controller.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace game {

class Instantiate_Model : public engine::scene::ControllerOf<Instantiate_Model> {
public:
    static void describe(engine::scene::Operations<Instantiate_Model>& ops);

    engine::scene::Node* LoadingUI = nullptr;  // "lodintUI2" of the story scene, else "LoadingUI"
    engine::scene::Node* ModelPos = nullptr;   // parent of the stage or room models
    engine::scene::Node* PreviewPos = nullptr; // parent of the preview models
    bool aa = false;                           // the resource loader found the episode held while a restore is pending
    // The script has shown or hidden the stage models since they were placed (its first lines
    // run while the loading panel still stands): the end of loading leaves them as they are.
    bool modelsSetByScript = false;

    // The story-stage models in order A … G (those whose bundle was loaded).
    std::vector<engine::scene::Node*> ModelBundle;
    // Room slots 0 … 6 = A … G, and the preview slots (null where no model was placed).
    std::array<engine::scene::Node*, 7> Maids{};
    std::array<engine::scene::Node*, 7> Model_Preview{};

    void created() override;
    void started() override;

    engine::Task Instantiate_Model_Story();
    engine::Task Instantiate_Model_MyQuorvel();
    // Replaces the preview models (the old ones go at the end of the frame); all hidden.
    void Instantiate_Model_Story_Preview();
    void HideLoading();
    void foo();

    // The story-stage model of a letter ("A" … "G") in the live instance; null when absent.
    static engine::scene::Node* StageModel(std::string_view letter);

private:
    void HideAll(const std::vector<engine::scene::Node*>& models);
    void PrepareSoundWhileWaiting();
};

} // namespace game
