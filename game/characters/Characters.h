// The character controllers as a whole: their registration by name, and the entry points
// by letter or number that the story stage and the model placer call.
#pragma once
#include "engine/scene/Controller.h"

#include <string>
#include <string_view>

namespace game {

// A_CostumeLastUpdate … G_CostumeLastUpdate, InitCostume_A … InitCostume_G,
// A_MotionPlayer … G_MotionPlayer, W_MotionPlayer, RenderLastUpdate, LookTarget.
void RegisterCharacterControllers(engine::scene::ControllerRegistry& registry);

// The script's costume command on letter "A" … "G" (whole = letter "_" id): id "1" returns
// the model to its base outfit and ends viewer mode, any other id wears whole + "_p".
// False (nothing done) for another letter or when that letter has no live controller.
bool ApplyCostumeCommand(std::string_view letter, std::string_view id, const std::string& whole);

// The story's own character ("1" … "7") wears its room outfit on the stage. False for any
// other number (the prologue's "0") or when that letter has no live controller.
bool ShowRoomOutfit(std::string_view number);

} // namespace game
