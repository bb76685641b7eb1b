// Seven models of 60 parameters and 120 parts, each playing a looping clip, with ten
// costume parameters set by id after animation and a draw list built every frame — the
// frame's model work with everything on, and with look-at and physics off.
#include "engine/model2d/Model.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace engine::model2d;
using Json = nlohmann::json;

namespace {

constexpr int kModels = 7;
constexpr int kParameters = 60;
constexpr int kParts = 120;
// Together with the 18 names in kFace these make 48 parameters; modelJson fills up to kParameters
// with "Extra" ones.
constexpr int kItems = 30;         // switch parameters for outfits and accessories
constexpr int kCostumeWrites = 10; // set every frame after animation
constexpr float kFrame = 1.0f / 60;

// The order matters, because other code picks names by index: the clip animates the first 12, and
// entries 12 to 17, the hair, are the physics outputs and turn the hair parts.
const char* const kFace[] = {"AngleX",   "AngleY",   "AngleZ", "BodyX", "EyeLOpen", "EyeROpen",
                             "EyeBallX", "EyeBallY", "Breath", "BrowL", "BrowR",    "Mouth",
                             "Hair1",    "Hair2",    "Hair3",  "Hair4", "Hair5",    "Hair6"};

std::string item(int i) { return "Item_" + std::to_string(i); }

// Builds one model description as JSON. Only the name depends on m, so the models carry equal
// work.
Json modelJson(int m) {
    Json params = Json::array();
    auto param = [&](const std::string& id, float lo, float hi, float def) {
        params.push_back({{"id", id}, {"min", lo}, {"max", hi}, {"default", def}});
    };
    for (const char* f : kFace) {
        const std::string id = f;
        // The test for "Open" keeps EyeBallX and EyeBallY out of this case: they need the range -1
        // to 1 and rest at 0, while an eye rests open at 1.
        if (id.rfind("Eye", 0) == 0 && id.find("Open") != std::string::npos) param(id, 0, 1, 1);
        else if (id.rfind("Angle", 0) == 0 || id == "BodyX") param(id, -30, 30, 0);
        else param(id, -1, 1, 0);
    }
    for (int i = 0; i < kItems; ++i) param(item(i), 0, 1, 0);
    // Numbering goes on from the parameters already there, so the ids run from Extra48 to Extra59.
    // clipJson names some of them and has to stay within that range.
    for (int i = static_cast<int>(params.size()); i < kParameters; ++i) param("Extra" + std::to_string(i), -1, 1, 0);

    // body → torso → head → 40 face parts; torso → 50 outfit/accessory parts; head → 25 hair parts.
    Json parts = Json::array();
    auto part = [&](const std::string& id, const std::string& parent, int order, Json bindings) {
        Json p = {{"id", id},
                  {"picture", "pic"},
                  {"pivot", {0.5, 0.2}},
                  {"position", {3.0 * (order % 7), 10.0}},
                  {"order", order},
                  {"bindings", std::move(bindings)}};
        if (!parent.empty()) p["parent"] = parent;
        parts.push_back(std::move(p));
    };
    // The plain form maps -30, 0 and 30 to lo, 0 and hi, the range of the angle parameters. With
    // step set, lo and hi are ignored and the property goes from 0 to 1 once the parameter reaches
    // 0.5.
    auto bind = [](const std::string& param, const char* property, float lo, float hi, bool step = false) {
        Json b = {{"parameter", param}, {"property", property}, {"keys", {{-30, lo}, {0, 0}, {30, hi}}}};
        if (step)
            b = {{"parameter", param}, {"property", property}, {"interpolation", "step"}, {"keys", {{0, 0}, {0.5, 1}}}};
        return b;
    };
    part("body", "", 0, Json::array({bind("BodyX", "x", -20, 20)}));
    part("torso", "body", 1, Json::array({bind("BodyX", "rotation", -5, 5)}));
    part("head", "torso", 2, Json::array({bind("AngleZ", "rotation", -10, 10), bind("AngleX", "x", -8, 8)}));
    // Counts the parts made so far, starting after body, torso and head. It stands at 93 after the
    // next two loops, so the last one adds 27 hair parts to reach kParts.
    int n = 3;
    for (int i = 0; i < 40; ++i, ++n)
        part("face" + std::to_string(i), "head", 100 + i,
             Json::array({bind(i % 2 ? "AngleX" : "AngleY", i % 2 ? "x" : "y", -6, 6)}));
    // The 50 parts share 30 switches: items 0 to 19 drive two parts each, items 20 to 29 one. The
    // ten items in Scene::costume therefore turn on 17 of these parts.
    for (int i = 0; i < 50; ++i, ++n)
        part("wear" + std::to_string(i), "torso", 50 + i, Json::array({bind(item(i % kItems), "opacity", 0, 0, true)}));
    for (; n < kParts; ++n)
        part("hair" + std::to_string(n), "head", 200 + n,
             Json::array({bind(kFace[12 + n % 6], "rotation", -1, 1), bind("AngleX", "x", -3, 3)}));

    Json physics = Json::array();
    // Each chain takes the same head angles and moves its own pair of hair parameters: Hair1 and
    // Hair2, then Hair3 and Hair4, then Hair5 and Hair6. Rising stiffness (60, 70, 80) makes them
    // swing differently.
    for (int c = 0; c < 3; ++c)
        physics.push_back(
            {{"stiffness", 60 + 10 * c},
             {"damping", 5},
             {"inputs", {{{"parameter", "AngleX"}, {"scale", 1}}, {{"parameter", "AngleZ"}, {"scale", 0.5}}}},
             {"outputs",
              {{{"parameter", kFace[12 + 2 * c]}, {"scale", 0.05}},
               {{"parameter", kFace[13 + 2 * c]}, {"scale", 0.05}}}}});
    return {{"format", 1},
            {"name", "M" + std::to_string(m)},
            {"canvas", {{"width", 1024}, {"height", 2048}, {"pixelsPerUnit", 1024}}},
            {"parameters", params},
            {"parts", parts},
            {"blink", {{"parameters", {"EyeLOpen", "EyeROpen"}}}},
            {"breath", {{{"parameter", "Breath"}, {"offset", 0.5}, {"amplitude", 0.5}, {"period", 3.5}}}},
            {"lookAt",
             {{"parameters",
               {{{"parameter", "AngleX"}, {"axis", "x"}, {"factor", 30}},
                {{"parameter", "AngleY"}, {"axis", "y"}, {"factor", 30}},
                {{"parameter", "EyeBallX"}, {"axis", "x"}, {"factor", 1}},
                {{"parameter", "EyeBallY"}, {"axis", "y"}, {"factor", 1}}}}}},
            {"physics", physics}};
}

// An idle-like clip: 20 parameter curves of 8 keys each over 4 s, looping.
Json clipJson() {
    Json curves = Json::array();
    for (int c = 0; c < 20; ++c) {
        Json keys = Json::array();
        // Eight keys leave seven gaps, so dividing by 7 puts the last key exactly at the 4 s
        // duration. Adding c shifts the wave, so the curves differ.
        for (int k = 0; k < 8; ++k) keys.push_back({k * 4.0 / 7, 10 * std::sin(k + c)});
        // Curves 0 to 11 take the face names before the hair, which is left to physics; curves 12
        // to 19 take Extra52 to Extra59.
        curves.push_back(
            {{"parameter", c < 12 ? std::string(kFace[c]) : "Extra" + std::to_string(40 + c)}, {"keys", keys}});
    }
    return {{"format", 1}, {"duration", 4}, {"loop", true}, {"curves", curves}};
}

// Holds the models and what drives them in a frame. The look target callbacks keep a pointer to
// this object, so a Scene must stay where it was built.
struct Scene {
    std::vector<std::unique_ptr<Model>> models;
    std::vector<std::string> costume; // ids, as the game's controllers pass them
    Vec2 target{0.3f, -0.2f};

    explicit Scene(bool lookAtAndPhysics) {
        auto sprite = std::make_shared<engine::media::Sprite>();
        sprite->width = 128;
        sprite->height = 256;
        // Whatever name a part asks for, it gets the same sprite, which has a size and no pixels
        // set here: the benchmark builds draw lists and draws nothing.
        const PictureLookup pictures = [sprite](std::string_view) { return sprite; };
        std::string error;
        auto clip = MotionClip::parse(clipJson().dump(), "1", &error);
        if (!clip) fail(error);
        for (int m = 0; m < kModels; ++m) {
            auto t = ModelTemplate::parse(modelJson(m).dump(), pictures, &error);
            if (!t) fail(error);
            auto model = std::make_unique<Model>(t, 11 + m);
            model->motions().play(clip, MotionController::kPriorityIdle, true);
            // Reads target at each call, so the change runFrames makes between frames reaches all
            // the models.
            model->setLookTarget([this] { return std::optional<Vec2>(target); });
            model->setLookAtEnabled(lookAtAndPhysics);
            model->setPhysicsEnabled(lookAtAndPhysics);
            models.push_back(std::move(model));
        }
        // Every third item, 0 to 27, which stays below kItems.
        for (int i = 0; i < kCostumeWrites; ++i) costume.push_back(item(i * 3));
    }

    // Ends the program, since there is nothing to measure without a clip or a template; the
    // callers rely on it not returning before they use the pointer they checked.
    [[noreturn]] static void fail(const std::string& error) {
        std::fprintf(stderr, "bench_model2d: %s\n", error.c_str());
        std::exit(1);
    }

    std::size_t frame() {
        std::size_t drawn = 0;
        for (auto& m : models) {
            // The costume is written after the update and before the draw list, so the list is
            // built with these values whatever the animation did.
            m->update(kFrame);
            for (const std::string& id : costume) m->setParameter(id, 1);
            drawn += m->buildDrawList().size();
        }
        return drawn;
    }
};

void runFrames(benchmark::State& state, bool lookAtAndPhysics) {
    Scene scene(lookAtAndPhysics);
    std::size_t drawn = 0;
    for (auto _ : state) {
        scene.target.x = -scene.target.x; // keep look-at and the chains moving
        drawn = scene.frame();
        benchmark::DoNotOptimize(drawn);
    }
    // The count from the last frame, reported so that a change in how much is drawn shows up
    // beside the time.
    state.counters["drawn"] = static_cast<double>(drawn);
}

void BM_SevenModelsFrame(benchmark::State& state) { runFrames(state, true); }
void BM_SevenModelsFrameNoLookAtNoPhysics(benchmark::State& state) { runFrames(state, false); }

void BM_ParseTemplate(benchmark::State& state) {
    // The JSON is turned into text once, outside the loop, so the time covers parsing that text
    // and building the template.
    const std::string text = modelJson(0).dump();
    auto sprite = std::make_shared<engine::media::Sprite>();
    const PictureLookup pictures = [sprite](std::string_view) { return sprite; };
    for (auto _ : state) benchmark::DoNotOptimize(ModelTemplate::parse(text, pictures));
}

// Repeats the request on one model without updating it in between, so this is the cost of play()
// alone, made at normal priority over the idle clip that Scene started.
void BM_PlayRequest(benchmark::State& state) {
    Scene scene(true);
    auto clip = MotionClip::parse(clipJson().dump(), "2");
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.models[0]->motions().play(clip, MotionController::kPriorityNormal, true));
}

} // namespace

BENCHMARK(BM_SevenModelsFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SevenModelsFrameNoLookAtNoPhysics)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseTemplate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayRequest)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
