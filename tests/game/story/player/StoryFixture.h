// The story scene for scene tests: the real layout, a fake script server, the class-wide
// story position reset, the episode end counted and the stage
// commands recorded.
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/Widgets.h"
#include "engine/storage/Prefs.h"
#include "game/ClassWideState.h"
#include "game/Controllers.h"
#include "game/settings/SettingManager.h"
#include "game/startup/InitManager.h"
#include "game/startup/MainManager.h"
#include "game/story/player/GetScript.h"
#include "game/story/player/ScriptLine.h"
#include "game/story/progress/StoryManager.h"
#include "tests/support/TestWorld.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace story_test {

using engine::scene::Button;
using engine::scene::Image;
using engine::scene::Label;
using engine::scene::Node;
using engine::scene::Slider;
using engine::scene::Toggle;
using game::GetScript;
using game::StoryManager;

inline std::string ScriptUrl(const std::string& script = "get_script.php", const std::string& mode = "",
                             const std::string& story = "main", const std::string& ch = "1",
                             const std::string& ep = "1") {
    return testing_support::kTestApiBase + script + "?mode=" + mode + "&story=" + story + "&character=" + ch +
           "&episode=" + ep;
}

inline std::string ScriptAnswer(const std::string& content, const std::string& story = "main",
                                const std::string& ch = "1", const std::string& ep = "1",
                                const std::string& title = "첫 만남") {
    nlohmann::json row = {{"story", story}, {"character", ch}, {"episode", ep}, {"title", title}, {"content", content}};
    return nlohmann::json{{"data", nlohmann::json::array({row})}}.dump(-1, ' ', false,
                                                                       nlohmann::json::error_handler_t::replace);
}

inline std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

// Puts the class-wide story state back to a fresh run's, with a signed-in player.
inline void ResetStoryState() {
    game::ResetClassWideState();
    game::InitManager::userName = "김철수";
    game::InitManager::lastName = "철수";
    game::MainManager::NewStart = false;
}

class StoryScene {
public:
    testing_support::TestWorld t;
    int ends = 0;                    // StoryManager::endEpisode calls
    std::vector<std::string> staged; // stage commands in the order they were applied

    StoryScene() {
        game::RegisterControllers();
        ResetStoryState();
        StoryManager::endEpisode = [this] { ++ends; };
        auto rec = [this](std::string what) {
            return [this, what](GetScript&, const std::string& a) { staged.push_back(what + " " + a); };
        };
        game::StageCommands s;
        s.place = rec("place");
        s.background = rec("background");
        s.subImage = rec("sub");
        s.effectSound = rec("effect");
        s.music = rec("music");
        s.illustration = rec("illust");
        s.character = [this](GetScript&, const std::string& l, const std::string& m) {
            staged.push_back("character " + l + " " + m);
        };
        s.hideCharacters = [this](GetScript&) { staged.push_back("hide characters"); };
        s.costume = [this](GetScript&, const std::string& l, const std::string& id, const std::string& w) {
            staged.push_back("costume " + l + " " + id + " " + w);
        };
        s.storyPreview = [this](GetScript&) { staged.push_back("preview"); };
        GetScript::stage = s;
    }
    ~StoryScene() {
        GetScript::stage = game::StageCommands::LogOnly();
        StoryManager::endEpisode = [] {};
    }

    // Serves `content` as the current episode's script and loads the scene; returns once
    // the lines have arrived (and the first line, at cursor 0, has been started).
    void Play(const std::string& content, const std::string& url = ScriptUrl()) {
        t.fake.on(url, ScriptAnswer(content, StoryManager::story, StoryManager::ch, StoryManager::ep));
        ASSERT_TRUE(t.load("Story"));
        ASSERT_TRUE(t.world.runUntil([&] { return gs().LineCount() > 0; }, 5)) << t.fake.describe();
    }
    void PlayLines(const std::vector<std::string>& lines) { Play(Lines(lines)); }

    GetScript& gs() { return *GetScript::ins; }
    Node& node(const std::string& name) {
        Node* n = t.find(name);
        EXPECT_NE(n, nullptr) << name;
        return *n;
    }
    template <class T> T& w(const std::string& name) { return *node(name).get<T>(); }
    std::string text() { return w<Label>("ScriptText").text; }
    bool shown(const std::string& name) { return node(name).shown(); }
    double now() { return t.world.clock().time(); }
    void frames(int n) { t.world.runFrames(n); }
    // Runs frames until no line is being typed (the typing task has finished).
    void untilTyped() {
        ASSERT_TRUE(t.world.runUntil([&] { return !gs().isPrintText; }, 30));
    }
    // A tap on the story screen.
    bool tap() { return t.press("TouchButton"); }
};

} // namespace story_test
