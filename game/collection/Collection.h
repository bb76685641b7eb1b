// The collection screens' controllers: gallery, title slideshow, attendance, shop.
#pragma once

namespace engine::scene {
class ControllerRegistry;
}

namespace game {

void RegisterCollectionControllers(engine::scene::ControllerRegistry& registry);

} // namespace game
