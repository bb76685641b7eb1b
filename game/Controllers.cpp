#include "game/Controllers.h"

#include "engine/scene/Controller.h"
#include "game/startup/DontDestroy.h"
#include "game/startup/EndSlide.h"
#include "game/startup/FadeAni.h"
#include "game/startup/PopupManager.h"
#include "game/story/player/GetScript.h"

namespace game {

void RegisterControllers() {
    [[maybe_unused]] auto& registry = engine::scene::ControllerRegistry::instance();
    // Each folder's controllers, one line per class: registry.add<GetScript>("GetScript");
    registry.add<GetScript>("GetScript");
    registry.add<PopupManager>("PopupManager");
    registry.add<FadeAni>("FadeAni");
    registry.add<DontDestroy>("DontDestroy");
    registry.add<EndSlide>("EndSlide");
}

} // namespace game
