// Motion clip parsing.
#include "engine/model2d/MotionClip.h"

#include "engine/model2d/JsonRead.h"

#include <algorithm>

namespace engine::model2d {

using namespace detail;

namespace {

// Fills a clip from its JSON document, throwing on the first invalid member, which
// MotionClip::parse() turns into a null result and a message. Curves keep their targets as ids,
// since a clip is not tied to one model; MotionController looks them up when the clip is played.
// The duration must be above zero because the controller wraps looping time by it.
void readClip(const Json& doc, MotionClip& clip) {
    clip.duration = number(require(doc, "duration", ""), "duration");
    if (clip.duration <= 0) fail("duration", "must be positive");
    clip.loop = boolOr(doc, "loop", false, "");
    clip.fadeIn = numberOr(doc, "fadeIn", clip.fadeIn, "");
    clip.fadeOut = numberOr(doc, "fadeOut", clip.fadeOut, "");
    if (clip.fadeIn < 0 || clip.fadeOut < 0) fail("", "fade times must not be negative");

    const Json& curves = arrayOf(require(doc, "curves", ""), "curves");
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const std::string at = "curves[" + std::to_string(i) + "]";
        const Json& c = objectOf(curves[i], at);
        MotionCurve curve;
        const Json* param = find(c, "parameter");
        const Json* part = find(c, "part");
        // Both present and both missing fail alike, so below this line a null param means that
        // part is set.
        if ((param != nullptr) == (part != nullptr)) fail(at, "needs exactly one of \"parameter\" and \"part\"");
        curve.target = param ? MotionCurve::Target::Parameter : MotionCurve::Target::PartOpacity;
        curve.id = idOf(param ? *param : *part, at + (param ? ".parameter" : ".part"));
        curve.step = stepInterpolation(c, at);
        readKeys(require(c, "keys", at), at + ".keys", curve.keys);
        clip.curves.push_back(std::move(curve));
    }

    if (const Json* events = find(doc, "events")) {
        arrayOf(*events, "events");
        for (std::size_t i = 0; i < events->size(); ++i) {
            const std::string at = "events[" + std::to_string(i) + "]";
            const Json& e = objectOf((*events)[i], at);
            MotionEvent ev{number(require(e, "time", at), at + ".time"), idOf(require(e, "name", at), at + ".name")};
            // Both ends are allowed: an event may sit at 0 or exactly at the duration.
            if (ev.time < 0 || ev.time > clip.duration) fail(at + ".time", "outside the clip");
            clip.events.push_back(std::move(ev));
        }
        // Stable, so events with the same time keep their order from the file.
        std::stable_sort(clip.events.begin(), clip.events.end(),
                         [](const MotionEvent& a, const MotionEvent& b) { return a.time < b.time; });
    }
}

} // namespace

std::shared_ptr<const MotionClip> MotionClip::parse(std::string_view json, std::string name, std::string* error) {
    auto clip = std::make_shared<MotionClip>();
    // Set before parsing so that the error message can quote it.
    clip->name = std::move(name);
    try {
        readClip(parseDocument(json, kFormat), *clip);
    } catch (const std::exception& e) {
        if (error) *error = "motion clip \"" + clip->name + "\": " + e.what();
        return nullptr;
    }
    return clip;
}

} // namespace engine::model2d
