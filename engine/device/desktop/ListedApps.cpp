/*
 * Tells from a configured list whether a package counts as installed: a malformed name gives no
 * answer, other names need an exact match.
 */
#include "engine/device/desktop/ListedApps.h"

#include <algorithm>

namespace engine::device {

std::optional<bool> ListedApps::isInstalled(std::string_view package, std::string* error) const {
    if (!isPackageName(package)) {
        if (error) *error = "not a package name: \"" + std::string(package) + "\"";
        return std::nullopt;
    }
    return std::find(m_packages.begin(), m_packages.end(), package) != m_packages.end();
}

} // namespace engine::device
