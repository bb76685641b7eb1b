// Class-wide settings that the story player and the sound players read.
#pragma once
#include <string>

namespace game {

class SettingManager {
public:
    static inline float BackVolume = 1;                // music, 0..1
    static inline float EffectVolume = 1;              // effects, 0..1
    static inline std::string ScriptSpeed = "normal";  // "fast", "normal" or "slow"
};

} // namespace game
