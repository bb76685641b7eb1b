// Where the app finds its layouts and built-in pictures, and which scene opens first.
#pragma once
#include <cstdlib>
#include <string>

namespace app {

// The start-up scene.
inline constexpr const char* kFirstScene = "Init";

// $QUORVEL_APP_DIR, else the app/ folder of the source tree this binary was built from.
inline std::string resourceFolder() {
    if (const char* dir = std::getenv("QUORVEL_APP_DIR"); dir && *dir) return dir;
    return QUORVEL_APP_DIR;
}

// $QUORVEL_APP_BUILT_DIR, else the build's folder of what the content builder makes for the
// app (the intro movie "intro.ogv" and the title picture "title.png").
inline std::string builtResourceFolder() {
    if (const char* dir = std::getenv("QUORVEL_APP_BUILT_DIR"); dir && *dir) return dir;
    return QUORVEL_APP_BUILT_DIR;
}

} // namespace app
