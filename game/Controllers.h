// Registers every controller class of the game with the engine, so layouts can create
// them by name. Called once by the app (and by scene tests).
#pragma once

namespace game {

void RegisterControllers();

} // namespace game
