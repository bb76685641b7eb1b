// A small model and clip builders shared by the model2d tests.
#pragma once
#include "engine/model2d/Model.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>

namespace model2d_test {

using namespace engine::model2d;
using Json = nlohmann::json;

// Canvas 200 × 400 at 100 px per unit, origin at the bottom centre. "head" comes before its
// parent "body" in the file on purpose.
inline Json modelJson() {
    // Each call parses a new document, so a test may edit its copy freely. Tests reach into the
    // lists by position, such as parts[0] for "head" and parts[2] for "outfit", and expect 11
    // parameters, so reordering or adding entries breaks them. ParamAngleX drives the hair as well
    // as the head, which means that both motions and the look-at set the physics swinging.
    return Json::parse(R"({
      "format": 1, "name": "T",
      "canvas": { "width": 200, "height": 400, "pixelsPerUnit": 100, "origin": [100, 0] },
      "parameters": [
        { "id": "ParamAngleX", "min": -30, "max": 30, "default": 0 },
        { "id": "ParamAngleY", "min": -30, "max": 30, "default": 0 },
        { "id": "ParamEyeBallX", "min": -1, "max": 1, "default": 0 },
        { "id": "ParamEyeOpen", "min": 0, "max": 1, "default": 1 },
        { "id": "ParamBreath", "min": 0, "max": 1, "default": 0 },
        { "id": "ParamHair", "min": -10, "max": 10, "default": 0 },
        { "id": "ParamHairTip", "min": -10, "max": 10, "default": 0 },
        { "id": "ParamBodyX", "min": -50, "max": 50, "default": 0 },
        { "id": "X_1_p", "min": 0, "max": 1, "default": 0 },
        { "id": "X_3_p", "min": 0, "max": 1, "default": 0 },
        { "id": "Scale", "min": 0, "max": 4, "default": 2 }
      ],
      "parts": [
        { "id": "head", "parent": "body", "picture": "head", "pivot": [0.5, 0], "position": [0, 100], "order": 20,
          "bindings": [ { "parameter": "ParamAngleX", "property": "rotation", "keys": [[-30, -30], [30, 30]] } ] },
        { "id": "body", "picture": "body", "pivot": [0.5, 0], "position": [100, 0], "order": 10,
          "bindings": [ { "parameter": "ParamBodyX", "property": "x", "keys": [[-50, -50], [50, 50]] } ] },
        { "id": "outfit", "parent": "body", "picture": "outfit", "order": 15,
          "bindings": [ { "parameter": "X_3_p", "property": "opacity", "interpolation": "step",
                          "keys": [[0, 0], [0.5, 1]] } ] },
        { "id": "group", "parent": "head", "order": 5 }
      ],
      "blink": { "parameters": ["ParamEyeOpen"], "interval": [1, 2], "close": 0.1, "closed": 0.05, "open": 0.1 },
      "breath": [ { "parameter": "ParamBreath", "offset": 0.5, "amplitude": 0.5, "period": 4 } ],
      "lookAt": { "smoothTime": 0.2, "parameters": [
        { "parameter": "ParamAngleX", "axis": "x", "factor": 30 },
        { "parameter": "ParamAngleY", "axis": "y", "factor": 30 },
        { "parameter": "ParamEyeBallX", "axis": "x", "factor": 1 } ] },
      "physics": [ { "id": "hair", "stiffness": 80, "damping": 4,
        "inputs": [ { "parameter": "ParamAngleX", "scale": 1 } ],
        "outputs": [ { "parameter": "ParamHair", "scale": 0.2 }, { "parameter": "ParamHairTip", "scale": 0.2 } ] } ]
    })");
}

// The lookup needs no image files: it returns sprites that carry just a name and a size, with no
// texture set. An unknown name gives null, which the template parser reports as a picture that was
// not found.
inline PictureLookup pictures() {
    // The map is static so that the returned lambda can use it without a capture after this
    // function has ended. std::less<> allows a search by string_view without building a string
    // first.
    static const std::map<std::string, std::pair<int, int>, std::less<>> sizes = {
        {"head", {40, 60}}, {"body", {80, 100}}, {"outfit", {80, 100}}};
    return [](std::string_view name) -> std::shared_ptr<const engine::media::Sprite> {
        auto it = sizes.find(name);
        if (it == sizes.end()) return nullptr;
        auto s = std::make_shared<engine::media::Sprite>();
        s->name = std::string(name);
        s->width = it->second.first;
        s->height = it->second.second;
        return s;
    };
}

// The document is turned into text and parsed again, so edited documents take the same path as a
// file. If parsing fails, the test is marked as failed with the parser's message and null is
// returned, so a test that goes on to use the result should assert it first.
inline std::shared_ptr<const ModelTemplate> loadTemplate(const Json& doc = modelJson()) {
    std::string error;
    auto t = ModelTemplate::parse(doc.dump(), pictures(), &error);
    EXPECT_TRUE(t) << error;
    return t;
}

// A clip of `duration` seconds whose curves are given as JSON.
inline std::shared_ptr<const MotionClip> clip(const std::string& name, float duration, Json curves, float fadeIn = 0,
                                              float fadeOut = 0, Json events = Json::array()) {
    // Both fades are always written out, because a clip that leaves them out gets 0.25 s each.
    // With the default of 0 here, a constant of 10 reads as 10 from the first frame instead of
    // easing in.
    Json doc = {{"format", 1},        {"duration", duration},        {"fadeIn", fadeIn},
                {"fadeOut", fadeOut}, {"curves", std::move(curves)}, {"events", std::move(events)}};
    std::string error;
    auto c = MotionClip::parse(doc.dump(), name, &error);
    // As in loadTemplate, a bad clip fails the test but still returns null.
    EXPECT_TRUE(c) << error;
    return c;
}

// A curve holding `value` for the whole clip.
inline Json constant(const std::string& parameter, float value) {
    // A single key at time 0 has no later key to move toward, so its value holds. The explicit
    // Json::array calls make sure that "keys" becomes a list of pairs, [[0, value]], whatever the
    // library would infer from nested braces.
    return Json{{"parameter", parameter}, {"keys", Json::array({Json::array({0.0f, value})})}};
}

} // namespace model2d_test
