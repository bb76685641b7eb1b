#include "game/Controllers.h"

#include "engine/scene/Controller.h"

namespace game {

void RegisterControllers() {
    [[maybe_unused]] auto& registry = engine::scene::ControllerRegistry::instance();
    // Each folder's controllers, one line per class: registry.add<GetScript>("GetScript");
}

} // namespace game
