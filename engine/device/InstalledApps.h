// "Is this app installed?": the package query a phone answers from its package manager.
// One interface; the desktop backend (desktop/ListedApps.h) answers from a configured list.
//
//   InstalledApps::setCurrent(&apps);
//   if (InstalledApps::currentOrNull()->isInstalled("com.example.app")) ...
#pragma once
#include "engine/core/Current.h"
#include <optional>
#include <string>
#include <string_view>

namespace engine::device {

class InstalledApps : public Current<InstalledApps> {
public:
    virtual ~InstalledApps() = default;
    // True when an app with this package name can be launched; nullopt (with the reason in
    // *error) when the question could not be asked.
    virtual std::optional<bool> isInstalled(std::string_view package, std::string* error = nullptr) const = 0;
};

// True for a name a package may have: dot-separated parts of letters, digits and "_",
// each beginning with a letter, at least two parts.
bool isPackageName(std::string_view package);

} // namespace engine::device
