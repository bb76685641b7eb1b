// The class-wide fields of the game's controllers (StoryManager's position, GetScript's
// cursor, the bundles held between scenes, …) live for the whole run. A test that plays
// several runs in one process puts them back to their start-up values between runs:
//
//   game::ResetClassWideState();          // every field as at start-up
//   game::StoryManager::ep = "3";         // then what this fixture needs
//
// A new class-wide field is added to the list in ClassWideState.cpp (one line); its
// start-up value is read from its declaration, so it is written only there.
#pragma once

namespace game {

// Every class-wide field of play state back to the value it had when the program started,
// and the caches built from them emptied. Left alone: controllers' `ins` (their scenes own
// them), the run's wiring set up by start-up or by a test world (ServerTool::Init,
// Settings::current()) and the hooks other code installs (GetScript::stage,
// StoryManager::endEpisode).
void ResetClassWideState();

} // namespace game
