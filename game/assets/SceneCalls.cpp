/*
 * Finds a controller by class name, in the current scene or on one node, and passes the named
 * operation to the controller registry. The caller needs no header of the target class, and a
 * missing controller gives a logged warning and false.
 */
#include "game/assets/SceneCalls.h"

#include "engine/core/Log.h"
#include "engine/scene/SceneManager.h"

namespace game {

using engine::scene::Controller;
using engine::scene::ControllerRegistry;

bool CallSceneOperation(std::string_view className, const std::string& operation, const std::string& argument) {
    Controller* c = engine::scene::SceneManager::current().controller(className);
    if (!c) {
        engine::logWarning(std::string(className) + "." + operation + ": no " + std::string(className) +
                           " in this scene");
        return false;
    }
    return ControllerRegistry::instance().call(*c, operation, argument);
}

Controller* ControllerOn(const engine::scene::Node& node, std::string_view className) {
    // Components come in several kinds, so the cast skips those that are not controllers; with two
    // of the same class, the first one wins.
    for (const auto& component : node.components())
        if (auto* c = dynamic_cast<Controller*>(component.get()); c && c->className() == className) return c;
    return nullptr;
}

bool CallNodeOperation(const engine::scene::Node& node, std::string_view className, const std::string& operation,
                       const std::string& argument) {
    Controller* c = ControllerOn(node, className);
    if (!c) {
        engine::logWarning(std::string(className) + "." + operation + ": no " + std::string(className) + " on " +
                           node.name);
        return false;
    }
    // The result is the registry's own, so false can also come from a controller that was found.
    return ControllerRegistry::instance().call(*c, operation, argument);
}

} // namespace game
