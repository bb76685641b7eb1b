// The painter: how the node tree looks, apart from any graphics library. It walks the draw
// roots and writes a display list (DisplayList.h) that an executor draws.
//
//   Painter painter(fonts);                       // any TextMetrics
//   painter.paint(scenes, PaintTarget{Letterbox::fit(view, w, h), scale, true, caretOn}, list);
//
// Drawing: the draw roots depth first, children after their parent; a hidden node hides its
// subtree. Per node: its picture or panel, the control's own look (toggle box, slider,
// input text and caret), its label, a video frame, its model; then its children (clipped
// and shifted inside a scroll view). Rotation turns a node and its subtree about its pivot.
// Sibling nodes whose models have a sorting order draw in that order. Text is laid out in
// view units with the fonts at their nominal sizes and asked for at the target's scale;
// a label whose text did not change keeps its layout (and its version).
#pragma once
#include "engine/render/DisplayList.h"
#include "engine/render/Letterbox.h"
#include "engine/render/TextLayout.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Widgets.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine::scene {
class ModelComponent;
}

namespace engine::render {

class VideoSurface;

struct PaintTarget {
    Letterbox box;       // view → output pixels
    float textScale = 1; // output pixels per view unit, for the size text is rendered at
    bool window = false; // a window frame (it reports the focused field), not a capture
    bool caretOn = true; // the blinking caret's phase
};

class Painter {
public:
    explicit Painter(TextMetrics& metrics);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Clears `out` and fills it with this frame of the scenes.
    void paint(scene::SceneManager& scenes, const PaintTarget& target, DisplayList& out);

private:
    struct TextBlock;
    struct Pass {
        PaintTarget target;
        PaintClip clip;
        DisplayList* list = nullptr;
    };

    void paintNode(scene::Node& node, const model2d::Affine2D& m, const scene::Color& tint, Pass& pass);
    void paintFocusRing(const scene::Rect& r, const model2d::Affine2D& m, Pass& pass);
    void paintChildren(scene::Node& node, const model2d::Affine2D& m, const scene::Color& tint, Pass& pass);
    void paintImage(const scene::Image& image, const scene::Rect& r, scene::Color c, const model2d::Affine2D& m,
                    Pass& pass);
    void paintLabel(const scene::Label& label, const scene::Rect& r, const scene::Color& c, const model2d::Affine2D& m,
                    Pass& pass);
    void paintInput(const scene::InputField& field, bool lightBackground, const scene::Rect& r,
                    const scene::Color& tint, const model2d::Affine2D& m, Pass& pass);
    void paintToggleBox(const scene::Toggle& toggle, const scene::Rect& r, const scene::Color& tint,
                        const model2d::Affine2D& m, Pass& pass);
    void paintSlider(const scene::Slider& slider, const scene::Rect& r, const scene::Color& c,
                     const model2d::Affine2D& m, Pass& pass);
    void paintVideo(const VideoSurface& video, const scene::Rect& r, const scene::Color& c, const model2d::Affine2D& m,
                    Pass& pass);
    void paintModel(scene::ModelComponent& model, const scene::Rect& r, const scene::Color& c,
                    const model2d::Affine2D& m, Pass& pass);
    void paintTextBlock(const TextBlock& block, float layoutWidth, float layoutHeight, scene::Label::Align align,
                        const scene::Rect& r, const scene::Color& c, const model2d::Affine2D& m, float shiftX,
                        Pass& pass);

    // Primitives in view coordinates through m.
    void fillRect(const scene::Rect& r, const scene::Color& c, const model2d::Affine2D& m, Pass& pass);
    void picture(const media::Texture& texture, bool streaming, std::uint64_t serial, const scene::Rect& src,
                 const scene::Rect& dst, const scene::Color& c, const model2d::Affine2D& m, Pass& pass);
    void fillCircle(scene::Vec2 centre, float radius, const scene::Color& c, const model2d::Affine2D& m, Pass& pass);
    void line(scene::Vec2 a, scene::Vec2 b, float width, const scene::Color& c, const model2d::Affine2D& m, Pass& pass);
    void triangles(const PaintVertex* vertices, std::size_t count, const int* indices, std::size_t indexCount,
                   Pass& pass);
    void pushClip(const scene::Rect& viewRect, const model2d::Affine2D& m, Pass& pass, PaintClip& saved);

    TextBlock& textBlock(const void* owner);
    void layOut(TextBlock& block, const TextStyle& style, float textScale);

    TextMetrics& m_metrics;
    TextLayouter m_layouter;
    std::unordered_map<const void*, std::unique_ptr<TextBlock>> m_blocks;
    std::uint64_t m_frame = 0;
    std::uint64_t m_textVersion = 0;
    std::vector<scene::Node*> m_order; // scratch for model-sorted children
    std::vector<const scene::Node*> m_sortedParents;
    const scene::Node* m_keyFocus = nullptr; // this frame's key focus, ringed
};

} // namespace engine::render
