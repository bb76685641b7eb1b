// Saving the settings when a slider is released.
#include "game/startup/EndSlide.h"

#include "engine/core/Log.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Widgets.h"

namespace game {

using namespace engine::scene;

void EndSlide::created() {
    auto* slider = node().get<Slider>();
    if (!slider) {
        engine::logWarning("EndSlide: " + node().name + " has no slider");
        return;
    }
    slider->onPointerUp.listen([this](const std::string&) { PointerReleased(); });
}

void EndSlide::PointerReleased() {
    // Looked up when needed: the settings controller may be created after this one.
    settingManager = SceneManager::current().controller("SettingManager");
    if (!settingManager) {
        engine::logWarning("EndSlide: no settings controller to save");
        return;
    }
    ControllerRegistry::instance().call(*settingManager, "SaveSetting", "");
}

} // namespace game
