#include "engine/render/sdl/SdlRenderer.h"

#include "engine/core/Log.h"
#include "engine/media/Image.h"
#include "engine/render/VideoSurface.h"
#include "engine/render/sdl/SoftRaster.h"
#include "engine/scene/ModelComponent.h"
#include "engine/storage/Files.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <typeinfo>

namespace engine::render {

using model2d::Affine2D;
using scene::Color;
using scene::Node;
using scene::Rect;
using scene::Vec2;

namespace {

// The look of the controls' own parts.
constexpr Color kAccent{0.949f, 0.478f, 0.576f, 1};       // toggle on, slider fill
constexpr Color kTrack{1, 1, 1, 0.28f};
constexpr Color kBoxOff{0, 0, 0, 0.25f};
constexpr Color kBoxEdge{1, 1, 1, 0.85f};
constexpr Color kHandle{1, 1, 1, 1};
constexpr Color kShadow{0, 0, 0, 0.22f};
constexpr Color kDarkText{0.13f, 0.13f, 0.15f, 1};
constexpr float kPressed = 0.78f;     // a held button's brightness
constexpr float kToggleOff = 0.55f;   // a picture toggle's brightness while off
constexpr float kFieldPadding = 12;
constexpr std::uint64_t kBlockLifetime = 600;  // frames a text block stays unused

std::uint64_t g_nextRendererId = 1;

Uint8 byte(float v) { return Uint8(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }
SDL_Color sdlColor(const Color& c) { return SDL_Color{byte(c.r), byte(c.g), byte(c.b), byte(c.a)}; }
Color times(Color c, const Color& t) { return Color{c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a}; }
Color dim(Color c, float f) { return Color{c.r * f, c.g * f, c.b * f, c.a}; }
Vec2 apply(const Affine2D& m, Vec2 p) { return {m.a * p.x + m.c * p.y + m.tx, m.b * p.x + m.d * p.y + m.ty}; }
bool axisAligned(const Affine2D& m) { return m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0; }

Affine2D rotationAbout(Vec2 p, float degrees) {
    return Affine2D::translation(p.x, p.y) * Affine2D::trs(0, 0, degrees, 1, 1) * Affine2D::translation(-p.x, -p.y);
}

// The picture's place inside r when its aspect is kept (placed by the pivot, as the rectangle's).
Rect fitInside(const Rect& r, float w, float h, Vec2 pivot) {
    if (w <= 0 || h <= 0 || r.width <= 0 || r.height <= 0) return r;
    float s = std::min(r.width / w, r.height / h);
    float dw = w * s, dh = h * s;
    return Rect{r.x + (r.width - dw) * pivot.x, r.y + (r.height - dh) * pivot.y, dw, dh};
}

// Widgets by exact type: one pass over the components instead of a cast per kind.
struct Parts {
    const scene::Image* image = nullptr;
    const scene::Label* label = nullptr;
    const scene::Button* button = nullptr;
    const scene::Toggle* toggle = nullptr;
    const scene::Slider* slider = nullptr;
    const scene::InputField* input = nullptr;
    const scene::ScrollView* scroll = nullptr;
    scene::ModelComponent* model = nullptr;
    const VideoSurface* video = nullptr;
};

Parts partsOf(const Node& n) {
    Parts p;
    for (auto& c : n.components()) {
        const std::type_info& t = typeid(*c);
        if (t == typeid(scene::Image)) p.image = static_cast<const scene::Image*>(c.get());
        else if (t == typeid(scene::Label)) p.label = static_cast<const scene::Label*>(c.get());
        else if (t == typeid(scene::Button)) p.button = static_cast<const scene::Button*>(c.get());
        else if (t == typeid(scene::Toggle)) p.toggle = static_cast<const scene::Toggle*>(c.get());
        else if (t == typeid(scene::Slider)) p.slider = static_cast<const scene::Slider*>(c.get());
        else if (t == typeid(scene::InputField)) p.input = static_cast<const scene::InputField*>(c.get());
        else if (t == typeid(scene::ScrollView)) p.scroll = static_cast<const scene::ScrollView*>(c.get());
        else if (t == typeid(scene::ModelComponent)) p.model = static_cast<scene::ModelComponent*>(c.get());
        else if (t == typeid(VideoSurface)) p.video = static_cast<const VideoSurface*>(c.get());
    }
    return p;
}

// A picture's copy in the renderer; frees itself only while its renderer lives.
struct GpuTexture {
    SDL_Texture* texture = nullptr;
    std::uint64_t id = 0;
    std::uint64_t renderer = 0;
    std::uint64_t serial = 0;
    bool streaming = false;
    bool tried = false;  // an upload was tried (a picture drawn only by the raster path has none)
    bool opaque = false;
    std::vector<std::uint32_t> premultiplied;  // the raster path's copy, made on first use
    std::vector<std::uint32_t> half;           // and at half size, for drawing it small
    std::weak_ptr<int> life;
    ~GpuTexture() {
        if (texture && !life.expired()) SDL_DestroyTexture(texture);
    }
};

// Fully transparent texels take the colour of their visible neighbours, so linear filtering
// at a picture's edges fades to the picture's colour instead of to black.
void bleedEdges(std::vector<std::uint8_t>& px, int w, int h) {
    bool transparent = false, visible = false;
    for (std::size_t i = 3; i < px.size(); i += 4) (px[i] == 0 ? transparent : visible) = true;
    if (!transparent || !visible) return;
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
                px[i] = std::uint8_t(r / n);
                px[i + 1] = std::uint8_t(g / n);
                px[i + 2] = std::uint8_t(b / n);
            }
        }
}

// SDL's software renderer draws a textured quad that lies square on the screen as a blit,
// which cannot turn the picture a quarter: such quads are nudged off square by a hair.
void keepQuarterTurn(SDL_Vertex* v) {
    bool uVertical = std::fabs(v[1].position.x - v[0].position.x) < 1e-3f && std::fabs(v[3].position.y - v[0].position.y) < 1e-3f;
    if (uVertical) v[2].position.x += 0.01f;
}

// Pixels the raster path can write: 32-bit words 0x??RRGGBB, no locking needed.
bool argbLayout(const SDL_Surface* s) {
    const SDL_PixelFormat* f = s->format;
    return f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000 && f->Gmask == 0x0000FF00 && f->Bmask == 0x000000FF &&
           (f->Amask == 0 || f->Amask == 0xFF000000) && !SDL_MUSTLOCK(s) && s->pitch % 4 == 0;
}

// ---- per-draw state ------------------------------------------------------------------------

// One drawing step, in output pixels, with what it may touch.
struct DrawCommand {
    enum class Kind : std::uint8_t { Fill, Copy, Geometry, Raster };
    Kind kind = Kind::Fill;
    SDL_Color color{};
    SDL_Texture* texture = nullptr;
    const std::vector<std::uint32_t>* source = nullptr;  // Raster: the picture, premultiplied
    int sourceWidth = 0;
    std::uint64_t textureId = 0, textureVersion = 0;
    bool opaque = false;  // covers what is below it completely
    SDL_Rect src{};
    SDL_FRect dst{};
    Affine2D transform;  // Raster: region pixels (y up) → output pixels
    std::uint32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;  // indices count from firstVertex
    SDL_Rect clip{};
    SDL_Rect bounds{};
};

bool sameRect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

SDL_Rect outward(float x0, float y0, float x1, float y1) {
    // One pixel more on each side: filtering and rounding may touch it.
    int l = int(std::floor(x0)) - 1, t = int(std::floor(y0)) - 1;
    return SDL_Rect{l, t, int(std::ceil(x1)) + 1 - l, int(std::ceil(y1)) + 1 - t};
}

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    SDL_Rect u;
    SDL_UnionRect(&a, &b, &u);
    return u;
}

} // namespace

struct SdlRenderer::DisplayList {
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

bool sameVertices(const SDL_Vertex* a, const SDL_Vertex* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (a[i].position.x != b[i].position.x || a[i].position.y != b[i].position.y || a[i].tex_coord.x != b[i].tex_coord.x ||
            a[i].tex_coord.y != b[i].tex_coord.y || a[i].color.r != b[i].color.r || a[i].color.g != b[i].color.g ||
            a[i].color.b != b[i].color.b || a[i].color.a != b[i].color.a)
            return false;
    return true;
}

bool sameCommand(const DrawCommand& a, const std::vector<SDL_Vertex>& av, const std::vector<int>& ai, const DrawCommand& b,
                 const std::vector<SDL_Vertex>& bv, const std::vector<int>& bi) {
    if (a.kind != b.kind || a.textureId != b.textureId || a.textureVersion != b.textureVersion || !sameRect(a.clip, b.clip) ||
        !sameRect(a.bounds, b.bounds) || a.color.r != b.color.r || a.color.g != b.color.g || a.color.b != b.color.b ||
        a.color.a != b.color.a)
        return false;
    switch (a.kind) {
    case DrawCommand::Kind::Fill:
        return a.dst.x == b.dst.x && a.dst.y == b.dst.y && a.dst.w == b.dst.w && a.dst.h == b.dst.h;
    case DrawCommand::Kind::Copy:
        return sameRect(a.src, b.src) && a.dst.x == b.dst.x && a.dst.y == b.dst.y && a.dst.w == b.dst.w && a.dst.h == b.dst.h;
    case DrawCommand::Kind::Raster:
        return sameRect(a.src, b.src) && a.transform.a == b.transform.a && a.transform.b == b.transform.b &&
               a.transform.c == b.transform.c && a.transform.d == b.transform.d && a.transform.tx == b.transform.tx &&
               a.transform.ty == b.transform.ty;
    case DrawCommand::Kind::Geometry:
        return a.vertexCount == b.vertexCount && a.indexCount == b.indexCount &&
               sameVertices(&av[a.firstVertex], &bv[b.firstVertex], a.vertexCount) &&
               std::equal(ai.begin() + a.firstIndex, ai.begin() + a.firstIndex + a.indexCount, bi.begin() + b.firstIndex);
    }
    return false;
}

} // namespace

struct SdlRenderer::Pass {
    Letterbox box;
    float textScale = 1;   // output pixels per view unit, for rasterising text
    SDL_Rect clip{};       // current clip, output pixels
    bool window = false;   // drawing a window frame (not a capture)
    bool caretOn = true;
    bool raster = false;   // model parts go to the raster path (the destination is plain pixels)
    DisplayList* list = nullptr;
};

// A laid-out text with its rendered runs, cached per widget while its inputs stay the same.
struct SdlRenderer::TextBlock {
    std::string text, extra;
    float fontSize = 0, width = -1, lineSpacing = 0, textScale = 0;
    bool bold = false, rich = false, wrap = false, placeholder = false;
    std::vector<scene::TextRun> runs;
    TextLayout layout;
    std::vector<std::shared_ptr<TextTexture>> textures;  // per segment
    std::uint64_t used = 0;
};

// ---- creation ------------------------------------------------------------------------------

namespace {

// The renderer OpenGL reports, when SDL's renderer on this window uses it.
std::string glRendererName(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return {};
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get ? get(0x1F01 /* GL_RENDERER */) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : std::string{};
}

// Without a GPU device node, OpenGL could only rasterise in software: not worth loading it.
bool hasGpuDevice() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
    }
    return false;
}

bool softwareRasteriser(const std::string& glName) {
    for (const char* s : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (glName.find(s) != std::string::npos) return true;
    return false;
}

} // namespace

bool SdlRenderer::chooseWindowRenderer(std::string& error) {
    const bool userChose = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    // A software renderer draws into the window's own pixels, not through an OpenGL texture
    // (unless the environment says otherwise).
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (userChose || hasGpuDevice())
        m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    else
        logInfo("no GPU device: using the software renderer");
    if (m_renderer && !userChose) {
        std::string gl = glRendererName(m_renderer);
        if (softwareRasteriser(gl)) {
            // Without a GPU, SDL's own software renderer costs less than OpenGL done in software.
            logInfo("OpenGL renders in software (" + gl + "): using the software renderer");
            SDL_DestroyRenderer(m_renderer);
            m_renderer = nullptr;
        }
    }
    if (!m_renderer) m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!m_renderer) {
        error = std::string("cannot create a renderer for the window: ") + SDL_GetError();
        return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(m_renderer, &info);
    m_keepsPixels = std::strcmp(info.name, "software") == 0;
    return true;
}

std::unique_ptr<SdlRenderer> SdlRenderer::create(const RenderOptions& options, std::string& error) {
    std::unique_ptr<SdlRenderer> r(new SdlRenderer());
    r->m_options = options;
    // Fonts first: a missing one is reported before any window appears.
    r->m_fonts = Fonts::open(options.regularFont, options.boldFont, error);
    if (!r->m_fonts) return nullptr;

    if (options.window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("cannot start the video subsystem: ") + SDL_GetError();
            return nullptr;
        }
        r->m_videoStarted = true;
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
        int w = options.windowWidth, h = options.windowHeight;
        if (w <= 0 || h <= 0) {
            SDL_Rect usable{0, 0, 720, 1280};
            if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 720, 1280};
            h = std::min(1280, int(float(usable.h) * 0.92f));
            w = h * 9 / 16;
        }
        r->m_window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!r->m_window) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return nullptr;
        }
        if (!r->chooseWindowRenderer(error)) return nullptr;
        SDL_AddEventWatch(&SdlRenderer::watchWindow, r.get());
        r->m_watching = true;
        // Text input runs only while an input field has the focus (the input pump starts it).
        SDL_StopTextInput();
    } else {
        r->m_surface = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_ARGB8888);
        if (r->m_surface) r->m_renderer = SDL_CreateSoftwareRenderer(r->m_surface);
        if (!r->m_renderer) {
            error = std::string("cannot create the off-screen renderer: ") + SDL_GetError();
            return nullptr;
        }
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r->m_renderer, &info) == 0) {
        r->m_maxTexture = std::min(info.max_texture_width, info.max_texture_height);
        logInfo(std::string("renderer: ") + info.name + (options.window ? " (window)" : " (off-screen)"));
    }
    SDL_SetRenderDrawBlendMode(r->m_renderer, SDL_BLENDMODE_BLEND);
    r->m_software = std::strcmp(info.name, "software") == 0;
    r->m_text = std::make_unique<TextTextures>(r->m_renderer, *r->m_fonts, options.textCacheSize);
    r->m_measurer.fonts = r->m_fonts.get();
    r->m_id = g_nextRendererId++;
    r->m_life = std::make_shared<int>(0);
    for (auto& list : r->m_lists) list = std::make_unique<DisplayList>();
    r->m_captureList = std::make_unique<DisplayList>();
    scene::TextMeasurer::setCurrent(&r->m_measurer);
    return r;
}

SdlRenderer::~SdlRenderer() {
    if (m_watching) SDL_DelEventWatch(&SdlRenderer::watchWindow, this);
    if (&scene::TextMeasurer::current() == &m_measurer) scene::TextMeasurer::setCurrent(nullptr);
    m_blocks.clear();
    m_text.reset();
    m_life.reset();  // copies left in pictures go with the renderer from here
    for (auto& c : m_scaled) SDL_DestroyTexture(c.copy.texture);
    m_scaled.clear();
    if (m_canvas) SDL_DestroyTexture(m_canvas);
    if (m_target) SDL_DestroyTexture(m_target);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_surface) SDL_FreeSurface(m_surface);
    if (m_window) SDL_DestroyWindow(m_window);
    if (m_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    m_fonts.reset();
}

int SdlRenderer::watchWindow(void* self, SDL_Event* e) {
    auto* r = static_cast<SdlRenderer*>(self);
    if (e->type == SDL_RENDER_TARGETS_RESET || e->type == SDL_RENDER_DEVICE_RESET) r->m_fullRedraw = true;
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
    layouter.layout(runs, style, *fonts, layout);
    return layout.height;
}

Letterbox SdlRenderer::pointerLetterbox(Vec2 view) const {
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
    m_lastRedraw.reset();
    if (ow <= 0 || oh <= 0) return;  // minimised
    if (!m_keepsPixels && (!m_canvas || m_canvasW != ow || m_canvasH != oh)) {
        if (m_canvas) SDL_DestroyTexture(m_canvas);
        m_canvas = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, ow, oh);
        m_canvasW = ow;
        m_canvasH = oh;
        m_fullRedraw = true;
        if (!m_canvas) {
            // No canvas: every frame is drawn whole.
            logWarning(std::string("no canvas for the window: ") + SDL_GetError());
            m_keepsPixels = false;
        }
    }

    DisplayList& list = *m_lists[m_currentList];
    const DisplayList& last = *m_lists[1 - m_currentList];
    list.clear();
    Pass pass;
    pass.box = Letterbox::fit(scenes.view(), float(ow), float(oh));
    pass.textScale = pass.box.scale;
    pass.window = true;
    pass.caretOn = (SDL_GetTicks() / 530) % 2 == 0;
    pass.list = &list;
    SDL_Surface* windowPixels = m_keepsPixels ? SDL_GetWindowSurface(m_window) : nullptr;
    pass.raster = windowPixels && argbLayout(windowPixels);
    m_focusRect.reset();
    drawView(scenes, pass);

    // What changed since the last frame: the places of commands that differ, old and new.
    const SDL_Rect whole{0, 0, ow, oh};
    SDL_Rect dirty{0, 0, 0, 0};
    const bool full = m_fullRedraw || (!m_keepsPixels && !m_canvas);
    if (full) {
        dirty = whole;
    } else {
        const std::size_t n = std::max(list.commands.size(), last.commands.size());
        for (std::size_t i = 0; i < n; ++i) {
            const bool inNew = i < list.commands.size(), inOld = i < last.commands.size();
            if (inNew && inOld &&
                sameCommand(list.commands[i], list.vertices, list.indices, last.commands[i], last.vertices, last.indices))
                continue;
            if (inNew) dirty = unite(dirty, list.commands[i].bounds);
            if (inOld) dirty = unite(dirty, last.commands[i].bounds);
        }
        SDL_Rect clipped;
        dirty = SDL_IntersectRect(&dirty, &whole, &clipped) ? clipped : SDL_Rect{0, 0, 0, 0};
    }
    m_currentList = 1 - m_currentList;
    if (dirty.w <= 0 || dirty.h <= 0) return;  // the window already shows this frame
    m_fullRedraw = false;

    SDL_SetRenderTarget(m_renderer, m_keepsPixels ? nullptr : m_canvas);
    SDL_RenderSetClipRect(m_renderer, &dirty);
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderFillRect(m_renderer, &dirty);
    SDL_Rect area{};
    SDL_IntersectRect(&dirty, &pass.clip, &area);
    if (!sameRect(area, dirty)) area = SDL_Rect{0, 0, 0, 0};  // the bars need their black
    execute(list, &dirty, area, pass.raster ? windowPixels : nullptr);
    if (!m_keepsPixels && m_canvas) {
        SDL_SetRenderTarget(m_renderer, nullptr);
        SDL_RenderSetClipRect(m_renderer, nullptr);
        SDL_RenderCopy(m_renderer, m_canvas, nullptr, nullptr);
    }
    SDL_RenderSetClipRect(m_renderer, nullptr);
    if (pass.raster) {
        // The window's own pixels: only the changed rectangle goes to the screen.
        SDL_RenderFlush(m_renderer);
        SDL_UpdateWindowSurfaceRects(m_window, &dirty, 1);
    } else {
        SDL_RenderPresent(m_renderer);
    }
    ++m_presents;
    m_lastRedraw = Rect{float(dirty.x), float(dirty.y), float(dirty.w), float(dirty.h)};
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
    if (width <= 0 || height <= 0) {
        why = "the view has no size";
        return false;
    }
    // Off-screen renderers draw straight into their own picture when it has the view's size.
    const bool direct = m_surface && m_surface->w == width && m_surface->h == height;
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
    DisplayList& list = *m_captureList;
    list.clear();
    Pass pass;
    pass.box = Letterbox::fit(view, view.x, view.y);
    pass.textScale = 1;
    pass.list = &list;
    pass.raster = direct && argbLayout(m_surface);
    drawView(scenes, pass);
    SDL_RenderSetClipRect(m_renderer, nullptr);
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    execute(list, nullptr, SDL_Rect{0, 0, width, height}, direct ? m_surface : nullptr);
    bool ok = true;
    if (rgba) {
        rgba->resize(std::size_t(width) * std::size_t(height) * 4);
        SDL_RenderSetClipRect(m_renderer, nullptr);
        if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, rgba->data(), width * 4) != 0) {
            why = std::string("cannot read the picture back: ") + SDL_GetError();
            ok = false;
        }
    }
    SDL_RenderSetClipRect(m_renderer, nullptr);
    SDL_SetRenderTarget(m_renderer, nullptr);
    // A render target switch may cost a window renderer its pixels.
    if (!direct) m_fullRedraw = true;
    return ok;
}

void SdlRenderer::execute(const DisplayList& list, const SDL_Rect* dirty, const SDL_Rect& area, SDL_Surface* pixels) {
    SDL_Rect current{-1, -1, -1, -1};
    bool flushed = false;  // SDL's queued drawing has reached the pixels
    RasterTarget target;
    if (pixels) {
        target.pixels = static_cast<std::uint32_t*>(pixels->pixels);
        target.width = pixels->w;
        target.height = pixels->h;
        target.stride = pixels->pitch / 4;
    }
    // Whatever lies below the last opaque command covering the whole area is never seen.
    std::size_t start = 0;
    if (area.w > 0 && area.h > 0) {
        for (std::size_t i = list.commands.size(); i-- > 0;) {
            const DrawCommand& c = list.commands[i];
            if (!c.opaque || (c.kind != DrawCommand::Kind::Fill && c.kind != DrawCommand::Kind::Copy)) continue;
            const SDL_Rect inner{int(std::ceil(c.dst.x)), int(std::ceil(c.dst.y)), int(std::floor(c.dst.x + c.dst.w)) - int(std::ceil(c.dst.x)),
                                 int(std::floor(c.dst.y + c.dst.h)) - int(std::ceil(c.dst.y))};
            SDL_Rect covered, clipped;
            if (SDL_IntersectRect(&inner, &c.clip, &covered) && SDL_IntersectRect(&covered, &area, &clipped) &&
                sameRect(clipped, area)) {
                start = i;
                break;
            }
        }
    }
    for (std::size_t k = start; k < list.commands.size(); ++k) {
        const DrawCommand& c = list.commands[k];
        SDL_Rect clip = c.clip;
        if (dirty) {
            SDL_Rect both;
            if (!SDL_HasIntersection(&c.bounds, dirty) || !SDL_IntersectRect(&c.clip, dirty, &both)) continue;
            clip = both;
        }
        if (c.kind == DrawCommand::Kind::Raster) {
            if (!pixels || !c.source) continue;
            if (!flushed) SDL_RenderFlush(m_renderer);
            flushed = true;
            const std::uint8_t tint[4] = {c.color.r, c.color.g, c.color.b, c.color.a};
            rasterPicture(target, RasterClip{clip.x, clip.y, clip.x + clip.w, clip.y + clip.h}, c.source->data(),
                          c.sourceWidth, c.src.x, c.src.y, c.src.w, c.src.h, c.transform, tint);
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
            SDL_SetTextureBlendMode(c.texture, c.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
            SDL_SetTextureAlphaMod(c.texture, c.color.a);
            SDL_RenderCopyF(m_renderer, c.texture, &c.src, &c.dst);
            break;
        case DrawCommand::Kind::Geometry:
            if (c.texture) {
                SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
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
    std::string png = media::encodePng(rgba.data(), w, h);
    if (png.empty()) {
        why = "cannot encode the picture";
        return false;
    }
    std::filesystem::path file(path);
    std::error_code ec;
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
    ++m_frame;
    Rect vp = pass.box.viewport();
    pass.clip = SDL_Rect{int(std::lround(vp.x)), int(std::lround(vp.y)), int(std::lround(vp.width)),
                         int(std::lround(vp.height))};

    // Parents whose children carry models with a sorting order.
    m_sortedParents.clear();
    for (scene::ModelComponent* mc : scene::ModelComponent::all())
        if (mc->model().sortingOrder() != 0 && mc->node().parent()) m_sortedParents.push_back(mc->node().parent());

    Affine2D m{pass.box.scale, 0, 0, pass.box.scale, pass.box.offsetX, pass.box.offsetY};
    for (Node* root : scenes.drawRoots()) drawNode(*root, m, Color{}, pass);

    if (m_frame % 120 == 0) {
        for (auto it = m_blocks.begin(); it != m_blocks.end();)
            it = it->second->used + kBlockLifetime < m_frame ? m_blocks.erase(it) : std::next(it);
    }
}

// ---- the tree ------------------------------------------------------------------------------

void SdlRenderer::drawNode(Node& node, const Affine2D& parentM, const Color& parentTint, Pass& pass) {
    if (!node.shownSelf()) return;
    const Rect r = node.worldRect();
    Affine2D m = parentM;
    if (node.rect.rotation != 0)
        m = parentM * rotationAbout(Vec2{r.x + r.width * node.rect.pivot.x, r.y + r.height * node.rect.pivot.y},
                                    node.rect.rotation);
    const Parts p = partsOf(node);
    Color tint = parentTint;
    if (p.button && p.button->pressed && p.button->interactable) tint = dim(tint, kPressed);
    const Color c = times(node.color, tint);

    if (p.image) {
        Color ic = c;
        if (p.toggle && p.image->sprite && !p.toggle->isOn()) ic = dim(ic, kToggleOff);
        drawImage(*p.image, r, ic, m, pass);
    }
    if (p.toggle && !(p.image && p.image->sprite)) drawToggleBox(*p.toggle, r, tint, m, pass);
    if (p.slider) drawSlider(*p.slider, r, c, m, pass);
    if (p.label) drawLabel(*p.label, r, c, m, pass);
    if (p.input) {
        bool light = p.image && (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) > 0.5f && c.a > 0.3f;
        drawInput(*p.input, light, r, tint, m, pass);
    }
    if (p.video) drawVideo(*p.video, r, c, m, pass);
    if (p.model) drawModel(*p.model, r, c, m, pass);

    if (node.children().empty()) return;
    if (p.scroll) {
        SDL_Rect saved;
        pushClip(r, m, pass, saved);
        float range = std::max(0.f, p.scroll->contentHeight() - r.height);
        Affine2D shifted = m * Affine2D::translation(0, -std::clamp(p.scroll->scroll, 0.f, 1.f) * range);
        if (pass.clip.w > 0 && pass.clip.h > 0) drawChildren(node, shifted, tint, pass);
        popClip(saved, pass);
    } else {
        drawChildren(node, m, tint, pass);
    }
}

void SdlRenderer::drawChildren(Node& node, const Affine2D& m, const Color& tint, Pass& pass) {
    const auto& children = node.children();
    if (std::find(m_sortedParents.begin(), m_sortedParents.end(), &node) == m_sortedParents.end()) {
        for (std::size_t i = 0; i < children.size(); ++i) drawNode(*children[i], m, tint, pass);
        return;
    }
    auto orderOf = [](const Node* n) {
        auto* mc = n->get<scene::ModelComponent>();
        return mc ? mc->model().sortingOrder() : 0;
    };
    std::size_t base = m_order.size();  // nested sorted parents share the scratch list
    for (auto& c : children) m_order.push_back(c.get());
    std::stable_sort(m_order.begin() + long(base), m_order.end(),
                     [&](const Node* a, const Node* b) { return orderOf(a) < orderOf(b); });
    for (std::size_t i = base; i < m_order.size(); ++i) drawNode(*m_order[i], m, tint, pass);
    m_order.resize(base);
}

void SdlRenderer::pushClip(const Rect& viewRect, const Affine2D& m, Pass& pass, SDL_Rect& saved) {
    saved = pass.clip;
    Vec2 q[4] = {apply(m, {viewRect.x, viewRect.y}), apply(m, {viewRect.x + viewRect.width, viewRect.y}),
                 apply(m, {viewRect.x + viewRect.width, viewRect.y + viewRect.height}),
                 apply(m, {viewRect.x, viewRect.y + viewRect.height})};
    float x0 = q[0].x, x1 = q[0].x, y0 = q[0].y, y1 = q[0].y;
    for (auto& v : q) {
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y);
        y1 = std::max(y1, v.y);
    }
    SDL_Rect mine{int(std::lround(x0)), int(std::lround(y0)), 0, 0};
    mine.w = int(std::lround(x1)) - mine.x;
    mine.h = int(std::lround(y1)) - mine.y;
    SDL_Rect both{};
    if (!SDL_IntersectRect(&saved, &mine, &both)) both = SDL_Rect{saved.x, saved.y, 0, 0};
    pass.clip = both;
}

void SdlRenderer::popClip(const SDL_Rect& saved, Pass& pass) { pass.clip = saved; }

// ---- widgets -------------------------------------------------------------------------------

void SdlRenderer::drawImage(const scene::Image& image, const Rect& r, Color c, const Affine2D& m, Pass& pass) {
    if (c.a <= 0) return;
    const media::Sprite* sprite = image.sprite.get();
    const bool picture = sprite && sprite->texture && sprite->width > 0 && sprite->height > 0;
    if (sprite && !picture) return;  // a missing picture
    Rect dst = picture && image.preserveAspect
                   ? fitInside(r, float(sprite->width), float(sprite->height), image.node().rect.pivot)
                   : r;
    Rect src = picture ? Rect{float(sprite->x), float(sprite->y), float(sprite->width), float(sprite->height)} : Rect{};
    // Fill cuts the picture (or the panel): from the left, or from the bottom up.
    const float amount = std::clamp(image.fillAmount, 0.f, 1.f);
    if (image.fill != scene::Image::Fill::None && amount <= 0) return;
    if (image.fill == scene::Image::Fill::Horizontal) {
        dst.width *= amount;
        src.width *= amount;
    } else if (image.fill == scene::Image::Fill::Vertical) {
        dst.y += dst.height * (1 - amount);
        dst.height *= amount;
        src.y += src.height * (1 - amount);
        src.height *= amount;
    }
    if (!picture) {
        fillRect(dst, c, m, pass);
        return;
    }
    const TexRef t = upload(*sprite->texture, false, 0);
    if (t.texture) drawTexture(t, src, dst, c, m, pass);
}

SdlRenderer::TextBlock& SdlRenderer::textBlock(const void* owner) {
    auto& slot = m_blocks[owner];
    if (!slot) slot = std::make_unique<TextBlock>();
    slot->used = m_frame;
    return *slot;
}

void SdlRenderer::fillBlock(TextBlock& block, const TextStyle& style, float textScale) {
    m_layouter.layout(block.runs, style, *m_fonts, block.layout);
    block.textures.clear();
    for (const TextSegment& seg : block.layout.segments) {
        std::string_view text(block.runs[seg.run].text);
        const scene::TextRun& run = block.runs[seg.run];
        float size = run.size > 0 ? run.size : style.fontSize;
        FontKey px{std::max(1, int(std::lround(size * textScale))), seg.font.bold};
        block.textures.push_back(m_text->get(text.substr(seg.begin, seg.end - seg.begin), px));
    }
}

void SdlRenderer::drawTextBlock(const TextBlock& block, float layoutWidth, float layoutHeight, scene::Label::Align align,
                                const Rect& r, const Color& c, const Affine2D& m, float shiftX, Pass& pass) {
    using A = scene::Label::Align;
    float hx = 0, vy = 0;
    switch (align) {
    case A::Top: case A::Center: case A::Bottom: hx = 0.5f; break;
    case A::TopRight: case A::Right: case A::BottomRight: hx = 1; break;
    default: break;
    }
    switch (align) {
    case A::Left: case A::Center: case A::Right: vy = 0.5f; break;
    case A::BottomLeft: case A::Bottom: case A::BottomRight: vy = 1; break;
    default: break;
    }
    const float kx = layoutWidth > 0 ? r.width / layoutWidth : 1;
    const float ky = layoutHeight > 0 ? r.height / layoutHeight : 1;
    const float top = (layoutHeight - block.layout.height) * vy;
    for (const TextLine& line : block.layout.lines) {
        float left = (layoutWidth - line.width) * hx - shiftX;
        for (std::uint32_t s = line.firstSegment; s < line.firstSegment + line.segmentCount; ++s) {
            const TextSegment& seg = block.layout.segments[s];
            const TextTexture* tex = block.textures[s].get();
            if (!tex) continue;
            const scene::TextRun& run = block.runs[seg.run];
            Color sc = c;
            if (run.color) sc = Color{run.color->r, run.color->g, run.color->b, run.color->a * c.a};
            Rect dst{r.x + kx * (left + seg.x), r.y + ky * (top + seg.top), kx * float(tex->width) / pass.textScale,
                     ky * float(tex->height) / pass.textScale};
            drawTexture(TexRef{tex->texture, tex->id, 0, tex->width, tex->height}, Rect{0, 0, float(tex->width), float(tex->height)},
                        dst, sc, m, pass);
        }
    }
}

void SdlRenderer::drawLabel(const scene::Label& label, const Rect& r, const Color& c, const Affine2D& m, Pass& pass) {
    if (label.text.empty() || c.a <= 0) return;
    const Vec2 scale = label.node().worldScale();
    const float width = scale.x != 0 ? r.width / scale.x : r.width;
    const float height = scale.y != 0 ? r.height / scale.y : r.height;
    TextBlock& b = textBlock(&label);
    const float wrapWidth = label.wrap ? std::max(width, 1.f) : 0;
    if (b.text != label.text || b.fontSize != label.fontSize || b.bold != label.bold || b.rich != label.richText ||
        b.wrap != label.wrap || b.width != wrapWidth || b.lineSpacing != label.lineSpacing || b.textScale != pass.textScale ||
        !b.extra.empty()) {
        b.text = label.text;
        b.extra.clear();
        b.fontSize = label.fontSize;
        b.bold = label.bold;
        b.rich = label.richText;
        b.wrap = label.wrap;
        b.width = wrapWidth;
        b.lineSpacing = label.lineSpacing;
        b.textScale = pass.textScale;
        b.runs = scene::parseRichText(label.text, label.richText);
        TextStyle style{label.fontSize, label.bold, label.lineSpacing, wrapWidth};
        fillBlock(b, style, pass.textScale);
    }
    drawTextBlock(b, width, height, label.align, r, c, m, 0, pass);
}

void SdlRenderer::drawInput(const scene::InputField& field, bool lightBackground, const Rect& r, const Color& tint,
                            const Affine2D& m, Pass& pass) {
    const Vec2 scale = field.node().worldScale();
    const float kx = scale.x != 0 ? scale.x : 1, ky = scale.y != 0 ? scale.y : 1;
    const float height = r.height / ky;
    const Rect inner{r.x + kFieldPadding * kx, r.y, std::max(0.f, r.width - 2 * kFieldPadding * kx), r.height};
    const float innerWidth = inner.width / kx;
    const bool placeholder = field.text().empty() && field.composition.empty();

    TextBlock& b = textBlock(&field);
    const std::string& shown = placeholder ? field.placeholder : field.text();
    if (b.text != shown || b.extra != field.composition || b.placeholder != placeholder || b.fontSize != field.fontSize ||
        b.textScale != pass.textScale) {
        b.text = shown;
        b.extra = field.composition;
        b.placeholder = placeholder;
        b.fontSize = field.fontSize;
        b.textScale = pass.textScale;
        b.runs.clear();
        b.runs.push_back(scene::TextRun{shown});
        if (!field.composition.empty()) b.runs.push_back(scene::TextRun{field.composition});
        TextStyle style{field.fontSize, false, 1, 0};
        fillBlock(b, style, pass.textScale);
    }
    Color text = lightBackground ? kDarkText : Color{1, 1, 1, 1};
    if (placeholder) text.a *= 0.5f;
    text = times(text, tint);

    const float caretX = placeholder ? 0 : b.layout.width;
    const float shift = std::max(0.f, caretX + 2 - innerWidth);
    SDL_Rect saved;
    pushClip(r, m, pass, saved);
    drawTextBlock(b, innerWidth, height, scene::Label::Align::Left, inner, text, m, shift, pass);

    const float lineH = b.layout.lines.empty() ? m_fonts->lineSkip(FontKey{int(std::lround(field.fontSize)), false})
                                               : b.layout.lines[0].height;
    const float top = r.y + ky * (height - lineH) / 2;
    if (b.runs.size() > 1 && !b.layout.segments.empty()) {
        // The composition is the last run: underline its segments.
        for (const TextSegment& seg : b.layout.segments)
            if (seg.run == 1) {
                float x0 = inner.x + kx * (seg.x - shift), x1 = x0 + kx * seg.width;
                float y = top + ky * (lineH - 3);
                fillRect(Rect{x0, y, x1 - x0, 2 * ky}, text, m, pass);
            }
    }
    if (field.focused) {
        if (pass.caretOn) fillRect(Rect{inner.x + kx * (caretX - shift), top + ky * 2, 2 * kx, ky * (lineH - 4)}, text, m, pass);
        if (pass.window) {
            Vec2 a = apply(m, {r.x, r.y}), z = apply(m, {r.x + r.width, r.y + r.height});
            Letterbox& box = pass.box;
            m_focusRect = Rect{(std::min(a.x, z.x) - box.offsetX) / box.scale, (std::min(a.y, z.y) - box.offsetY) / box.scale,
                               std::fabs(z.x - a.x) / box.scale, std::fabs(z.y - a.y) / box.scale};
        }
    }
    popClip(saved, pass);
}

void SdlRenderer::drawToggleBox(const scene::Toggle& toggle, const Rect& r, const Color& tint, const Affine2D& m,
                                Pass& pass) {
    const Vec2 scale = toggle.node().worldScale();
    const float k = scale.y != 0 ? scale.y : 1;
    const float side = std::min(r.height / k, 44.f) * 0.8f * k;
    const Rect box{r.x + 6 * k, r.y + (r.height - side) / 2, side, side};
    const float edge = std::max(2.f * k, side * 0.07f);
    if (toggle.isOn()) {
        fillRect(box, times(kAccent, tint), m, pass);
        Color white = times(Color{1, 1, 1, 1}, tint);
        Vec2 a{box.x + side * 0.22f, box.y + side * 0.52f}, b{box.x + side * 0.42f, box.y + side * 0.72f},
            c{box.x + side * 0.78f, box.y + side * 0.3f};
        line(a, b, side * 0.13f, white, m, pass);
        line(b, c, side * 0.13f, white, m, pass);
    } else {
        fillRect(box, times(kBoxOff, tint), m, pass);
        Color e = times(kBoxEdge, tint);
        fillRect(Rect{box.x, box.y, side, edge}, e, m, pass);
        fillRect(Rect{box.x, box.y + side - edge, side, edge}, e, m, pass);
        fillRect(Rect{box.x, box.y + edge, edge, side - 2 * edge}, e, m, pass);
        fillRect(Rect{box.x + side - edge, box.y + edge, edge, side - 2 * edge}, e, m, pass);
    }
}

void SdlRenderer::drawSlider(const scene::Slider& slider, const Rect& r, const Color& c, const Affine2D& m, Pass& pass) {
    const float radius = std::clamp(r.height * 0.42f, 6.f, 26.f);
    const float track = std::clamp(r.height * 0.22f, 3.f, 12.f);
    const float x0 = r.x + radius, x1 = r.x + r.width - radius;
    const float cy = r.y + r.height / 2;
    const float t = std::clamp(slider.normalized(), 0.f, 1.f);
    const float hx = x0 + (x1 - x0) * t;
    const Color tint{c.r, c.g, c.b, c.a};
    fillRect(Rect{x0, cy - track / 2, std::max(0.f, x1 - x0), track}, times(kTrack, Color{1, 1, 1, c.a}), m, pass);
    // The node's colour tints the fill; white (the default) takes the accent.
    Color fill = (c.r > 0.99f && c.g > 0.99f && c.b > 0.99f) ? Color{kAccent.r, kAccent.g, kAccent.b, c.a} : tint;
    fillRect(Rect{x0, cy - track / 2, std::max(0.f, hx - x0), track}, fill, m, pass);
    fillCircle(Vec2{hx, cy + radius * 0.08f}, radius + 1.5f, times(kShadow, Color{1, 1, 1, c.a}), m, pass);
    fillCircle(Vec2{hx, cy}, radius, times(kHandle, Color{1, 1, 1, c.a}), m, pass);
}

void SdlRenderer::drawVideo(const VideoSurface& video, const Rect& r, const Color& c, const Affine2D& m, Pass& pass) {
    const media::Texture* frame = video.player().frame();
    if (!frame || frame->width <= 0 || frame->height <= 0) return;
    const TexRef t = upload(*frame, true, video.player().frameSerial());
    if (!t.texture) return;
    Rect dst = video.preserveAspect ? fitInside(r, float(frame->width), float(frame->height), Vec2{0.5f, 0.5f}) : r;
    drawTexture(t, Rect{0, 0, float(frame->width), float(frame->height)}, dst, c, m, pass);
}

void SdlRenderer::drawModel(scene::ModelComponent& mc, const Rect& r, const Color& c, const Affine2D& m, Pass& pass) {
    const auto& items = mc.model().buildDrawList();
    if (items.empty() || c.a <= 0) return;
    const Node& node = mc.node();
    const Vec2 pivot{r.x + r.width * node.rect.pivot.x, r.y + r.height * node.rect.pivot.y};
    const Vec2 ws = node.worldScale();
    // Model units (y up) to view pixels (y down) at the node's pivot.
    const Affine2D toView = m * Affine2D{mc.pixelsPerUnit * ws.x, 0, 0, -mc.pixelsPerUnit * ws.y, pivot.x, pivot.y};
    TexRef batch;
    const float tr = c.r, tg = c.g, tb = c.b;
    for (const model2d::DrawItem& item : items) {
        const media::Sprite* s = item.sprite;
        if (!s || !s->texture || s->width <= 0 || s->height <= 0) continue;
        const Affine2D full = toView * item.transform;
        const float w = float(s->width), h = float(s->height);
        const SDL_Color col = sdlColor(Color{tr, tg, tb, c.a * item.opacity});
        if (pass.raster) {
            DrawCommand cmd;
            cmd.kind = DrawCommand::Kind::Raster;
            cmd.color = col;
            GpuTexture& copy = *static_cast<GpuTexture*>(rasterCopyOf(*s->texture));
            const int texW = s->texture->width, texH = s->texture->height;
            if (copy.premultiplied.empty() || s->x + s->width > texW || s->y + s->height > texH) continue;
            cmd.source = &copy.premultiplied;
            cmd.sourceWidth = texW;
            cmd.textureId = copy.id;
            cmd.src = SDL_Rect{s->x, s->y, s->width, s->height};
            cmd.transform = full;
            // Drawn at well under a texel a pixel: the half-size copy samples better and reads less.
            if (std::sqrt(std::fabs(full.a * full.d - full.b * full.c)) < 0.6f && texW > 1 && texH > 1) {
                if (copy.half.empty()) copy.half = halved(copy.premultiplied, texW, texH);
                const int hx = s->x / 2, hy = s->y / 2;
                const int hw = (s->x + s->width + 1) / 2 - hx, hh = (s->y + s->height + 1) / 2 - hy;
                cmd.source = &copy.half;
                cmd.sourceWidth = (texW + 1) / 2;
                cmd.textureVersion = 1;
                cmd.src = SDL_Rect{hx, hy, hw, hh};
                // Half-size texels are two full ones; an odd left or bottom edge shifts by one.
                cmd.transform = full * Affine2D{2, 0, 0, 2, -float(s->x - 2 * hx), -float(2 * (hy + hh) - (s->y + s->height))};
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
            if (SDL_IntersectRect(&box, &pass.clip, &cmd.bounds)) pass.list->commands.push_back(cmd);
            continue;
        }
        const TexRef t = upload(*s->texture, false, 0);
        if (!t.texture) continue;
        if (t.id != batch.id) {
            flushGeometry(batch, pass);
            batch = t;
        }
        const float tw = float(s->texture->width), th = float(s->texture->height);
        // Sprite pixels have their origin at the bottom left; texture rows run top down.
        const std::array<Vec2, 4> corners{Vec2{0, 0}, Vec2{w, 0}, Vec2{w, h}, Vec2{0, h}};
        const int first = int(m_vertices.size());
        for (const Vec2& q : corners) {
            Vec2 p = apply(full, q);
            SDL_Vertex v;
            v.position = SDL_FPoint{p.x, p.y};
            v.color = col;
            v.tex_coord = SDL_FPoint{(float(s->x) + q.x) / tw, (float(s->y) + h - q.y) / th};
            m_vertices.push_back(v);
        }
        keepQuarterTurn(&m_vertices[std::size_t(first)]);
        for (int k : {0, 1, 2, 0, 2, 3}) m_indices.push_back(first + k);
    }
    flushGeometry(batch, pass);
}

// ---- primitives ----------------------------------------------------------------------------

void SdlRenderer::flushGeometry(const TexRef& t, Pass& pass) {
    if (m_vertices.empty()) return;
    DisplayList& list = *pass.list;
    DrawCommand c;
    c.kind = DrawCommand::Kind::Geometry;
    c.texture = t.texture;
    c.textureId = t.id;
    c.textureVersion = t.version;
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
        cmd.opaque = col.a == 255;
        cmd.dst = SDL_FRect{m.a * r.x + m.tx, m.d * r.y + m.ty, m.a * r.width, m.d * r.height};
        cmd.clip = pass.clip;
        SDL_Rect box = outward(cmd.dst.x, cmd.dst.y, cmd.dst.x + cmd.dst.w, cmd.dst.y + cmd.dst.h);
        if (SDL_IntersectRect(&box, &pass.clip, &cmd.bounds)) pass.list->commands.push_back(cmd);
        return;
    }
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
        cmd.opaque = t.opaque && col.a == 255;
        cmd.src = SDL_Rect{int(std::lround(src.x)), int(std::lround(src.y)), std::max(1, int(std::lround(src.width))),
                           std::max(1, int(std::lround(src.height)))};
        cmd.dst = SDL_FRect{m.a * dst.x + m.tx, m.d * dst.y + m.ty, m.a * dst.width, m.d * dst.height};
        const int dw = int(std::lround(cmd.dst.w)), dh = int(std::lround(cmd.dst.h));
        if (m_software && t.version == 0 && cmd.src.w * cmd.src.h >= 128 * 128 &&
            (std::abs(dw - cmd.src.w) > 1 || std::abs(dh - cmd.src.h) > 1)) {
            if (TexRef copy = scaledCopy(t, cmd.src, dw, dh); copy.texture) {
                cmd.texture = copy.texture;
                cmd.textureId = copy.id;
                cmd.src = SDL_Rect{0, 0, dw, dh};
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
    Vec2 q[4] = {{dst.x, dst.y}, {dst.x + dst.width, dst.y}, {dst.x + dst.width, dst.y + dst.height}, {dst.x, dst.y + dst.height}};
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

void SdlRenderer::fillCircle(Vec2 centre, float radius, const Color& c, const Affine2D& m, Pass& pass) {
    if (c.a <= 0 || radius <= 0) return;
    constexpr int kSegments = 32;
    static const std::array<Vec2, kSegments> unit = [] {
        std::array<Vec2, kSegments> u{};
        for (int i = 0; i < kSegments; ++i) {
            double a = 2 * M_PI * i / kSegments;
            u[std::size_t(i)] = Vec2{float(std::cos(a)), float(std::sin(a))};
        }
        return u;
    }();
    SDL_Color col = sdlColor(c);
    int first = int(m_vertices.size());
    Vec2 o = apply(m, centre);
    m_vertices.push_back(SDL_Vertex{SDL_FPoint{o.x, o.y}, col, SDL_FPoint{0, 0}});
    for (const Vec2& u : unit) {
        Vec2 p = apply(m, Vec2{centre.x + u.x * radius, centre.y + u.y * radius});
        m_vertices.push_back(SDL_Vertex{SDL_FPoint{p.x, p.y}, col, SDL_FPoint{0, 0}});
    }
    for (int i = 0; i < kSegments; ++i) {
        m_indices.push_back(first);
        m_indices.push_back(first + 1 + i);
        m_indices.push_back(first + 1 + (i + 1) % kSegments);
    }
    flushGeometry(TexRef{}, pass);
}

void SdlRenderer::line(Vec2 a, Vec2 b, float width, const Color& c, const Affine2D& m, Pass& pass) {
    float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    if (len <= 0 || c.a <= 0) return;
    float nx = -dy / len * width / 2, ny = dx / len * width / 2;
    // Extended by half the width at both ends so joined strokes meet without a notch.
    float ex = dx / len * width / 2, ey = dy / len * width / 2;
    Vec2 q[4] = {{a.x - ex + nx, a.y - ey + ny}, {b.x + ex + nx, b.y + ey + ny}, {b.x + ex - nx, b.y + ey - ny},
                 {a.x - ex - nx, a.y - ey - ny}};
    SDL_Color col = sdlColor(c);
    int first = int(m_vertices.size());
    for (auto& p : q) {
        Vec2 o = apply(m, p);
        m_vertices.push_back(SDL_Vertex{SDL_FPoint{o.x, o.y}, col, SDL_FPoint{0, 0}});
    }
    for (int k : {0, 1, 2, 0, 2, 3}) m_indices.push_back(first + k);
    flushGeometry(TexRef{}, pass);
}

SdlRenderer::TexRef SdlRenderer::scaledCopy(const TexRef& t, const SDL_Rect& src, int w, int h) {
    for (auto& c : m_scaled)
        if (c.source == t.id && c.sx == src.x && c.sy == src.y && c.sw == src.w && c.sh == src.h && c.w == w && c.h == h) {
            c.used = m_frame;
            return c.copy;
        }
    if (w <= 0 || h <= 0 || (m_maxTexture > 0 && (w > m_maxTexture || h > m_maxTexture))) return TexRef{};
    constexpr std::size_t kKept = 8;
    if (m_scaled.size() >= kKept) {
        auto oldest = std::min_element(m_scaled.begin(), m_scaled.end(), [](auto& a, auto& b) { return a.used < b.used; });
        SDL_DestroyTexture(oldest->copy.texture);
        m_scaled.erase(oldest);
    }
    SDL_Texture* copy = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!copy) return TexRef{};
    SDL_Texture* before = SDL_GetRenderTarget(m_renderer);
    SDL_SetRenderTarget(m_renderer, copy);
    SDL_RenderSetClipRect(m_renderer, nullptr);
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
    entry.copy = TexRef{copy, newTextureId(), 0, w, h, t.opaque};
    entry.used = m_frame;
    m_scaled.push_back(entry);
    return entry.copy;
}

namespace {
GpuTexture& copyOf(const media::Texture& texture, std::uint64_t renderer, const std::shared_ptr<int>& life) {
    auto* gpu = static_cast<GpuTexture*>(texture.rendererData.get());
    if (gpu && gpu->renderer == renderer) return *gpu;
    auto fresh = std::make_shared<GpuTexture>();
    fresh->id = newTextureId();
    fresh->renderer = renderer;
    fresh->life = life;
    texture.rendererData = fresh;
    return *fresh;
}
} // namespace

void* SdlRenderer::rasterCopyOf(const media::Texture& texture) {
    GpuTexture& copy = copyOf(texture, m_id, m_life);
    if (copy.premultiplied.empty()) copy.premultiplied = premultiplied(texture);
    return &copy;
}

SdlRenderer::TexRef SdlRenderer::upload(const media::Texture& texture, bool streaming, std::uint64_t serial) {
    auto* gpu = static_cast<GpuTexture*>(texture.rendererData.get());
    auto ref = [&](const GpuTexture* g) {
        return g->texture ? TexRef{g->texture, g->id, g->serial, texture.width, texture.height, g->opaque} : TexRef{};
    };
    if (gpu && gpu->renderer == m_id) {
        if (gpu->texture && (!streaming || gpu->serial == serial)) return ref(gpu);
        if (!gpu->texture && gpu->tried) return TexRef{};  // failed before: not tried every frame
    }
    const std::size_t bytes = std::size_t(std::max(texture.width, 0)) * std::size_t(std::max(texture.height, 0)) * 4;
    if (bytes == 0 || texture.rgba.size() < bytes) return TexRef{};
    auto opaque = [&] {
        for (std::size_t i = 3; i < bytes; i += 4)
            if (texture.rgba[i] != 255) return false;
        return true;
    };
    if (gpu && gpu->renderer == m_id && gpu->texture && gpu->streaming) {
        SDL_UpdateTexture(gpu->texture, nullptr, texture.rgba.data(), texture.width * 4);
        gpu->serial = serial;
        gpu->opaque = opaque();
        return ref(gpu);
    }
    gpu = &copyOf(texture, m_id, m_life);
    gpu->tried = true;
    gpu->serial = serial;
    gpu->streaming = streaming;
    gpu->opaque = opaque();
    if (m_maxTexture > 0 && (texture.width > m_maxTexture || texture.height > m_maxTexture)) {
        logWarning("picture " + texture.name + " is larger than the renderer allows (" + std::to_string(m_maxTexture) + ")");
        return TexRef{};
    }
    gpu->texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGBA32,
                                     streaming ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, texture.width,
                                     texture.height);
    if (!gpu->texture) {
        logWarning("cannot upload picture " + texture.name + ": " + SDL_GetError());
        return TexRef{};
    }
    SDL_SetTextureBlendMode(gpu->texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(gpu->texture, SDL_ScaleModeLinear);
    if (streaming) {
        SDL_UpdateTexture(gpu->texture, nullptr, texture.rgba.data(), texture.width * 4);
    } else {
        std::vector<std::uint8_t> pixels(texture.rgba.begin(), texture.rgba.begin() + long(bytes));
        bleedEdges(pixels, texture.width, texture.height);
        SDL_UpdateTexture(gpu->texture, nullptr, pixels.data(), texture.width * 4);
    }
    return ref(gpu);
}

} // namespace engine::render
