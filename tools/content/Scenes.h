// Painted places: the backgrounds of the story (academy gate, hallway, practice room,
// rooftop, café, dormitory, music room, stage, backstage, street) at a time of day. Drawn
// in a 720 × 1280 design space (y down); the image's transform places that space, so the
// same scene renders portrait, or as a wide band for a landscape picture.
#pragma once
#include "tools/content/Raster.h"

#include <string>
#include <vector>

namespace content {

inline constexpr float kDesignW = 720, kDesignH = 1280;

// The scene names a place recipe may use.
const std::vector<std::string>& sceneNames();
bool isTime(const std::string& time); // morning, day, sunset, night

// Paints a scene over the whole design space. False for an unknown scene or time.
bool paintScene(Image& im, const std::string& scene, const std::string& time);

// Soft dark edges, drawn last.
void vignette(Image& im, float strength);

// Text in design coordinates (the image's transform decides where it lands).
void designText(Image& im, const std::string& text, V2 at, TextStyle style);

} // namespace content
