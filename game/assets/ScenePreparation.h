// Content preview (--scene NAME): the scene is opened only once the fourteen model bundles
// are available, through the same loader and device cache that start-up uses.
#pragma once
#include "engine/scene/SceneManager.h"

#include <string>

namespace game {

// The name of the small loading scene that runs the model-bundle loader first.
inline constexpr const char* kModelPreparationScene = "ModelPreparation";

// Opens the loading scene now and starts the model-bundle loader; when it is done (also
// when some bundles could not be had, which it reports) `scene` is loaded. False when the
// loading scene cannot be built.
bool OpenSceneWithModels(engine::scene::SceneManager& scenes, const std::string& scene);

} // namespace game
