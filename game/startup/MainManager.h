// Class-wide choices of the main screen that the story scene reads.
#pragma once
#include <string>

namespace game {

class MainManager {
public:
    static inline bool NewStart = true;       // the story scene starts a new game
    static inline std::string Lang = "ko";    // story language; anything else selects the global calls
};

} // namespace game
