// The desktop's picture storage and photo gallery.
// Pictures folder: what `xdg-user-dir PICTURES` prints (started directly, no shell); when it
// prints nothing or only the home folder, $HOME/Pictures; without a home, the working folder.
// Permission: held while that folder can be created and written; there is no dialog, so the
// focus never leaves. Announcing a file only logs it; there is no settings page.
// Gallery: an album is a subfolder of the pictures folder; "{0}" is the local time
// yyyyMMddHHmmss; the newest picture is the one this run saved last, else the newest PNG or
// JPEG of the album.
#pragma once
#include "engine/device/PhotoGallery.h"
#include "engine/device/PictureStorage.h"

#include <map>

namespace engine::device {

class DesktopPictureStorage : public PictureStorage {
public:
    // An empty folder: asked of the system when first needed.
    explicit DesktopPictureStorage(std::string productName, std::filesystem::path picturesFolder = {});

    bool hasPermission() const override;
    void requestPermission() override;
    bool hasFocus() const override { return true; }
    void announceFile(const std::filesystem::path& file) override;
    bool openAppSettings() override;
    std::string productName() const override { return m_productName; }
    std::filesystem::path picturesFolder() const override;

    // What xdg-user-dir printed (trimmed), or nothing when it could not run.
    static std::string askUserDirs();
    // The folder from that answer and $HOME (either may be empty).
    static std::filesystem::path choosePicturesFolder(const std::string& xdgAnswer, const std::string& home);

private:
    std::string m_productName;
    mutable std::filesystem::path m_folder;
};

class DesktopGallery : public PhotoGallery {
public:
    explicit DesktopGallery(PictureStorage& storage) : m_storage(storage) {}

    GallerySave save(const RgbPicture& picture, const std::string& album, const std::string& namePattern) override;
    std::optional<std::string> lastPicturePath(const std::string& album) const override;

private:
    PictureStorage& m_storage;
    std::map<std::string, std::string> m_lastSaved; // album -> file saved last by this run
};

} // namespace engine::device
