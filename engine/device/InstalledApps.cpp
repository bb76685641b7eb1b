/*
 * Checks the spelling of a package name part by part.
 */
#include "engine/device/InstalledApps.h"

#include <cctype>

namespace engine::device {

bool isPackageName(std::string_view package) {
    int parts = 0;
    std::size_t i = 0;
    // With <= the loop also runs at i == size, so the empty last part of "a.b." is seen and
    // refused.
    while (i <= package.size()) {
        std::size_t end = package.find('.', i);
        if (end == std::string_view::npos) end = package.size();
        std::string_view part = package.substr(i, end - i);
        if (part.empty() || !std::isalpha(static_cast<unsigned char>(part[0]))) return false;
        for (unsigned char c : part)
            if (!std::isalnum(c) && c != '_') return false;
        ++parts;
        i = end + 1;
    }
    return parts >= 2;
}

} // namespace engine::device
