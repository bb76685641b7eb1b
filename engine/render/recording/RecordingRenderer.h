// The recording executor: paints every frame into a display list and keeps it, drawing no
// pixels. Render tests read what is drawn (items, colours, places) without a graphics
// library; text is laid out with simple fixed metrics.
//
//   RecordingRenderer r;
//   world.setRenderer(&r);
//   r.render(world.scenes());
//   for (const PaintItem& i : r.list().items) ...
#pragma once
#include "engine/render/DisplayList.h"
#include "engine/render/Painter.h"
#include "engine/scene/World.h"

#include <vector>

namespace engine::render {

// Every glyph half an em wide; ascent 0.8 em, line skip 1.2 em.
class FixedMetrics : public TextMetrics {
public:
    float advance(FontKey font, char32_t) override { return float(font.size) * 0.5f; }
    float ascent(FontKey font) override { return float(font.size) * 0.8f; }
    float lineSkip(FontKey font) override { return float(font.size) * 1.2f; }
};

class RecordingRenderer : public scene::SceneRenderer {
public:
    RecordingRenderer() : m_painter(m_metrics) {}

    // Paints the view at reference size into list().
    void render(scene::SceneManager& scenes) override;
    // Paints like render(); there are no pixels to write, so always false with a reason.
    bool screenshot(scene::SceneManager& scenes, const std::string& path, std::string& why) override;
    // Paints like render(); no pixels either.
    bool capture(scene::SceneManager& scenes, std::vector<std::uint8_t>& rgba, int& width, int& height,
                 std::string& why) override;
    bool drawsEveryFrame() const override { return false; }

    const DisplayList& list() const { return m_list; }
    std::size_t frames() const { return m_frames; }

    // The items of one kind in drawing order.
    std::vector<const PaintItem*> itemsOf(PaintItem::Kind kind) const;

private:
    FixedMetrics m_metrics;
    Painter m_painter;
    DisplayList m_list;
    std::size_t m_frames = 0;
};

} // namespace engine::render
