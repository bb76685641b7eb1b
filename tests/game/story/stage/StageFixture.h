// The story scene with its real layout and controllers for stage tests: the episode's
// four bundles held (pictures, clips) and the seven model bundles loaded, all packed with
// the bundle writer; a fake server for the script and the gallery registration; fast text,
// so one tap shows one line at once.
#pragma once
#include "engine/bundle/Bundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/Log.h"
#include "engine/media/Image.h"
#include "engine/scene/AudioPlayer.h"
#include "engine/scene/ModelComponent.h"
#include "engine/scene/Widgets.h"
#include "game/ClassWideState.h"
#include "game/Controllers.h"
#include "game/assets/Instantiate_Model.h"
#include "game/assets/Model_Down_New.h"
#include "game/assets/Resource_Down.h"
#include "game/characters/Motion.h"
#include "game/settings/SettingManager.h"
#include "game/startup/InitManager.h"
#include "game/startup/MainManager.h"
#include "game/story/player/GetScript.h"
#include "game/story/progress/StoryManager.h"
#include "game/story/stage/StoryStage.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestWorld.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace stage_test {

using engine::bundle::Bundle;
using engine::bundle::BundleFile;
using engine::scene::Node;
using game::GetScript;
using game::StoryManager;
using Json = nlohmann::json;

inline const std::string kAsset = "m-1-1";
inline const std::string kGalleryUrl = testing_support::kTestApiBase + "set_proceed.php";
inline std::string ScriptUrl(const std::string& ch) {
    return testing_support::kTestApiBase + "get_script.php?mode=&story=main&character=" + ch + "&episode=1";
}

inline std::string Png(int w = 4, int h = 4) { return testing_support::FlatPng(w, h, 200); }

// A silent mono WAV of `seconds` at 8 kHz.
inline std::string Wav(double seconds) { return testing_support::SilentWav(seconds); }

inline std::shared_ptr<Bundle> Packed(std::vector<BundleFile> files, const std::string& name) {
    std::string error;
    std::string bytes = engine::bundle::packBundle(std::move(files), &error);
    EXPECT_FALSE(bytes.empty()) << error;
    auto bundle = Bundle::fromBytes(bytes, name, &error);
    EXPECT_TRUE(bundle) << error;
    return bundle;
}

// Character L's model: the outfit switches L_1_p (base), L_3_p, L_7_p and a head angle
// that the motions drive.
inline std::string ModelJson(char letter) {
    const std::string l(1, letter);
    Json params = Json::array();
    for (const char* item : {"_1_p", "_3_p", "_7_p"})
        params.push_back({{"id", l + item}, {"min", 0}, {"max", 1}, {"default", 0}});
    params.push_back({{"id", "ParamAngleY"}, {"min", 0}, {"max", 10}, {"default", 0}});
    return Json{
        {"format", 1},
        {"name", l},
        {"canvas", {{"width", 200}, {"height", 400}, {"pixelsPerUnit", 100}, {"origin", {100, 0}}}},
        {"parameters", params},
        {"parts", {{{"id", "body"}, {"picture", "body"}, {"pivot", {0.5, 0}}, {"position", {100, 0}}, {"order", 10}}}}}
        .dump();
}

// Clip n holds ParamAngleY at n.
inline std::string ClipJson(int n) {
    return Json{
        {"format", 1}, {"duration", 1}, {"curves", {{{"parameter", "ParamAngleY"}, {"keys", {{0, n}, {1, n}}}}}}}
        .dump();
}

struct Episode {
    bool background = true, subimg = true, backsound = true, effectsound = true;
    std::string models = "ABCDEFG"; // letters whose model bundles are loaded
};

// Puts the class-wide state back to a fresh run's, positioned on kAsset.
inline void ResetRun() {
    game::ResetClassWideState();
    game::MainManager::NewStart = false;
    StoryManager::assetUrl = kAsset;
}

class StageScene {
public:
    testing_support::TestWorld t;

    explicit StageScene(const Episode& e = {}) {
        game::RegisterControllers();
        ResetRun();
        StoryManager::endEpisode = [] {};
        auto hold = [](const char* suffix, std::shared_ptr<Bundle> b) {
            game::Resource_Down::values[kAsset + suffix] = b;
        };
        if (e.background)
            hold("-background", Packed({{"bg/bg1.png", Png()}, {"bg/bg2.png", Png()}, {"illust/ill1.png", Png()}},
                                       kAsset + "-background"));
        if (e.subimg) hold("-subimg", Packed({{"sub1.png", Png()}, {"sub2.png", Png()}}, kAsset + "-subimg"));
        if (e.backsound)
            hold("-backsound", Packed({{"bgm1.wav", Wav(3)}, {"bgm2.wav", Wav(3)}}, kAsset + "-backsound"));
        if (e.effectsound)
            hold("-effectsound", Packed({{"door.wav", Wav(0.5)}, {"bell.wav", Wav(0.5)}}, kAsset + "-effectsound"));
        for (char letter : e.models) {
            const std::string l(1, char(letter - 'A' + 'a'));
            *game::Model_Down_New::BundleField(l) =
                Packed({{std::string(1, letter) + ".model.json", ModelJson(letter)}, {"body.png", Png(20, 40)}}, l);
            *game::Model_Down_New::BundleField(l + "_motion") =
                Packed({{"1.motion.json", ClipJson(1)}, {"2.motion.json", ClipJson(2)}, {"3.motion.json", ClipJson(3)}},
                       l + "_motion");
        }
        t.prefs.setString("scriptspeed", "fast");
        t.fake.on(kGalleryUrl, "ok");
    }
    ~StageScene() {
        engine::Log::close();
        ResetRun();
    }

    // Serves the lines as the script of episode 1 of character `ch`'s main story, loads the
    // scene and waits until loading is over and the first line is shown.
    void Play(const std::vector<std::string>& lines, const std::string& ch = "1") {
        StoryManager::ch = ch;
        std::string content;
        for (std::size_t i = 0; i < lines.size(); ++i) content += (i ? "\n" : "") + lines[i];
        Json row = {{"story", "main"}, {"character", ch}, {"episode", "1"}, {"title", "연습"}, {"content", content}};
        t.fake.on(ScriptUrl(ch), Json{{"data", Json::array({row})}}.dump());
        ASSERT_TRUE(t.load("Story"));
        ASSERT_TRUE(t.world.runUntil(
            [&] {
                return GetScript::ins && GetScript::ins->LineCount() > 0 && !t.find("lodintUI1")->shown() &&
                       !t.find("lodintUI2")->shown();
            },
            10))
            << t.fake.describe();
        t.world.runFrames(2);
    }
    bool Tap() {
        bool pressed = t.press("TouchButton");
        t.world.runFrame();
        return pressed;
    }
    // Sends the device log to a file from now on; LogLines reads what arrived since.
    void CaptureLog() {
        m_log = t.dir.file("device.log");
        ASSERT_TRUE(engine::Log::open(m_log));
    }
    std::vector<std::string> LogLines(const std::string& containing) const {
        std::vector<std::string> out;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);)
            if (line.find(containing) != std::string::npos) out.push_back(line);
        return out;
    }

    Node& node(const std::string& name) {
        Node* n = t.find(name);
        EXPECT_NE(n, nullptr) << name;
        static Node missing("missing");
        return n ? *n : missing;
    }
    bool shown(const std::string& name) { return node(name).shown(); }
    std::string text(const std::string& name) { return node(name).get<engine::scene::Label>()->text; }
    std::string sprite(const std::string& name) { return node(name).get<engine::scene::Image>()->spriteName(); }
    // The names of the stage models that are shown, in order.
    std::string shownModels() {
        std::string out;
        for (Node* m : game::StoryStage::Models())
            if (m->shown()) out += m->name;
        return out;
    }
    static engine::model2d::Model& model(Node& n) { return n.get<engine::scene::ModelComponent>()->model(); }
    float param(const std::string& letter, const std::string& id) {
        Node* m = game::StoryStage::ModelNamed(letter);
        return m ? model(*m).findParameter(id).value_or(-1) : -1;
    }
    std::string playing(const std::string& player) {
        return node(player).get<engine::scene::AudioPlayer>()->playingName();
    }

private:
    std::string m_log;
};

} // namespace stage_test
