/*
 * Adds the collection screens' controller types to the caller's registry, each under a string
 * equal to its class name; renaming a class does not change its string.
 */
#include "game/collection/Collection.h"

#include "engine/scene/Controller.h"
#include "game/collection/AttendanceManager.h"
#include "game/collection/GalleryManager.h"
#include "game/collection/IllustManager.h"
#include "game/collection/ShopManager.h"

namespace game {

void RegisterCollectionControllers(engine::scene::ControllerRegistry& registry) {
    registry.add<GalleryManager>("GalleryManager");
    registry.add<IllustManager>("IllustManager");
    registry.add<AttendanceManager>("AttendanceManager");
    registry.add<ShopManager>("ShopManager");
}

} // namespace game
