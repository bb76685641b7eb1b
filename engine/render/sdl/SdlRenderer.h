// The SDL2 renderer of the node tree and the character models: a window (letter-boxed
// reference view, drawn every frame) or off-screen only (headless runs), and in both cases
// off-screen captures of the whole view for screenshots.
//
// Drawing: the draw roots depth first, children after their parent; a hidden node hides its
// subtree. Per node: its picture or panel, the control's own look (toggle box, slider,
// input text and caret), its label, a video frame, its model; then its children (clipped
// and shifted inside a scroll view). Rotation turns a node and its subtree about its pivot.
// Sibling nodes whose models have a sorting order draw in that order.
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
#include "engine/render/Letterbox.h"
#include "engine/render/TextLayout.h"
#include "engine/render/sdl/Fonts.h"
#include "engine/scene/Widgets.h"
#include "engine/scene/World.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Rect;
struct SDL_Vertex;
union SDL_Event;

namespace engine::media { struct Texture; }
namespace engine::scene { class ModelComponent; }

namespace engine::render {

class VideoSurface;

inline constexpr const char* kDefaultRegularFont = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
inline constexpr const char* kDefaultBoldFont = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf";

struct RenderOptions {
    std::string regularFont = kDefaultRegularFont;
    std::string boldFont = kDefaultBoldFont;
    bool window = true;       // false: off-screen only, no video subsystem needed
    std::string title;        // of the window
    int windowWidth = 0;      // 0 × 0: a portrait window that fits the display
    int windowHeight = 0;
    std::size_t textCacheSize = 512;  // rendered text runs kept
};

class SdlRenderer : public scene::SceneRenderer {
public:
    // Null with a message when a font is missing or no window or renderer can be made.
    // Installs its text measurer as the current one for its lifetime.
    static std::unique_ptr<SdlRenderer> create(const RenderOptions& options, std::string& error);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    void render(scene::SceneManager& scenes) override;
    bool screenshot(scene::SceneManager& scenes, const std::string& path, std::string& why) override;
    bool drawsEveryFrame() const override { return m_window != nullptr; }

    // Draws the whole view off-screen at reference size: RGBA rows top down.
    bool capture(scene::SceneManager& scenes, std::vector<std::uint8_t>& rgba, int& width, int& height, std::string& why);

    SDL_Window* window() const { return m_window; }
    SDL_Renderer* sdlRenderer() const { return m_renderer; }
    // Window points (what pointer events report) to view coordinates and back.
    Letterbox pointerLetterbox(scene::Vec2 view) const;
    // The focused input field's rectangle (view coordinates) in the last window frame.
    const std::optional<scene::Rect>& focusedInput() const { return m_focusRect; }
    // Times text was rasterised since start (a static screen adds none).
    std::size_t textRenders() const { return m_text ? m_text->renders() : 0; }
    // Window frames presented, and the part of the window (output pixels) the last one redrew.
    std::size_t presents() const { return m_presents; }
    const std::optional<scene::Rect>& lastRedraw() const { return m_lastRedraw; }
    // The next window frame redraws everything (the window lost its pixels).
    void invalidate() { m_fullRedraw = true; }

    struct TexRef {
        SDL_Texture* texture = nullptr;
        std::uint64_t id = 0, version = 0;
        int width = 0, height = 0;
        bool opaque = false;  // every texel fully opaque
    };

private:
    struct Pass;
    struct TextBlock;
    struct DisplayList;
    struct Measurer : scene::TextMeasurer {
        Fonts* fonts = nullptr;
        TextLayouter layouter;
        TextLayout layout;
        float height(const std::vector<scene::TextRun>& runs, float fontSize, float lineSpacing, float maxWidth) override;
    };

    SdlRenderer() = default;
    bool drawOffscreen(scene::SceneManager& scenes, std::vector<std::uint8_t>* rgba, int& width, int& height, std::string& why);
    void drawView(scene::SceneManager& scenes, Pass& pass);
    // Runs the commands that touch `dirty` (all without one); raster commands draw into `pixels`.
    // Opaque commands covering all of `area` hide the ones before them.
    void execute(const DisplayList& list, const SDL_Rect* dirty, const SDL_Rect& area, SDL_Surface* pixels);
    static int watchWindow(void* self, SDL_Event* e);
    void drawNode(scene::Node& node, const model2d::Affine2D& m, const scene::Color& tint, Pass& pass);
    void drawChildren(scene::Node& node, const model2d::Affine2D& m, const scene::Color& tint, Pass& pass);

    void drawImage(const scene::Image& image, const scene::Rect& r, scene::Color c, const model2d::Affine2D& m, Pass& pass);
    void drawLabel(const scene::Label& label, const scene::Rect& r, const scene::Color& c, const model2d::Affine2D& m, Pass& pass);
    void drawInput(const scene::InputField& field, bool lightBackground, const scene::Rect& r, const scene::Color& tint,
                   const model2d::Affine2D& m, Pass& pass);
    void drawToggleBox(const scene::Toggle& toggle, const scene::Rect& r, const scene::Color& tint, const model2d::Affine2D& m,
                       Pass& pass);
    void drawSlider(const scene::Slider& slider, const scene::Rect& r, const scene::Color& c, const model2d::Affine2D& m,
                    Pass& pass);
    void drawVideo(const VideoSurface& video, const scene::Rect& r, const scene::Color& c, const model2d::Affine2D& m,
                   Pass& pass);
    void drawModel(scene::ModelComponent& model, const scene::Rect& r, const scene::Color& c, const model2d::Affine2D& m,
                   Pass& pass);
    void drawTextBlock(const TextBlock& block, float layoutWidth, float layoutHeight, scene::Label::Align align,
                       const scene::Rect& r, const scene::Color& c, const model2d::Affine2D& m, float shiftX, Pass& pass);

    // Primitives in view coordinates through m (view → output pixels), recorded in the pass's list.
    void fillRect(const scene::Rect& r, const scene::Color& c, const model2d::Affine2D& m, Pass& pass);
    void drawTexture(const TexRef& t, const scene::Rect& src, const scene::Rect& dst, const scene::Color& c,
                     const model2d::Affine2D& m, Pass& pass);
    void fillCircle(scene::Vec2 centre, float radius, const scene::Color& c, const model2d::Affine2D& m, Pass& pass);
    void line(scene::Vec2 a, scene::Vec2 b, float width, const scene::Color& c, const model2d::Affine2D& m, Pass& pass);
    void flushGeometry(const TexRef& t, Pass& pass);

    TextBlock& textBlock(const void* owner);
    void fillBlock(TextBlock& block, const TextStyle& style, float textScale);
    TexRef upload(const media::Texture& texture, bool streaming, std::uint64_t serial);
    void* rasterCopyOf(const media::Texture& texture);  // the picture's premultiplied copy (made once)
    void pushClip(const scene::Rect& viewRect, const model2d::Affine2D& m, Pass& pass, SDL_Rect& saved);
    void popClip(const SDL_Rect& saved, Pass& pass);
    bool chooseWindowRenderer(std::string& error);
    // A software renderer's copy of a big picture at the size it is drawn (scaling it every
    // frame costs more than a plain copy).
    TexRef scaledCopy(const TexRef& t, const SDL_Rect& src, int w, int h);

    RenderOptions m_options;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Surface* m_surface = nullptr;   // the off-screen renderer's base
    SDL_Texture* m_target = nullptr;    // captures, at the view's size
    int m_targetW = 0, m_targetH = 0;
    SDL_Texture* m_canvas = nullptr;    // the window's kept pixels, when the renderer does not keep them
    int m_canvasW = 0, m_canvasH = 0;
    bool m_keepsPixels = false;         // the window's renderer draws into pixels that stay
    bool m_fullRedraw = true;
    bool m_watching = false;
    std::unique_ptr<DisplayList> m_lists[2];  // this window frame's and the last one's
    std::unique_ptr<DisplayList> m_captureList;
    int m_currentList = 0;
    std::size_t m_presents = 0;
    std::optional<scene::Rect> m_lastRedraw;
    int m_maxTexture = 0;
    bool m_videoStarted = false;
    std::unique_ptr<Fonts> m_fonts;
    std::unique_ptr<TextTextures> m_text;
    Measurer m_measurer;
    TextLayouter m_layouter;
    std::unordered_map<const void*, std::unique_ptr<TextBlock>> m_blocks;
    std::uint64_t m_frame = 0;
    std::uint64_t m_id = 0;
    std::shared_ptr<int> m_life;        // sprite copies check it before freeing themselves
    std::optional<scene::Rect> m_focusRect;
    std::vector<SDL_Vertex> m_vertices;  // geometry being gathered
    std::vector<int> m_indices;
    std::vector<scene::Node*> m_order;      // scratch for model-sorted children
    std::vector<const scene::Node*> m_sortedParents;
    struct ScaledCopy {
        std::uint64_t source = 0;
        int sx = 0, sy = 0, sw = 0, sh = 0, w = 0, h = 0;
        TexRef copy;
        std::uint64_t used = 0;
    };
    std::vector<ScaledCopy> m_scaled;
    bool m_software = false;  // SDL's software renderer: it pays for scaling and blending per pixel
};

} // namespace engine::render
