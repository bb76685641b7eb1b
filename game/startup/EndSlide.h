// The slider hook: when the pointer is let go on its slider, the settings are saved, so a
// volume or speed slider saves once per drag.
#pragma once
#include "engine/scene/Controller.h"

namespace game {

class EndSlide : public engine::scene::ControllerOf<EndSlide> {
public:
    engine::scene::Controller* settingManager = nullptr; // the settings controller of this scene

    void created() override;

private:
    void PointerReleased();
};

} // namespace game
