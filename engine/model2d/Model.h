// One instance of a model template: current parameter values and part opacities, its motion
// layers, blink, breath, look-at and physics, and the draw list the renderer consumes.
//
// A frame: update(dt) returns every value to its default, applies motions, blink and breath,
// look-at and physics; then the game sets what must win over animation (costumes,
// opacity); then buildDrawList() evaluates the parts from the final values.
#pragma once
#include "engine/media/Image.h"
#include "engine/model2d/Geometry.h"
#include "engine/model2d/ModelTemplate.h"
#include "engine/model2d/MotionController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace engine::model2d {

enum class BlendMode { Override, Add, Multiply };

// One picture to draw. The renderer maps the sprite's region of its texture onto the
// rectangle (0, 0) … (width, height) and places it with `transform`; the sprite's own pivot
// and pixels per unit play no part (the model's part pivot and canvas scale do).
struct DrawItem {
    const media::Sprite* sprite = nullptr; // owned by the template
    Affine2D transform;                    // sprite pixels (origin at its bottom left, y up) → model units
    float opacity = 1;                     // part × parents × model opacity, above 0
    int order = 0;
    int part = 0; // index into the template's parts
};

// The look-at target: a point in −1 … 1 (x right, y up), or nothing for "look ahead".
using LookTargetFunction = std::function<std::optional<Vec2>()>;

class Model {
public:
    // `modelTemplate` must not be null. `seed` varies the blink timing between instances; the
    // same seed repeats it exactly.
    explicit Model(std::shared_ptr<const ModelTemplate> modelTemplate, std::uint32_t seed = 1);

    const ModelTemplate& modelTemplate() const { return *m_template; }

    // Parameters. Indices are the template's; look an id up once, then set by index.
    int paramIndex(std::string_view id) const { return m_template->paramIndex(id); }
    bool hasParameter(std::string_view id) const { return paramIndex(id) >= 0; }
    int parameterCount() const { return static_cast<int>(m_values.size()); }
    float parameter(int index) const; // 0 for an index out of range
    std::optional<float> findParameter(std::string_view id) const;
    // Override: lerp(current, value, weight); Add: current + value × weight;
    // Multiply: current × lerp(1, value, weight). The result is clamped to the parameter's
    // range. False (nothing changes) for an unknown index or id or a non-finite number.
    bool setParameter(int index, float value, BlendMode mode = BlendMode::Override, float weight = 1.0f);
    bool setParameter(std::string_view id, float value, BlendMode mode = BlendMode::Override, float weight = 1.0f);

    // A part's own opacity (before bindings and parents), reset to the file's value each frame.
    int partIndex(std::string_view id) const { return m_template->partIndex(id); }
    float partOpacity(int index) const;
    bool setPartOpacity(int index, float value); // clamped to 0 … 1
    bool setPartOpacity(std::string_view id, float value);

    // Opacity of the whole model (0 … 1), kept across frames.
    float opacity() const { return m_opacity; }
    void setOpacity(float value);
    // Order among models for the renderer (lower first); the runtime only keeps it.
    int sortingOrder() const { return m_sortingOrder; }
    void setSortingOrder(int order) { m_sortingOrder = order; }

    MotionController& motions() { return m_motions; }
    const MotionController& motions() const { return m_motions; }

    // Asked once per update while look-at is on.
    void setLookTarget(LookTargetFunction target) { m_lookTarget = std::move(target); }
    Vec2 lookPoint() const { return m_look; } // the smoothed point being looked at
    void setLookAtEnabled(bool on) { m_lookAtOn = on; }
    bool lookAtEnabled() const { return m_lookAtOn; }
    // Turning physics off and on again restarts the chains at rest.
    void setPhysicsEnabled(bool on);
    bool physicsEnabled() const { return m_physicsOn; }
    void setBlinkEnabled(bool on) { m_blinkOn = on; }
    void setBreathEnabled(bool on) { m_breathOn = on; }

    // Starts the frame: defaults, motions, blink and breath, look-at, physics (dt seconds).
    void update(float dt);
    // Evaluates the parts into a draw list in drawing order; valid until the next call.
    const std::vector<DrawItem>& buildDrawList();
    const std::vector<DrawItem>& drawList() const { return m_drawList; }

private:
    enum class BlinkPhase { Open, Closing, Closed, Opening };

    void resetToDefaults();
    void stepBlink(float dt);
    void stepLookAt(float dt);
    void stepPhysics(float dt);
    float random01();
    float chainInput(const PhysicsChain& chain) const;

    std::shared_ptr<const ModelTemplate> m_template;
    std::vector<float> m_values;
    std::vector<float> m_partOpacities;
    float m_opacity = 1;
    int m_sortingOrder = 0;
    MotionController m_motions;

    bool m_blinkOn = true, m_breathOn = true, m_lookAtOn = true, m_physicsOn = true;
    std::uint32_t m_random;
    BlinkPhase m_blinkPhase = BlinkPhase::Open;
    float m_blinkElapsed = 0, m_blinkLength = 0, m_blinkValue = 1;
    double m_breathTime = 0;

    LookTargetFunction m_lookTarget;
    Vec2 m_look, m_lookVelocity;

    struct Segment {
        float angle = 0, velocity = 0;
    };
    std::vector<std::vector<Segment>> m_chains;
    std::vector<float> m_chainInputs; // previous frame's input per chain
    bool m_physicsPrimed = false;

    std::vector<Affine2D> m_world;
    std::vector<float> m_worldOpacity;
    std::vector<DrawItem> m_drawList;
};

} // namespace engine::model2d
