// Class-wide results of start-up that other screens read: the player's names and whether
// this device is a tester device.
#pragma once
#include <string>

namespace game {

class InitManager {
public:
    static inline std::string userName;  // display name, replaces "김티티" in story text
    static inline std::string lastName;  // name part, replaces "티티" in story text
    static inline bool isAdmin = false;  // tester device: reads the test scripts
};

} // namespace game
