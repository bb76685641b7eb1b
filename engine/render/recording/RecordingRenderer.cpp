/*
 * Runs the painter for each request and keeps only the latest display list, so screenshot and
 * capture still refresh the list and the frame count although they report failure.
 */
#include "engine/render/recording/RecordingRenderer.h"

namespace engine::render {

void RecordingRenderer::render(scene::SceneManager& scenes) {
    const scene::Vec2 view = scenes.view();
    // The output size equals the view and the text scale is 1.
    m_painter.paint(scenes, PaintTarget{Letterbox::fit(view, view.x, view.y), 1, false, true}, m_list);
    ++m_frames;
}

bool RecordingRenderer::screenshot(scene::SceneManager& scenes, const std::string&, std::string& why) {
    render(scenes);
    why = "the recording renderer draws no pixels";
    return false;
}

bool RecordingRenderer::capture(scene::SceneManager& scenes, std::vector<std::uint8_t>& rgba, int& width, int& height,
                                std::string& why) {
    render(scenes);
    rgba.clear();
    width = height = 0;
    why = "the recording renderer draws no pixels";
    return false;
}

std::vector<const PaintItem*> RecordingRenderer::itemsOf(PaintItem::Kind kind) const {
    std::vector<const PaintItem*> out;
    for (const PaintItem& i : m_list.items)
        if (i.kind == kind) out.push_back(&i);
    // These pointers reach into m_list, which the next paint clears, so use them before rendering
    // again.
    return out;
}

} // namespace engine::render
