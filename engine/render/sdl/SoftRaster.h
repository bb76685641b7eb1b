// Drawing one picture through an affine transform straight into 32-bit ARGB pixels: the
// model parts' path when the destination is SDL's software renderer, whose own triangle
// filler costs several times more. Bilinear sampling of premultiplied texels, blended over
// the destination two channels at a time, clipped; each row visits only the pixels the
// quad covers.
#pragma once
#include "engine/media/Image.h"
#include "engine/model2d/Geometry.h"

#include <cstdint>
#include <vector>

namespace engine::render {

// Destination: 0xAARRGGBB words (alpha may be ignored by the surface).
struct RasterTarget {
    std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    int stride = 0; // in pixels
};

struct RasterClip {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // half-open
};

// Where a picture's texels are not all clear: texture pixels, rows top down, half-open
// (empty when all are clear).
struct RasterBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
RasterBox contentBox(const std::vector<std::uint32_t>& picture, int width, int height);

// The texture's pixels premultiplied by alpha as 0xAARRGGBB, rows top down.
std::vector<std::uint32_t> premultiplied(const media::Texture& texture);

// The picture at half size (each texel the mean of four), for drawing it much smaller.
std::vector<std::uint32_t> halved(const std::vector<std::uint32_t>& picture, int width, int height);

// Draws the region (x, y, w, h: texture pixels, rows top down) of a premultiplied picture of
// `width` pixels per row. `toTarget` maps the region's pixel space (origin at its bottom left,
// y up) to target pixels. `tint` is r, g, b, a in 0 … 255 (a is the opacity). With the
// picture's `content` box, rows skip the pixels whose texels are all clear. Inner spans go
// two pixels at a time through SSE2 where the build has it; `plain` keeps to one at a time
// (what other machines run), which gives the same pixels.
void rasterPicture(const RasterTarget& target, const RasterClip& clip, const std::uint32_t* picture, int width, int x,
                   int y, int w, int h, const model2d::Affine2D& toTarget, const std::uint8_t tint[4],
                   const RasterBox* content = nullptr, bool plain = false);

} // namespace engine::render
