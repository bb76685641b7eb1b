// Plays motion clips on the layers of one model instance. Rules: while a clip plays on a
// layer, a request of lower priority is refused; equal or higher priority replaces it,
// cross-fading over the new clip's fade-in; a non-looping clip fades out at its end and
// then leaves the layer free (priority 0). Clip ids are resolved against the model once per
// request, so the per-frame work is evaluating curves.
#pragma once
#include "engine/model2d/ModelTemplate.h"
#include "engine/model2d/MotionClip.h"

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace engine::model2d {

class MotionController {
public:
    static constexpr int kPriorityNone = 0;
    static constexpr int kPriorityIdle = 1;
    static constexpr int kPriorityNormal = 2;
    static constexpr int kLayers = 4;
    static constexpr std::size_t kMaxFadingOut = 4;

    // Called for each clip event that playback passes (after the frame's time has moved on).
    using EventHandler = std::function<void(const MotionClip& clip, std::string_view event)>;

    explicit MotionController(std::shared_ptr<const ModelTemplate> model);

    // Starts `clip` on `layer`. Returns false (and changes nothing) when a clip of higher
    // priority plays there, or for a null clip, a priority below 1, a negative speed or a
    // layer outside 0 … kLayers−1.
    bool play(std::shared_ptr<const MotionClip> clip, int priority, bool loop, float speed = 1.0f, int layer = 0);
    // Frees the layer at once (no fade).
    void stop(int layer = 0);
    void stopAll();

    bool isPlaying(int layer = 0) const;
    const MotionClip* currentClip(int layer = 0) const; // null when the layer is free
    std::string_view currentClipName(int layer = 0) const;
    int priority(int layer = 0) const;   // kPriorityNone when free
    float clipTime(int layer = 0) const; // seconds into the current clip
    // Weight (0 … 1) with which the layer's current clip is applied this frame.
    float currentWeight(int layer = 0) const;

    void setEventHandler(EventHandler handler) { m_onEvent = std::move(handler); }

    // Moves every playing clip on by dt × its speed, fires events, frees finished layers.
    void advance(float dt);
    // Blends the clips into parameter values and part opacities (override, by fade weight),
    // clamped to their ranges. Spans are indexed like the template's parameters and parts.
    void apply(std::span<float> values, std::span<float> partOpacities);

private:
    struct Target {
        std::uint32_t index;
        bool part;
        const MotionCurve* curve;
    };
    struct Playing {
        std::shared_ptr<const MotionClip> clip;
        std::vector<Target> targets;
        float time = 0;       // position in the clip
        float sinceStart = 0; // clip time since the request, kept up to the fade-in
        float speed = 1;
        bool loop = false;
        float weight = 1; // fading-out clips: weight when they were replaced
    };
    struct Layer {
        bool active = false;
        int priority = kPriorityNone;
        Playing current;
        std::vector<Playing> fadingOut;
    };

    static float fadeInWeight(const Playing& p);
    static float fadeOutWeight(const Playing& p);
    void resolve(Playing& p) const;
    void blend(const Playing& p, float weight, std::span<float> values, std::span<float> opacities,
               const float* baseValues, const float* baseOpacities) const;

    std::shared_ptr<const ModelTemplate> m_model;
    std::array<Layer, kLayers> m_layers;
    EventHandler m_onEvent;
    std::vector<float> m_baseValues, m_baseOpacities;
    struct Fired {
        std::shared_ptr<const MotionClip> clip;
        const MotionEvent* event;
    };
    std::vector<Fired> m_fired;
};

} // namespace engine::model2d
