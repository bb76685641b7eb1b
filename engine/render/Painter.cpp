/*
 * Walks the scene trees and flattens what each shown node carries into a display list, a parent's
 * own widgets ahead of its children. paint() resets the list, derives the first clip and transform
 * from the letterbox and starts the recursion in paintNode; that hands each widget to its own
 * method, and these end in a few primitives that append items. Transform, tint and clip travel
 * down the recursion, and whoever narrows the clip restores it. Text layouts are cached between
 * frames, keyed by widget address. Text items point into that cache and pictures are borrowed by
 * raw pointer, so a list should be drawn before the next paint() and while the painter and the
 * textures still exist.
 */
#include "engine/render/Painter.h"

#include "engine/media/Image.h"
#include "engine/render/VideoSurface.h"
#include "engine/scene/ModelComponent.h"
#include "engine/scene/World.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <typeinfo>
#include <utility>

namespace engine::render {

using model2d::Affine2D;
using scene::Color;
using scene::Node;
using scene::Rect;
using scene::Vec2;

namespace {

// The look of the controls' own parts.
constexpr Color kAccent{0.949f, 0.478f, 0.576f, 1}; // toggle on, slider fill
constexpr Color kTrack{1, 1, 1, 0.28f};
constexpr Color kBoxOff{0, 0, 0, 0.25f};
constexpr Color kBoxEdge{1, 1, 1, 0.85f};
constexpr Color kHandle{1, 1, 1, 1};
constexpr Color kShadow{0, 0, 0, 0.22f};
constexpr Color kDarkText{0.13f, 0.13f, 0.15f, 1};
constexpr Color kFocusRing{0.16f, 0.07f, 0.25f, 1}; // dark plum with a white edge: seen on light and dark
// In view units. The ring's white stroke is 4 wider than this, which leaves 2 units of white
// showing on either side of the dark one.
constexpr float kFocusWidth = 4;
constexpr float kPressed = 0.78f;   // a held button's brightness
constexpr float kToggleOff = 0.55f; // a picture toggle's brightness while off
// In the field's own units; paintInput multiplies it by the node's world scale.
constexpr float kFieldPadding = 12;
constexpr std::uint64_t kBlockLifetime = 600; // frames a text block stays unused

Color times(Color c, const Color& t) { return Color{c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a}; }
// Alpha stays as it is, so a held button darkens without turning transparent.
Color dim(Color c, float f) { return Color{c.r * f, c.g * f, c.b * f, c.a}; }
Vec2 apply(const Affine2D& m, Vec2 p) { return {m.a * p.x + m.c * p.y + m.tx, m.b * p.x + m.d * p.y + m.ty}; }

// The rightmost factor acts first: p moves to the origin, the rotation happens there, and p moves
// back, so p itself stays where it was.
Affine2D rotationAbout(Vec2 p, float degrees) {
    return Affine2D::translation(p.x, p.y) * Affine2D::trs(0, 0, degrees, 1, 1) * Affine2D::translation(-p.x, -p.y);
}

// The picture's place inside r when its aspect is kept (placed by the pivot, as the rectangle's).
Rect fitInside(const Rect& r, float w, float h, Vec2 pivot) {
    // A 100x100 picture in a 200x100 rectangle gets s = min(2, 1) = 1 and stays 100x100; with
    // pivot.x 0.5 it starts 50 to the right of r.x. An empty picture or rectangle gives r back
    // unchanged, which also avoids dividing by zero.
    if (w <= 0 || h <= 0 || r.width <= 0 || r.height <= 0) return r;
    float s = std::min(r.width / w, r.height / h);
    float dw = w * s, dh = h * s;
    return Rect{r.x + (r.width - dw) * pivot.x, r.y + (r.height - dh) * pivot.y, dw, dh};
}

// Spans 0..100 and 80..200 overlap in x = 80, width 20. Rectangles that only touch count as
// disjoint. On false `out` is left unwritten, so the caller has to supply its own empty clip.
bool intersect(const PaintClip& a, const PaintClip& b, PaintClip& out) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0 || x1 <= x0 || y1 <= y0) return false;
    out = PaintClip{x0, y0, x1 - x0, y1 - y0};
    return true;
}

// An item of that kind at the pass's clip, coloured and placed through m.
template <class Pass> PaintItem placed(PaintItem::Kind kind, const Pass& pass, const Color& c, const Affine2D& m) {
    PaintItem item;
    item.kind = kind;
    item.clip = pass.clip;
    item.color = c;
    item.transform = m;
    return item;
}

// Widgets by exact type: one pass over the components instead of a cast per kind.
struct Parts {
    // Borrowed from the node, null where it has no such component. The model is not const because
    // painting has it build its draw list.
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

// typeid gives the dynamic type, so a class derived from one of these matches no branch and is not
// painted until it gets its own. If a node holds two components of one type, the later one wins.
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

} // namespace

// A laid-out text, kept per widget while its inputs stay the same.
struct Painter::TextBlock {
    // The fields from here to `placeholder` are the inputs of the cached layout; paintLabel and
    // paintInput compare the ones they use and lay out again on a difference. `extra` holds an
    // input field's composition and stays empty for labels.
    std::string text, extra;
    // A label's wrap width is 0 or at least 1, so the starting -1 differs from it and forces the
    // first layout.
    float fontSize = 0, width = -1, lineSpacing = 0, textScale = 0;
    bool bold = false, rich = false, wrap = false, placeholder = false;
    // Owns the characters that the emitted Text items view; replacing the runs invalidates items
    // from earlier frames.
    std::vector<scene::TextRun> runs;
    TextLayout layout;
    std::vector<FontKey> fonts; // per segment, at the text scale
    // Taken from a counter shared by all blocks, so two layouts do not carry the same number even
    // if a block's address is reused.
    std::uint64_t version = 0;
    // The frame that last asked for the block; the sweep in paint() goes by it.
    std::uint64_t used = 0;
};

Painter::Painter(TextMetrics& metrics) : m_metrics(metrics) {}
// Defined here because m_blocks owns TextBlocks through unique_ptr, and deleting them needs the
// complete type.
Painter::~Painter() = default;

void Painter::paint(scene::SceneManager& scenes, const PaintTarget& target, DisplayList& out) {
    // Counted before any widget is painted, since textBlock() stamps blocks with this number.
    ++m_frame;
    out.clear();
    Pass pass;
    pass.target = target;
    pass.list = &out;
    const Rect vp = target.box.viewport();
    // A 720x1280 view in a 1080x2400 window has scale 1.5 and a bar of 240 above it, so the clip
    // is 0, 240, 1080, 1920. Nothing is drawn with a larger clip, since later ones are intersected
    // with it.
    pass.clip = PaintClip{int(std::lround(vp.x)), int(std::lround(vp.y)), int(std::lround(vp.width)),
                          int(std::lround(vp.height))};
    out.view = pass.clip;

    // Parents whose children carry models with a sorting order.
    m_sortedParents.clear();
    // Gathered once per frame so that paintChildren need not ask every child for a model. A parent
    // is listed once per such model, which does no harm because the list is only searched. Models
    // on root nodes have no parent and are left out, so roots keep the order of drawRoots().
    for (scene::ModelComponent* mc : scene::ModelComponent::all())
        if (mc->model().sortingOrder() != 0 && mc->node().parent()) m_sortedParents.push_back(mc->node().parent());

    // The control the keyboard presses gets a ring.
    auto* world = scene::World::currentOrNull();
    // Asked only when the current world owns these scenes; otherwise the pointer is null and no
    // node matches it.
    m_keyFocus = world && &world->scenes() == &scenes ? world->input().keyFocus(scenes) : nullptr;

    // The same mapping as Letterbox::toWindow: with scale 1.5 and offsets 0, 240 the view point
    // (100, 100) lands on pixel (150, 390).
    const Affine2D m{target.box.scale, 0, 0, target.box.scale, target.box.offsetX, target.box.offsetY};
    for (Node* root : scenes.drawRoots()) paintNode(*root, m, Color{}, pass);

    // The sweep runs after painting, so blocks that this frame's items point to carry the current
    // number and survive. A block last used in frame 100 goes at frame 720; one last used in frame
    // 120 is just inside the limit there and goes at 840. Adding the lifetime to `used`, rather
    // than subtracting it from m_frame, keeps the unsigned numbers from wrapping in the first
    // frames.
    if (m_frame % 120 == 0) {
        for (auto it = m_blocks.begin(); it != m_blocks.end();)
            it = it->second->used + kBlockLifetime < m_frame ? m_blocks.erase(it) : std::next(it);
    }
}

// ---- the tree ------------------------------------------------------------------------------

void Painter::paintNode(Node& node, const Affine2D& parentM, const Color& parentTint, Pass& pass) {
    // Returning here leaves out the whole subtree, not just this node.
    if (!node.shownSelf()) return;
    const Rect r = node.worldRect();
    Affine2D m = parentM;
    // The rotation goes into the matrix and r stays upright. Children receive m as their parent
    // matrix, so they turn with this node about its pivot.
    if (node.rect.rotation != 0)
        m = parentM * rotationAbout(Vec2{r.x + r.width * node.rect.pivot.x, r.y + r.height * node.rect.pivot.y},
                                    node.rect.rotation);
    const Parts p = partsOf(node);
    Color tint = parentTint;
    // Changing the tint rather than the node's colour darkens the button's children too, such as
    // its caption.
    if (p.button && p.button->pressed && p.button->interactable) tint = dim(tint, kPressed);
    // The node's own colour stops here: children get `tint`, not c.
    const Color c = times(node.color, tint);

    // The order of these calls is the drawing order. The image comes first as the background of
    // the other widgets, and the focus ring last, though the children are still painted over it.
    if (p.image) {
        Color ic = c;
        if (p.toggle && p.image->sprite && !p.toggle->isOn()) ic = dim(ic, kToggleOff);
        paintImage(*p.image, r, ic, m, pass);
    }
    // A toggle without a picture of its own gets the drawn box. It takes the inherited tint, not
    // the node's colour.
    if (p.toggle && !(p.image && p.image->sprite)) paintToggleBox(*p.toggle, r, tint, m, pass);
    if (p.slider) paintSlider(*p.slider, r, c, m, pass);
    if (p.label) paintLabel(*p.label, r, c, m, pass);
    if (p.input) {
        // Weighted brightness of the background, which decides between dark and white text. A
        // panel at alpha 0.3 or less counts as not light, since what lies behind it shows through.
        bool light = p.image && (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) > 0.5f && c.a > 0.3f;
        paintInput(*p.input, light, r, tint, m, pass);
    }
    if (p.video) paintVideo(*p.video, r, c, m, pass);
    if (p.model) paintModel(*p.model, r, c, m, pass);
    if (&node == m_keyFocus) paintFocusRing(r, m, pass);

    if (node.children().empty()) return;
    if (p.scroll) {
        PaintClip saved;
        // Pushed after the node's own widgets, so the clip limits the children only.
        pushClip(r, m, pass, saved);
        // The distance the content can travel, 0 when it fits. Content 1500 high in a 600 high
        // view gives 900, and scroll 0.5 then moves the children up by 450.
        float range = std::max(0.f, p.scroll->contentHeight() - r.height);
        Affine2D shifted = m * Affine2D::translation(0, -std::clamp(p.scroll->scroll, 0.f, 1.f) * range);
        // With nothing visible the subtree is skipped, so an input field inside it does not report
        // a focus rectangle either.
        if (pass.clip.width > 0 && pass.clip.height > 0) paintChildren(node, shifted, tint, pass);
        pass.clip = saved;
    } else {
        paintChildren(node, m, tint, pass);
    }
}

void Painter::paintFocusRing(const Rect& r, const Affine2D& m, Pass& pass) {
    // Just outside the control: a dark stroke inside a white one.
    const float off = kFocusWidth / 2 + 2;
    // The strokes are centred 4 units outside the control: white covers 0 to 8 units from its
    // edge, dark 2 to 6. White has to come first, or it would cover the dark stroke.
    const float x0 = r.x - off, y0 = r.y - off, x1 = r.x + r.width + off, y1 = r.y + r.height + off;
    for (auto [width, colour] : {std::pair{kFocusWidth + 4, Color{1, 1, 1, 1}}, std::pair{kFocusWidth, kFocusRing}}) {
        line({x0, y0}, {x1, y0}, width, colour, m, pass);
        line({x1, y0}, {x1, y1}, width, colour, m, pass);
        line({x1, y1}, {x0, y1}, width, colour, m, pass);
        line({x0, y1}, {x0, y0}, width, colour, m, pass);
    }
}

void Painter::paintChildren(Node& node, const Affine2D& m, const Color& tint, Pass& pass) {
    const auto& children = node.children();
    // The usual case: no child has a sorting order, so child order is drawing order.
    if (std::find(m_sortedParents.begin(), m_sortedParents.end(), &node) == m_sortedParents.end()) {
        for (std::size_t i = 0; i < children.size(); ++i) paintNode(*children[i], m, tint, pass);
        return;
    }
    auto orderOf = [](const Node* n) {
        // Children without a model count as 0: negative orders go behind them, positive ones in
        // front.
        auto* mc = n->get<scene::ModelComponent>();
        return mc ? mc->model().sortingOrder() : 0;
    };
    // An outer call with three children uses entries 0 to 2; a nested one starts at base 3 and
    // shrinks the list back to 3 when done.
    std::size_t base = m_order.size(); // nested sorted parents share the scratch list
    for (auto& c : children) m_order.push_back(c.get());
    // Stable, so children of equal order keep their order in the tree.
    std::stable_sort(m_order.begin() + long(base), m_order.end(),
                     [&](const Node* a, const Node* b) { return orderOf(a) < orderOf(b); });
    // Goes by index because a nested call may grow m_order and reallocate it, which would break
    // iterators.
    for (std::size_t i = base; i < m_order.size(); ++i) paintNode(*m_order[i], m, tint, pass);
    m_order.resize(base);
}

// Narrows the pass's clip to viewRect and hands the old clip back in `saved`; the caller must put
// it back once its contents are painted.
void Painter::pushClip(const Rect& viewRect, const Affine2D& m, Pass& pass, PaintClip& saved) {
    saved = pass.clip;
    // All four corners are mapped because m may rotate. The clip is their upright bounding box, so
    // for a rotated rectangle it is larger than the rectangle itself.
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
    PaintClip mine{int(std::lround(x0)), int(std::lround(y0)), 0, 0};
    // Rounds both edges and subtracts, so the far edge lands on its own nearest pixel: 10.4..20.6
    // becomes 10..21, width 11, where rounding the width alone would give 10.
    mine.width = int(std::lround(x1)) - mine.x;
    mine.height = int(std::lround(y1)) - mine.y;
    PaintClip both;
    // A zero-sized clip stands for "nothing visible". It stays empty through nested pushes,
    // because intersect rejects empty rectangles.
    if (!intersect(saved, mine, both)) both = PaintClip{saved.x, saved.y, 0, 0};
    pass.clip = both;
}

// ---- widgets -------------------------------------------------------------------------------

void Painter::paintImage(const scene::Image& image, const Rect& r, Color c, const Affine2D& m, Pass& pass) {
    if (c.a <= 0) return;
    const media::Sprite* sprite = image.sprite.get();
    // No sprite at all means a plain panel in the node's colour; a sprite without a usable texture
    // draws nothing, rather than a coloured block in the picture's place.
    const bool hasPicture = sprite && sprite->texture && sprite->width > 0 && sprite->height > 0;
    if (sprite && !hasPicture) return; // a missing picture
    Rect dst = hasPicture && image.preserveAspect
                   ? fitInside(r, float(sprite->width), float(sprite->height), image.node().rect.pivot)
                   : r;
    Rect src =
        hasPicture ? Rect{float(sprite->x), float(sprite->y), float(sprite->width), float(sprite->height)} : Rect{};
    // Fill cuts the picture (or the panel): from the left, or from the bottom up.
    const float amount = std::clamp(image.fillAmount, 0.f, 1.f);
    if (image.fill != scene::Image::Fill::None && amount <= 0) return;
    // Destination and source are cut by the same share, so the picture is cropped and not
    // squeezed: amount 0.25 turns 200 view units and 64 texels into 50 and 16.
    if (image.fill == scene::Image::Fill::Horizontal) {
        dst.width *= amount;
        src.width *= amount;
    } else if (image.fill == scene::Image::Fill::Vertical) {
        // y grows downwards, so keeping the bottom part means moving the top edge: a height of 100
        // at amount 0.25 starts 75 lower and is 25 high.
        dst.y += dst.height * (1 - amount);
        dst.height *= amount;
        src.y += src.height * (1 - amount);
        src.height *= amount;
    }
    if (!hasPicture) {
        fillRect(dst, c, m, pass);
        return;
    }
    picture(*sprite->texture, false, 0, src, dst, c, m, pass);
}

// Finds or creates the block of one widget and marks it used in this frame. The block sits on the
// heap behind its slot, so the reference and the pointers stored in items hold while other blocks
// are added.
Painter::TextBlock& Painter::textBlock(const void* owner) {
    auto& slot = m_blocks[owner];
    if (!slot) slot = std::make_unique<TextBlock>();
    slot->used = m_frame;
    return *slot;
}

// Expects block.runs to be filled already. The layouter is not given the text scale: positions
// stay in the label's own units, and only the fonts chosen below follow the output resolution.
void Painter::layOut(TextBlock& block, const TextStyle& style, float textScale) {
    m_layouter.layout(block.runs, style, m_metrics, block.layout);
    block.fonts.clear();
    for (const TextSegment& seg : block.layout.segments) {
        const scene::TextRun& run = block.runs[seg.run];
        float size = run.size > 0 ? run.size : style.fontSize;
        // Size 28 at text scale 1.5 asks for a 42 pixel font; the minimum of 1 keeps tiny text
        // from asking for size 0. One entry per segment, in the same order, as paintTextBlock
        // indexes both lists with one number.
        block.fonts.push_back(FontKey{std::max(1, int(std::lround(size * textScale))), seg.font.bold});
    }
    block.version = ++m_textVersion;
}

// The layout sizes are in the text's own units and r is the same box in view units; the ratio of
// the two scales positions and glyphs.
void Painter::paintTextBlock(const TextBlock& block, float layoutWidth, float layoutHeight, scene::Label::Align align,
                             const Rect& r, const Color& c, const Affine2D& m, float shiftX, Pass& pass) {
    using A = scene::Label::Align;
    // The share of the free space put to the left of and above the text: 0, 0.5 or 1. Alignments
    // not named in a switch keep 0, which is left or top.
    float hx = 0, vy = 0;
    switch (align) {
    case A::Top:
    case A::Center:
    case A::Bottom: hx = 0.5f; break;
    case A::TopRight:
    case A::Right:
    case A::BottomRight: hx = 1; break;
    default: break;
    }
    switch (align) {
    case A::Left:
    case A::Center:
    case A::Right: vy = 0.5f; break;
    case A::BottomLeft:
    case A::Bottom:
    case A::BottomRight: vy = 1; break;
    default: break;
    }
    const float kx = layoutWidth > 0 ? r.width / layoutWidth : 1;
    const float ky = layoutHeight > 0 ? r.height / layoutHeight : 1;
    // Negative when the text is taller than its box; centred text then sticks out equally above
    // and below.
    const float top = (layoutHeight - block.layout.height) * vy;
    for (const TextLine& line : block.layout.lines) {
        // Each line is aligned by its own width. shiftX is non-zero only for input fields, which
        // slide their text left to keep the caret in view.
        float left = (layoutWidth - line.width) * hx - shiftX;
        for (std::uint32_t s = line.firstSegment; s < line.firstSegment + line.segmentCount; ++s) {
            const TextSegment& seg = block.layout.segments[s];
            const scene::TextRun& run = block.runs[seg.run];
            // A run's own colour replaces the red, green and blue of c, so tints do not reach it,
            // but its alpha is multiplied by c.a so that it fades with the node.
            PaintItem item =
                placed(PaintItem::Kind::Text, pass,
                       run.color ? Color{run.color->r, run.color->g, run.color->b, run.color->a * c.a} : c, m);
            // A view into the block's run, not a copy.
            item.text = std::string_view(run.text).substr(seg.begin, seg.end - seg.begin);
            item.font = block.fonts[s];
            item.origin = Vec2{r.x + kx * (left + seg.x), r.y + ky * (top + seg.top)};
            item.scale = Vec2{kx, ky};
            item.textScale = pass.target.textScale;
            item.textBlock = &block;
            item.textVersion = block.version;
            item.segment = s;
            pass.list->items.push_back(item);
        }
    }
}

void Painter::paintLabel(const scene::Label& label, const Rect& r, const Color& c, const Affine2D& m, Pass& pass) {
    if (label.text.empty() || c.a <= 0) return;
    const Vec2 scale = label.node().worldScale();
    // r includes the node's world scale; dividing it out gives the width to lay out in: 300 view
    // units at scale 1.5 are 200. A scale of 0 falls back to the undivided size.
    const float width = scale.x != 0 ? r.width / scale.x : r.width;
    const float height = scale.y != 0 ? r.height / scale.y : r.height;
    TextBlock& b = textBlock(&label);
    const float textScale = pass.target.textScale;
    // 0 stands for no wrapping, so a wrapped label is held to at least 1 however narrow it gets.
    const float wrapWidth = label.wrap ? std::max(width, 1.f) : 0;
    // Colour, alignment and height are not compared, as they are applied while painting. An
    // unwrapped label can also change its width without a new layout.
    if (b.text != label.text || b.fontSize != label.fontSize || b.bold != label.bold || b.rich != label.richText ||
        b.wrap != label.wrap || b.width != wrapWidth || b.lineSpacing != label.lineSpacing ||
        b.textScale != textScale || !b.extra.empty()) {
        b.text = label.text;
        b.extra.clear();
        b.fontSize = label.fontSize;
        b.bold = label.bold;
        b.rich = label.richText;
        b.wrap = label.wrap;
        b.width = wrapWidth;
        b.lineSpacing = label.lineSpacing;
        b.textScale = textScale;
        b.runs = scene::parseRichText(label.text, label.richText);
        TextStyle style{label.fontSize, label.bold, label.lineSpacing, wrapWidth};
        layOut(b, style, textScale);
    }
    paintTextBlock(b, width, height, label.align, r, c, m, 0, pass);
}

void Painter::paintInput(const scene::InputField& field, bool lightBackground, const Rect& r, const Color& tint,
                         const Affine2D& m, Pass& pass) {
    const Vec2 scale = field.node().worldScale();
    const float kx = scale.x != 0 ? scale.x : 1, ky = scale.y != 0 ? scale.y : 1;
    const float height = r.height / ky;
    // Padding is taken from the left and right only; a field narrower than its padding gets an
    // inner width of 0, not a negative one.
    const Rect inner{r.x + kFieldPadding * kx, r.y, std::max(0.f, r.width - 2 * kFieldPadding * kx), r.height};
    const float innerWidth = inner.width / kx;
    // Text still being composed hides the placeholder even though the field's text is empty.
    const bool placeholder = field.text().empty() && field.composition.empty();
    const float textScale = pass.target.textScale;

    TextBlock& b = textBlock(&field);
    const std::string& shown = placeholder ? field.placeholder : field.text();
    if (b.text != shown || b.extra != field.composition || b.placeholder != placeholder ||
        b.fontSize != field.fontSize || b.textScale != textScale) {
        b.text = shown;
        b.extra = field.composition;
        b.placeholder = placeholder;
        b.fontSize = field.fontSize;
        b.textScale = textScale;
        b.runs.clear();
        // Pushed even when empty, so that the composition is run 1 whenever there is one; the
        // underline below relies on that index.
        b.runs.push_back(scene::TextRun{shown});
        if (!field.composition.empty()) b.runs.push_back(scene::TextRun{field.composition});
        TextStyle style{field.fontSize, false, 1, 0};
        layOut(b, style, textScale);
    }
    Color text = lightBackground ? kDarkText : Color{1, 1, 1, 1};
    if (placeholder) text.a *= 0.5f;
    text = times(text, tint);

    // The caret stands at the end of the text, composition included, or at the start while the
    // placeholder shows.
    const float caretX = placeholder ? 0 : b.layout.width;
    // With an inner width of 200 and the caret at 250 the shift is 52: the caret, 2 wide, then
    // covers 198 to 200 and ends at the inner edge.
    const float shift = std::max(0.f, caretX + 2 - innerWidth);
    PaintClip saved;
    pushClip(r, m, pass, saved);
    paintTextBlock(b, innerWidth, height, scene::Label::Align::Left, inner, text, m, shift, pass);

    // A layout without lines still needs a height for the caret, so the font's line skip stands in
    // for it.
    const float lineH = b.layout.lines.empty() ? m_metrics.lineSkip(FontKey{int(std::lround(field.fontSize)), false})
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
        if (pass.target.caretOn)
            fillRect(Rect{inner.x + kx * (caretX - shift), top + ky * 2, 2 * kx, ky * (lineH - 4)}, text, m, pass);
        if (pass.target.window) {
            // Mapped to pixels and back through the letterbox, so the result is in view
            // coordinates but includes scroll shifts. With scale 1.5 and offsets 0, 240, pixel
            // (150, 390) becomes (100, 100).
            Vec2 a = apply(m, {r.x, r.y}), z = apply(m, {r.x + r.width, r.y + r.height});
            const Letterbox& box = pass.target.box;
            pass.list->focusRect =
                Rect{(std::min(a.x, z.x) - box.offsetX) / box.scale, (std::min(a.y, z.y) - box.offsetY) / box.scale,
                     std::fabs(z.x - a.x) / box.scale, std::fabs(z.y - a.y) / box.scale};
        }
    }
    pass.clip = saved;
}

void Painter::paintToggleBox(const scene::Toggle& toggle, const Rect& r, const Color& tint, const Affine2D& m,
                             Pass& pass) {
    const Vec2 scale = toggle.node().worldScale();
    const float k = scale.y != 0 ? scale.y : 1;
    // A row 60 high at scale 1 gives min(60, 44) * 0.8 = 35.2, a row 30 high gives 24.
    const float side = std::min(r.height / k, 44.f) * 0.8f * k;
    const Rect box{r.x + 6 * k, r.y + (r.height - side) / 2, side, side};
    const float edge = std::max(2.f * k, side * 0.07f);
    if (toggle.isOn()) {
        fillRect(box, times(kAccent, tint), m, pass);
        Color white = times(Color{1, 1, 1, 1}, tint);
        // The tick's two strokes share the point b, its lowest, as y grows downwards; line()
        // lengthens both ends, which closes the corner.
        Vec2 a{box.x + side * 0.22f, box.y + side * 0.52f}, b{box.x + side * 0.42f, box.y + side * 0.72f},
            c{box.x + side * 0.78f, box.y + side * 0.3f};
        line(a, b, side * 0.13f, white, m, pass);
        line(b, c, side * 0.13f, white, m, pass);
    } else {
        fillRect(box, times(kBoxOff, tint), m, pass);
        Color e = times(kBoxEdge, tint);
        fillRect(Rect{box.x, box.y, side, edge}, e, m, pass);
        fillRect(Rect{box.x, box.y + side - edge, side, edge}, e, m, pass);
        // The side edges start and end inside the top and bottom ones. The edge colour is
        // translucent, so overlapping corners would show as brighter squares.
        fillRect(Rect{box.x, box.y + edge, edge, side - 2 * edge}, e, m, pass);
        fillRect(Rect{box.x + side - edge, box.y + edge, edge, side - 2 * edge}, e, m, pass);
    }
}

void Painter::paintSlider(const scene::Slider& slider, const Rect& r, const Color& c, const Affine2D& m, Pass& pass) {
    const float radius = std::clamp(r.height * 0.42f, 6.f, 26.f);
    const float track = std::clamp(r.height * 0.22f, 3.f, 12.f);
    // The track is inset by the knob's radius, so the knob stays within the rectangle's sides at
    // both ends. A slider 240 wide and 50 high has radius 21 and a track from 21 to 219; at 0.25
    // the knob is centred on 70.5.
    const float x0 = r.x + radius, x1 = r.x + r.width - radius;
    const float cy = r.y + r.height / 2;
    const float t = std::clamp(slider.normalized(), 0.f, 1.f);
    const float hx = x0 + (x1 - x0) * t;
    const Color tint{c.r, c.g, c.b, c.a};
    // Only the node's alpha reaches the track, shadow and knob; its colour goes to the fill alone.
    fillRect(Rect{x0, cy - track / 2, std::max(0.f, x1 - x0), track}, times(kTrack, Color{1, 1, 1, c.a}), m, pass);
    // The node's colour tints the fill; white (the default) takes the accent.
    Color fill = (c.r > 0.99f && c.g > 0.99f && c.b > 0.99f) ? Color{kAccent.r, kAccent.g, kAccent.b, c.a} : tint;
    fillRect(Rect{x0, cy - track / 2, std::max(0.f, hx - x0), track}, fill, m, pass);
    // A slider only shown (a progress display) has no knob: nothing there to take hold of.
    if (!slider.interactable) return;
    // Slightly larger and lower than the knob and drawn before it, so only a rim shows.
    fillCircle(Vec2{hx, cy + radius * 0.08f}, radius + 1.5f, times(kShadow, Color{1, 1, 1, c.a}), m, pass);
    fillCircle(Vec2{hx, cy}, radius, times(kHandle, Color{1, 1, 1, c.a}), m, pass);
}

void Painter::paintVideo(const VideoSurface& video, const Rect& r, const Color& c, const Affine2D& m, Pass& pass) {
    const media::Texture* frame = video.player().frame();
    if (!frame || frame->width <= 0 || frame->height <= 0) return;
    // Always centred when the aspect is kept, unlike an image, which follows the node's pivot.
    Rect dst = video.preserveAspect ? fitInside(r, float(frame->width), float(frame->height), Vec2{0.5f, 0.5f}) : r;
    // The serial is how an executor can tell a new frame from one it already has when the texture
    // object stays the same.
    picture(*frame, true, video.player().frameSerial(), Rect{0, 0, float(frame->width), float(frame->height)}, dst, c,
            m, pass);
}

void Painter::paintModel(scene::ModelComponent& mc, const Rect& r, const Color& c, const Affine2D& m, Pass& pass) {
    const auto& items = mc.model().buildDrawList();
    if (items.empty() || c.a <= 0) return;
    const Node& node = mc.node();
    const Vec2 pivot{r.x + r.width * node.rect.pivot.x, r.y + r.height * node.rect.pivot.y};
    const Vec2 ws = node.worldScale();
    // Model units (y up) to view pixels (y down) at the node's pivot.
    const Affine2D toView = m * Affine2D{mc.pixelsPerUnit * ws.x, 0, 0, -mc.pixelsPerUnit * ws.y, pivot.x, pivot.y};
    DisplayList& list = *pass.list;
    PaintItem model;
    model.kind = PaintItem::Kind::Model;
    model.clip = pass.clip;
    model.color = c;
    // The item refers to a run of list.parts that starts at its present end, so nothing else may
    // append parts until the count is taken.
    model.first = std::uint32_t(list.parts.size());
    for (const model2d::DrawItem& item : items) {
        const media::Sprite* s = item.sprite;
        // Parts without a usable picture are left out before they are counted, so the run has no
        // gaps.
        if (!s || !s->texture || s->width <= 0 || s->height <= 0) continue;
        list.parts.push_back(ModelPart{s->texture.get(), s->x, s->y, s->width, s->height, toView * item.transform,
                                       Color{c.r, c.g, c.b, c.a * item.opacity}});
    }
    model.count = std::uint32_t(list.parts.size()) - model.first;
    if (model.count > 0) list.items.push_back(model);
}

// ---- primitives ----------------------------------------------------------------------------

void Painter::fillRect(const Rect& r, const Color& c, const Affine2D& m, Pass& pass) {
    // Empty sizes are dropped here, so callers can pass widths clamped to 0 without a check of
    // their own.
    if (c.a <= 0 || r.width <= 0 || r.height <= 0) return;
    PaintItem item = placed(PaintItem::Kind::Rect, pass, c, m);
    item.rect = r;
    pass.list->items.push_back(item);
}

void Painter::picture(const media::Texture& texture, bool streaming, std::uint64_t serial, const Rect& src,
                      const Rect& dst, const Color& c, const Affine2D& m, Pass& pass) {
    if (c.a <= 0 || dst.width <= 0 || dst.height <= 0) return;
    PaintItem item = placed(PaintItem::Kind::Picture, pass, c, m);
    item.rect = dst;
    item.src = src;
    item.texture = &texture;
    item.streaming = streaming;
    item.serial = serial;
    pass.list->items.push_back(item);
}

void Painter::triangles(const PaintVertex* vertices, std::size_t count, const int* indices, std::size_t indexCount,
                        Pass& pass) {
    // Indices are copied as they come, counted from this item's first vertex and not from the
    // start of the shared array. Colour and transform stay at their defaults: the vertices already
    // carry colours and output pixels.
    DisplayList& list = *pass.list;
    PaintItem item;
    item.kind = PaintItem::Kind::Triangles;
    item.clip = pass.clip;
    item.first = std::uint32_t(list.vertices.size());
    item.count = std::uint32_t(count);
    item.firstIndex = std::uint32_t(list.indices.size());
    item.indexCount = std::uint32_t(indexCount);
    list.vertices.insert(list.vertices.end(), vertices, vertices + count);
    list.indices.insert(list.indices.end(), indices, indices + indexCount);
    list.items.push_back(item);
}

void Painter::fillCircle(Vec2 centre, float radius, const Color& c, const Affine2D& m, Pass& pass) {
    if (c.a <= 0 || radius <= 0) return;
    constexpr int kSegments = 32;
    // The circle's 32 points are computed once, on first use, and then only scaled and moved.
    static const std::array<Vec2, kSegments> unit = [] {
        std::array<Vec2, kSegments> u{};
        for (int i = 0; i < kSegments; ++i) {
            double a = 2 * M_PI * i / kSegments;
            u[std::size_t(i)] = Vec2{float(std::cos(a)), float(std::sin(a))};
        }
        return u;
    }();
    // A fan: vertex 0 is the centre, 1 to 32 are the rim. Points go through m one by one, so the
    // circle follows any scaling or rotation in it.
    std::array<PaintVertex, kSegments + 1> v;
    v[0] = PaintVertex{apply(m, centre), c, {}};
    for (int i = 0; i < kSegments; ++i) {
        const Vec2& u = unit[std::size_t(i)];
        v[std::size_t(i) + 1] = PaintVertex{apply(m, Vec2{centre.x + u.x * radius, centre.y + u.y * radius}), c, {}};
    }
    std::array<int, 3 * kSegments> idx;
    for (int i = 0; i < kSegments; ++i) {
        idx[std::size_t(3 * i)] = 0;
        idx[std::size_t(3 * i + 1)] = 1 + i;
        // The modulo closes the fan: the first triangle is 0, 1, 2 and the last, for i = 31, is 0,
        // 32, 1.
        idx[std::size_t(3 * i + 2)] = 1 + (i + 1) % kSegments;
    }
    triangles(v.data(), v.size(), idx.data(), idx.size(), pass);
}

void Painter::line(Vec2 a, Vec2 b, float width, const Color& c, const Affine2D& m, Pass& pass) {
    float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    // A line without length has no direction, and the divisions below would be by zero.
    if (len <= 0 || c.a <= 0) return;
    // Half the width, at right angles to the line. From (0, 0) to (10, 0) at width 4 this is (0,
    // 2) and the extension (2, 0), so the quad spans x -2 to 12 and y -2 to 2.
    float nx = -dy / len * width / 2, ny = dx / len * width / 2;
    // Extended by half the width at both ends so joined strokes meet without a notch.
    float ex = dx / len * width / 2, ey = dy / len * width / 2;
    const Vec2 q[4] = {{a.x - ex + nx, a.y - ey + ny},
                       {b.x + ex + nx, b.y + ey + ny},
                       {b.x + ex - nx, b.y + ey - ny},
                       {a.x - ex - nx, a.y - ey - ny}};
    std::array<PaintVertex, 4> v;
    for (int k = 0; k < 4; ++k) v[std::size_t(k)] = PaintVertex{apply(m, q[k]), c, {}};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    triangles(v.data(), v.size(), idx, 6, pass);
}

} // namespace engine::render
