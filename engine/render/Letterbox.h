// Fitting the reference view into a window: one uniform scale, centred, with black bars on
// the two sides that are too long. The same mapping serves drawing and pointer input.
#pragma once
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>

namespace engine::render {

struct Letterbox {
    float scale = 1;
    float offsetX = 0, offsetY = 0; // window position of the view's top left corner
    float viewWidth = 720, viewHeight = 1280;

    // The largest centred fit of the view into a window of that size (pixels or points).
    static Letterbox fit(scene::Vec2 view, float windowWidth, float windowHeight) {
        Letterbox l;
        l.viewWidth = view.x;
        l.viewHeight = view.y;
        if (view.x <= 0 || view.y <= 0 || windowWidth <= 0 || windowHeight <= 0) return l;
        l.scale = std::min(windowWidth / view.x, windowHeight / view.y);
        // Whole-pixel bars keep the view's edges crisp.
        l.offsetX = std::floor((windowWidth - view.x * l.scale) / 2);
        l.offsetY = std::floor((windowHeight - view.y * l.scale) / 2);
        return l;
    }

    scene::Vec2 toWindow(scene::Vec2 p) const { return {p.x * scale + offsetX, p.y * scale + offsetY}; }
    scene::Vec2 toView(scene::Vec2 p) const { return {(p.x - offsetX) / scale, (p.y - offsetY) / scale}; }
    // The view's rectangle in the window.
    scene::Rect viewport() const { return {offsetX, offsetY, viewWidth * scale, viewHeight * scale}; }
};

} // namespace engine::render
