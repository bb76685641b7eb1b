// The shared pieces of every screen: fades and their refusals, the shared popup, the
// persistent button-sound player and the slider hook.
#include "engine/scene/Input.h"
#include "engine/scene/SceneManager.h"
#include "game/Controllers.h"
#include "game/server/Request.h"
#include "game/startup/DontDestroy.h"
#include "game/startup/FadeAni.h"
#include "game/startup/PopupManager.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine::scene;
using game::FadeAni;
using testing_support::TestWorld;

namespace {

// Checks the shared pieces mostly in small scenes written as JSON in the code and run frame by
// frame on the test world's clock. Controllers named in a layout have to be registered before it
// is loaded, so RegisterControllers comes first. FadeAni changes the opacity of its own node. The
// "Persistent" include brings in the popup and the sound player, which stay when scenes change and
// are reached through static ins pointers. The slider's controller reports the end of a drag to a
// settings controller.
constexpr double kFrame = 1.0 / 60.0;

// "Inside" is not hidden itself but sits under a hidden parent, which the refusal test needs. It
// also comes after "Curtain", so its FadeAni is the one that ins points to.
const char* kFadeLayout = R"({
  "scene": "Fades",
  "nodes": [
    { "name": "Curtain", "stretch": true, "color": "#204060ff", "panel": {}, "controllers": ["FadeAni"] },
    { "name": "Closed", "shown": false, "children": [
        { "name": "Inside", "stretch": true, "color": "#000000ff", "panel": {}, "controllers": ["FadeAni"] } ] }
  ]
})";

class Fades : public ::testing::Test {
protected:
    TestWorld t;
    void SetUp() override {
        game::RegisterControllers();
        ASSERT_TRUE(t.world.scenes().loadFromText("Fades", kFadeLayout));
    }
    FadeAni& fade(const std::string& node) { return *t.find(node)->get<FadeAni>(); }
    Node& curtain() { return *t.find("Curtain"); }
    // Runs frames while the fade plays; the seconds it took.
    double runFade(FadeAni& f, std::vector<float>* alphas = nullptr) {
        double start = t.world.clock().time();
        // The 10 second limit is in world time. A fade that does not end leaves the loop with
        // about 10 as its result, so the time checks fail instead of the test hanging.
        while (f.isPlaying && t.world.clock().time() - start < 10) {
            t.world.runFrame();
            if (alphas) alphas->push_back(f.fadeobj->color.a);
        }
        return t.world.clock().time() - start;
    }
};

TEST_F(Fades, FadeInRisesToOpaqueInAboutItsTime) {
    struct Case {
        float animTime;
    } cases[] = {{1.0f}, {0.5f}, {2.0f}};
    for (const auto& c : cases) {
        FadeAni& f = fade("Curtain");
        f.animTime = c.animTime;
        f.StartFadeAnim();
        EXPECT_TRUE(f.isPlaying);
        std::vector<float> alphas{curtain().color.a};
        double took = runFade(f, &alphas);
        // Three frames of slack are 0.05 s, room for the frames in which a fade starts and ends.
        EXPECT_NEAR(took, c.animTime, 3 * kFrame) << c.animTime;
        EXPECT_FLOAT_EQ(curtain().color.a, 1.0f);
        // The first entry was read before a frame had run and may still hold the earlier opacity,
        // so the rise is checked from the second on. In the shortest fade, 0.5 s, one even step at
        // 60 frames a second is about 0.033, well below 0.1.
        EXPECT_LT(alphas[1], 0.1f);
        EXPECT_TRUE(std::is_sorted(alphas.begin() + 1, alphas.end()));
        EXPECT_TRUE(curtain().shownSelf());
        // The colour keeps its red, green and blue.
        EXPECT_NEAR(curtain().color.r, 0x20 / 255.0f, 1e-3);
        EXPECT_NEAR(curtain().color.b, 0x60 / 255.0f, 1e-3);
    }
}

TEST_F(Fades, FadeOutSinksToTransparentAndHides) {
    FadeAni& f = fade("Curtain");
    f.StartFadeOutAnim();
    ASSERT_TRUE(f.isPlaying);
    std::vector<float> alphas;
    double took = runFade(f, &alphas);
    EXPECT_NEAR(took, 1.0, 3 * kFrame);
    EXPECT_FLOAT_EQ(curtain().color.a, 0.0f);
    EXPECT_TRUE(std::is_sorted(alphas.rbegin(), alphas.rend()));
    EXPECT_FALSE(curtain().shownSelf());
}

TEST_F(Fades, RequestsDuringAFadeOrOnAHiddenObjectAreIgnored) {
    // A fade out of an object that is not shown (here: its parent is hidden) does nothing.
    FadeAni& inside = fade("Inside");
    inside.StartFadeOutAnim();
    EXPECT_FALSE(inside.isPlaying);
    EXPECT_FALSE(t.find("Closed")->shownSelf());
    EXPECT_EQ(inside.fadeobj->color.a, 1.0f);

    // A fade in during a fade out is ignored: the fade out goes on to its end.
    FadeAni& f = fade("Curtain");
    f.StartFadeOutAnim();
    t.world.runFrames(20);
    float during = curtain().color.a;
    f.StartFadeAnim();
    t.world.runFrame();
    // A lower opacity alone does not decide it, as a fade in that started over from transparent
    // would be lower too. The hidden curtain at the end shows that the fade out went on.
    EXPECT_LT(curtain().color.a, during);
    runFade(f);
    EXPECT_FALSE(curtain().shownSelf());

    // A fade out during a fade in is ignored too.
    curtain().setShown(true);
    f.StartFadeAnim();
    t.world.runFrames(20);
    during = curtain().color.a;
    f.StartFadeOutAnim();
    t.world.runFrame();
    EXPECT_GT(curtain().color.a, during);
    runFade(f);
    EXPECT_FLOAT_EQ(curtain().color.a, 1.0f);
    EXPECT_TRUE(curtain().shownSelf());
}

// start is the low and end the high opacity for both directions: the fade in stops at 0.6, the
// fade out goes down to 0.2 and still hides the node. A fade that waited for exactly 1 or 0 would
// run into runFade's limit.
TEST_F(Fades, FadeEndsAlsoWhenTheOpacitiesStopShortOfTheEnds) {
    FadeAni& f = fade("Curtain");
    f.end = 0.6f;
    f.StartFadeAnim();
    EXPECT_NEAR(runFade(f), 1.0, 3 * kFrame);
    EXPECT_FALSE(f.isPlaying);
    EXPECT_NEAR(curtain().color.a, 0.6f, 1e-5);
    f.start = 0.2f;
    f.StartFadeOutAnim();
    EXPECT_NEAR(runFade(f), 1.0, 3 * kFrame);
    EXPECT_FALSE(f.isPlaying);
    EXPECT_NEAR(curtain().color.a, 0.2f, 1e-5);
    EXPECT_FALSE(curtain().shownSelf());
}

TEST_F(Fades, LatestControllerIsTheSharedOne) { EXPECT_EQ(FadeAni::ins, &fade("Inside")); }

// ---- the persistent objects ----

class Persistent : public ::testing::Test {
protected:
    TestWorld t;
    void SetUp() override { game::RegisterControllers(); }
    // The hook is set through a free function, outside the world, so it is cleared here while the
    // fixture's world still exists.
    void TearDown() override { game::SetSharedPopupHook(nullptr); }
    const char* kPlain = R"({ "scene": "Plain", "include": ["Persistent"], "nodes": [ { "name": "Here" } ] })";
};

TEST_F(Persistent, SharedPopupShowsTitleAndTextUntilOk) {
    ASSERT_TRUE(t.world.scenes().loadFromText("Plain", kPlain));
    Node* popup = t.find("KeepGoingObject/popup");
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->shown());
    game::ShowSharedPopup("네트워크", "네트워크가 원할하지 않습니다.");
    EXPECT_TRUE(popup->shown());
    EXPECT_EQ(t.widget<Label>("PopupTitle")->text, "네트워크");
    EXPECT_EQ(t.widget<Label>("PopupText")->text, "네트워크가 원할하지 않습니다.");
    EXPECT_EQ(Input::hit(t.world.scenes(), {20, 20})->name, "popup"); // it covers the screen
    ASSERT_TRUE(t.press("OkBtn"));
    EXPECT_FALSE(popup->shown());
}

TEST_F(Persistent, SharedPopupOkRunsItsRetryOnce) {
    ASSERT_TRUE(t.world.scenes().loadFromText("Plain", kPlain));
    int retries = 0;
    game::PopupManager::Show("네트워크", "네트워크가 원할하지 않습니다.", [&] { ++retries; });
    ASSERT_TRUE(t.press("OkBtn"));
    EXPECT_EQ(retries, 1);
    // A later message without a retry drops the earlier retry.
    game::PopupManager::Show("네트워크", "다시", [&] { ++retries; });
    // A message shown without a callback must replace the waiting one as well; if the old callback
    // stayed, this OK would raise retries to 2.
    game::ShowSharedPopup("제목", "내용");
    ASSERT_TRUE(t.press("OkBtn"));
    EXPECT_EQ(retries, 1);
}

TEST_F(Persistent, FailedRequestReportsThroughThePopup) {
    ASSERT_TRUE(t.world.scenes().loadFromText("Plain", kPlain));
    engine::net::HttpResponse failed;
    failed.status = 503;
    EXPECT_TRUE(game::ServerAnswer(failed).Failed("Probe", game::FailureEffect::ErrorPopup));
    EXPECT_TRUE(t.find("popup")->shown());
    EXPECT_EQ(t.widget<Label>("PopupTitle")->text, "error");
}

TEST_F(Persistent, ObjectsSurviveSceneChangesOnce) {
    ASSERT_TRUE(t.world.scenes().loadFromText("Plain", kPlain));
    auto* popupManager = game::PopupManager::ins;
    auto* sounds = game::DontDestroy::ins;
    ASSERT_NE(popupManager, nullptr);
    ASSERT_NE(sounds, nullptr);
    game::ShowSharedPopup("제목", "내용");
    // The second load names the "Persistent" include again. The unchanged pointers show that the
    // first objects were kept, and the count at the end that no second KeepGoingObject was added.
    ASSERT_TRUE(t.world.scenes().loadFromText("Plain", kPlain));
    ASSERT_TRUE(t.load("Story"));
    EXPECT_EQ(game::PopupManager::ins, popupManager);
    EXPECT_EQ(game::DontDestroy::ins, sounds);
    EXPECT_TRUE(t.find("KeepGoingObject/popup")->shown());
    EXPECT_EQ(t.widget<Label>("PopupText")->text, "내용");
    int roots = 0;
    for (auto& c : t.world.scenes().persistentRoot().children()) roots += c->name == "KeepGoingObject";
    EXPECT_EQ(roots, 1);
}

// A stored 0 stays silent instead of falling back to full volume, while "0.5" stored as text does
// not count as a volume and gives 1. The preference is written before the scene loads, so that the
// new sound player starts with it.
TEST(ButtonSounds, EffectVolumeComesFromThePreference) {
    struct Case {
        std::optional<float> stored;
        std::optional<std::string> storedText;
        float volume;
    } cases[] = {{std::nullopt, std::nullopt, 1.0f},
                 {0.25f, std::nullopt, 0.25f},
                 {0.0f, std::nullopt, 0.0f},
                 {std::nullopt, "0.5", 1.0f}};
    for (const auto& c : cases) {
        TestWorld t;
        game::RegisterControllers();
        if (c.stored) t.prefs.setFloat("effectvol", *c.stored);
        if (c.storedText) t.prefs.setString("effectvol", *c.storedText);
        ASSERT_TRUE(t.world.scenes().loadFromText("Plain", R"({"scene":"Plain","include":["Persistent"],"nodes":[]})"));
        ASSERT_NE(game::DontDestroy::ins, nullptr);
        EXPECT_FLOAT_EQ(game::DontDestroy::ins->audioSource->volume(), c.volume);
        game::DontDestroy::ins->PlayButtonSound2();
        ASSERT_FALSE(t.audio.plays().empty());
        EXPECT_EQ(t.audio.plays().back().clip, "press2");
        EXPECT_FLOAT_EQ(t.audio.plays().back().volume, c.volume);
    }
}

TEST(ButtonSounds, OverlapInsteadOfCuttingOff) {
    TestWorld t;
    game::RegisterControllers();
    ASSERT_TRUE(t.world.scenes().loadFromText("Plain", R"({"scene":"Plain","include":["Persistent"],"nodes":[]})"));
    auto& sounds = *game::DontDestroy::ins;
    sounds.PlayButtonSound1();
    // The first click is still sounding after one frame, so the repeat has to play beside it: two
    // "press1" and one "press2" make three voices.
    t.world.runFrame();
    sounds.PlayButtonSound1();
    sounds.PlayButtonSound2();
    EXPECT_EQ(t.audio.voices().size(), 3u);
    ASSERT_EQ(t.audio.plays().size(), 3u);
    EXPECT_EQ(t.audio.plays()[0].clip, "press1");
    EXPECT_EQ(t.audio.plays()[2].clip, "press2");
    EXPECT_FALSE(t.audio.plays()[0].loop);
    // A changed preference applies when a screen asks for it.
    t.prefs.setFloat("effectvol", 0.4f);
    sounds.ApplySettingVolume();
    EXPECT_FLOAT_EQ(sounds.audioSource->volume(), 0.4f);
    t.world.runSeconds(0.5);
    EXPECT_TRUE(t.audio.voices().empty()); // short clicks end by themselves
}

// ---- the slider hook ----

class Settings : public ControllerOf<Settings> {
public:
    // Static, so the count outlasts a test; the drag test sets it to 0 before it loads its scene.
    static inline int saves = 0;
    static void describe(Operations<Settings>& ops) { ops.add("SaveSetting", &Settings::SaveSetting); }
    void SaveSetting() { ++saves; }
};

const char* kSliderLayout = R"({
  "scene": "Sliders",
  "nodes": [
    { "name": "Volume", "rect": { "anchor": [0.5, 0.5], "size": [400, 60] }, "slider": { "min": 0, "max": 1 },
      "controllers": ["EndSlide"] },
    { "name": "SettingManager", "controllers": ["SettingManager"] }
  ]
})";

TEST(SliderHook, SavesOncePerDragWhenThePointerIsLetGo) {
    TestWorld t;
    game::RegisterControllers();
    ControllerRegistry::instance().add<Settings>("SettingManager");
    Settings::saves = 0;
    ASSERT_TRUE(t.world.scenes().loadFromText("Sliders", kSliderLayout));
    auto& input = t.world.input();
    input.push({InputEvent::Kind::PointerDown, {200, 640}});
    t.world.runFrame();
    // A frame follows each move, so a save made for a move would already show in the count before
    // the pointer is let go.
    for (float x : {260.f, 320.f, 400.f, 500.f}) {
        input.push({InputEvent::Kind::PointerMove, {x, 640}});
        t.world.runFrame();
    }
    EXPECT_EQ(Settings::saves, 0);
    input.push({InputEvent::Kind::PointerUp, {500, 640}});
    t.world.runFrame();
    EXPECT_EQ(Settings::saves, 1);
    EXPECT_GT(t.widget<Slider>("Volume")->value(), 0.5f);
}

TEST(SliderHook, WithoutASettingsControllerNothingBreaks) {
    TestWorld t;
    game::RegisterControllers();
    ASSERT_TRUE(t.world.scenes().loadFromText(
        "Sliders", R"({"scene":"Sliders","nodes":[{"name":"Volume","slider":{},"controllers":["EndSlide"]}]})"));
    // Fires the event directly, without pointer input. The scene has no settings controller, so
    // getting to SUCCEED without a crash is the whole check.
    t.widget<Slider>("Volume")->onPointerUp.fire("1");
    SUCCEED();
}

} // namespace
