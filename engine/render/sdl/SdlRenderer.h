// The SDL2 executor of the painter's display lists (Painter.h): a window (letter-boxed
// reference view, drawn every frame) or off-screen only (headless runs), and in both cases
// off-screen captures of the whole view for screenshots. How the widgets look is the
// painter's; this file uploads pictures, renders text runs and draws.
//
// Text is laid out in view units with the fonts at their nominal sizes (the text measurer
// it installs does the same) and rasterised at the window's scale, so it stays sharp in any
// window; rendered runs are cached, and a label whose text did not change costs no layout.
//
// A frame is first recorded as a list of draw commands and compared with the last one:
// an unchanged frame draws and presents nothing, a changed one redraws only the rectangle
// that changed (the window keeps its pixels: SDL's software renderer draws straight into
// it, other renderers into a canvas that is then shown). Where OpenGL itself rasterises in
// software (no GPU), SDL's software renderer is used instead, which costs less.
#pragma once
#include "engine/model2d/Geometry.h"
#include "engine/render/DisplayList.h"
#include "engine/render/Letterbox.h"
#include "engine/render/Painter.h"
#include "engine/render/TextLayout.h"
#include "engine/render/sdl/Fonts.h"
#include "engine/scene/Widgets.h"
#include "engine/scene/World.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct SDL_Window;
struct SDL_Thread;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Rect;
struct SDL_Vertex;
union SDL_Event;

namespace engine::media {
struct Texture;
}
namespace engine::scene {
class ModelComponent;
}

namespace engine::render {

class VideoSurface;
struct RasterBox;

inline constexpr const char* kDefaultRegularFont = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
inline constexpr const char* kDefaultBoldFont = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf";

struct RenderOptions {
    std::string regularFont = kDefaultRegularFont;
    std::string boldFont = kDefaultBoldFont;
    bool window = true;  // false: off-screen only, no video subsystem needed
    std::string title;   // of the window
    int windowWidth = 0; // 0 × 0: a portrait window that fits the display
    int windowHeight = 0;
    std::size_t textCacheSize = 512; // rendered text runs kept
    // A window frame this soon (ms) after one that drew a model moving keeps the models where
    // they were drawn: they move at 30 Hz in 60 Hz frames, and every frame when frames are slower.
    std::uint32_t modelPace = 30;
};

class SdlRenderer : public scene::SceneRenderer {
public:
    // Null with a message when a font is missing or no window or renderer can be made.
    // Installs its text measurer as the current one for its lifetime.
    static std::unique_ptr<SdlRenderer> create(const RenderOptions& options, std::string& error);
    // A window renderer made in two steps, so that the first scene's requests and frames need
    // not wait for SDL's video start (on X11 about 20 ms: the display connection, the input
    // methods, the session bus), which runs on a thread of its own and calls `started` there
    // when it is done. The fonts and the text measurer are there at once: layouts measure text
    // from the first frame. Null with a message when a font is missing.
    static std::unique_ptr<SdlRenderer> startOpening(const RenderOptions& options, std::function<void()> started,
                                                     std::string& error);
    enum class Opening { Waiting, Open, Failed };
    // Waiting while the video starts; then makes the window and its renderer on this (the
    // frame) thread, as SDL asks: Open, or Failed with the reason. Draw only once it is Open.
    Opening finishOpening(std::string& error);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    void render(scene::SceneManager& scenes) override;
    bool screenshot(scene::SceneManager& scenes, const std::string& path, std::string& why) override;
    bool drawsEveryFrame() const override { return m_window != nullptr; }

    // Draws the whole view off-screen at reference size: RGBA rows top down.
    bool capture(scene::SceneManager& scenes, std::vector<std::uint8_t>& rgba, int& width, int& height,
                 std::string& why) override;

    SDL_Window* window() const { return m_window; }
    SDL_Renderer* sdlRenderer() const { return m_renderer; }
    // Window points (what pointer events report) to view coordinates and back.
    Letterbox pointerLetterbox(scene::Vec2 view) const;
    // The focused input field's rectangle (view coordinates) in the last window frame.
    const std::optional<scene::Rect>& focusedInput() const { return m_focusRect; }
    // Times text was rasterised since start (a static screen adds none).
    std::size_t textRenders() const { return m_text ? m_text->renders() : 0; }
    // Window frames presented, the part of the window (output pixels) the last one redrew,
    // and how many pixels it redrew (changes far apart are redrawn apart).
    std::size_t presents() const { return m_presents; }
    const std::optional<scene::Rect>& lastRedraw() const { return m_lastRedraw; }
    std::size_t lastRedrawPixels() const { return m_lastRedrawPixels; }
    // The next window frame redraws everything (the window lost its pixels).
    void invalidate() { m_fullRedraw = true; }

    struct TexRef {
        SDL_Texture* texture = nullptr;
        std::uint64_t id = 0, version = 0;
        int width = 0, height = 0;
        bool opaque = false; // every texel fully opaque
    };

private:
    struct Pass;
    struct CommandList;
    struct Measurer : scene::TextMeasurer {
        Fonts* fonts = nullptr;
        TextLayouter layouter;
        TextLayout layout;
        float height(const std::vector<scene::TextRun>& runs, float fontSize, float lineSpacing,
                     float maxWidth) override;
    };
    // The rendered runs of one of the painter's text blocks, for one version of its layout.
    struct BlockTextures {
        std::uint64_t version = 0;
        std::vector<std::shared_ptr<TextTexture>> textures; // per segment
        std::vector<bool> fetched;
        std::uint64_t used = 0;
    };

    SdlRenderer() = default;
    bool drawOffscreen(scene::SceneManager& scenes, std::vector<std::uint8_t>* rgba, int& width, int& height,
                       std::string& why);
    // Paints the view and records the painter's items as this renderer's draw commands.
    void drawView(scene::SceneManager& scenes, Pass& pass);
    // Runs the commands that touch `dirty` (all without one); raster commands draw into `pixels`.
    // Opaque commands covering all of `area` hide the ones before them; a `dirty` rectangle
    // they do not cover is cleared to black first.
    void execute(const CommandList& list, const SDL_Rect* dirty, const SDL_Rect& area, SDL_Surface* pixels);
    static int watchWindow(void* self, SDL_Event* e);
    static void holdStillModels(CommandList& now, const CommandList& before, bool paced);

    void drawText(const PaintItem& item, Pass& pass);
    void drawModel(const PaintItem& item, Pass& pass);
    void drawTriangles(const PaintItem& item, Pass& pass);

    // Primitives in view coordinates through m (view → output pixels), recorded as commands.
    void fillRect(const scene::Rect& r, const scene::Color& c, const model2d::Affine2D& m, Pass& pass);
    void drawTexture(const TexRef& t, const scene::Rect& src, const scene::Rect& dst, const scene::Color& c,
                     const model2d::Affine2D& m, Pass& pass);
    void flushGeometry(const TexRef& t, Pass& pass);

    TexRef upload(const media::Texture& texture, bool streaming, std::uint64_t serial);
    // Decodes side by side the pictures this frame draws that the renderer holds no copy of:
    // a scene that shows several models at once would decode all of theirs (some ms each)
    // one after the other in its first frame.
    void decodeNewPictures(bool raster);
    void* rasterCopyOf(const media::Texture& texture); // the picture's premultiplied copy (made once)
    void dropIdleCopies();
    // The raster path's premultiplied copy of a picture (at half size), made when first needed,
    // and where its texels are not all clear.
    const std::vector<std::uint32_t>* rasterSource(void* copy, const media::Texture& picture, bool half,
                                                   const RasterBox*& content);
    // Makes side by side the raster copies that the commands from `start` on (those not hidden
    // below an opaque one) drawn into `dirty` (all without one) need and that are not made yet:
    // the first frame of several models makes them all.
    void readyRasterCopies(const CommandList& list, std::size_t start, const SDL_Rect* dirty);
    // Once a copy is made (on the frame thread): listed for dropping when idle.
    void keepRasterCopy(void* copy, const media::Texture& picture);
    bool openFonts(std::string& error);  // and installs the text measurer
    bool openWindow(std::string& error); // once the video subsystem runs
    void completeSetup();                // the parts that need the SDL renderer
    bool chooseWindowRenderer(std::string& error);
    // A software renderer's copy of a big picture at the size it is drawn (scaling it every
    // frame costs more than a plain copy).
    TexRef scaledCopy(const TexRef& t, const SDL_Rect& src, int w, int h);

    RenderOptions m_options;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Surface* m_surface = nullptr; // the off-screen renderer's base
    SDL_Texture* m_target = nullptr;  // captures, at the view's size
    int m_targetW = 0, m_targetH = 0;
    SDL_Texture* m_canvas = nullptr; // the window's kept pixels, when the renderer does not keep them
    int m_canvasW = 0, m_canvasH = 0;
    bool m_keepsPixels = false; // the window's renderer draws into pixels that stay
    bool m_fullRedraw = true;
    bool m_watching = false;
    std::unique_ptr<CommandList> m_lists[2]; // this window frame's and the last one's
    std::unique_ptr<CommandList> m_captureList;
    int m_currentList = 0;
    std::size_t m_presents = 0;
    std::optional<scene::Rect> m_lastRedraw;
    std::size_t m_lastRedrawPixels = 0;
    std::uint64_t m_modelDrawnFrame = 0; // the last window frame that drew a model part moving
    std::uint32_t m_modelDrawnAt = 0;    // and when (SDL ticks, ms)
    int m_maxTexture = 0;
    bool m_videoStarted = false;
    static int startVideo(void* renderer); // startOpening's thread
    SDL_Thread* m_videoStart = nullptr;
    std::function<void()> m_onVideoStarted;
    std::atomic<bool> m_videoStartDone{false};
    int m_videoStartResult = 0;
    std::string m_videoStartError;
    std::unique_ptr<Fonts> m_fonts;
    std::unique_ptr<TextTextures> m_text;
    Measurer m_measurer;
    std::unique_ptr<Painter> m_painter;
    DisplayList m_paint; // the painter's items of the frame being drawn
    std::unordered_map<const void*, BlockTextures> m_blockTextures;
    std::uint64_t m_frame = 0;
    std::uint64_t m_id = 0;
    std::shared_ptr<int> m_life; // sprite copies check it before freeing themselves
    std::optional<scene::Rect> m_focusRect;
    std::vector<SDL_Vertex> m_vertices; // geometry being gathered
    std::vector<int> m_indices;
    struct ScaledCopy {
        std::uint64_t source = 0;
        int sx = 0, sy = 0, sw = 0, sh = 0, w = 0, h = 0;
        TexRef copy;
        std::uint64_t used = 0;
    };
    std::vector<ScaledCopy> m_scaled;
    std::vector<std::weak_ptr<void>> m_copies; // pictures' copies this renderer made, to drop when idle
    bool m_software = false;                   // SDL's software renderer: it pays for scaling and blending per pixel
};

} // namespace engine::render
