// Calls into controllers of the scene by class and operation name, as a layout binding
// does: for collaborators that are looked up at run time (the story player's restore, the
// room's character selection, a model's own costume controller).
#pragma once
#include "engine/scene/Controller.h"

#include <string>
#include <string_view>

namespace game {

// Calls `operation` on the scene's live controller of that class. False (logged) when the
// scene has none or the class has no such operation.
bool CallSceneOperation(std::string_view className, const std::string& operation, const std::string& argument = {});
// The controller of that class on this very node; null when there is none.
engine::scene::Controller* ControllerOn(const engine::scene::Node& node, std::string_view className);
// Calls `operation` on the controller of that class on this node. False (logged) as above.
bool CallNodeOperation(const engine::scene::Node& node, std::string_view className, const std::string& operation,
                       const std::string& argument = {});

} // namespace game
