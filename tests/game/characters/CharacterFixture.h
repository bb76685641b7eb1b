// A small dressable model per letter, a probe clip, and a scene to place models in.
#pragma once
#include "engine/bundle/Bundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/model2d/ModelTemplate.h"
#include "engine/model2d/MotionClip.h"
#include "engine/scene/ModelComponent.h"
#include "engine/scene/SceneManager.h"
#include "game/assets/Model_Down_New.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace characters_test {

using Json = nlohmann::json;
using engine::scene::Node;

// Item switches the fixture models have (letter prefixed); "_9_p" is one they lack.
inline const std::vector<std::string> kItems{"_1_p", "_2_p", "_3_p", "_4_p", "_5_p",
                                             "_7_p", "_1_h", "_2_h", "_1_f", "_2_f"};

// Builds the model description in memory. Item ids carry the letter, so model A has A_3_p and
// model B has B_3_p, while the angle parameters have the same ids in each model.
inline Json modelJson(char letter) {
    const std::string l(1, letter);
    Json params = Json::array();
    for (const std::string& item : kItems) params.push_back({{"id", l + item}, {"min", 0}, {"max", 1}, {"default", 0}});
    params.push_back({{"id", "ParamAngleX"}, {"min", -30}, {"max", 30}, {"default", 0}});
    params.push_back({{"id", "ParamAngleY"}, {"min", -30}, {"max", 30}, {"default", 0}});
    // Makes a part visible by its switch: with step interpolation the opacity stays 0 below 0.5
    // and jumps to 1 from there on, with no half-transparent state between.
    auto shownBy = [](const std::string& parameter) {
        return Json::array({{{"parameter", parameter},
                             {"property", "opacity"},
                             {"interpolation", "step"},
                             {"keys", {{0, 0}, {0.5, 1}}}}});
    };
    // Only outfit3 and ribbon are bound to item switches. The other switches move no part, so
    // tests on them have to read the parameter value and not the picture.
    Json parts = Json::array({
        {{"id", "body"}, {"picture", "body"}, {"pivot", {0.5, 0}}, {"position", {100, 0}}, {"order", 10}},
        {{"id", "head"},
         {"parent", "body"},
         {"picture", "head"},
         {"position", {0, 300}},
         {"order", 30},
         {"bindings", {{{"parameter", "ParamAngleX"}, {"property", "rotation"}, {"keys", {{-30, -10}, {30, 10}}}}}}},
        {{"id", "outfit1"}, {"parent", "body"}, {"picture", "outfit"}, {"order", 20}},
        {{"id", "outfit3"},
         {"parent", "body"},
         {"picture", "outfit"},
         {"order", 21},
         {"bindings", shownBy(l + "_3_p")}},
        {{"id", "ribbon"}, {"parent", "head"}, {"picture", "ribbon"}, {"order", 40}, {"bindings", shownBy(l + "_2_h")}},
    });
    return {{"format", 1},
            {"name", l},
            {"canvas", {{"width", 200}, {"height", 400}, {"pixelsPerUnit", 100}, {"origin", {100, 0}}}},
            {"parameters", params},
            {"parts", parts},
            {"lookAt",
             {{"smoothTime", 0.05},
              {"parameters",
               {{{"parameter", "ParamAngleX"}, {"axis", "x"}, {"factor", 30}},
                {{"parameter", "ParamAngleY"}, {"axis", "y"}, {"factor", 30}}}}}}};
}

// Goes through the real parser, so a mistake in the description fails the test with the parser's
// message. The result is null in that case.
inline std::shared_ptr<const engine::model2d::ModelTemplate> modelTemplate(char letter) {
    // Answers each picture name with a plain 50 by 50 sprite, so the model needs no image files.
    auto pictures = [](std::string_view name) {
        auto s = std::make_shared<engine::media::Sprite>();
        s->name = std::string(name);
        s->width = 50;
        s->height = 50;
        return std::shared_ptr<const engine::media::Sprite>(s);
    };
    std::string error;
    auto t = engine::model2d::ModelTemplate::parse(modelJson(letter).dump(), pictures, &error);
    EXPECT_TRUE(t) << error;
    return t;
}

// A clip holding `parameter` at `value` (no fades unless asked).
inline std::string clipJson(const std::string& parameter, float value, float duration = 1, float fadeIn = 0,
                            float fadeOut = 0) {
    // Two keys of equal value at the start and at the end keep the curve flat, so the parameter
    // has the same value whenever a test samples the clip.
    return Json{{"format", 1},
                {"duration", duration},
                {"fadeIn", fadeIn},
                {"fadeOut", fadeOut},
                {"curves", {{{"parameter", parameter}, {"keys", {{0, value}, {duration, value}}}}}}}
        .dump();
}

// Holds every item switch of the letter at 0.5, so a frame's writes show: 1 switched on,
// 0 switched off, 0.5 left as animated.
inline std::shared_ptr<const engine::model2d::MotionClip> probeClip(char letter) {
    // 0.5 lies between the two values a controller writes, so an untouched switch can be told from
    // one set to 0 or 1. The keys span the whole clip and there are no fades, so the value holds
    // throughout.
    Json curves = Json::array();
    for (const std::string& item : kItems)
        curves.push_back({{"parameter", std::string(1, letter) + item}, {"keys", {{0, 0.5}, {1, 0.5}}}});
    Json clip{{"format", 1}, {"duration", 1}, {"fadeIn", 0}, {"fadeOut", 0}, {"curves", curves}};
    std::string error;
    auto c = engine::model2d::MotionClip::parse(clip.dump(), "probe", &error);
    EXPECT_TRUE(c) << error;
    return c;
}

// A motion bundle of clips "1" … "4": clip n holds ParamAngleY at n, lasting n seconds.
inline std::shared_ptr<engine::bundle::Bundle> motionBundle(const std::string& name) {
    // The differing numbers identify the clip that is playing: clip 3 sits at
    // motions/3.motion.json, holds the angle at 3 and lasts 3 seconds. The values stay well inside
    // the parameter's range of 30 either way.
    std::vector<engine::bundle::BundleFile> files;
    for (int n = 1; n <= 4; ++n)
        files.push_back({"motions/" + std::to_string(n) + ".motion.json", clipJson("ParamAngleY", float(n), float(n))});
    std::string error;
    // Packs the files and reads them back from bytes, so the tests use a bundle that passed
    // through the same reader as a downloaded one.
    auto bundle = engine::bundle::Bundle::fromBytes(engine::bundle::packBundle(files, &error), name, &error);
    EXPECT_TRUE(bundle) << error;
    return bundle;
}

// A scene with a parent node for models, in which models are placed as the placer does.
class CharacterStage {
public:
    testing_support::TestWorld t;

    // The scene name is a parameter because some controllers depend on it: the room costumes act
    // in MyMaid and do nothing in Story.
    explicit CharacterStage(const std::string& scene = "Story") {
        EXPECT_TRUE(t.world.scenes().loadFromText(scene, R"({"nodes": [ { "name": "ModelPos" } ]})"));
    }
    // Clears the static state of the model loader so that it does not leak into the next test.
    // This body runs before the member t is destroyed, so the world still exists at that point.
    ~CharacterStage() { game::Model_Down_New::ForgetAll(); }

    // A model node named after the letter under ModelPos, with these controllers.
    Node& place(char letter, std::initializer_list<std::string> controllers, bool shown = true) {
        Node& node = t.find("ModelPos")->createChild(std::string(1, letter));
        // Visibility is set before the controllers are added, so a model placed hidden does not
        // start them. The model component comes next, ahead of the controllers that work on it.
        node.setShown(shown);
        node.add<engine::scene::ModelComponent>(modelTemplate(letter));
        for (const std::string& c : controllers) EXPECT_TRUE(t.world.scenes().addController(node, c)) << c;
        return node;
    }
    static engine::model2d::Model& model(Node& node) { return node.get<engine::scene::ModelComponent>()->model(); }
    // A parameter the model lacks reads as -1. Item switches range from 0 to 1, so a wrong id
    // cannot pass for a real switch value.
    static float param(Node& node, const std::string& id) { return model(node).findParameter(id).value_or(-1); }
    void frame() { t.world.runFrame(); }
};

} // namespace characters_test
