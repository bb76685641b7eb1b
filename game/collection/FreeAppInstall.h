// Whether a partner app is on the phone: asked of the platform's package query.
#pragma once
#include <string>

namespace game {

class FreeAppInstall {
public:
    // True when an app with that package name is installed. A question that cannot be asked
    // is logged as "exception …" and counts as not installed.
    static bool IsAppInstalled(const std::string& bundleID);
};

} // namespace game
