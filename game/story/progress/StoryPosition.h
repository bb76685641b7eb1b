// Setting the story position from an asset key ("prologue", "m-1-3", "a-1-1", "s-1-3"), as a
// content preview or a tool names an episode.
#pragma once
#include <string_view>

namespace game {

// Sets StoryManager's story, ch, ep and assetUrl, and MainManager::NewStart for the prologue
// alone; false (and nothing changed) for a key that
// is not one of the four forms with whole numbers.
bool SetStoryPosition(std::string_view assetKey);

} // namespace game
