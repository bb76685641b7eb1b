/*
 * Reduces the platform's package query to a yes or no: a missing query service or a failed query
 * is logged and gives false, so callers cannot tell either from an absent app.
 */
#include "game/collection/FreeAppInstall.h"

#include "engine/core/Log.h"
#include "engine/device/InstalledApps.h"

namespace game {

bool FreeAppInstall::IsAppInstalled(const std::string& bundleID) {
    auto* apps = engine::device::InstalledApps::currentOrNull();
    if (!apps) {
        engine::logWarning("exception no package query on this device");
        return false;
    }
    std::string error;
    auto installed = apps->isInstalled(bundleID, &error);
    if (!installed) {
        engine::logWarning("exception " + error);
        return false;
    }
    return *installed;
}

} // namespace game
