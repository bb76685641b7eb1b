// Pictures: decoded RGBA textures and sprites cut from them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::media {

struct Texture {
    std::string name;
    int width = 0;
    int height = 0;
    // width × height × 4, rows top to bottom, straight alpha. A texture that keeps its
    // encoded bytes may hold none until they are first needed and gives them up once the
    // renderer holds its own copy: read them through pixels().
    mutable std::vector<std::uint8_t> rgba;
    // The PNG or JPEG the pixels decode from again; null for pixels made in memory.
    std::shared_ptr<const std::string> encoded;
    mutable bool undecodable = false; // decoding the encoded bytes failed once
    // Holder for the renderer's own copy (GPU texture); the media layer never looks inside.
    mutable std::shared_ptr<void> rendererData;
};

struct Sprite {
    std::string name; // asset name, or the address's last segment without extension
    std::shared_ptr<const Texture> texture;
    int x = 0, y = 0, width = 0, height = 0; // region of the texture, pixels
    float pivotX = 0.5f, pivotY = 0.5f;      // 0..1 of the region, from the bottom left
    float pixelsPerUnit = 100.0f;
};

// Decodes PNG or JPEG bytes. Returns null and sets *error on bad data, and before decoding
// anything when the header declares more pixels than maxPicturePixels().
std::shared_ptr<Texture> decodeImage(std::string_view bytes, std::string name, std::string* error = nullptr);
// A picture decoded only when its pixels are first needed: its kind and declared size are
// checked now (null and *error as decodeImage), its width and height read from the header.
std::shared_ptr<Texture> deferImage(std::string bytes, std::string name, std::string* error = nullptr);
// The texture's pixels, decoded from its encoded bytes when it holds none; empty when they
// cannot be (logged once).
const std::vector<std::uint8_t>& pixels(const Texture& texture);
// Frees the pixels of a texture that can decode them again (its user holds its own copy).
void releasePixels(const Texture& texture);
// Encodes pixels as PNG (screenshots, tools): 4 channels RGBA, or 3 channels RGB (the file
// then has no alpha). Empty on failure.
std::string encodePng(const std::uint8_t* pixels, int width, int height, int channels = 4);

// The width and height a PNG or JPEG header declares; false when the header cannot say.
bool pictureSize(std::string_view bytes, int& width, int& height);
// The largest width × height a picture may declare to be decoded (a setting; 16 megapixels
// unless changed). A tiny file can declare a huge picture.
long long maxPicturePixels();
void setMaxPicturePixels(long long pixels);
// Empty when the declared size is within the limit, else why the picture is refused.
std::string pictureSizeRefusal(std::string_view bytes);

// The whole texture as a sprite with the pivot at the centre and 100 pixels per unit.
std::shared_ptr<Sprite> spriteOf(std::shared_ptr<const Texture> texture, std::string name = {});

} // namespace engine::media
