// Where the app may keep pictures the player takes, and the permission to write there.
//
//   auto* s = PictureStorage::currentOrNull();
//   if (!s->hasPermission()) { s->requestPermission(); /* wait until s->hasFocus() */ }
//   path = s->picturesFolder() / "album" / name;  … write …  s->announceFile(path);
//
// A phone asks the player in a dialog that takes the app's input focus; the answer is known
// once the focus returns. The desktop backend asks nobody.
#pragma once
#include "engine/core/Current.h"
#include <filesystem>
#include <string>

namespace engine::device {

class PictureStorage : public Current<PictureStorage> {
public:
    virtual ~PictureStorage() = default;

    // The app may write into the pictures folder now.
    virtual bool hasPermission() const = 0;
    // Asks for the permission; the answer shows in hasPermission() once hasFocus() is true again.
    virtual void requestPermission() = 0;
    // False while a system dialog (the permission question) has the input focus.
    virtual bool hasFocus() const = 0;
    // Tells the system's picture index that a new file exists.
    virtual void announceFile(const std::filesystem::path& file) = 0;
    // Opens the app's page of the system settings; false (logged) when there is none.
    virtual bool openAppSettings() = 0;
    // The app's name as the platform shows it.
    virtual std::string productName() const = 0;
    // The user's pictures folder (it may not exist yet).
    virtual std::filesystem::path picturesFolder() const = 0;
};

} // namespace engine::device
