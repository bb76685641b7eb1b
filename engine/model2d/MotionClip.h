// A motion clip: keyframed curves of parameter values and part opacities over a duration,
// with fade times and named events (see FORMAT.md). Parsed once, immutable, shared.
#pragma once
#include "engine/model2d/Geometry.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::model2d {

struct MotionCurve {
    enum class Target : std::uint8_t { Parameter, PartOpacity };
    Target target = Target::Parameter;
    std::string id;
    bool step = false;
    std::vector<Key> keys; // in = time (s), out = value

    float valueAt(float time) const {
        return evalKeys(keys.data(), static_cast<std::uint32_t>(keys.size()), step, time);
    }
};

struct MotionEvent {
    float time = 0;
    std::string name;
};

struct MotionClip {
    static constexpr int kFormat = 1;

    std::string name;
    float duration = 1;
    bool loop = false; // the clip's suggested loop flag
    float fadeIn = 0.25f, fadeOut = 0.25f;
    std::vector<MotionCurve> curves;
    std::vector<MotionEvent> events; // by time

    // Parses a clip named `name`. On failure returns null and describes the fault in *error.
    static std::shared_ptr<const MotionClip> parse(std::string_view json, std::string name,
                                                   std::string* error = nullptr);
};

} // namespace engine::model2d
