/*
 * Draws scenes in two steps: the painter's items become a list of commands in output pixels, then
 * execute() runs that list through SDL or writes model parts straight into 32-bit pixels. A window
 * frame is compared with the command list of the frame before, and only the rectangles that differ
 * are redrawn, on the window's surface or on a canvas texture that keeps its content between
 * presents. Captures have their own list and are drawn whole. Setup goes from fonts to video
 * subsystem, window, SDL renderer and completeSetup(); startOpening() moves the video step to a
 * thread, after which finishOpening() is polled until it no longer answers Waiting. Copies of
 * pictures live inside the pictures, tagged with the id of the renderer they belong to.
 */
#include "engine/render/sdl/SdlRenderer.h"

#include "engine/core/Log.h"
#include "engine/core/SubsystemLock.h"
#include "engine/media/Image.h"
#include "engine/render/sdl/SoftRaster.h"
#include "engine/storage/Files.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

namespace engine::render {

using model2d::Affine2D;
using scene::Color;
using scene::Rect;
using scene::Vec2;

namespace {

// drawView() looks every 120 frames: a block last used in frame 100 is dropped at frame 720, since
// 100 + 600 < 720.
constexpr std::uint64_t kBlockLifetime = 600; // frames a text block's runs stay unused
// Checked every 30 frames: a copy last drawn in frame 31 survives the check at 60, because 31 + 30
// >= 60, and goes at 90.
constexpr std::uint64_t kCopyLifetime = 30;   // frames a picture's copy stays undrawn

// Starts at 1, so the 0 in a fresh GpuTexture matches no renderer that has been through
// completeSetup().
std::uint64_t g_nextRendererId = 1;

// Clamped before scaling, so a colour above 1 does not wrap round: 1.2 gives 255, and 0.5 gives
// 127.5, rounded to 128.
Uint8 byte(float v) { return Uint8(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }
SDL_Color sdlColor(const Color& c) { return SDL_Color{byte(c.r), byte(c.g), byte(c.b), byte(c.a)}; }
Vec2 apply(const Affine2D& m, Vec2 p) { return {m.a * p.x + m.c * p.y + m.tx, m.b * p.x + m.d * p.y + m.ty}; }
// True for plain scaling and moving. Mirrored transforms (a or d below 0) are excluded because an
// SDL_FRect cannot express a flip; they go the geometry way with the turned ones.
bool axisAligned(const Affine2D& m) { return m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0; }

// A picture's copy in the renderer; frees itself only while its renderer lives.
struct GpuTexture {
    SDL_Texture* texture = nullptr;
    // Commands are compared by this number and not by the texture's address, which SDL may hand
    // out again after a texture is destroyed.
    std::uint64_t id = 0;
    // The m_id of the owning renderer. Another renderer that meets this entry ignores it, and
    // copyOf() replaces it.
    std::uint64_t renderer = 0;
    // Version of a streaming picture's content; upload() refreshes the texture when the painter's
    // serial differs.
    std::uint64_t serial = 0;
    bool streaming = false;
    bool tried = false; // an upload was tried (a picture drawn only by the raster path has none)
    bool opaque = false;
    std::vector<std::uint32_t> premultiplied; // the raster path's copy, made on first use
    std::vector<std::uint32_t> half;          // and at half size, for drawing it small
    RasterBox content, halfContent;           // where their texels are not all clear
    bool kept = false;                        // the premultiplied copy is listed and the pixels let go
    std::uint64_t used = 0;                   // the renderer's frame it was last drawn in
    bool undrawable = false;                  // the picture's bytes do not decode
    // Expires when the renderer's destructor resets m_life. SDL_DestroyRenderer frees the
    // renderer's textures itself, so a picture that lives longer must not destroy its texture
    // again.
    std::weak_ptr<int> life;
    ~GpuTexture() {
        if (texture && !life.expired()) SDL_DestroyTexture(texture);
    }
};

// Fully transparent texels take the colour of their visible neighbours, so linear filtering
// at a picture's edges fades to the picture's colour instead of to black.
void bleedEdges(std::vector<std::uint8_t>& px, int w, int h) {
    bool transparent = false, visible = false;
    // A picture that is wholly visible or wholly clear has no edge to repair and returns before
    // the costly copy.
    for (std::size_t i = 3; i < px.size(); i += 4) (px[i] == 0 ? transparent : visible) = true;
    if (!transparent || !visible) return;
    // Neighbours are read from an untouched copy. Reading px itself would let a texel filled a
    // moment ago feed the next one and smear the colour across the clear area.
    const std::vector<std::uint8_t> src = px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::size_t i = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
            if (src[i + 3] != 0) continue;
            int r = 0, g = 0, b = 0, n = 0;
            for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                std::size_t j = (std::size_t(ny) * std::size_t(w) + std::size_t(nx)) * 4;
                if (src[j + 3] == 0) continue;
                r += src[j];
                g += src[j + 1];
                b += src[j + 2];
                ++n;
            }
            if (n) {
                // Only the colour changes; alpha stays 0, so the texel remains invisible. Two
                // visible neighbours with red 200 and 100 give red 150.
                px[i] = std::uint8_t(r / n);
                px[i + 1] = std::uint8_t(g / n);
                px[i + 2] = std::uint8_t(b / n);
            }
        }
}

// SDL's software renderer draws a textured quad that lies square on the screen as a blit,
// which cannot turn the picture a quarter: such quads are nudged off square by a hair.
void keepQuarterTurn(SDL_Vertex* v) {
    // v[0] to v[1] is the picture's horizontal edge. If it has no width on the screen and v[0] to
    // v[3] has no height, the picture stands turned by 90 or 270 degrees. An unturned quad fails
    // the first test, as that edge is as wide as the picture.
    bool uVertical =
        std::fabs(v[1].position.x - v[0].position.x) < 1e-3f && std::fabs(v[3].position.y - v[0].position.y) < 1e-3f;
    if (uVertical) v[2].position.x += 0.01f;
}

// Pixels the raster path can write: 32-bit words 0x??RRGGBB, no locking needed.
bool argbLayout(const SDL_Surface* s) {
    // The masks must match the word layout the raster path writes, and the pitch must divide by 4
    // because execute() counts rows in words. Where this fails, model parts are drawn as textured
    // geometry instead.
    const SDL_PixelFormat* f = s->format;
    return f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000 && f->Gmask == 0x0000FF00 && f->Bmask == 0x000000FF &&
           (f->Amask == 0 || f->Amask == 0xFF000000) && !SDL_MUSTLOCK(s) && s->pitch % 4 == 0;
}

// ---- per-draw state ------------------------------------------------------------------------

// One drawing step, in output pixels, with what it may touch.
struct DrawCommand {
    // Fill and Copy are used for axis-aligned rectangles, Geometry for turned or mirrored ones and
    // for triangles, Raster for model parts when the destination is plain pixels.
    enum class Kind : std::uint8_t { Fill, Copy, Geometry, Raster };
    Kind kind = Kind::Fill;
    SDL_Color color{};
    SDL_Texture* texture = nullptr;
    // Raster: the picture and the renderer's copy of it, premultiplied when first executed
    // (a part hidden below an opaque cover is never decoded).
    const media::Texture* picture = nullptr;
    // The picture's GpuTexture, untyped. The picture owns it, so the command is valid only while
    // the picture keeps that entry.
    void* copy = nullptr;
    // Row length in texels of the copy that is read: the picture's width, or (width + 1) / 2 for
    // the half-size copy.
    int sourceWidth = 0;
    // For Raster the version is 1 when the half-size copy is meant and 0 otherwise; for Copy and
    // Geometry it is the version carried by the TexRef.
    std::uint64_t textureId = 0, textureVersion = 0;
    bool opaque = false; // covers what is below it completely
    SDL_Rect src{};
    SDL_FRect dst{};
    Affine2D transform; // Raster: region pixels (y up) → output pixels
    std::uint32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0; // indices count from firstVertex
    SDL_Rect clip{};
    // The box the command may touch, already cut to clip. Change detection and the skipping of
    // commands outside a dirty rectangle both rest on it, so it must not be too small.
    SDL_Rect bounds{};
};

bool sameRect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

SDL_Rect outward(float x0, float y0, float x1, float y1) {
    // One pixel more on each side: filtering and rounding may touch it.
    int l = int(std::floor(x0)) - 1, t = int(std::floor(y0)) - 1;
    // For x from 10.2 to 20.5 the left edge is 9 and the width 22 - 9 = 13, so pixels 9 to 21 are
    // covered.
    return SDL_Rect{l, t, int(std::ceil(x1)) + 1 - l, int(std::ceil(y1)) + 1 - t};
}

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    // An empty rectangle is neutral here, which lets a union be built up from {0, 0, 0, 0} without
    // pulling in the origin.
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    SDL_Rect u;
    SDL_UnionRect(&a, &b, &u);
    return u;
}

// The product is taken in 64 bits, so large rectangles do not overflow an int.
long long areaOf(const SDL_Rect& r) { return (long long)r.w * r.h; }

// A few rectangles covering the changed places: two changes far apart (a model's two
// sides) are redrawn apart, not with all that lies between them. Rectangles are joined
// where that adds little area, and always down to a handful.
std::vector<SDL_Rect> gatherDirty(std::vector<SDL_Rect> rects) {
    // The cap bounds the cost of a frame, since render() walks the command list once for each
    // rectangle.
    constexpr std::size_t kMost = 8;
    std::erase_if(rects, [](const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; });
    // The scan restarts after each join, because the erase shifts the indices and the grown
    // rectangle may now meet one that was passed before. It ends because each join leaves one
    // rectangle fewer.
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < rects.size() && !joined; ++i)
            for (std::size_t j = i + 1; j < rects.size() && !joined; ++j) {
                const SDL_Rect u = unite(rects[i], rects[j]);
                // Two 10 x 10 squares side by side unite to 200, no more than 100 + 100, and are
                // joined. With 90 pixels between them the union is 1100, so they stay apart.
                if (areaOf(u) <= areaOf(rects[i]) + areaOf(rects[j])) {
                    rects[i] = u;
                    rects.erase(rects.begin() + long(j));
                    joined = true;
                }
            }
    }
    // Each round joins the pair whose union wastes the least area, until the cap is met: nine
    // rectangles take one round.
    while (rects.size() > kMost) {
        std::size_t bi = 0, bj = 1;
        long long best = -1;
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                const long long growth = areaOf(unite(rects[i], rects[j])) - areaOf(rects[i]) - areaOf(rects[j]);
                if (best < 0 || growth < best) {
                    best = growth;
                    bi = i;
                    bj = j;
                }
            }
        rects[bi] = unite(rects[bi], rects[bj]);
        rects.erase(rects.begin() + long(bj));
    }
    return rects;
}

} // namespace

// Commands point into vertices and indices by offset, so comparing two frames takes the vectors of
// both lists. The window alternates between two such lists.
struct SdlRenderer::CommandList {
    std::vector<DrawCommand> commands;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    void clear() {
        commands.clear();
        vertices.clear();
        indices.clear();
    }
};

namespace {
// Output pixels a model's part may lie off its place before the model is drawn again.
constexpr float kModelStill = 0.5f;

// Compares everything but the place. The half-size mark sits in textureVersion, so a part that
// changes between full and half size is not the same part; its transform then counts in other
// source units.
bool samePart(const DrawCommand& a, const DrawCommand& b) {
    return a.kind == DrawCommand::Kind::Raster && b.kind == DrawCommand::Kind::Raster && a.picture == b.picture &&
           a.textureId == b.textureId && a.textureVersion == b.textureVersion && sameRect(a.src, b.src) &&
           sameRect(a.clip, b.clip) && a.color.r == b.color.r && a.color.g == b.color.g && a.color.b == b.color.b &&
           a.color.a == b.color.a;
}

// Expects parts that samePart() has matched, because it measures both with the size of a. The
// corners are enough: the distance between two affine images of a rectangle is largest at a
// corner.
bool within(const DrawCommand& a, const DrawCommand& b, float pixels) {
    const float w = float(a.src.w), h = float(a.src.h);
    for (Vec2 q : {Vec2{0, 0}, Vec2{w, 0}, Vec2{w, h}, Vec2{0, h}}) {
        const Vec2 p = apply(a.transform, q), o = apply(b.transform, q);
        if (std::fabs(p.x - o.x) > pixels || std::fabs(p.y - o.y) > pixels) return false;
    }
    return true;
}
} // namespace

// A breathing model moves its parts by fractions of a pixel a frame, and redrawing them for
// that costs most of a still screen's time: a part that lies no more than kModelStill off
// its place in the frame before keeps that place, so the frame compares equal there and
// only the parts that moved further are drawn again. The kept places are the drawn ones,
// so a slow drift still redraws once it adds up. A `paced` frame keeps every part where it
// was drawn, unless a part came, went or changed picture (then the pose is drawn whole).
void SdlRenderer::holdStillModels(CommandList& now, const CommandList& before, bool paced) {
    // Commands are matched by their position in the list. One inserted before a model shifts the
    // parts behind it, and those then seldom match.
    const std::size_t n = std::min(now.commands.size(), before.commands.size());
    if (paced && now.commands.size() == before.commands.size()) {
        for (std::size_t k = 0; k < n && paced; ++k) {
            const DrawCommand &a = now.commands[k], &b = before.commands[k];
            // One part that differs ends pacing for the whole frame, so the pose is not a mix of
            // held and new parts.
            if (a.kind == DrawCommand::Kind::Raster || b.kind == DrawCommand::Kind::Raster) paced = samePart(a, b);
        }
    } else {
        paced = false;
    }
    for (std::size_t k = 0; k < n; ++k) {
        DrawCommand& a = now.commands[k];
        const DrawCommand& b = before.commands[k];
        if (!samePart(a, b) || !(paced || within(a, b, kModelStill))) continue;
        // The old place goes into the new list, which is the reference for the next frame. A part
        // drifting 0.3 pixels a frame is held once; in the next frame it lies 0.6 off, more than
        // kModelStill, and is drawn anew.
        a.transform = b.transform;
        a.bounds = b.bounds;
    }
}

namespace {

bool sameVertices(const SDL_Vertex* a, const SDL_Vertex* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (a[i].position.x != b[i].position.x || a[i].position.y != b[i].position.y ||
            a[i].tex_coord.x != b[i].tex_coord.x || a[i].tex_coord.y != b[i].tex_coord.y ||
            a[i].color.r != b[i].color.r || a[i].color.g != b[i].color.g || a[i].color.b != b[i].color.b ||
            a[i].color.a != b[i].color.a)
            return false;
    return true;
}

bool sameCommand(const DrawCommand& a, const std::vector<SDL_Vertex>& av, const std::vector<int>& ai,
                 const DrawCommand& b, const std::vector<SDL_Vertex>& bv, const std::vector<int>& bi) {
    // Textures are compared by id and version, so new content in the same texture counts as a
    // change. Bounds and clip are part of the test because they decide what is repainted.
    if (a.kind != b.kind || a.textureId != b.textureId || a.textureVersion != b.textureVersion ||
        !sameRect(a.clip, b.clip) || !sameRect(a.bounds, b.bounds) || a.color.r != b.color.r ||
        a.color.g != b.color.g || a.color.b != b.color.b || a.color.a != b.color.a)
        return false;
    switch (a.kind) {
    case DrawCommand::Kind::Fill:
        return a.dst.x == b.dst.x && a.dst.y == b.dst.y && a.dst.w == b.dst.w && a.dst.h == b.dst.h;
    case DrawCommand::Kind::Copy:
        return sameRect(a.src, b.src) && a.dst.x == b.dst.x && a.dst.y == b.dst.y && a.dst.w == b.dst.w &&
               a.dst.h == b.dst.h;
    case DrawCommand::Kind::Raster:
        return sameRect(a.src, b.src) && a.transform.a == b.transform.a && a.transform.b == b.transform.b &&
               a.transform.c == b.transform.c && a.transform.d == b.transform.d && a.transform.tx == b.transform.tx &&
               a.transform.ty == b.transform.ty;
    case DrawCommand::Kind::Geometry:
        // Offsets may differ between two equal frames, so the vertices and indices themselves are
        // compared. The counts come first and keep the ranges below within both lists.
        return a.vertexCount == b.vertexCount && a.indexCount == b.indexCount &&
               sameVertices(&av[a.firstVertex], &bv[b.firstVertex], a.vertexCount) &&
               std::equal(ai.begin() + a.firstIndex, ai.begin() + a.firstIndex + a.indexCount,
                          bi.begin() + b.firstIndex);
    }
    return false;
}

} // namespace

// The state of one drawing run. clip is replaced for each painter item, and after drawView() it
// holds the view's own area, which render() uses to tell the view from the bars.
struct SdlRenderer::Pass {
    Letterbox box;
    float textScale = 1; // output pixels per view unit, for rasterising text
    SDL_Rect clip{};     // current clip, output pixels
    bool window = false; // drawing a window frame (not a capture)
    bool caretOn = true;
    bool raster = false; // model parts go to the raster path (the destination is plain pixels)
    CommandList* list = nullptr;
};

// ---- creation ------------------------------------------------------------------------------

namespace {

// The renderer OpenGL reports, when SDL's renderer on this window uses it.
std::string glRendererName(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    // Six letters are compared so that SDL's OpenGL ES drivers match as well. Another driver gives
    // an empty name, which softwareRasteriser() does not match.
    if (SDL_GetRendererInfo(r, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return {};
    using GetString = const unsigned char* (*)(unsigned);
    // The function is looked up at run time, so the program need not link against an OpenGL
    // library. It is called while the new renderer's context is there to answer.
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get ? get(0x1F01 /* GL_RENDERER */) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : std::string{};
}

// Without a GPU device node, OpenGL could only rasterise in software: not worth loading it.
bool hasGpuDevice() {
    std::error_code ec;
    // With the error code a missing folder gives an empty loop instead of an exception, and the
    // answer is then false.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
    }
    return false;
}

// Looks for the names of well-known software implementations anywhere in the text, since the
// reported name usually carries details after it.
bool softwareRasteriser(const std::string& glName) {
    for (const char* s : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (glName.find(s) != std::string::npos) return true;
    return false;
}

} // namespace

bool SdlRenderer::chooseWindowRenderer(std::string& error) {
    // SDL_GetHint also sees the environment variable. A driver chosen that way is tried without
    // looking for a device and kept even when it renders in software.
    const bool userChose = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    // A software renderer draws into the window's own pixels, not through an OpenGL texture
    // (unless the environment says otherwise).
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // Target textures are asked for because the canvas, captures and scaled copies are all drawn
    // into textures.
    if (userChose || hasGpuDevice())
        m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    else logInfo("no GPU device: using the software renderer");
    if (m_renderer && !userChose) {
        std::string gl = glRendererName(m_renderer);
        if (softwareRasteriser(gl)) {
            // Without a GPU, SDL's own software renderer costs less than OpenGL done in software.
            logInfo("OpenGL renders in software (" + gl + "): using the software renderer");
            SDL_DestroyRenderer(m_renderer);
            m_renderer = nullptr;
        }
    }
    // Reached with no renderer in three cases: no device was found, the accelerated one could not
    // be created, or it was given up just above.
    if (!m_renderer) m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!m_renderer) {
        error = std::string("cannot create a renderer for the window: ") + SDL_GetError();
        return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(m_renderer, &info);
    // SDL's software renderer draws into the window surface, which keeps its content between
    // frames. Other renderers may lose it on a present, so render() gives them a canvas.
    m_keepsPixels = std::strcmp(info.name, "software") == 0;
    return true;
}

std::unique_ptr<SdlRenderer> SdlRenderer::create(const RenderOptions& options, std::string& error) {
    // An early return below destroys the half-made object; the destructor therefore copes with
    // members that were not created yet.
    std::unique_ptr<SdlRenderer> r(new SdlRenderer());
    r->m_options = options;
    // Fonts first: a missing one is reported before any window appears.
    if (!r->openFonts(error)) return nullptr;
    if (options.window) {
        {
            // The lock is shared with the other places that start or quit SDL subsystems, among
            // them the start thread and the destructor.
            std::lock_guard lock(subsystemLock());
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
                error = std::string("cannot start the video subsystem: ") + SDL_GetError();
                return nullptr;
            }
        }
        // Set before the window is opened, so that a failure there still makes the destructor quit
        // the subsystem.
        r->m_videoStarted = true;
        if (!r->openWindow(error)) return nullptr;
    } else {
        // A surface in ARGB order passes argbLayout(), so model parts take the raster path. A view
        // of 720 x 1280 is drawn straight into it, while another size goes through a target
        // texture.
        r->m_surface = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_ARGB8888);
        if (r->m_surface) r->m_renderer = SDL_CreateSoftwareRenderer(r->m_surface);
        if (!r->m_renderer) {
            error = std::string("cannot create the off-screen renderer: ") + SDL_GetError();
            return nullptr;
        }
    }
    r->completeSetup();
    return r;
}

std::unique_ptr<SdlRenderer> SdlRenderer::startOpening(const RenderOptions& options, std::function<void()> started,
                                                       std::string& error) {
    std::unique_ptr<SdlRenderer> r(new SdlRenderer());
    r->m_options = options;
    r->m_options.window = true;
    // Stored before the thread starts, because the thread reads it.
    r->m_onVideoStarted = std::move(started);
    // An SDL thread: SDL frees what it keeps per thread (its error text) only for its own.
    r->m_videoStart = SDL_CreateThread(&SdlRenderer::startVideo, "video start", r.get());
    if (!r->m_videoStart) {
        error = std::string("cannot start the video subsystem: no thread: ") + SDL_GetError();
        return nullptr;
    }
    // Fonts load on this thread while video starts on the other. If they fail, the destructor
    // first waits for the thread, which still uses the object.
    if (!r->openFonts(error)) return nullptr;
    return r;
}

// Touches only the m_videoStart… fields until it has said it is done.
int SdlRenderer::startVideo(void* renderer) {
    auto* self = static_cast<SdlRenderer*>(renderer);
    {
        std::lock_guard lock(subsystemLock());
        self->m_videoStartResult = SDL_InitSubSystem(SDL_INIT_VIDEO);
        // SDL keeps its error text per thread, so it is copied here; the thread that calls
        // finishOpening() could not read it.
        if (self->m_videoStartResult != 0) self->m_videoStartError = SDL_GetError();
    }
    // The release store pairs with the acquire load in finishOpening(): whoever sees true also
    // sees the result and the error text written before it. The callback comes after it, so a
    // caller woken by the callback does not find the start unfinished. The callback runs on this
    // thread.
    self->m_videoStartDone.store(true, std::memory_order_release);
    if (self->m_onVideoStarted) self->m_onVideoStarted();
    return 0;
}

SdlRenderer::Opening SdlRenderer::finishOpening(std::string& error) {
    // m_painter is the last thing completeSetup() makes, so it marks a finished opening.
    if (m_painter) return Opening::Open; // finished by an earlier call
    // A failure is final: the thread handle is cleared on the first attempt, so later calls end
    // here.
    if (!m_videoStart) {
        error = "the window failed to open before";
        return Opening::Failed;
    }
    // Returns at once and does not block, so the caller can go on with its own work and ask again.
    if (!m_videoStartDone.load(std::memory_order_acquire)) return Opening::Waiting;
    SDL_WaitThread(m_videoStart, nullptr);
    m_videoStart = nullptr;
    if (m_videoStartResult != 0) {
        error = "cannot start the video subsystem: " + m_videoStartError;
        return Opening::Failed;
    }
    m_videoStarted = true;
    if (!openWindow(error)) return Opening::Failed;
    completeSetup();
    return Opening::Open;
}

bool SdlRenderer::openFonts(std::string& error) {
    m_fonts = Fonts::open(m_options.regularFont, m_options.boldFont, error);
    if (!m_fonts) return false;
    // The measurer borrows the fonts by plain pointer and becomes the current one for the program,
    // so text can be measured before a window exists. The destructor withdraws it before the fonts
    // go.
    m_measurer.fonts = m_fonts.get();
    scene::TextMeasurer::setCurrent(&m_measurer);
    return true;
}

bool SdlRenderer::openWindow(std::string& error) {
    // SDL reads this hint when a texture is created, so it has to be set before the first one; "1"
    // asks for linear filtering.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    int w = m_options.windowWidth, h = m_options.windowHeight;
    if (w <= 0 || h <= 0) {
        SDL_Rect usable{0, 0, 720, 1280};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 720, 1280};
        // If either size is unset, both are derived from the screen: 92% of the usable height, at
        // most 1280, in the shape 9:16. A usable height of 1040 gives 956 by 537; one of 1440
        // gives 1280 by 720.
        h = std::min(1280, int(float(usable.h) * 0.92f));
        w = h * 9 / 16;
    }
    m_window = SDL_CreateWindow(m_options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!m_window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    if (!chooseWindowRenderer(error)) return false;
    // The watch is called as an event enters SDL's queue, so a resize or exposure marks the window
    // for redrawing without waiting for the input pump. It holds a plain pointer to this object,
    // and m_watching tells the destructor to remove it.
    SDL_AddEventWatch(&SdlRenderer::watchWindow, this);
    m_watching = true;
    // Text input runs only while an input field has the focus (the input pump starts it).
    SDL_StopTextInput();
    return true;
}

void SdlRenderer::completeSetup() {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(m_renderer, &info) == 0) {
        // A limit of 0 is taken as no limit by upload() and scaledCopy().
        m_maxTexture = std::min(info.max_texture_width, info.max_texture_height);
        logInfo(std::string("renderer: ") + info.name + (m_options.window ? " (window)" : " (off-screen)"));
    }
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
    // Also true for the off-screen renderer, unlike m_keepsPixels, which is about the window. It
    // switches on the scaled copies and the picture format that suit SDL's software drawing.
    m_software = info.name && std::strcmp(info.name, "software") == 0;
    m_text = std::make_unique<TextTextures>(m_renderer, *m_fonts, m_options.textCacheSize);
    // The id and the life token go together: the id tells whether a picture's copy belongs to this
    // renderer, the token whether that renderer still lives.
    m_id = g_nextRendererId++;
    m_life = std::make_shared<int>(0);
    for (auto& list : m_lists) list = std::make_unique<CommandList>();
    m_captureList = std::make_unique<CommandList>();
    m_painter = std::make_unique<Painter>(*m_fonts);
}

SdlRenderer::~SdlRenderer() {
    if (m_videoStart) {
        // The start thread works on this object, so it must end first. If it did start video, that
        // is noted here so that the subsystem is quit below.
        SDL_WaitThread(m_videoStart, nullptr);
        m_videoStarted = m_videoStartResult == 0;
    }
    // Removed before the window is destroyed, because the callback asks for the window's id.
    if (m_watching) SDL_DelEventWatch(&SdlRenderer::watchWindow, this);
    // Withdrawn only if it is still the current one; a renderer made later may have put its own in
    // place.
    if (&scene::TextMeasurer::current() == &m_measurer) scene::TextMeasurer::setCurrent(nullptr);
    // Text textures belong to m_renderer and m_text also refers to the fonts, so both go before
    // either of them.
    m_blockTextures.clear();
    m_text.reset();
    m_life.reset(); // copies left in pictures go with the renderer from here
    // Textures first, then the renderer, then the surface or window it draws on: destroying the
    // renderer frees its textures, and destroying one afterwards would touch freed memory.
    for (auto& c : m_scaled) SDL_DestroyTexture(c.copy.texture);
    m_scaled.clear();
    if (m_canvas) SDL_DestroyTexture(m_canvas);
    if (m_target) SDL_DestroyTexture(m_target);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_surface) SDL_FreeSurface(m_surface);
    if (m_window) SDL_DestroyWindow(m_window);
    if (m_videoStarted) {
        std::lock_guard lock(subsystemLock());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    m_fonts.reset();
}

int SdlRenderer::watchWindow(void* self, SDL_Event* e) {
    auto* r = static_cast<SdlRenderer*>(self);
    // After a reset the canvas no longer holds the last frame, so a comparison with the last
    // command list would leave lost areas unpainted.
    if (e->type == SDL_RENDER_TARGETS_RESET || e->type == SDL_RENDER_DEVICE_RESET) r->m_fullRedraw = true;
    // The watch sees the events of the whole program; those of other windows are left alone.
    if (e->type == SDL_WINDOWEVENT && e->window.windowID == SDL_GetWindowID(r->m_window)) {
        switch (e->window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED: r->m_fullRedraw = true; break;
        default: break;
        }
    }
    return 0;
}

float SdlRenderer::Measurer::height(const std::vector<scene::TextRun>& runs, float fontSize, float lineSpacing,
                                    float maxWidth) {
    TextStyle style;
    style.fontSize = fontSize;
    style.lineSpacing = lineSpacing;
    style.maxWidth = maxWidth;
    // A full layout is made just to learn its height. layouter and layout are members and are
    // overwritten by each call, so two threads must not measure with one Measurer.
    layouter.layout(runs, style, *fonts, layout);
    return layout.height;
}

Letterbox SdlRenderer::pointerLetterbox(Vec2 view) const {
    // Without a window the box is fitted into the view's own size. With one it uses window points,
    // the unit of SDL's pointer events; on a high-density screen these are fewer than the output
    // pixels that render() works in.
    int w = int(view.x), h = int(view.y);
    if (m_window) SDL_GetWindowSize(m_window, &w, &h);
    return Letterbox::fit(view, float(w), float(h));
}

// ---- frames and captures -------------------------------------------------------------------

void SdlRenderer::render(scene::SceneManager& scenes) {
    if (!m_window) {
        // Off-screen: nothing to present; the frame is drawn for the next read-back.
        int w, h;
        std::string why;
        if (!drawOffscreen(scenes, nullptr, w, h, why)) logWarning("cannot draw: " + why);
        return;
    }
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(m_renderer, &ow, &oh);
    // Cleared first, so that a frame which returns early reports no redrawn area.
    m_lastRedraw.reset();
    if (ow <= 0 || oh <= 0) return; // minimised
    if (!m_keepsPixels && (!m_canvas || m_canvasW != ow || m_canvasH != oh)) {
        if (m_canvas) SDL_DestroyTexture(m_canvas);
        m_canvas = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, ow, oh);
        m_canvasW = ow;
        m_canvasH = oh;
        // A new texture has no defined content, so nothing on it can be kept from the frame
        // before.
        m_fullRedraw = true;
        if (!m_canvas) {
            // No canvas: every frame is drawn whole.
            logWarning(std::string("no canvas for the window: ") + SDL_GetError());
            m_keepsPixels = false;
        }
    }

    // The two lists swap roles each frame: this one is filled while the other still describes what
    // is on the screen.
    CommandList& list = *m_lists[m_currentList];
    const CommandList& last = *m_lists[1 - m_currentList];
    list.clear();
    Pass pass;
    pass.box = Letterbox::fit(scenes.view(), float(ow), float(oh));
    pass.textScale = pass.box.scale;
    pass.window = true;
    // The caret shows in the even stretches of 530 ms: on from 0 to 529, off from 530 to 1059. In
    // between the commands stay equal, so a blink repaints just the caret's place.
    pass.caretOn = (SDL_GetTicks() / 530) % 2 == 0;
    pass.list = &list;
    // The raster path writes directly into this surface, the one SDL's software renderer draws on.
    // A surface with another layout leaves pass.raster false.
    SDL_Surface* windowPixels = m_keepsPixels ? SDL_GetWindowSurface(m_window) : nullptr;
    pass.raster = windowPixels && argbLayout(windowPixels);
    m_focusRect.reset();
    drawView(scenes, pass);

    // What changed since the last frame: the places of commands that differ, old and new.
    const SDL_Rect whole{0, 0, ow, oh};
    std::vector<SDL_Rect> dirty;
    bool modelMoved = false; // a model part is drawn anew
    // Without a canvas or a lasting window surface no place keeps the old pixels, so each frame
    // has to be drawn whole.
    const bool full = m_fullRedraw || (!m_keepsPixels && !m_canvas);
    if (full) {
        dirty.push_back(whole);
    } else {
        // Holds when a model was drawn in the frame just before and less than modelPace
        // milliseconds ago. Drawn in frame 41, it may be held in frame 42; if 42 draws no model,
        // then 41 + 1 is not 43 and the next frame is compared normally.
        const bool paced = m_modelDrawnFrame + 1 == m_frame && SDL_GetTicks() - m_modelDrawnAt < m_options.modelPace;
        holdStillModels(list, last, paced);
        std::vector<SDL_Rect> changed;
        // The longer list sets the count, so that commands that appeared or vanished at the end
        // are noticed too.
        const std::size_t n = std::max(list.commands.size(), last.commands.size());
        for (std::size_t i = 0; i < n; ++i) {
            const bool inNew = i < list.commands.size(), inOld = i < last.commands.size();
            if (inNew && inOld &&
                sameCommand(list.commands[i], list.vertices, list.indices, last.commands[i], last.vertices,
                            last.indices))
                continue;
            modelMoved = modelMoved || (inNew && list.commands[i].kind == DrawCommand::Kind::Raster) ||
                         (inOld && last.commands[i].kind == DrawCommand::Kind::Raster);
            // Both places are needed: the old one must be painted over and the new one filled in.
            const std::array<const SDL_Rect*, 2> places{inNew ? &list.commands[i].bounds : nullptr,
                                                        inOld ? &last.commands[i].bounds : nullptr};
            for (const SDL_Rect* r : places) {
                SDL_Rect clipped;
                if (r && SDL_IntersectRect(r, &whole, &clipped)) changed.push_back(clipped);
            }
        }
        dirty = gatherDirty(std::move(changed));
    }
    // Swapped before the early return as well: when nothing differs the two lists are equal, and
    // either can serve as the last frame.
    m_currentList = 1 - m_currentList;
    if (dirty.empty()) return; // the window already shows this frame
    m_fullRedraw = false;
    if (modelMoved) {
        m_modelDrawnFrame = m_frame;
        m_modelDrawnAt = SDL_GetTicks();
    }

    SDL_SetRenderTarget(m_renderer, m_keepsPixels ? nullptr : m_canvas);
    SDL_Rect redrawn{0, 0, 0, 0};
    for (const SDL_Rect& d : dirty) {
        SDL_RenderSetClipRect(m_renderer, &d);
        SDL_Rect area{};
        // pass.clip is now the view's area. A rectangle that reaches into the bars gets an empty
        // area, so execute() hides nothing and first paints it black. With the view starting at x
        // = 100, a rectangle from x = 90 is such a case.
        SDL_IntersectRect(&d, &pass.clip, &area);
        if (!sameRect(area, d)) area = SDL_Rect{0, 0, 0, 0}; // the bars need their black
        execute(list, &d, area, pass.raster ? windowPixels : nullptr);
        redrawn = unite(redrawn, d);
    }
    if (!m_keepsPixels && m_canvas) {
        SDL_SetRenderTarget(m_renderer, nullptr);
        SDL_RenderSetClipRect(m_renderer, nullptr);
        // The window's back buffer may hold anything after a present, so the whole canvas is
        // copied even when little on it changed.
        SDL_RenderCopy(m_renderer, m_canvas, nullptr, nullptr);
    }
    SDL_RenderSetClipRect(m_renderer, nullptr);
    if (pass.raster) {
        // The window's own pixels: only the changed rectangles go to the screen.
        SDL_RenderFlush(m_renderer);
        // Writes to the surface are not visible until this call, and SDL's queued drawing had to
        // be flushed into it first.
        SDL_UpdateWindowSurfaceRects(m_window, dirty.data(), int(dirty.size()));
    } else {
        SDL_RenderPresent(m_renderer);
    }
    ++m_presents;
    m_lastRedraw = Rect{float(redrawn.x), float(redrawn.y), float(redrawn.w), float(redrawn.h)};
    m_lastRedrawPixels = 0;
    // This adds up the rectangles, while m_lastRedraw is their common box: two changes of 10 x 10
    // far apart count 200 pixels in a much larger box.
    for (const SDL_Rect& d : dirty) m_lastRedrawPixels += std::size_t(d.w) * std::size_t(d.h);
}

bool SdlRenderer::capture(scene::SceneManager& scenes, std::vector<std::uint8_t>& rgba, int& width, int& height,
                          std::string& why) {
    return drawOffscreen(scenes, &rgba, width, height, why);
}

bool SdlRenderer::drawOffscreen(scene::SceneManager& scenes, std::vector<std::uint8_t>* rgba, int& width, int& height,
                                std::string& why) {
    Vec2 view = scenes.view();
    width = int(std::lround(view.x));
    height = int(std::lround(view.y));
    // Rounding comes first, so a view less than half a unit wide or high is refused too.
    if (width <= 0 || height <= 0) {
        why = "the view has no size";
        return false;
    }
    // Off-screen renderers draw straight into their own picture when it has the view's size.
    const bool direct = m_surface && m_surface->w == width && m_surface->h == height;
    // The target is kept between captures and made again when the size changes or the last attempt
    // failed.
    if (!direct && (!m_target || m_targetW != width || m_targetH != height)) {
        if (m_target) SDL_DestroyTexture(m_target);
        m_target = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width, height);
        m_targetW = width;
        m_targetH = height;
        if (!m_target) {
            why = std::string("cannot create the off-screen picture: ") + SDL_GetError();
            return false;
        }
    }
    if (SDL_SetRenderTarget(m_renderer, direct ? nullptr : m_target) != 0) {
        why = std::string("cannot draw off-screen: ") + SDL_GetError();
        return false;
    }
    CommandList& list = *m_captureList;
    list.clear();
    Pass pass;
    // View and output have the same size here, so a view unit is one pixel and text needs no extra
    // scale.
    pass.box = Letterbox::fit(view, view.x, view.y);
    pass.textScale = 1;
    pass.list = &list;
    pass.raster = direct && argbLayout(m_surface);
    drawView(scenes, pass);
    // The list has been built but nothing drawn yet. The clip is lifted so that the clear reaches
    // the whole picture; execute() gets no dirty rectangle and so paints no black of its own.
    SDL_RenderSetClipRect(m_renderer, nullptr);
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    execute(list, nullptr, SDL_Rect{0, 0, width, height}, direct ? m_surface : nullptr);
    bool ok = true;
    if (rgba) {
        // Rows are packed without gaps, width * 4 bytes each, top row first.
        rgba->resize(std::size_t(width) * std::size_t(height) * 4);
        SDL_RenderSetClipRect(m_renderer, nullptr);
        if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, rgba->data(), width * 4) != 0) {
            why = std::string("cannot read the picture back: ") + SDL_GetError();
            ok = false;
        }
    }
    // Leaves the renderer on its default target without a clip, which is what window drawing
    // starts from.
    SDL_RenderSetClipRect(m_renderer, nullptr);
    SDL_SetRenderTarget(m_renderer, nullptr);
    // A render target switch may cost a window renderer its pixels.
    if (!direct) m_fullRedraw = true;
    return ok;
}

void SdlRenderer::execute(const CommandList& list, const SDL_Rect* dirty, const SDL_Rect& area, SDL_Surface* pixels) {
    // An impossible rectangle, so the first command sets its clip. Later ones do so only when it
    // differs from the one in force.
    SDL_Rect current{-1, -1, -1, -1};
    // Raster parts bypass SDL, so what SDL has queued must reach the pixels before them or it
    // would land on top. A run of raster parts needs one flush; the next SDL command clears the
    // flag.
    bool flushed = false; // SDL's queued drawing has reached the pixels
    RasterTarget target;
    if (pixels) {
        target.pixels = static_cast<std::uint32_t*>(pixels->pixels);
        target.width = pixels->w;
        target.height = pixels->h;
        target.stride = pixels->pitch / 4;
    }
    // Whatever lies below the last opaque command covering the whole area is never seen.
    std::size_t start = 0;
    bool hidden = false; // by an opaque command
    if (area.w > 0 && area.h > 0) {
        // Searched from the top down, so the first hit skips the most. Only Fill and Copy qualify,
        // because they are filled rectangles lying square on the screen.
        for (std::size_t i = list.commands.size(); i-- > 0;) {
            const DrawCommand& c = list.commands[i];
            if (!c.opaque || (c.kind != DrawCommand::Kind::Fill && c.kind != DrawCommand::Kind::Copy)) continue;
            // Rounded inwards, so an edge pixel that is half covered does not count: x = 0.5 with
            // width 100 gives pixels 1 to 99, which does not hide an area starting at 0.
            const SDL_Rect inner{int(std::ceil(c.dst.x)), int(std::ceil(c.dst.y)),
                                 int(std::floor(c.dst.x + c.dst.w)) - int(std::ceil(c.dst.x)),
                                 int(std::floor(c.dst.y + c.dst.h)) - int(std::ceil(c.dst.y))};
            SDL_Rect covered, clipped;
            if (SDL_IntersectRect(&inner, &c.clip, &covered) && SDL_IntersectRect(&covered, &area, &clipped) &&
                sameRect(clipped, area)) {
                start = i;
                hidden = true;
                break;
            }
        }
    }
    // Comes after the search for the cover, so pictures hidden below it are not decoded.
    if (pixels) readyRasterCopies(list, start, dirty);
    if (dirty && !hidden) {
        // Black below it all; written, not blended (SDL blends a fill pixel by pixel).
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
        SDL_RenderFillRect(m_renderer, dirty);
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
    }
    for (std::size_t k = start; k < list.commands.size(); ++k) {
        const DrawCommand& c = list.commands[k];
        SDL_Rect clip = c.clip;
        if (dirty) {
            SDL_Rect both;
            // Commands outside the rectangle are skipped, and the clip is narrowed for the rest,
            // so that translucent drawing is not blended a second time over pixels that were left
            // as they are.
            if (!SDL_HasIntersection(&c.bounds, dirty) || !SDL_IntersectRect(&c.clip, dirty, &both)) continue;
            clip = both;
        }
        if (c.kind == DrawCommand::Kind::Raster) {
            const RasterBox* content = nullptr;
            // Null when the picture has no usable pixels; the part is then left out of this frame.
            const std::vector<std::uint32_t>* source =
                pixels && c.picture ? rasterSource(c.copy, *c.picture, c.textureVersion == 1, content) : nullptr;
            if (!source) continue;
            if (!flushed) SDL_RenderFlush(m_renderer);
            flushed = true;
            const std::uint8_t tint[4] = {c.color.r, c.color.g, c.color.b, c.color.a};
            rasterPicture(target, RasterClip{clip.x, clip.y, clip.x + clip.w, clip.y + clip.h}, source->data(),
                          c.sourceWidth, c.src.x, c.src.y, c.src.w, c.src.h, c.transform, tint, content);
            continue;
        }
        flushed = false;
        if (!sameRect(clip, current)) {
            SDL_RenderSetClipRect(m_renderer, &clip);
            current = clip;
        }
        switch (c.kind) {
        case DrawCommand::Kind::Fill:
            SDL_SetRenderDrawColor(m_renderer, c.color.r, c.color.g, c.color.b, c.color.a);
            SDL_RenderFillRectF(m_renderer, &c.dst);
            break;
        case DrawCommand::Kind::Copy:
            // Blend mode and colour factors stay with the texture in SDL, so they are set before
            // each draw. An opaque copy is written without blending, which spares reading the
            // pixels below.
            SDL_SetTextureBlendMode(c.texture, c.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
            SDL_SetTextureAlphaMod(c.texture, c.color.a);
            SDL_RenderCopyF(m_renderer, c.texture, &c.src, &c.dst);
            break;
        case DrawCommand::Kind::Geometry:
            if (c.texture) {
                SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
                // The colour is already in the vertices. Factors left by an earlier Copy of this
                // texture would tint it twice, so they go back to neutral.
                SDL_SetTextureColorMod(c.texture, 255, 255, 255);
                SDL_SetTextureAlphaMod(c.texture, 255);
            }
            SDL_RenderGeometry(m_renderer, c.texture, &list.vertices[c.firstVertex], int(c.vertexCount),
                               &list.indices[c.firstIndex], int(c.indexCount));
            break;
        case DrawCommand::Kind::Raster: break;
        }
    }
}

bool SdlRenderer::screenshot(scene::SceneManager& scenes, const std::string& path, std::string& why) {
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    if (!capture(scenes, rgba, w, h, why)) return false;
    // An empty result means encoding failed, and it is caught before an existing file at the path
    // is touched.
    std::string png = media::encodePng(rgba.data(), w, h);
    if (png.empty()) {
        why = "cannot encode the picture";
        return false;
    }
    std::filesystem::path file(path);
    std::error_code ec;
    // The folder is not created: a missing one is reported with its name, which says more than a
    // failed write.
    if (file.has_parent_path() && !std::filesystem::is_directory(file.parent_path(), ec)) {
        why = "no folder " + file.parent_path().string();
        return false;
    }
    if (!storage::writeFile(file, png)) {
        why = "cannot write " + path;
        return false;
    }
    return true;
}

void SdlRenderer::drawView(scene::SceneManager& scenes, Pass& pass) {
    // Captures count as frames too. The lifetimes of copies and text blocks and the pacing of
    // models are all measured with this counter.
    ++m_frame;
    m_painter->paint(scenes, PaintTarget{pass.box, pass.textScale, pass.window, pass.caretOn}, m_paint);
    // Has to come before the items are turned into commands, because upload() below would
    // otherwise decode new pictures one by one.
    decodeNewPictures(pass.raster);
    if (pass.window) m_focusRect = m_paint.focusRect;
    auto clipOf = [](const PaintClip& c) { return SDL_Rect{c.x, c.y, c.width, c.height}; };
    for (const PaintItem& item : m_paint.items) {
        pass.clip = clipOf(item.clip);
        switch (item.kind) {
        case PaintItem::Kind::Rect: fillRect(item.rect, item.color, item.transform, pass); break;
        case PaintItem::Kind::Picture: {
            const TexRef t = upload(*item.texture, item.streaming, item.serial);
            if (t.texture) drawTexture(t, item.src, item.rect, item.color, item.transform, pass);
            break;
        }
        case PaintItem::Kind::Text: drawText(item, pass); break;
        case PaintItem::Kind::Triangles: drawTriangles(item, pass); break;
        case PaintItem::Kind::Model: drawModel(item, pass); break;
        }
    }
    // Left behind for render(), which needs the view's area after the last item has set its own
    // clip.
    pass.clip = clipOf(m_paint.view);

    if (m_frame % 120 == 0) {
        for (auto it = m_blockTextures.begin(); it != m_blockTextures.end();)
            it = it->second.used + kBlockLifetime < m_frame ? m_blockTextures.erase(it) : std::next(it);
    }
    if (m_frame % 30 == 0) dropIdleCopies();
}

// Pictures not drawn for a while give up the renderer's copies (a costume taken off, a
// background left behind); drawn again, they are made again from the picture.
void SdlRenderer::dropIdleCopies() {
    // The entries are weak, so the list keeps no picture's copy alive; one whose picture is gone
    // is simply struck off.
    std::erase_if(m_copies, [this](const std::weak_ptr<void>& entry) {
        std::shared_ptr<void> held = entry.lock();
        if (!held) return true;
        auto& copy = *static_cast<GpuTexture*>(held.get());
        if (copy.streaming || copy.used + kCopyLifetime >= m_frame) return false;
        if (copy.texture) SDL_DestroyTexture(copy.texture);
        copy.texture = nullptr;
        // tried and kept are cleared with the data. Otherwise upload() would take the missing
        // texture for an earlier failure, and a new raster copy would not be listed here again.
        copy.tried = false;
        // Swapping with an empty vector gives the memory back; clear() would keep it reserved.
        std::vector<std::uint32_t>().swap(copy.premultiplied);
        std::vector<std::uint32_t>().swap(copy.half);
        copy.kept = false;
        return true;
    });
}

// ---- the painter's items -------------------------------------------------------------------

void SdlRenderer::drawText(const PaintItem& item, Pass& pass) {
    BlockTextures& block = m_blockTextures[item.textBlock];
    // A new version of the text drops the textures of all the block's segments, which are then
    // fetched again as they are drawn.
    if (block.version != item.textVersion) {
        block.version = item.textVersion;
        block.textures.clear();
        block.fetched.clear();
    }
    block.used = m_frame;
    if (block.textures.size() <= item.segment) {
        block.textures.resize(item.segment + 1);
        block.fetched.resize(item.segment + 1);
    }
    // fetched is kept apart from the pointer because a segment may yield no texture; without it
    // such a segment would be asked for again in each frame.
    if (!block.fetched[item.segment]) {
        block.textures[item.segment] = m_text->get(item.text, item.font);
        block.fetched[item.segment] = true;
    }
    const TextTexture* tex = block.textures[item.segment].get();
    if (!tex) return;
    // The texture was rasterised at textScale pixels per unit, which is divided out again: 300
    // pixels at a text scale of 1.5 and an item scale of 1 are 200 units wide.
    const Rect dst{item.origin.x, item.origin.y, item.scale.x * float(tex->width) / item.textScale,
                   item.scale.y * float(tex->height) / item.textScale};
    drawTexture(TexRef{tex->texture, tex->id, 0, tex->width, tex->height},
                Rect{0, 0, float(tex->width), float(tex->height)}, dst, item.color, item.transform, pass);
}

void SdlRenderer::drawTriangles(const PaintItem& item, Pass& pass) {
    for (std::uint32_t i = item.first; i < item.first + item.count; ++i) {
        const PaintVertex& v = m_paint.vertices[i];
        m_vertices.push_back(
            SDL_Vertex{SDL_FPoint{v.position.x, v.position.y}, sdlColor(v.color), SDL_FPoint{v.uv.x, v.uv.y}});
    }
    // Indices are taken over unchanged and must count from the item's first vertex. That holds
    // because flushGeometry() leaves m_vertices empty, so this item's vertices start at 0.
    m_indices.insert(m_indices.end(), m_paint.indices.begin() + item.firstIndex,
                     m_paint.indices.begin() + item.firstIndex + item.indexCount);
    flushGeometry(TexRef{}, pass);
}

void SdlRenderer::drawModel(const PaintItem& item, Pass& pass) {
    // On the geometry path, neighbouring parts of the same texture are gathered into one command.
    // A change of texture flushes, so the parts keep their drawing order.
    TexRef batch;
    for (std::uint32_t k = item.first; k < item.first + item.count; ++k) {
        const ModelPart& part = m_paint.parts[k];
        const media::Texture& texture = *part.texture;
        const Affine2D& full = part.transform;
        const float w = float(part.width), h = float(part.height);
        const SDL_Color col = sdlColor(part.color);
        if (pass.raster) {
            DrawCommand cmd;
            cmd.kind = DrawCommand::Kind::Raster;
            cmd.color = col;
            GpuTexture& copy = *static_cast<GpuTexture*>(rasterCopyOf(texture));
            const int texW = texture.width, texH = texture.height;
            // A region reaching past the picture's right or bottom edge would read outside the
            // copy, so such a part is left out, as is a picture known not to decode.
            if (copy.undrawable || part.x + part.width > texW || part.y + part.height > texH) continue;
            cmd.picture = &texture;
            cmd.copy = &copy;
            cmd.sourceWidth = texW;
            cmd.textureId = copy.id;
            cmd.src = SDL_Rect{part.x, part.y, part.width, part.height};
            cmd.transform = full;
            // Drawn at well under a texel a pixel: the half-size copy samples better and reads less.
            if (std::sqrt(std::fabs(full.a * full.d - full.b * full.c)) < 0.6f && texW > 1 && texH > 1) {
                // The region is widened to whole half-size texels. For x = 5 and width 7 this
                // gives hx = 2 and hw = 4, full columns 4 to 11, so the transform shifts by -(5 -
                // 4) = -1. For y = 3 and height 4 it gives rows 2 to 7, one below the region's end
                // at 7, so the y shift is -1 too.
                const int hx = part.x / 2, hy = part.y / 2;
                const int hw = (part.x + part.width + 1) / 2 - hx, hh = (part.y + part.height + 1) / 2 - hy;
                cmd.sourceWidth = (texW + 1) / 2;
                // Marks the half-size copy for execute() and for the comparison between frames.
                cmd.textureVersion = 1;
                cmd.src = SDL_Rect{hx, hy, hw, hh};
                // Half-size texels are two full ones; an odd left or bottom edge shifts by one.
                cmd.transform =
                    full *
                    Affine2D{2, 0, 0, 2, -float(part.x - 2 * hx), -float(2 * (hy + hh) - (part.y + part.height))};
            }
            cmd.clip = pass.clip;
            Vec2 q[4] = {apply(full, {0, 0}), apply(full, {w, 0}), apply(full, {w, h}), apply(full, {0, h})};
            float x0 = q[0].x, x1 = q[0].x, y0 = q[0].y, y1 = q[0].y;
            for (const Vec2& p : q) {
                x0 = std::min(x0, p.x);
                x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y);
                y1 = std::max(y1, p.y);
            }
            SDL_Rect box = outward(x0, y0, x1, y1);
            // A part wholly outside the clip leaves no command, so its picture is not decoded for
            // it.
            if (SDL_IntersectRect(&box, &pass.clip, &cmd.bounds)) pass.list->commands.push_back(cmd);
            continue;
        }
        const TexRef t = upload(texture, false, 0);
        if (!t.texture) continue;
        // On the first part batch is still empty, and so is m_vertices, so the flush returns
        // without a command.
        if (t.id != batch.id) {
            flushGeometry(batch, pass);
            batch = t;
        }
        const float tw = float(texture.width), th = float(texture.height);
        // Sprite pixels have their origin at the bottom left; texture rows run top down.
        const std::array<Vec2, 4> corners{Vec2{0, 0}, Vec2{w, 0}, Vec2{w, h}, Vec2{0, h}};
        const int first = int(m_vertices.size());
        for (const Vec2& q : corners) {
            Vec2 p = apply(full, q);
            SDL_Vertex v;
            v.position = SDL_FPoint{p.x, p.y};
            v.color = col;
            // v is flipped to match: for part.y = 10, h = 20 and a texture 100 high, the bottom
            // corner (q.y = 0) gets 0.3 and the top one 0.1.
            v.tex_coord = SDL_FPoint{(float(part.x) + q.x) / tw, (float(part.y) + h - q.y) / th};
            m_vertices.push_back(v);
        }
        keepQuarterTurn(&m_vertices[std::size_t(first)]);
        for (int k2 : {0, 1, 2, 0, 2, 3}) m_indices.push_back(first + k2);
    }
    flushGeometry(batch, pass);
}

// ---- primitives ----------------------------------------------------------------------------

void SdlRenderer::flushGeometry(const TexRef& t, Pass& pass) {
    // Moves the gathered vertices and indices into the pass's list as one command. Both buffers
    // are empty afterwards, also when the shape lies outside the clip; callers count their indices
    // from 0 on the strength of that.
    if (m_vertices.empty()) return;
    CommandList& list = *pass.list;
    DrawCommand c;
    c.kind = DrawCommand::Kind::Geometry;
    c.texture = t.texture;
    c.textureId = t.id;
    c.textureVersion = t.version;
    // Taken before the vertices are appended, so the offset points at the first of them.
    c.firstVertex = std::uint32_t(list.vertices.size());
    c.vertexCount = std::uint32_t(m_vertices.size());
    c.firstIndex = std::uint32_t(list.indices.size());
    c.indexCount = std::uint32_t(m_indices.size());
    c.clip = pass.clip;
    float x0 = m_vertices[0].position.x, x1 = x0, y0 = m_vertices[0].position.y, y1 = y0;
    for (const SDL_Vertex& v : m_vertices) {
        x0 = std::min(x0, v.position.x);
        x1 = std::max(x1, v.position.x);
        y0 = std::min(y0, v.position.y);
        y1 = std::max(y1, v.position.y);
    }
    SDL_Rect box = outward(x0, y0, x1, y1);
    if (SDL_IntersectRect(&box, &pass.clip, &c.bounds)) {
        list.vertices.insert(list.vertices.end(), m_vertices.begin(), m_vertices.end());
        list.indices.insert(list.indices.end(), m_indices.begin(), m_indices.end());
        list.commands.push_back(c);
    }
    m_vertices.clear();
    m_indices.clear();
}

void SdlRenderer::fillRect(const Rect& r, const Color& c, const Affine2D& m, Pass& pass) {
    if (c.a <= 0 || r.width <= 0 || r.height <= 0) return;
    const SDL_Color col = sdlColor(c);
    if (axisAligned(m)) {
        DrawCommand cmd;
        cmd.kind = DrawCommand::Kind::Fill;
        cmd.color = col;
        // Lets execute() skip what lies below. Turned rectangles become geometry, which is not
        // considered as a cover.
        cmd.opaque = col.a == 255;
        cmd.dst = SDL_FRect{m.a * r.x + m.tx, m.d * r.y + m.ty, m.a * r.width, m.d * r.height};
        cmd.clip = pass.clip;
        SDL_Rect box = outward(cmd.dst.x, cmd.dst.y, cmd.dst.x + cmd.dst.w, cmd.dst.y + cmd.dst.h);
        if (SDL_IntersectRect(&box, &pass.clip, &cmd.bounds)) pass.list->commands.push_back(cmd);
        return;
    }
    // The corners go round the rectangle, so 0-1-2 and 0-2-3 are the two triangles that fill it.
    Vec2 q[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    int first = int(m_vertices.size());
    for (auto& p : q) {
        Vec2 o = apply(m, p);
        m_vertices.push_back(SDL_Vertex{SDL_FPoint{o.x, o.y}, col, SDL_FPoint{0, 0}});
    }
    for (int k : {0, 1, 2, 0, 2, 3}) m_indices.push_back(first + k);
    flushGeometry(TexRef{}, pass);
}

void SdlRenderer::drawTexture(const TexRef& t, const Rect& src, const Rect& dst, const Color& c, const Affine2D& m,
                              Pass& pass) {
    if (!t.texture || c.a <= 0 || dst.width <= 0 || dst.height <= 0 || t.width <= 0 || t.height <= 0) return;
    const SDL_Color col = sdlColor(c);
    if (axisAligned(m)) {
        DrawCommand cmd;
        cmd.kind = DrawCommand::Kind::Copy;
        cmd.color = col;
        cmd.texture = t.texture;
        cmd.textureId = t.id;
        cmd.textureVersion = t.version;
        // Both the picture and the tint must be opaque: a solid picture drawn at half alpha still
        // shows what is below.
        cmd.opaque = t.opaque && col.a == 255;
        // At least one texel each way; a source strip narrower than half a texel would otherwise
        // round to nothing.
        cmd.src = SDL_Rect{int(std::lround(src.x)), int(std::lround(src.y)), std::max(1, int(std::lround(src.width))),
                           std::max(1, int(std::lround(src.height)))};
        cmd.dst = SDL_FRect{m.a * dst.x + m.tx, m.d * dst.y + m.ty, m.a * dst.width, m.d * dst.height};
        const int dw = int(std::lround(cmd.dst.w)), dh = int(std::lround(cmd.dst.h));
        // SDL's software renderer would scale a large picture again in each redraw, so it is
        // scaled once and then copied one to one. A 720 x 1280 picture shown at 540 x 960 gets
        // such a copy. Small sources, those with a version other than 0, and sizes within one
        // pixel of the source are drawn directly.
        if (m_software && t.version == 0 && cmd.src.w * cmd.src.h >= 128 * 128 &&
            (std::abs(dw - cmd.src.w) > 1 || std::abs(dh - cmd.src.h) > 1)) {
            if (TexRef copy = scaledCopy(t, cmd.src, dw, dh); copy.texture) {
                cmd.texture = copy.texture;
                cmd.textureId = copy.id;
                cmd.src = SDL_Rect{0, 0, dw, dh};
                // Whole pixels, so that source and destination have the same size and the copy
                // needs no filtering.
                cmd.dst = SDL_FRect{std::round(cmd.dst.x), std::round(cmd.dst.y), float(dw), float(dh)};
            }
        }
        cmd.clip = pass.clip;
        SDL_Rect box = outward(cmd.dst.x, cmd.dst.y, cmd.dst.x + cmd.dst.w, cmd.dst.y + cmd.dst.h);
        if (SDL_IntersectRect(&box, &pass.clip, &cmd.bounds)) pass.list->commands.push_back(cmd);
        return;
    }
    const float u0 = src.x / float(t.width), v0 = src.y / float(t.height);
    const float u1 = (src.x + src.width) / float(t.width), v1 = (src.y + src.height) / float(t.height);
    Vec2 q[4] = {{dst.x, dst.y},
                 {dst.x + dst.width, dst.y},
                 {dst.x + dst.width, dst.y + dst.height},
                 {dst.x, dst.y + dst.height}};
    SDL_FPoint uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    int first = int(m_vertices.size());
    for (int k = 0; k < 4; ++k) {
        Vec2 o = apply(m, q[k]);
        m_vertices.push_back(SDL_Vertex{SDL_FPoint{o.x, o.y}, col, uv[k]});
    }
    keepQuarterTurn(&m_vertices[std::size_t(first)]);
    for (int k : {0, 1, 2, 0, 2, 3}) m_indices.push_back(first + k);
    flushGeometry(t, pass);
}

SdlRenderer::TexRef SdlRenderer::scaledCopy(const TexRef& t, const SDL_Rect& src, int w, int h) {
    // The key is the source's id, its region and the wanted size. An uploaded picture that was
    // dropped and made again has a new texture but may keep its id, and its copy still fits
    // because the content is the same.
    for (auto& c : m_scaled)
        if (c.source == t.id && c.sx == src.x && c.sy == src.y && c.sw == src.w && c.sh == src.h && c.w == w &&
            c.h == h) {
            c.used = m_frame;
            return c.copy;
        }
    // An empty result tells drawTexture() to scale the original as it draws.
    if (w <= 0 || h <= 0 || (m_maxTexture > 0 && (w > m_maxTexture || h > m_maxTexture))) return TexRef{};
    constexpr std::size_t kKept = 8;
    // When the cache is full the copy unused for longest makes room.
    if (m_scaled.size() >= kKept) {
        auto oldest =
            std::min_element(m_scaled.begin(), m_scaled.end(), [](auto& a, auto& b) { return a.used < b.used; });
        SDL_DestroyTexture(oldest->copy.texture);
        m_scaled.erase(oldest);
    }
    SDL_Texture* copy = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!copy) return TexRef{};
    // This runs while a command list is being built, and a capture may already have set its own
    // target, so the target in force is remembered and put back.
    SDL_Texture* before = SDL_GetRenderTarget(m_renderer);
    SDL_SetRenderTarget(m_renderer, copy);
    SDL_RenderSetClipRect(m_renderer, nullptr);
    // Without blending, alpha and colour are written as they are. Blending would mix them with the
    // undefined content of the new texture.
    SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(t.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(t.texture, 255);
    SDL_RenderCopy(m_renderer, t.texture, &src, nullptr);
    SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
    SDL_SetRenderTarget(m_renderer, before);
    SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_BLEND);
    ScaledCopy entry;
    entry.source = t.id;
    entry.sx = src.x;
    entry.sy = src.y;
    entry.sw = src.w;
    entry.sh = src.h;
    entry.w = w;
    entry.h = h;
    // The copy gets an id of its own, so a command that changes from the original to the copy
    // counts as changed and is repainted.
    entry.copy = TexRef{copy, newTextureId(), 0, w, h, t.opaque};
    entry.used = m_frame;
    m_scaled.push_back(entry);
    return entry.copy;
}

namespace {
GpuTexture& copyOf(const media::Texture& texture, std::uint64_t renderer, const std::shared_ptr<int>& life) {
    auto* gpu = static_cast<GpuTexture*>(texture.rendererData.get());
    // A picture holds the copy of one renderer at a time. An entry from another renderer is
    // replaced, which drops the picture's hold on it; if that was the last one, its texture is
    // destroyed while its renderer lives.
    if (gpu && gpu->renderer == renderer) return *gpu;
    auto fresh = std::make_shared<GpuTexture>();
    fresh->id = newTextureId();
    fresh->renderer = renderer;
    fresh->life = life;
    texture.rendererData = fresh;
    return *fresh;
}
} // namespace

namespace {
// Runs work(0 … count − 1) on this thread and up to seven helper threads (one per further
// core), and returns when all are done. Each decoding holds a picture's pixels and its copy
// at once: more at a time would raise the peak memory more than it saves time.
void sideBySide(std::size_t count, const std::function<void(std::size_t)>& work) {
    constexpr std::size_t kMostAtOnce = 8;
    // hardware_concurrency() may return 0, which counts as one core. Three pictures on a machine
    // with four cores use three threads: two helpers and the caller.
    const std::size_t threads =
        std::min({count, kMostAtOnce, std::size_t(std::max(1u, std::thread::hardware_concurrency()))});
    std::atomic<std::size_t> next = 0;
    auto take = [&] {
        // Each index is handed out once, to whichever thread is free, so one large picture does
        // not hold up the rest. work must not throw, since an exception leaving a helper ends the
        // program.
        for (std::size_t i; (i = next++) < count;) work(i);
    };
    std::vector<std::thread> helpers;
    for (std::size_t k = 1; k < threads; ++k) helpers.emplace_back(take);
    take();
    for (auto& helper : helpers) helper.join();
}

// The raster path's copies of a picture: premultiplied, and at half size when `half`. Touches
// only `copy` and the picture's pixels, so distinct copies can be made side by side.
void makeRasterCopies(GpuTexture& copy, const media::Texture& picture, bool half) {
    if (copy.premultiplied.empty() && !copy.undrawable) {
        // An empty result means there are no pixels now; keepRasterCopy() decides later whether to
        // give up on the picture.
        copy.premultiplied = premultiplied(picture);
        if (copy.premultiplied.empty()) return;
        // The copy is all this path draws from; an upload would decode the picture again.
        media::releasePixels(picture);
        copy.content = contentBox(copy.premultiplied, picture.width, picture.height);
    }
    // Made from the premultiplied copy, because the pixels have been let go by now. Odd sizes
    // round up: a width of 5 gives 3.
    if (half && copy.half.empty() && !copy.premultiplied.empty()) {
        copy.half = halved(copy.premultiplied, picture.width, picture.height);
        copy.halfContent = contentBox(copy.half, (picture.width + 1) / 2, (picture.height + 1) / 2);
    }
}
} // namespace

void SdlRenderer::decodeNewPictures(bool raster) {
    std::vector<const media::Texture*> pending;
    auto add = [&](const media::Texture* t) {
        // Pictures without encoded data have nothing to decode.
        if (!t || !t->encoded) return;
        auto* copy = static_cast<const GpuTexture*>(t->rendererData.get());
        if (copy && copy->renderer == m_id &&
            (copy->texture || copy->tried || copy->undrawable || !copy->premultiplied.empty()))
            return; // this renderer holds it (or gave up on it)
        // The same picture may appear in several items; listed once, it is not decoded by two
        // threads at the same time.
        if (std::find(pending.begin(), pending.end(), t) == pending.end()) pending.push_back(t);
    };
    for (const PaintItem& item : m_paint.items)
        if (item.kind == PaintItem::Kind::Picture) add(item.texture);
    if (!raster) // else the raster copies are made side by side before they are drawn
        for (const ModelPart& part : m_paint.parts) add(part.texture);
    if (pending.size() < 2) return; // the draw decodes a lone one itself
    // Called for its effect on the picture: upload() asks for the same pixels when the item is
    // drawn.
    sideBySide(pending.size(), [&](std::size_t i) { media::pixels(*pending[i]); });
}

void* SdlRenderer::rasterCopyOf(const media::Texture& texture) {
    GpuTexture& copy = copyOf(texture, m_id, m_life);
    // Marked as used even if the part turns out unchanged and is not redrawn; otherwise a still
    // model would lose its copy after kCopyLifetime frames.
    copy.used = m_frame;
    return &copy;
}

void SdlRenderer::keepRasterCopy(void* entry, const media::Texture& picture) {
    auto& copy = *static_cast<GpuTexture*>(entry);
    // kept guards against listing the picture twice for dropIdleCopies(), as this is called for
    // each raster part drawn.
    if (copy.kept || copy.undrawable) return;
    if (copy.premultiplied.empty()) {
        copy.undrawable = picture.undecodable; // else its pixels may yet come
        return;
    }
    copy.kept = true;
    m_copies.push_back(picture.rendererData);
}

void SdlRenderer::readyRasterCopies(const CommandList& list, std::size_t start, const SDL_Rect* dirty) {
    struct Wanted {
        GpuTexture* copy;
        const media::Texture* picture;
        bool half;
    };
    std::vector<Wanted> wanted;
    // Gathers just what this run will draw: commands from the cover upwards that meet the dirty
    // rectangle.
    for (std::size_t k = start; k < list.commands.size(); ++k) {
        const DrawCommand& c = list.commands[k];
        if (c.kind != DrawCommand::Kind::Raster || !c.picture || (dirty && !SDL_HasIntersection(&c.bounds, dirty)))
            continue;
        auto* copy = static_cast<GpuTexture*>(c.copy);
        const bool half = c.textureVersion == 1;
        // Ready means that the full copy exists and, where the half one is asked for, that one
        // too.
        if (copy->undrawable || (!copy->premultiplied.empty() && (!half || !copy->half.empty()))) continue;
        // Several parts usually share one picture. They are merged into one entry, as two threads
        // must not fill the same copy, and the half size is made if one of them wants it.
        auto same = std::find_if(wanted.begin(), wanted.end(), [&](const Wanted& w) { return w.copy == copy; });
        if (same == wanted.end()) wanted.push_back({copy, c.picture, half});
        else same->half = same->half || half;
    }
    if (wanted.size() < 2) return; // drawn as it comes
    sideBySide(wanted.size(),
               [&](std::size_t i) { makeRasterCopies(*wanted[i].copy, *wanted[i].picture, wanted[i].half); });
    // Done after the helpers have ended, because it adds to m_copies, which has no lock.
    for (const Wanted& w : wanted) keepRasterCopy(w.copy, *w.picture);
}

const std::vector<std::uint32_t>* SdlRenderer::rasterSource(void* entry, const media::Texture& picture, bool half,
                                                            const RasterBox*& content) {
    auto& copy = *static_cast<GpuTexture*>(entry);
    // Does nothing when readyRasterCopies() has made the copies already; a lone picture is decoded
    // here.
    makeRasterCopies(copy, picture, half);
    keepRasterCopy(entry, picture);
    if (copy.premultiplied.empty()) return nullptr;
    // Set only on success. It and the returned vector belong to the picture's copy and hold until
    // that is dropped.
    content = half ? &copy.halfContent : &copy.content;
    return half ? &copy.half : &copy.premultiplied;
}

SdlRenderer::TexRef SdlRenderer::upload(const media::Texture& texture, bool streaming, std::uint64_t serial) {
    auto* gpu = static_cast<GpuTexture*>(texture.rendererData.get());
    auto ref = [&](const GpuTexture* g) {
        return g->texture ? TexRef{g->texture, g->id, g->serial, texture.width, texture.height, g->opaque} : TexRef{};
    };
    if (gpu && gpu->renderer == m_id) {
        gpu->used = m_frame;
        // An existing texture serves a still picture as it is; a streaming one must also carry the
        // current serial.
        if (gpu->texture && (!streaming || gpu->serial == serial)) return ref(gpu);
        if (!gpu->texture && gpu->tried) return TexRef{}; // failed before: not tried every frame
    }
    // Negative sizes count as 0, and the sum is done in size_t so that a large picture does not
    // overflow an int.
    const std::size_t bytes = std::size_t(std::max(texture.width, 0)) * std::size_t(std::max(texture.height, 0)) * 4;
    const std::vector<std::uint8_t>& rgba = media::pixels(texture);
    // tried is not set yet, so a picture whose pixels are not there is asked for again in the next
    // frame.
    if (bytes == 0 || rgba.size() < bytes) return TexRef{};
    auto opaque = [&] {
        for (std::size_t i = 3; i < bytes; i += 4)
            if (rgba[i] != 255) return false;
        return true;
    };
    // A streaming picture keeps its texture and its id. The new serial becomes the command's
    // version, and that is what makes the frame comparison see the change.
    if (gpu && gpu->renderer == m_id && gpu->texture && gpu->streaming) {
        SDL_UpdateTexture(gpu->texture, nullptr, rgba.data(), texture.width * 4);
        gpu->serial = serial;
        gpu->opaque = opaque();
        return ref(gpu);
    }
    gpu = &copyOf(texture, m_id, m_life);
    gpu->used = m_frame;
    // Set before the steps that can fail. A picture that is too large or cannot be created is then
    // refused near the top of this function, and its warning is not logged again each frame.
    gpu->tried = true;
    gpu->serial = serial;
    gpu->streaming = streaming;
    gpu->opaque = opaque();
    if (m_maxTexture > 0 && (texture.width > m_maxTexture || texture.height > m_maxTexture)) {
        logWarning("picture " + texture.name + " is larger than the renderer allows (" + std::to_string(m_maxTexture) +
                   ")");
        return TexRef{};
    }
    // SDL's software renderer copies an opaque picture into the window's 0x??RRGGBB pixels as
    // whole rows only when it holds the picture in that order too; RGBA it reorders byte by byte.
    const bool windowOrder = m_software && !streaming && gpu->opaque;
    gpu->texture = SDL_CreateTexture(m_renderer, windowOrder ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGBA32,
                                     streaming ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, texture.width,
                                     texture.height);
    if (!gpu->texture) {
        logWarning("cannot upload picture " + texture.name + ": " + SDL_GetError());
        return TexRef{};
    }
    // Only still pictures are listed for dropIdleCopies(); a streaming texture stays, ready for
    // its next frame.
    if (!streaming) m_copies.push_back(texture.rendererData);
    SDL_SetTextureBlendMode(gpu->texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(gpu->texture, SDL_ScaleModeLinear);
    if (streaming) {
        SDL_UpdateTexture(gpu->texture, nullptr, rgba.data(), texture.width * 4);
    } else if (windowOrder) {
        // One 32-bit word per pixel, so the row length is width * 4 bytes in both formats.
        std::vector<std::uint32_t> words(bytes / 4);
        SDL_ConvertPixels(texture.width, texture.height, SDL_PIXELFORMAT_RGBA32, rgba.data(), texture.width * 4,
                          SDL_PIXELFORMAT_RGB888, words.data(), texture.width * 4);
        SDL_UpdateTexture(gpu->texture, nullptr, words.data(), texture.width * 4);
        // rgba refers to the picture's own pixels, so they are let go only after the last read.
        media::releasePixels(texture);
    } else {
        // bleedEdges() changes the colours, so it works on a copy and leaves the picture's own
        // pixels as they are.
        std::vector<std::uint8_t> pixels(rgba.begin(), rgba.begin() + long(bytes));
        bleedEdges(pixels, texture.width, texture.height);
        SDL_UpdateTexture(gpu->texture, nullptr, pixels.data(), texture.width * 4);
        media::releasePixels(texture); // the renderer holds them now
    }
    return ref(gpu);
}

} // namespace engine::render
