// The desktop backend of the package query: a desktop has no phone apps, so the settings
// say which packages count as installed (`installed_apps`).
#pragma once
#include "engine/device/InstalledApps.h"

#include <string>
#include <vector>

namespace engine::device {

class ListedApps : public InstalledApps {
public:
    explicit ListedApps(std::vector<std::string> packages = {}) : m_packages(std::move(packages)) {}
    // A name that is not a package name is an error, as a phone's package manager would
    // refuse it; otherwise the answer is whether the list holds it exactly.
    std::optional<bool> isInstalled(std::string_view package, std::string* error = nullptr) const override;
    void setPackages(std::vector<std::string> packages) { m_packages = std::move(packages); }

private:
    std::vector<std::string> m_packages;
};

} // namespace engine::device
