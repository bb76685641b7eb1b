// Model instance: parameter blending, the frame's automatic behaviour and the draw list.
#include "engine/model2d/Model.h"

#include <algorithm>
#include <cmath>

namespace engine::model2d {

namespace {

// Animates one model instance and flattens its part tree into a list of sprites to draw. Each
// update rebuilds the parameter values from the template's defaults, lets the motions write them,
// then layers blink, breath, look-at and physics on top through setParameter, which clamps after
// each write. buildDrawList turns the resulting values into world transforms and opacities. Values
// and part opacities set from outside last until the next update, while the blink, breath, look-at
// and chain state carries over.
constexpr float kTwoPi = 6.28318530717958647692f;
// Longest physics substep; a frame is split into equal parts of about this length or less.
constexpr float kPhysicsStep = 1.0f / 120.0f;
constexpr float kMaxPhysicsDt = 0.1f; // a long stall must not fling the chains
// Bounds how many blink cycles stepBlink runs through after a long stall.
constexpr float kMaxBlinkDt = 1.0f;

} // namespace

// m_template is declared before m_motions, so it already holds the pointer when m_motions is built
// from it. Seed 0 is swapped because a xorshift state of zero stays zero forever.
Model::Model(std::shared_ptr<const ModelTemplate> modelTemplate, std::uint32_t seed)
    : m_template(std::move(modelTemplate)), m_motions(m_template), m_random(seed ? seed : 0x9E3779B9u) {
    m_values.resize(m_template->parameters().size());
    m_partOpacities.resize(m_template->parts().size());
    resetToDefaults();
    m_blinkLength = m_template->blink().minInterval +
                    random01() * (m_template->blink().maxInterval - m_template->blink().minInterval);
    m_chains.resize(m_template->physics().size());
    // One segment per output; stepPhysics pairs the two by index.
    for (std::size_t i = 0; i < m_chains.size(); ++i) m_chains[i].resize(m_template->physics()[i].outputs.size());
    m_chainInputs.resize(m_chains.size());
}

float Model::parameter(int index) const { return index >= 0 && index < parameterCount() ? m_values[index] : 0.0f; }

std::optional<float> Model::findParameter(std::string_view id) const {
    const int i = paramIndex(id);
    if (i < 0) return std::nullopt;
    return m_values[i];
}

bool Model::setParameter(int index, float value, BlendMode mode, float weight) {
    if (index < 0 || index >= parameterCount() || !std::isfinite(value) || !std::isfinite(weight)) return false;
    const ParameterDef& d = m_template->parameters()[index];
    float& v = m_values[index];
    switch (mode) {
    case BlendMode::Override: v += (value - v) * weight; break;
    case BlendMode::Add: v += value * weight; break;
    case BlendMode::Multiply: v *= 1 + (value - 1) * weight; break;
    }
    // Clamping after each call makes the order of writes matter: in a range of −1 … 1, 0.8 plus
    // 0.5 stops at 1, and a following −0.5 gives 0.5, not 0.8.
    v = std::clamp(v, d.min, d.max);
    return true;
}

bool Model::setParameter(std::string_view id, float value, BlendMode mode, float weight) {
    return setParameter(paramIndex(id), value, mode, weight);
}

float Model::partOpacity(int index) const {
    return index >= 0 && index < static_cast<int>(m_partOpacities.size()) ? m_partOpacities[index] : 0.0f;
}

bool Model::setPartOpacity(int index, float value) {
    if (index < 0 || index >= static_cast<int>(m_partOpacities.size()) || !std::isfinite(value)) return false;
    m_partOpacities[index] = std::clamp(value, 0.0f, 1.0f);
    return true;
}

bool Model::setPartOpacity(std::string_view id, float value) { return setPartOpacity(partIndex(id), value); }

void Model::setOpacity(float value) {
    if (std::isfinite(value)) m_opacity = std::clamp(value, 0.0f, 1.0f);
}

void Model::setPhysicsEnabled(bool on) {
    // Calling this with true while physics is already on leaves the chains' motion alone.
    if (on && !m_physicsOn) m_physicsPrimed = false;
    m_physicsOn = on;
}

void Model::resetToDefaults() {
    const auto& params = m_template->parameters();
    for (std::size_t i = 0; i < params.size(); ++i) m_values[i] = params[i].defaultValue;
    const auto& parts = m_template->parts();
    for (std::size_t i = 0; i < parts.size(); ++i) m_partOpacities[i] = parts[i].opacity;
}

float Model::random01() {
    // xorshift32: tiny, and the same sequence on every platform.
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    // The top 24 bits fit a float exactly, so the result is at least 0 and stays below 1.
    return static_cast<float>(m_random >> 8) * (1.0f / 16777216.0f);
}

void Model::update(float dt) {
    // The negated comparison also catches NaN; such a frame still runs, but with no time passing.
    if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;
    // Breath, look-at and physics add to the values, so starting from last frame's results would
    // make them pile up.
    resetToDefaults();
    m_motions.advance(dt);
    m_motions.apply(m_values, m_partOpacities);

    const ModelTemplate& t = *m_template;
    if (m_blinkOn && !t.blink().parameters.empty()) {
        stepBlink(dt);
        // Multiplying keeps the pose a motion has set: a value of 0.6 under a half-closed blink
        // becomes 0.3.
        for (int p : t.blink().parameters) setParameter(p, m_blinkValue, BlendMode::Multiply);
    }
    if (m_breathOn && !t.breath().empty()) {
        m_breathTime += dt;
        for (const BreathDef& b : t.breath()) {
            // Reduced to one period in double before the cast to float, so the sine stays smooth
            // however long the model runs. With offset 0.5 and amplitude 0.5 the added value
            // sweeps 0 … 1.
            const double phase = std::fmod(m_breathTime / b.period, 1.0);
            setParameter(b.parameter, b.offset + b.amplitude * std::sin(kTwoPi * static_cast<float>(phase)),
                         BlendMode::Add);
        }
    }
    if (m_lookAtOn && !t.lookAt().terms.empty()) {
        stepLookAt(dt);
        for (const LookAtTerm& term : t.lookAt().terms)
            setParameter(term.parameter, term.factor * (term.axis == 0 ? m_look.x : m_look.y), BlendMode::Add);
    }
    // Last, because the chains react to the values that the steps above have moved.
    if (m_physicsOn && !t.physics().empty()) stepPhysics(dt);
}

void Model::stepBlink(float dt) {
    const BlinkDef& b = m_template->blink();
    float left = std::min(dt, kMaxBlinkDt);
    for (;;) {
        const float rest = m_blinkLength - m_blinkElapsed;
        // Strictly less, so a phase that is exactly used up ends now and one of zero length is
        // skipped; the divisions by m_blinkLength below therefore never see zero. With 0.02 s of
        // closing left, a 0.05 s step passes 0.03 s on to Closed.
        if (left < rest) {
            m_blinkElapsed += left;
            break;
        }
        left -= rest;
        m_blinkElapsed = 0;
        switch (m_blinkPhase) {
        case BlinkPhase::Open:
            m_blinkPhase = BlinkPhase::Closing;
            m_blinkLength = b.closeTime;
            break;
        case BlinkPhase::Closing:
            m_blinkPhase = BlinkPhase::Closed;
            m_blinkLength = b.closedTime;
            break;
        case BlinkPhase::Closed:
            m_blinkPhase = BlinkPhase::Opening;
            m_blinkLength = b.openTime;
            break;
        case BlinkPhase::Opening:
            m_blinkPhase = BlinkPhase::Open;
            m_blinkLength = b.minInterval + random01() * (b.maxInterval - b.minInterval);
            break;
        }
    }
    switch (m_blinkPhase) {
    case BlinkPhase::Open: m_blinkValue = 1; break;
    case BlinkPhase::Closing: m_blinkValue = 1 - m_blinkElapsed / m_blinkLength; break;
    case BlinkPhase::Closed: m_blinkValue = 0; break;
    case BlinkPhase::Opening: m_blinkValue = m_blinkElapsed / m_blinkLength; break;
    }
}

void Model::stepLookAt(float dt) {
    Vec2 target;
    if (m_lookTarget)
        if (std::optional<Vec2> p = m_lookTarget()) target = *p;
    // A NaN let through here would stay in m_look and m_lookVelocity for good.
    auto sane = [](float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; };
    target = {sane(target.x), sane(target.y)};

    // Exact step of a critically damped spring: stable for any dt, no overshoot from rest.
    const float omega = 2.0f / m_template->lookAt().smoothTime;
    const float e = std::exp(-omega * dt);
    auto follow = [&](float& cur, float& vel, float goal) {
        const float c = cur - goal;
        const float k = (vel + omega * c) * dt;
        // With smoothTime 0.5 and dt 0.25, omega × dt is 1; from rest at 0 towards 1, c and k are
        // both −1 and the point moves to 1 − 2 × 0.368 = 0.264.
        cur = goal + (c + k) * e;
        vel = (vel - omega * k) * e;
    };
    follow(m_look.x, m_lookVelocity.x, target.x);
    follow(m_look.y, m_lookVelocity.y, target.y);
}

float Model::chainInput(const PhysicsChain& chain) const {
    float x = 0;
    for (const PhysicsTerm& in : chain.inputs) x += in.scale * m_values[in.parameter];
    return x;
}

void Model::stepPhysics(float dt) {
    const auto& chains = m_template->physics();
    if (!m_physicsPrimed) {
        for (std::size_t c = 0; c < chains.size(); ++c) {
            m_chainInputs[c] = chainInput(chains[c]);
            // Starting every segment at its chain's input with no speed makes the first outputs
            // zero, so nothing swings when physics starts.
            for (Segment& s : m_chains[c]) s = {m_chainInputs[c], 0};
        }
        m_physicsPrimed = true;
    }
    dt = std::min(dt, kMaxPhysicsDt);
    // A dt of 0.016 gives ceil(1.92) = 2 substeps of 0.008 s. A dt of 0 gives none, yet the
    // outputs below are still written, since update has reset the values.
    const int steps = dt > 0 ? static_cast<int>(std::ceil(dt / kPhysicsStep)) : 0;
    const float h = steps ? dt / steps : 0;
    for (std::size_t c = 0; c < chains.size(); ++c) {
        const PhysicsChain& chain = chains[c];
        std::vector<Segment>& segs = m_chains[c];
        const float from = m_chainInputs[c];
        // Read after the earlier chains have written their outputs, so a chain can drive a later
        // one.
        const float to = chainInput(chain);
        // Semi-implicit Euler with the input moving linearly across the substeps.
        for (int i = 1; i <= steps; ++i) {
            float anchor = from + (to - from) * (static_cast<float>(i) / steps);
            for (Segment& s : segs) {
                s.velocity += (chain.stiffness * (anchor - s.angle) - chain.damping * s.velocity) * h;
                s.angle += s.velocity * h;
                // The next segment chases this one, not the input, which makes the lag grow along
                // the chain.
                anchor = s.angle;
            }
        }
        m_chainInputs[c] = to;
        float anchor = to;
        for (std::size_t i = 0; i < segs.size(); ++i) {
            const PhysicsTerm& out = chain.outputs[i];
            // The output is how far a segment trails the one before it: with input 10, segments at
            // 7 and 4 and scale 1, both outputs add −3.
            setParameter(out.parameter, out.scale * (segs[i].angle - anchor), BlendMode::Add);
            anchor = segs[i].angle;
        }
    }
}

const std::vector<DrawItem>& Model::buildDrawList() {
    m_drawList.clear();
    if (m_opacity <= 0) return m_drawList;
    const ModelTemplate& t = *m_template;
    const auto& parts = t.parts();
    const Binding* bindings = t.bindings().data();
    const Key* keys = t.keys().data();
    m_world.resize(parts.size());
    m_worldOpacity.resize(parts.size());

    // One forward pass is enough because the template stores parents before their children.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const PartDef& p = parts[i];
        float x = p.position.x, y = p.position.y, rot = p.rotation, sx = p.scale.x, sy = p.scale.y;
        float op = m_partOpacities[i];
        for (std::uint32_t k = 0; k < p.bindingCount; ++k) {
            const Binding& b = bindings[p.firstBinding + k];
            const float v = evalKeys(keys + b.firstKey, b.keyCount, b.step, m_values[b.parameter]);
            switch (b.property) {
            case PartProperty::X: x += v; break;
            case PartProperty::Y: y += v; break;
            case PartProperty::Rotation: rot += v; break;
            case PartProperty::ScaleX: sx *= v; break;
            case PartProperty::ScaleY: sy *= v; break;
            case PartProperty::Opacity: op *= v; break;
            }
        }
        const Affine2D local = Affine2D::trs(x, y, rot, sx, sy);
        op = std::clamp(op, 0.0f, 1.0f);
        if (p.parent >= 0) {
            m_world[i] = m_world[p.parent] * local;
            m_worldOpacity[i] = op * m_worldOpacity[p.parent];
        } else {
            m_world[i] = t.canvasToModel() * local;
            m_worldOpacity[i] = op;
        }
    }

    for (int i : t.drawOrder()) {
        const PartDef& p = parts[i];
        const float op = m_worldOpacity[i] * m_opacity;
        // Parts without a sprite are skipped only here; their transform and opacity have already
        // reached their children.
        if (!p.sprite || op <= 0) continue;
        // The pivot is a fraction of the picture: (0.5, 0) on a 200 × 100 sprite shifts it by
        // (−100, 0), so that point lands on the part's origin.
        const Affine2D toPivot = Affine2D::translation(-p.pivot.x * static_cast<float>(p.sprite->width),
                                                       -p.pivot.y * static_cast<float>(p.sprite->height));
        m_drawList.push_back({p.sprite.get(), m_world[i] * toPivot, op, p.order, i});
    }
    return m_drawList;
}

} // namespace engine::model2d
