// Class-wide choices of the main screen that other scenes read.
#pragma once
#include <string>

namespace game {

class MainManager {
public:
    static inline bool NewStart = true;     // the story scene starts a new game from the prologue
    static inline std::string Lang = "ko";  // story language; anything else selects the global calls
    static inline bool isFree = false;      // the shop opens on its free-coin section
};

} // namespace game
