// The size a picture's header declares, read before any decoding, and the limit on it.
#include "engine/media/Image.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace engine::media {

namespace {

// Reads a picture's width and height straight from its PNG or JPEG header and refuses a picture
// whose area is over a limit, leaving the pixel data alone. A size request tries the PNG layout
// first and the walk over JPEG markers second; the refusal check takes that size and compares it
// with the limit. The limit is the one piece of shared state, atomic so that one thread may set it
// while others check.
std::atomic<long long> g_maxPixels{4096LL * 4096};

std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}
unsigned be16(const unsigned char* p) { return unsigned(p[0]) << 8 | unsigned(p[1]); }

bool pngSize(const unsigned char* b, std::size_t n, int& width, int& height) {
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Signature, then the first chunk: length, "IHDR", width, height.
    if (n < 24 || std::memcmp(b, signature, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
    std::uint32_t w = be32(b + 16), h = be32(b + 20);
    // PNG stores unsigned 32-bit sizes; zero and values above the int maximum are turned down
    // before the casts below.
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return false;
    width = int(w);
    height = int(h);
    return true;
}

bool jpegSize(const unsigned char* b, std::size_t n, int& width, int& height) {
    if (n < 4 || b[0] != 0xff || b[1] != 0xd8) return false;
    std::size_t at = 2;
    while (at + 4 <= n) {
        if (b[at] != 0xff) return false;
        unsigned marker = b[at + 1];
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { // no length
            at += 2;
            continue;
        }
        unsigned length = be16(b + at + 2);
        if (length < 2) return false;
        // Start of frame (any kind but the huffman, arithmetic and JPEG-extension markers).
        bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            // Marker, length, precision byte, height and width take 9 bytes. Height comes first:
            // 01 e0 02 80 is 480 high and 640 wide.
            if (at + 9 > n) return false;
            height = int(be16(b + at + 5));
            width = int(be16(b + at + 7));
            return width > 0 && height > 0;
        }
        if (marker == 0xda || marker == 0xd9) return false; // the scan began without a frame
        // The length counts its own two bytes but not the marker's, so a length of 16 moves on by
        // 18.
        at += 2 + length;
    }
    return false;
}

} // namespace

bool pictureSize(std::string_view bytes, int& width, int& height) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    return pngSize(b, bytes.size(), width, height) || jpegSize(b, bytes.size(), width, height);
}

long long maxPicturePixels() { return g_maxPixels.load(); }
// Zero or a negative limit becomes 1, which still admits a 1x1 picture.
void setMaxPicturePixels(long long pixels) { g_maxPixels.store(pixels > 0 ? pixels : 1); }

std::string pictureSizeRefusal(std::string_view bytes) {
    int w = 0, h = 0;
    if (!pictureSize(bytes, w, h)) return "the picture's header gives no size";
    // Multiplied as 64-bit, since 46341x46341 already overflows an int. A picture exactly at the
    // limit passes.
    if (static_cast<long long>(w) * h > maxPicturePixels())
        return "the picture declares " + std::to_string(w) + "x" + std::to_string(h) +
               " pixels, more than the limit of " + std::to_string(maxPicturePixels());
    return {};
}

} // namespace engine::media
