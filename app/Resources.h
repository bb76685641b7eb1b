// Where the app finds its layouts and built-in pictures, and which scene opens first.
#pragma once
#include <cstdlib>
#include <string>

namespace app {

// The start-up scene. Until it exists, ./play opens the story scene with --scene.
inline constexpr const char* kFirstScene = "Init";

// $QUORVEL_APP_DIR, else the app/ folder of the source tree this binary was built from.
inline std::string resourceFolder() {
    if (const char* dir = std::getenv("QUORVEL_APP_DIR"); dir && *dir) return dir;
    return QUORVEL_APP_DIR;
}

} // namespace app
