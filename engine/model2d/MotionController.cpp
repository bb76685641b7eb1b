// Motion layers: priorities, cross-fades, looping, events.
//
// A layer's result is base + Σ wᵢ·(valueᵢ − base) over its clips, where the current clip has
// its fade weight w and each clip being replaced keeps its weight at replacement scaled by
// (1 − w). The weights never sum above 1, so a cross-fade moves every touched value smoothly,
// including values only the outgoing clip touched.
#include "engine/model2d/MotionController.h"

#include <algorithm>
#include <cmath>

namespace engine::model2d {

namespace {

// Smoothstep: the clamp holds ratios outside 0 … 1 at the ends, and the slope is zero at both;
// 0.25 gives 0.0625 × 2.5 = 0.15625.
float smooth(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3 - 2 * x);
}

} // namespace

MotionController::MotionController(std::shared_ptr<const ModelTemplate> model) : m_model(std::move(model)) {}

float MotionController::fadeInWeight(const Playing& p) {
    return p.clip->fadeIn > 0 ? smooth(p.sinceStart / p.clip->fadeIn) : 1.0f;
}

// Goes by the time left: with a duration of 2 s and a fade-out of 0.5 s, position 1.75 gives half
// weight. A looping clip has no end to fade towards.
float MotionController::fadeOutWeight(const Playing& p) {
    if (p.loop || p.clip->fadeOut <= 0) return 1.0f;
    return smooth((p.clip->duration - p.time) / p.clip->fadeOut);
}

// Curves whose id the model lacks are dropped, so blend() can index without a check. Each target
// points into the clip's curves, which stay alive because `p` shares ownership of the clip.
void MotionController::resolve(Playing& p) const {
    p.targets.clear();
    p.targets.reserve(p.clip->curves.size());
    for (const MotionCurve& c : p.clip->curves) {
        const bool part = c.target == MotionCurve::Target::PartOpacity;
        const int index = part ? m_model->partIndex(c.id) : m_model->paramIndex(c.id);
        if (index >= 0) p.targets.push_back({static_cast<std::uint32_t>(index), part, &c});
    }
}

bool MotionController::play(std::shared_ptr<const MotionClip> clip, int priority, bool loop, float speed, int layer) {
    // The negated comparison refuses a NaN speed too.
    if (!clip || priority < 1 || !(speed >= 0) || layer < 0 || layer >= kLayers) return false;
    Layer& l = m_layers[layer];
    if (l.active && priority < l.priority) return false;

    Playing next;
    next.clip = std::move(clip);
    next.speed = speed;
    next.loop = loop;
    resolve(next);

    // The new clip has full weight at once, which would scale every outgoing clip by zero.
    if (next.clip->fadeIn <= 0) {
        l.fadingOut.clear();
    } else if (l.active) {
        // Keeps the mix as it stands. With the current clip at w = 0.6 over one outgoing clip of
        // weight 1, they are stored as 0.6 and 0.4; the new clip starts at 0, so nothing jumps.
        // The weights must be read before the move below.
        const float w = fadeInWeight(l.current);
        for (Playing& f : l.fadingOut) f.weight *= 1 - w;
        l.current.weight = w * fadeOutWeight(l.current);
        l.fadingOut.push_back(std::move(l.current));
        if (l.fadingOut.size() > kMaxFadingOut) {
            // Bounds the work per frame; losing the smallest weight disturbs the mix least.
            auto weakest = std::min_element(l.fadingOut.begin(), l.fadingOut.end(),
                                            [](const Playing& a, const Playing& b) { return a.weight < b.weight; });
            l.fadingOut.erase(weakest);
        }
    }
    l.current = std::move(next);
    l.active = true;
    l.priority = priority;
    return true;
}

void MotionController::stop(int layer) {
    if (layer < 0 || layer >= kLayers) return;
    m_layers[layer] = Layer{};
}

void MotionController::stopAll() {
    for (Layer& l : m_layers) l = Layer{};
}

bool MotionController::isPlaying(int layer) const { return layer >= 0 && layer < kLayers && m_layers[layer].active; }

const MotionClip* MotionController::currentClip(int layer) const {
    return isPlaying(layer) ? m_layers[layer].current.clip.get() : nullptr;
}

// The view points into the clip's own name, so it must not outlive the clip.
std::string_view MotionController::currentClipName(int layer) const {
    const MotionClip* c = currentClip(layer);
    return c ? std::string_view(c->name) : std::string_view();
}

int MotionController::priority(int layer) const { return isPlaying(layer) ? m_layers[layer].priority : kPriorityNone; }

float MotionController::clipTime(int layer) const { return isPlaying(layer) ? m_layers[layer].current.time : 0.0f; }

float MotionController::currentWeight(int layer) const {
    if (!isPlaying(layer)) return 0;
    const Playing& p = m_layers[layer].current;
    return fadeInWeight(p) * fadeOutWeight(p);
}

// Events are gathered while the layers move and handed out after the loop, so a handler may call
// play() or stop() without changing a layer in use here. It must not call advance(), which clears
// the list being walked.
void MotionController::advance(float dt) {
    if (!(dt > 0)) return;
    m_fired.clear();
    for (Layer& l : m_layers) {
        if (!l.active) continue;
        Playing& c = l.current;
        const MotionClip& clip = *c.clip;
        const float step = dt * c.speed;
        const float from = c.time;
        // Kept apart from the position, which wraps, so a looping clip fades in only once.
        c.sinceStart = std::min(c.sinceStart + step, clip.fadeIn);
        c.time += step;

        // The range excludes its end, so an event on the border of two frames fires only in the
        // later one. The clip's end has no later frame and is included.
        auto fire = [&](float a, float b, bool includeEnd) {
            for (const MotionEvent& e : clip.events)
                if (e.time >= a && (e.time < b || (includeEnd && e.time <= b))) m_fired.push_back({c.clip, &e});
        };
        if (!c.loop) {
            const bool done = c.time >= clip.duration;
            fire(from, std::min(c.time, clip.duration), done);
            // Events come first: the reset gives up the layer's share of the clip that `clip`
            // refers to. It also drops clips still fading out.
            if (done) {
                l = Layer{};
                continue;
            }
        } else if (step >= clip.duration) {
            fire(0, clip.duration, true); // a whole loop or more in one step: each event once
            c.time = std::fmod(c.time, clip.duration);
        } else if (c.time >= clip.duration) {
            // With a duration of 2, going from 1.9 by 0.3 lands on 0.2 and fires 1.9 … 2, then 0
            // up to 0.2.
            c.time -= clip.duration;
            fire(from, clip.duration, true);
            fire(0, c.time, false);
        } else {
            fire(from, c.time, false);
        }

        if (fadeInWeight(c) >= 1) {
            l.fadingOut.clear();
        } else {
            // Outgoing clips keep moving but fire no events; one that doesn't loop holds its last
            // values.
            for (Playing& f : l.fadingOut) {
                f.time += dt * f.speed;
                if (f.time >= f.clip->duration)
                    f.time = f.loop ? std::fmod(f.time, f.clip->duration) : f.clip->duration;
            }
        }
    }
    if (m_onEvent)
        for (const Fired& f : m_fired) m_onEvent(*f.clip, f.event->name);
    m_fired.clear();
}

// Adds the clip's weighted distance from the base. With base 0 and two clips of weight 0.5 at 10
// and 20, the value goes to 5, then 15; measured from the running value it would end at 12.5.
// Without a base the running value serves, which suits a single clip.
void MotionController::blend(const Playing& p, float weight, std::span<float> values, std::span<float> opacities,
                             const float* baseValues, const float* baseOpacities) const {
    if (weight <= 0) return;
    const auto& params = m_model->parameters();
    for (const Target& t : p.targets) {
        const float v = t.curve->valueAt(p.time);
        if (t.part) {
            float& o = opacities[t.index];
            const float base = baseOpacities ? baseOpacities[t.index] : o;
            o = std::clamp(o + weight * (std::clamp(v, 0.0f, 1.0f) - base), 0.0f, 1.0f);
        } else {
            const ParameterDef& d = params[t.index];
            float& x = values[t.index];
            const float base = baseValues ? baseValues[t.index] : x;
            x = std::clamp(x + weight * (std::clamp(v, d.min, d.max) - base), d.min, d.max);
        }
    }
}

void MotionController::apply(std::span<float> values, std::span<float> partOpacities) {
    // The targets' indices are used unchecked, so both spans must match the model.
    if (values.size() != m_model->parameters().size() || partOpacities.size() != m_model->parts().size()) return;
    for (const Layer& l : m_layers) {
        if (!l.active) continue;
        const float* baseV = nullptr;
        const float* baseO = nullptr;
        const float w = fadeInWeight(l.current);
        // Each layer blends over the result of the ones before it, so the base is copied per
        // layer, and only when several clips share it.
        if (!l.fadingOut.empty()) {
            m_baseValues.assign(values.begin(), values.end());
            m_baseOpacities.assign(partOpacities.begin(), partOpacities.end());
            baseV = m_baseValues.data();
            baseO = m_baseOpacities.data();
            for (const Playing& f : l.fadingOut) blend(f, f.weight * (1 - w), values, partOpacities, baseV, baseO);
        }
        blend(l.current, w * fadeOutWeight(l.current), values, partOpacities, baseV, baseO);
    }
}

} // namespace engine::model2d
