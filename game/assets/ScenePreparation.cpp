/*
 * Opens a small loading scene at once and lets the model loader placed in it decide when the
 * requested scene follows. The layout has to be registered before it is loaded by name, and the
 * completion callback is set before the loader starts, so it is in place however soon the loader
 * finishes.
 */
#include "game/assets/ScenePreparation.h"

#include "engine/core/Log.h"
#include "game/assets/Model_Down_New.h"

namespace game {

namespace {

const char* const kLayout = R"({
 "scene": "ModelPreparation",
 "view": [720, 1280],
 "include": ["Persistent"],
 "nodes": [
  { "name": "LoadingUI", "stretch": true, "color": "#000000ff", "panel": {},
    "children": [
     { "name": "LoadingText", "rect": { "anchor": [0.5, 0.5], "pos": [0, -60], "size": [600, 60] },
       "color": "#ffffffff", "label": { "text": "캐릭터 데이터를 준비하는 중…", "size": 30, "align": "center" } },
     { "name": "Loading_progress", "rect": { "anchor": [0.5, 0.5], "pos": [0, 20], "size": [520, 24] },
       "color": "#f7a1c4ff", "slider": { "min": 0, "max": 98, "value": 0, "interactable": false } }
    ] },
  { "name": "Model_Down_New", "rect": { "size": [0, 0] }, "controllers": ["Model_Down_New"] }
 ]
})";

} // namespace

bool OpenSceneWithModels(engine::scene::SceneManager& scenes, const std::string& scene) {
    scenes.addLayout(kModelPreparationScene, kLayout);
    if (!scenes.loadNow(kModelPreparationScene) || !Model_Down_New::ins) {
        engine::logError("cannot open the model preparation scene");
        return false;
    }
    // `scene` is captured by value because the callback can outlive this call and the caller's
    // string.
    Model_Down_New::modelsReady = [scene] {
        engine::logInfo("model bundles ready; opening " + scene);
        engine::scene::SceneManager::current().load(scene);
    };
    Model_Down_New::ins->ModelReady();
    return true;
}

} // namespace game
