// Motion players of the letters and of built-in clips, and the look-at target.
#include "game/characters/Motion.h"
#include "tests/game/characters/CharacterFixture.h"
#include "tests/support/TempDir.h"

#include <fstream>

namespace characters_test {
namespace {

using engine::model2d::MotionController;
using game::MotionPlayerOf;

// Places character nodes on a CharacterStage, runs frames of its world, and reads each model's
// MotionController to see which clip plays, at which priority and whether it is still running. The
// first fixture covers letters whose clips come from motion bundles held in static members, the
// second the W player whose clips are files in a folder, and the third the look target driven by
// pointer events. Bundles and the folder are set before a node is placed, and a frame has to run
// before the player's start can be observed.
class MotionPlayers : public ::testing::Test {
protected:
    CharacterStage stage;
    void SetUp() override {
        // The bundles are static and outlive a test. One test below swaps B's bundle for one with
        // a single clip, so they are loaded again here to give every test the full set.
        game::Model_Down_New::b_motion_bundle = motionBundle("b_motion");
        game::Model_Down_New::e_motion_bundle = motionBundle("e_motion");
    }
    static MotionController& motions(Node& node) { return CharacterStage::model(node).motions(); }
};

TEST_F(MotionPlayers, AFreshModelLoopsTheIdleClip) {
    Node& b = stage.place('B', {"B_MotionPlayer"});
    stage.frame();
    EXPECT_EQ(motions(b).currentClipName(), "1");
    EXPECT_EQ(motions(b).priority(), MotionController::kPriorityIdle);
    // 2.5 seconds is two and a half passes of the clip, so a clip that ran only once would have
    // ended by now.
    stage.t.world.runSeconds(2.5); // past the clip's one second: still looping
    EXPECT_EQ(motions(b).currentClipName(), "1");
    EXPECT_FLOAT_EQ(CharacterStage::param(b, "ParamAngleY"), 1);
}

TEST_F(MotionPlayers, RequestsLoopAtTheNormalLevel) {
    // Clips "4" and "2" exist and play as asked. A name with no clip, an empty name and a name
    // with a path in it all end at clip "1", still at the normal level.
    struct Case {
        const char* asked;
        const char* plays;
    } cases[] = {{"4", "4"}, {"2", "2"}, {"7", "1"}, {"", "1"}, {"../1", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        Node& b = stage.place('B', {"B_MotionPlayer"});
        // This frame lets the player start its idle clip first. The request then meets a running
        // player and plays at the normal level, instead of only choosing the clip for the start.
        stage.frame();
        MotionPlayerOf("B")->ChangeMotion("B", c.asked);
        stage.frame();
        EXPECT_EQ(motions(b).currentClipName(), c.plays);
        EXPECT_EQ(motions(b).priority(), MotionController::kPriorityNormal);
        stage.t.world.runSeconds(4.5); // past every clip's length: it loops
        EXPECT_EQ(motions(b).currentClipName(), c.plays);
        EXPECT_TRUE(motions(b).isPlaying());
        // The removal is deferred, so the frame after it finishes the job and the next case begins
        // with a fresh B node.
        b.destroyLater();
        stage.frame();
    }
}

TEST_F(MotionPlayers, RoomMotionThenBackToIdle) {
    Node& e = stage.place('E', {"E_MotionPlayer"});
    stage.frame();
    game::E_MotionPlayer::ins->ChangeMotion("E", "3");
    stage.t.world.runSeconds(1.9);
    // Still "3" after 1.9 seconds: the player does not fall back to clip "1" by itself, it has to
    // be asked.
    EXPECT_EQ(motions(e).currentClipName(), "3");
    game::E_MotionPlayer::ins->ChangeMotion("E", "1");
    stage.frame();
    EXPECT_EQ(motions(e).currentClipName(), "1");
    // The level follows from how a clip was started, not from which clip it is: "1" runs at the
    // idle level when a model starts by itself, but at the normal level when requested.
    EXPECT_EQ(motions(e).priority(), MotionController::kPriorityNormal);
}

TEST_F(MotionPlayers, NothingPlaysBeforeTheModelIsFirstShown) {
    // The last argument places the node hidden; setShown(true) further down is its first show.
    Node& b = stage.place('B', {"B_MotionPlayer"}, false);
    auto* player = b.get<game::B_MotionPlayer>();
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->Animation); // clip "1", taken when created
    player->PlayMotion();
    stage.frame();
    // The model already has a MotionController, which motions(b) reads directly, but the player
    // has not taken hold of it yet. PlayMotion therefore left no trace.
    EXPECT_EQ(player->_motionController, nullptr);
    EXPECT_FALSE(motions(b).isPlaying());
    // A clip asked for meanwhile is what the start plays, at the idle level.
    player->ChangeMotion("B", "3");
    // Before the first show, ChangeMotion only replaces the remembered clip "1" with "3"; nothing
    // starts until the node is shown.
    EXPECT_FALSE(motions(b).isPlaying());
    b.setShown(true);
    stage.frame();
    EXPECT_EQ(motions(b).currentClipName(), "3");
    EXPECT_EQ(motions(b).priority(), MotionController::kPriorityIdle);
    // PlayMotion (also bound for layouts) asks for it again at the normal level.
    EXPECT_TRUE(engine::scene::ControllerRegistry::instance().call(*player, "PlayMotion", ""));
    EXPECT_EQ(motions(b).currentClipName(), "3");
    // The clip name stays "3" and only the level rises from idle to normal, so asking for the clip
    // already playing is not dropped as a repeat.
    EXPECT_EQ(motions(b).priority(), MotionController::kPriorityNormal);
}

TEST_F(MotionPlayers, WithoutABundleNothingPlays) {
    Node& c = stage.place('C', {"C_MotionPlayer"}); // no C motion bundle loaded
    stage.frame();
    // The player exists without a clip, so the request below must cope with both an empty
    // Animation and a missing bundle.
    EXPECT_FALSE(c.get<game::C_MotionPlayer>()->Animation);
    MotionPlayerOf("C")->ChangeMotion("C", "2");
    stage.frame();
    EXPECT_FALSE(motions(c).isPlaying());
}

TEST_F(MotionPlayers, EachLetterReadsItsOwnBundleAndTheNewestPlayerIsLive) {
    Node& b = stage.place('B', {"B_MotionPlayer"});
    Node& e = stage.place('E', {"E_MotionPlayer"});
    EXPECT_EQ(MotionPlayerOf("B"), b.get<game::B_MotionPlayer>());
    EXPECT_EQ(MotionPlayerOf("E"), e.get<game::E_MotionPlayer>());
    // Neither A nor W has a player on this stage, so the lookup gives null and callers have to
    // check for it.
    EXPECT_EQ(MotionPlayerOf("A"), nullptr);
    EXPECT_EQ(MotionPlayerOf("W"), nullptr);
    Node& preview = stage.place('B', {"B_MotionPlayer"});
    // The second B node takes over the lookup although the first one is still on the stage.
    EXPECT_EQ(MotionPlayerOf("B"), preview.get<game::B_MotionPlayer>());
    // A bundle loaded anew replaces the clips.
    std::vector<engine::bundle::BundleFile> files{{"1.motion.json", clipJson("ParamAngleY", -5)}};
    game::Model_Down_New::b_motion_bundle = engine::bundle::Bundle::fromBytes(engine::bundle::packBundle(files), "b2");
    // The new bundle holds only clip "1" with the value -5. "2" must be gone and "1" must read -5;
    // an answer from the previous bundle would fail one of these checks.
    EXPECT_FALSE(game::B_MotionPlayer::Clip("2"));
    ASSERT_TRUE(game::B_MotionPlayer::Clip("1"));
    EXPECT_EQ(game::B_MotionPlayer::Clip("1")->curves.at(0).keys.at(0).out, -5);
}

// Built-in clips under a temporary folder: W/1 (non-looping, half a second) and W/2.
class BuiltInPlayer : public ::testing::Test {
protected:
    // Declared before the stage, so it is destroyed after it and the folder object outlives the
    // players that read from it.
    testing_support::TempDir dir;
    CharacterStage stage;
    void SetUp() override {
        std::filesystem::create_directories(dir.path() / "W");
        std::ofstream(dir.path() / "W" / "1.motion.json") << clipJson("ParamAngleY", 1, 0.5f, 0, 0.1f);
        std::ofstream(dir.path() / "W" / "2.motion.json") << clipJson("ParamAngleY", 2, 0.5f);
        // Lies one level above W, exactly where "W/../secret" leads. Because the file really
        // exists, a refusal cannot be mistaken for a missing file.
        std::ofstream(dir.path() / "secret.motion.json") << clipJson("ParamAngleY", 9);
        game::BuiltInMotions::SetFolder(dir.str());
    }
    // The folder is a static setting, so it is reset here to keep later tests from looking in this
    // test's directory.
    void TearDown() override { game::BuiltInMotions::SetFolder(""); }
    static MotionController& motions(Node& node) { return CharacterStage::model(node).motions(); }
};

TEST_F(BuiltInPlayer, ShownPlaysTheFirstClipOnceAndTheIdleRequestIsRefused) {
    Node& w = stage.place('W', {"W_MotionPlayer"});
    stage.frame();
    EXPECT_EQ(motions(w).currentClipName(), "1");
    // Had the idle request been accepted, the level would read idle here.
    EXPECT_EQ(motions(w).priority(), MotionController::kPriorityNormal);
    stage.t.world.runSeconds(1);
    EXPECT_FALSE(motions(w).isPlaying()); // not looping: the layer is free again

    // Each new show plays it again.
    w.setShown(false);
    // Gives the player one frame in the hidden state, so that the following show counts as a new
    // one.
    stage.frame();
    w.setShown(true);
    stage.frame();
    EXPECT_EQ(motions(w).currentClipName(), "1");
    EXPECT_EQ(motions(w).priority(), MotionController::kPriorityNormal);
}

TEST_F(BuiltInPlayer, RequestsUseTheirPathOrFallBack) {
    Node& w = stage.place('W', {"W_MotionPlayer"});
    stage.frame();
    struct Case {
        const char* name;
        const char* file;
        const char* plays;
    } cases[] = {{"W", "2", "2"}, {"W", "9", "1"}, {"..", "secret", "1"}, {"", "secret", "1"}};
    // All cases share one W node, so each request has to replace the looping motion left by the
    // case before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.file);
        game::W_MotionPlayer::ins->ChangeMotion(c.name, c.file);
        stage.frame();
        EXPECT_EQ(motions(w).currentClipName(), c.plays);
        stage.t.world.runSeconds(1);
        // One second is twice the clip's length. W/1 stopped after a single pass when the show
        // started it, yet loops here, so looping comes from the request and not from the clip
        // file.
        EXPECT_TRUE(motions(w).isPlaying()); // requests loop
    }
    EXPECT_TRUE(game::BuiltInMotions::Clip("W/2"));
    // Only a plain relative path with forward slashes finds a clip. A parent step, a leading slash
    // and a backslash each give nothing, even where the file exists.
    EXPECT_FALSE(game::BuiltInMotions::Clip("W/../secret"));
    EXPECT_FALSE(game::BuiltInMotions::Clip("/W/2"));
    EXPECT_FALSE(game::BuiltInMotions::Clip("W\\2"));
}

class LookTargetTest : public ::testing::Test {
protected:
    CharacterStage stage;
    game::LookTarget* target = nullptr;
    void SetUp() override {
        Node& n = stage.t.find("ModelPos")->createChild("LookTarget");
        // The controller is created by its registered name; the static_cast relies on that name
        // standing for game::LookTarget.
        target = static_cast<game::LookTarget*>(stage.t.world.scenes().addController(n, "LookTarget"));
        ASSERT_TRUE(target);
    }
    // Pushes a press without a release, so the pointer counts as held until release() is called.
    // The frame makes the world take in the event.
    void hold(float x, float y) {
        stage.t.world.input().push({engine::scene::InputEvent::Kind::PointerDown, {x, y}});
        stage.frame();
    }
    void release() {
        // Lifts the pointer where it already is, so the release does not also move it.
        auto p = stage.t.world.input().pointerPosition();
        stage.t.world.input().push({engine::scene::InputEvent::Kind::PointerUp, p});
        stage.frame();
    }
};

TEST_F(LookTargetTest, PointerToTarget) {
    EXPECT_TRUE(target->IsActive());
    auto p = target->GetPosition();
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    // z tells the two states apart: without a touch the target is (0, 0, 0), while a touch in the
    // very centre gives (0, 0, -1).
    EXPECT_EQ(p.z, 0);
    // The view is 720 by 1280 with its centre at (360, 640), and y is flipped. For (540, 320), x
    // is (540 - 360) / 360 = 0.5 and y is (640 - 320) / 640 = 0.5.
    struct Case {
        float x, y; // view pixels, y down
        float tx, ty;
    } cases[] = {{360, 640, 0, 0}, {720, 0, 1, 1}, {0, 1280, -1, -1}, {540, 320, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        hold(c.x, c.y);
        p = target->GetPosition();
        EXPECT_FLOAT_EQ(p.x, c.tx);
        EXPECT_FLOAT_EQ(p.y, c.ty);
        EXPECT_FLOAT_EQ(p.z, -1);
        release();
        p = target->GetPosition();
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.z, 0);
    }
}

TEST_F(LookTargetTest, PlayersTurnTheirModelsTowardTheTouch) {
    game::Model_Down_New::a_motion_bundle = motionBundle("a_motion");
    Node& a = stage.place('A', {"A_MotionPlayer"});
    stage.frame();
    auto& model = CharacterStage::model(a);
    hold(720, 0);
    // The look point needs time to reach the target, hence the half second and the tolerances
    // below. At x = 1 the head angle settles near 30.
    stage.t.world.runSeconds(0.5);
    EXPECT_NEAR(model.lookPoint().x, 1, 0.01);
    EXPECT_NEAR(model.lookPoint().y, 1, 0.01);
    EXPECT_NEAR(CharacterStage::param(a, "ParamAngleX"), 30, 0.5);
    release();
    stage.t.world.runSeconds(0.5);
    EXPECT_NEAR(model.lookPoint().x, 0, 0.01);

    // Without a look target the model looks ahead.
    stage.t.find("LookTarget")->destroyLater();
    stage.frame();
    // The static pointer is cleared once the target is gone, so players must cope with null.
    EXPECT_EQ(game::LookTarget::ins, nullptr);
    hold(720, 0);
    stage.t.world.runSeconds(0.5);
    // The same touch turned the model before; with no target left to read, it has no effect.
    EXPECT_NEAR(model.lookPoint().x, 0, 0.01);
}

} // namespace
} // namespace characters_test
