// Class-wide results of start-up that other screens read: the player's names, whether this
// device is a tester device, and the asset base address in use.
#pragma once
#include <string>

namespace game {

class InitManager {
public:
    static inline std::string userName;   // display name, replaces "김티티" in story text
    static inline std::string firstName;
    static inline std::string lastName;   // name part, replaces "티티" in story text
    static inline bool isAdmin = false;   // tester device: reads the test scripts
    static inline std::string assetUrl;   // asset base address (from the configuration query)
};

} // namespace game
