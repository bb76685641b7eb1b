// The system's photo gallery: pictures saved into an album, and the newest one found again.
#pragma once
#include "engine/core/Current.h"
#include "engine/device/PictureFiles.h"

#include <optional>
#include <string>

namespace engine::device {

enum class GalleryPermission { Granted, Denied, ShouldAsk };
const char* toString(GalleryPermission p);

struct GallerySave {
    bool saved = false;
    std::optional<std::string> path; // the saved file, when the gallery tells
    GalleryPermission permission = GalleryPermission::Granted;
    std::string error; // why nothing was saved
};

class PhotoGallery : public Current<PhotoGallery> {
public:
    virtual ~PhotoGallery() = default;

    // Saves the picture under `album`; "{0}" in `namePattern` becomes the local time.
    virtual GallerySave save(const RgbPicture& picture, const std::string& album, const std::string& namePattern) = 0;
    // The newest picture of the album, or nothing.
    virtual std::optional<std::string> lastPicturePath(const std::string& album) const = 0;
};

} // namespace engine::device
