// Pictures: the backend-neutral part (which bytes are pictures, sprites of textures). The
// decoding itself is the picture backend's (image/).
#include "engine/media/Image.h"

#include "engine/core/Log.h"
#include "engine/media/image/PictureCodec.h"

#include <cstring>
#include <mutex>

namespace engine::media {

namespace {

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Only the two formats pictures arrive in; other decoders stay out of reach of downloaded bytes.
std::optional<PictureType> pictureType(std::string_view bytes) {
    static const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= sizeof png && std::memcmp(bytes.data(), png, sizeof png) == 0) return PictureType::Png;
    if (bytes.size() >= 3 && (unsigned char)bytes[0] == 0xff && (unsigned char)bytes[1] == 0xd8 &&
        (unsigned char)bytes[2] == 0xff)
        return PictureType::Jpeg;
    return std::nullopt;
}

} // namespace

std::shared_ptr<Texture> decodeImage(std::string_view bytes, std::string name, std::string* error) {
    std::optional<PictureType> type = pictureType(bytes);
    if (!type) {
        setError(error, "not a PNG or JPEG picture");
        return nullptr;
    }
    // A tiny file can declare a huge picture: refused on its header, before any decoding.
    if (std::string refusal = pictureSizeRefusal(bytes); !refusal.empty()) {
        setError(error, refusal);
        return nullptr;
    }
    return decodePicture(bytes, *type, std::move(name), error);
}

std::shared_ptr<Texture> deferImage(std::string bytes, std::string name, std::string* error) {
    if (!pictureType(bytes)) {
        setError(error, "not a PNG or JPEG picture");
        return nullptr;
    }
    if (std::string refusal = pictureSizeRefusal(bytes); !refusal.empty()) {
        setError(error, refusal);
        return nullptr;
    }
    auto texture = std::make_shared<Texture>();
    if (!pictureSize(bytes, texture->width, texture->height) || texture->width <= 0 || texture->height <= 0) {
        setError(error, "the picture's header gives no size");
        return nullptr;
    }
    texture->name = std::move(name);
    texture->encoded = std::make_shared<const std::string>(std::move(bytes));
    return texture;
}

namespace {
// Textures are shared between threads (the content tools draw one model template from several
// at once; the renderer decodes a frame's new pictures side by side), so what a texture holds
// is read and set one thread at a time; the decoding itself runs outside the lock.
std::mutex g_pixelsLock;
} // namespace

const std::vector<std::uint8_t>& pixels(const Texture& texture) {
    {
        std::lock_guard lock(g_pixelsLock);
        if (!texture.rgba.empty() || !texture.encoded || texture.undecodable) return texture.rgba;
    }
    std::string why;
    std::shared_ptr<Texture> decoded = decodeImage(*texture.encoded, texture.name, &why);
    std::lock_guard lock(g_pixelsLock);
    // Another thread may have decoded it meanwhile: every caller gets the one buffer kept.
    if (!texture.rgba.empty() || texture.undecodable) return texture.rgba;
    if (decoded && decoded->width == texture.width && decoded->height == texture.height) {
        texture.rgba = std::move(decoded->rgba);
    } else {
        texture.undecodable = true;
        logError("cannot decode picture " + texture.name + ": " + (decoded ? "its size is not the header's" : why));
    }
    return texture.rgba;
}

void releasePixels(const Texture& texture) {
    std::lock_guard lock(g_pixelsLock);
    if (texture.encoded && !texture.undecodable) std::vector<std::uint8_t>().swap(texture.rgba);
}

std::shared_ptr<Sprite> spriteOf(std::shared_ptr<const Texture> texture, std::string name) {
    if (!texture) return nullptr;
    auto sprite = std::make_shared<Sprite>();
    sprite->name = name.empty() ? texture->name : std::move(name);
    sprite->width = texture->width;
    sprite->height = texture->height;
    sprite->texture = std::move(texture);
    return sprite;
}

} // namespace engine::media
