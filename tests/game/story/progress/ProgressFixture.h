// The story scene with its episode flow for progression tests: the stage scene's held
// episode bundles and loaded models, a fake server for the script, the preview, the
// open-story check and record, coins and save slots, and small stand-in scenes for the
// character room and the main screen.
#pragma once
#include "game/server/ServerTool.h"
#include "game/startup/MainManager.h"
#include "game/story/progress/StoryManager.h"
#include "tests/game/story/stage/StageFixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace progress_test {

using engine::net::FakeRequest;
using engine::net::FakeTransport;
using engine::scene::Button;
using engine::scene::Label;
using engine::scene::Node;
using game::GetScript;
using game::StoryManager;
using Json = nlohmann::json;

inline const std::string kApi = testing_support::kTestApiBase;
inline const std::string kUid = "uid-11";

inline std::string ScriptUrl(const std::string& story, const std::string& ch, const std::string& ep) {
    const std::string mode = game::MainManager::Lang != "ko" ? "get_global" : "";
    return kApi + "get_script.php?mode=" + mode + "&story=" + story + "&character=" + ch + "&episode=" + ep;
}
inline std::string PreviewUrl(const std::string& story, const std::string& ch, const std::string& ep,
                              const std::string& mode = "") {
    return kApi + "get_preview.php?story=" + story + "&character=" + ch + "&episode=" + ep + "&mode=" + mode;
}
// The open-story check of the language played ("…_global" with "lang" outside Korean).
inline std::string OpenCheckUrl(const std::string& story, const std::string& ch, const std::string& ep) {
    const std::string& lang = game::MainManager::Lang;
    const std::string url = kApi + "getuser.php?mode=getOpenStory" + (lang != "ko" ? "_global" : "") + "&uid=" + kUid +
                            "&story=" + story + "&ch=" + ch + "&ep=" + ep;
    return lang != "ko" ? url + "&lang=" + lang : url;
}
inline const std::string kBalanceUrl = kApi + "getuser.php?mode=getCoinInfo&uid=" + kUid + "&service=quorvel";
inline const std::string kUpdateCoin = kApi + "update_coin.php";
inline const std::string kSetProceed = kApi + "set_proceed.php";
inline const std::string kUpdateProceed = kApi + "update_proceed.php";
inline std::string SlotTestUrl(int slot) {
    return kSetProceed + "?mode=slotIndexCheck&uid=" + kUid + "&slotIndex=" + std::to_string(slot);
}
inline const std::string kSlotListUrl = kSetProceed + "?mode=countCheck&uid=" + kUid;
inline const std::string kOwnedUrl = kSetProceed + "?mode=userSlotCheck&uid=" + kUid;

// The script answer of an episode with these lines.
inline std::string ScriptAnswer(const std::string& story, const std::string& ch, const std::string& ep,
                                const std::vector<std::string>& lines, const std::string& title = "연습") {
    std::string content;
    for (std::size_t i = 0; i < lines.size(); ++i) content += (i ? "\n" : "") + lines[i];
    Json row = {{"story", story}, {"character", ch}, {"episode", ep}, {"title", title}, {"content", content}};
    return Json{{"data", Json::array({row})}}.dump();
}

// Gives one row in a "data" array, as in {"data":[{"preview":"...","title":"..."}]}.
inline std::string PreviewAnswer(const std::string& title, const std::string& preview) {
    return Json{{"data", Json::array({{{"title", title}, {"preview", preview}}})}}.dump();
}

// The POST requests to `url` whose "mode" field is `mode`.
inline std::vector<FakeRequest> Posts(const FakeTransport& fake, const std::string& url, const std::string& mode) {
    std::vector<FakeRequest> out;
    // The address alone is not enough: update_coin.php takes both "consume_coin" and
    // "set_userOpenStory", so a spend and a record differ only in their mode.
    for (const FakeRequest& r : fake.requestsTo(url))
        if (r.isPost() && r.field("mode") == mode) out.push_back(r);
    return out;
}

// The form's names in order.
inline std::vector<std::string> FieldNames(const FakeRequest& r) {
    std::vector<std::string> out;
    for (const auto& [name, value] : r.form) out.push_back(name);
    return out;
}

class ProgressScene {
public:
    stage_test::StageScene s;
    // Refers into s, which therefore has to be declared first, since members are initialised in
    // the order of their declaration.
    testing_support::TestWorld& t = s.t;

    // The position and the cursor live in static fields that outlast a scene, so they are reset
    // both here and in the destructor to keep one test from leaking into the next.
    explicit ProgressScene(const stage_test::Episode& e = {}) : s(e) {
        ResetPosition();
        StoryManager::endEpisode = [] { StoryManager::EndOfScript(); };
        game::ServerTool::LocalUID = kUid;
        // One node each is enough here, because the tests only ask for the name of the scene they
        // arrived in.
        t.world.scenes().addLayout("MyMaid", R"({"scene": "MyMaid", "nodes": [{"name": "roomStandIn"}]})");
        t.world.scenes().addLayout("Main", R"({"scene": "Main", "nodes": [{"name": "mainStandIn"}]})");
        t.fake.on(kSlotListUrl, "noData");
        t.fake.on(kOwnedUrl, "3");
    }
    ~ProgressScene() {
        ResetPosition();
        StoryManager::endEpisode = [] { StoryManager::EndOfScript(); };
    }
    // Leaves story, ch, ep and assetUrl alone, because Play sets those before each load.
    // Choice_Ch_Prologue goes back to "1", so a test that needs another answer sets it after
    // building the scene.
    static void ResetPosition() {
        StoryManager::previousStory.clear();
        StoryManager::previousCh = "1";
        StoryManager::previousEp = "1";
        StoryManager::previousTitle.clear();
        StoryManager::previousAssetUrl.clear();
        StoryManager::previousNewStory = false;
        StoryManager::Choice_Ch_Prologue = "1";
        GetScript::touchCount = 0;
        GetScript::SelectBoxCount = 0;
    }

    // Sets the position, serves `lines` as its script and loads the scene; returns once the
    // loading is over.
    void Play(const std::string& story, const std::string& ch, const std::string& ep,
              const std::vector<std::string>& lines, const std::string& title = "연습") {
        StoryManager::story = story;
        StoryManager::ch = ch;
        StoryManager::ep = ep;
        StoryManager::assetUrl = stage_test::kAsset; // the held bundles serve every episode here
        t.fake.on(ScriptUrl(story, ch, ep), ScriptAnswer(story, ch, ep, lines, title));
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
    // Serves the preview of the next episode and whether it was opened, then plays to the end.
    void OfferNext(const std::string& story, const std::string& ch, const std::string& ep, bool opened = false) {
        const std::string mode = game::MainManager::Lang != "ko" ? "jp" : "";
        t.fake.on(PreviewUrl(story, ch, ep, mode), PreviewAnswer("다음 화", "미리 보기"));
        t.fake.on(OpenCheckUrl(story, ch, ep), opened ? "true\n" : "false");
    }
    // A new game's prologue played to its end with answer `choice`: the first episode of that
    // character is offered. Its script is held, so the reload can be seen without playing it.
    void ToTheFirstOffer(const std::string& choice, bool opened = false) {
        OfferNext("main", choice, "1", opened);
        StoryManager::Choice_Ch_Prologue = choice;
        game::MainManager::NewStart = true;
        Play("prologue", "0", "0", {"배경@bg1", "캐릭터@A_1", "첫 줄", "둘째 줄"}, "프롤로그");
        ToTheEnd();
        ASSERT_TRUE(shown("NextStoryCanvas")) << t.fake.describe();
        t.fake.hold(ScriptUrl("main", choice, "1"));
    }
    void ToTheEnd() {
        for (int i = 0; i < 200 && GetScript::ins && GetScript::ins->touchCount < GetScript::ins->LineCount(); ++i)
            Tap();
        Tap();
        Frames(3);
    }
    // Chooses `slot` on the open save panel and confirms, the slot test answering `slotTest`
    // and every save "ok".
    void SaveInto(int slot, const std::string& slotTestUrl, const std::string& slotTest) {
        t.fake.on(slotTestUrl, slotTest);
        t.fake.on(kSetProceed, "ok");
        t.fake.on(kUpdateProceed, "ok\n");
        EXPECT_TRUE(Press("slotObj" + std::to_string(slot)));
        EXPECT_TRUE(Press("SaveOk"));
        Frames(4);
    }
    bool Tap() { return s.Tap(); }
    void Frames(int n) { t.world.runFrames(n); }
    bool Press(const std::string& name) {
        bool pressed = t.press(name);
        t.world.runFrames(6);
        return pressed;
    }
    bool shown(const std::string& name) { return s.shown(name); }
    std::string text(const std::string& name) { return s.text(name); }
    StoryManager& sm() { return *StoryManager::ins; }
    std::string scene() { return t.world.scenes().sceneName(); }
    bool nextPressable() { return t.find("NextBtn")->get<Button>()->interactable; }
    std::size_t countOf(const std::string& url, const std::string& mode) { return Posts(t.fake, url, mode).size(); }
};

} // namespace progress_test
