// The picture backend's contract: decoding a picture whose format is already known, and PNG
// encoding (encodePng, declared in Image.h). One backend is linked: sdl/ (SDL2_image).
#pragma once
#include "engine/media/Image.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine::media {

enum class PictureType { Png, Jpeg };

// RGBA pixels of the picture; null with *error when the bytes do not decode.
std::shared_ptr<Texture> decodePicture(std::string_view bytes, PictureType type, std::string name, std::string* error);

} // namespace engine::media
