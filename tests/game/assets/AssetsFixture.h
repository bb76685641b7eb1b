// Shared pieces of the asset tests: real bundles made with the packer (pictures, sound
// clips, model templates and motion clips of the seven characters), small scene layouts
// with the loaders' nodes, a recording story player and room, and a reset of the
// class-wide state between cases.
#pragma once
#include "engine/bundle/Bundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/media/Image.h"
#include "engine/scene/Controller.h"
#include "engine/scene/SceneManager.h"
#include "game/ClassWideState.h"
#include "game/Controllers.h"
#include "game/assets/Instantiate_Model.h"
#include "game/assets/ModelBundleTable.h"
#include "game/assets/Model_Down.h"
#include "game/assets/Model_Down_New.h"
#include "game/assets/Resource_Down.h"
#include "game/settings/SettingManager.h"
#include "game/startup/InitManager.h"
#include "game/story/player/GetScript.h"
#include "game/story/progress/StoryManager.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestWorld.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace assets_test {

using engine::bundle::Bundle;
using engine::bundle::BundleFile;
using Json = nlohmann::json;

inline std::string Png(int w = 4, int h = 4) { return testing_support::FlatPng(w, h, 180); }

// A silent mono WAV of `seconds` at 8 kHz.
inline std::string Wav(double seconds) { return testing_support::SilentWav(seconds); }

inline std::string Pack(std::vector<BundleFile> files) {
    std::string error;
    std::string bytes = engine::bundle::packBundle(std::move(files), &error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

inline std::shared_ptr<Bundle> Open(const std::string& bytes, const std::string& name) {
    std::string error;
    auto b = Bundle::fromBytes(bytes, name, &error);
    EXPECT_TRUE(b) << error;
    return b;
}

// The four bundles of an episode: pictures "bg1", "bg2" / "sub1"; clips "bgm1", "bgm2" / "door", "bell".
inline std::string BackgroundBytes() { return Pack({{"bg/bg1.png", Png()}, {"bg/bg2.jpg", Png()}}); }
inline std::string SubImgBytes() { return Pack({{"sub1.png", Png()}}); }
inline std::string BacksoundBytes() { return Pack({{"bgm1.wav", Wav(2)}, {"bgm2.wav", Wav(2)}}); }
inline std::string EffectsoundBytes() { return Pack({{"door.wav", Wav(1)}, {"bell.wav", Wav(1)}}); }

// Character L's model: parameters L_1_p (base outfit switch), L_3_p, and a part per outfit.
inline std::string ModelJson(char letter) {
    std::string l(1, letter);
    Json j = {
        {"format", 1},
        {"name", l},
        {"canvas", {{"width", 200}, {"height", 400}, {"pixelsPerUnit", 100}, {"origin", {100, 0}}}},
        {"parameters",
         {{{"id", "ParamAngleX"}, {"min", -30}, {"max", 30}, {"default", 0}},
          {{"id", l + "_1_p"}, {"min", 0}, {"max", 1}, {"default", 0}},
          {{"id", l + "_3_p"}, {"min", 0}, {"max", 1}, {"default", 0}}}},
        {"parts",
         {{{"id", "body"}, {"picture", "body"}, {"pivot", {0.5, 0}}, {"position", {100, 0}}, {"order", 10}},
          {{"id", "outfit3"},
           {"parent", "body"},
           {"picture", "outfit"},
           {"order", 20},
           {"bindings",
            {{{"parameter", l + "_3_p"},
              {"property", "opacity"},
              {"interpolation", "step"},
              {"keys", {{0, 0}, {0.5, 1}}}}}}}}},
    };
    return j.dump();
}

inline std::string MotionJson(float duration) {
    return Json{{"format", 1}, {"duration", duration}, {"loop", true}, {"curves", Json::array()}}.dump();
}

inline std::string ModelBytes(char letter) {
    return Pack({{std::string(1, letter) + ".model.json", ModelJson(letter)},
                 {"pics/body.png", Png(20, 40)},
                 {"pics/outfit.png", Png(20, 40)}});
}
inline std::string MotionBytes() { return Pack({{"1.motion.json", MotionJson(2)}, {"2.motion.json", MotionJson(1)}}); }

// The fourteen names in table order, and the bytes each is served with.
inline const std::vector<std::string>& BundleNames() {
    static const std::vector<std::string> names = [] {
        auto all = game::ModelBundleNameStrings();
        return std::vector<std::string>(all.begin(), all.end());
    }();
    return names;
}
inline std::string BytesOf(const std::string& name) {
    return name.ends_with("_motion") ? MotionBytes() : ModelBytes(char(name[0] - 'a' + 'A'));
}

// Loads all seven model bundles and motion bundles into Model_Down_New's fields.
inline void LoadAllModelBundles() {
    for (const std::string& n : BundleNames()) *game::Model_Down_New::BundleField(n) = Open(BytesOf(n), n);
}

// A fresh run's class-wide state, positioned on episode m-1-3.
inline void ResetAssetState() {
    game::ResetClassWideState();
    game::StoryManager::ep = "3";
    game::StoryManager::assetUrl = "m-1-3";
}

// Stands in for the story player's restore, which this suite does not exercise: counts
// the calls and notes how many stage models were placed at each.
class RecordingStoryPlayer : public engine::scene::ControllerOf<RecordingStoryPlayer> {
public:
    static inline std::vector<double> calls;       // game time of each LoadSet
    static inline std::vector<std::size_t> placed; // stage models placed at each
    static void describe(engine::scene::Operations<RecordingStoryPlayer>& ops) {
        ops.add("LoadSet", &RecordingStoryPlayer::LoadSet);
    }
    void LoadSet();
};

// Stands in for the character room's selection.
class RecordingRoom : public engine::scene::ControllerOf<RecordingRoom> {
public:
    static inline std::vector<int> selected;
    static inline std::vector<bool> anyModelShown; // at the time of each selection
    static void describe(engine::scene::Operations<RecordingRoom>& ops) {
        ops.add("SelectCharacter", &RecordingRoom::SelectCharacter);
    }
    void SelectCharacter(int n);
};

// Registers the recorders under the names the loaders call ("GetScript", "SelectMaid").
inline void UseRecorders() {
    RecordingStoryPlayer::calls.clear();
    RecordingStoryPlayer::placed.clear();
    RecordingRoom::selected.clear();
    RecordingRoom::anyModelShown.clear();
    auto& r = engine::scene::ControllerRegistry::instance();
    r.add<RecordingStoryPlayer>("GetScript");
    r.add<RecordingRoom>("SelectMaid");
}

// The loaders' part of the story scene, with its two loading overlays (as in Story.json).
std::string StoryLayout(const std::string& scene = "Story");
// The character room: ModelPos, the loading panel and the room controller.
std::string RoomLayout();
// A scene carrying the simple model loader.
std::string ModelDownLayout(const std::string& scene);
// A start-up-like scene carrying the model-bundle loader.
std::string ModelLoaderLayout();

// A test world with fresh class-wide state.
class AssetWorld {
public:
    testing_support::TestWorld t;
    AssetWorld() {
        ResetAssetState();
        game::RegisterControllers();
    }
    ~AssetWorld() { ResetAssetState(); }
    std::string cdn(const std::string& path) const { return testing_support::kTestAssetBase + path; }
    engine::scene::Node& node(const std::string& name) {
        engine::scene::Node* n = t.find(name);
        EXPECT_NE(n, nullptr) << name;
        static engine::scene::Node missing("missing");
        return n ? *n : missing;
    }
    bool shown(const std::string& name) { return node(name).shown(); }
    double now() { return t.world.clock().time(); }
    bool loadText(const std::string& scene, const std::string& layout) {
        t.world.scenes().addLayout(scene, layout);
        return t.load(scene);
    }
};

} // namespace assets_test
