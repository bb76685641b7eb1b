// What one frame draws, in engine types only: the painter (Painter.h) fills it from the node
// tree, an executor draws it (sdl/SdlRenderer: uploads, dirty rectangles, pixels) or keeps it
// for tests to read (recording/RecordingRenderer).
//
//   for (const PaintItem& item : list.items)
//       if (item.kind == PaintItem::Kind::Rect) ...  // item.rect in view units through item.transform
//
// Coordinates: rectangles, quads and text origins are in view units; `transform` maps them
// to output pixels (the letterbox, rotations, scroll shifts). Triangles, model parts' full
// transforms and clip rectangles are already in output pixels.
#pragma once
#include "engine/model2d/Geometry.h"
#include "engine/render/TextLayout.h"
#include "engine/scene/Node.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace engine::media {
struct Texture;
}

namespace engine::render {

// A clip rectangle in whole output pixels.
struct PaintClip {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PaintClip&) const = default;
};

struct PaintVertex {
    scene::Vec2 position; // output pixels
    scene::Color color;
    scene::Vec2 uv; // 0..1 of the texture
};

// One sprite of a character model: a region of its picture placed by `transform`
// (region pixels, y up, to output pixels).
struct ModelPart {
    const media::Texture* texture = nullptr;
    int x = 0, y = 0, width = 0, height = 0; // the region, texels from the top left
    model2d::Affine2D transform;
    scene::Color color;
};

struct PaintItem {
    enum class Kind : std::uint8_t {
        Rect,      // a filled rectangle: rect, color, transform
        Picture,   // a textured quad: texture (src texels → rect), color, transform
        Text,      // a run of text in one font: text, font, origin, scale, color, transform
        Triangles, // untextured triangles: vertices and indices (circles, strokes)
        Model,     // one model's parts, in drawing order
    };
    Kind kind = Kind::Rect;
    PaintClip clip;
    scene::Color color;
    model2d::Affine2D transform;
    scene::Rect rect;                        // Rect, Picture: the destination
    scene::Rect src;                         // Picture: texels of the texture
    const media::Texture* texture = nullptr; // Picture
    bool streaming = false;                  // Picture: a movie frame that changes in place
    std::uint64_t serial = 0;                // Picture, streaming: the frame's number
    // Text: drawn at `origin` (view units), its rendered size times `scale` / `textScale`.
    std::string_view text;
    FontKey font;
    scene::Vec2 origin, scale{1, 1};
    float textScale = 1;
    const void* textBlock = nullptr;              // Text: the laid-out block it belongs to
    std::uint64_t textVersion = 0;                //   and its layout's version
    std::uint32_t segment = 0;                    //   and which of its segments it is
    std::uint32_t first = 0, count = 0;           // Triangles: vertices; Model: parts
    std::uint32_t firstIndex = 0, indexCount = 0; // Triangles: indices (from `first`)
};

struct DisplayList {
    std::vector<PaintItem> items;
    std::vector<PaintVertex> vertices;
    std::vector<int> indices;
    std::vector<ModelPart> parts;
    PaintClip view;                       // the view's rectangle in output pixels
    std::optional<scene::Rect> focusRect; // the focused input field, view coordinates (window frames)
    void clear() {
        items.clear();
        vertices.clear();
        indices.clear();
        parts.clear();
        focusRect.reset();
    }
};

} // namespace engine::render
