// Placing the seven models on the story stage, in the room and in the preview, and the end
// of the loading phase; the simple loader of character A.
#include "AssetsFixture.h"

#include "engine/net/fake/FakeTransport.h"
#include "engine/scene/ModelComponent.h"
#include "game/assets/ModelPlacement.h"
#include "game/assets/SceneCalls.h"
#include "game/characters/Costume.h"

#include <cmath>

using namespace assets_test;
using engine::net::FakeTransport;
using engine::scene::Node;
using game::Instantiate_Model;
using game::Placement;
using game::Stage;

namespace {

// Position and scale in placement units, with y pointing up. The letter also gives the node name
// and the parameter names to look for.
struct Expect {
    char letter;
    float x, y, scale;
};

// The placement tables, written out as the screens want them.
const Expect kStory[] = {{'A', 0, -0.61f, 6}, {'B', 0, -0.17f, 5.8f}, {'C', 0, 0, 6}, {'D', 0, -0.44f, 5.8f},
                         {'E', 0, -0.22f, 6}, {'F', 0, -0.17f, 6},    {'G', 0, 0, 6}};
// All three tables run from A to G, because the tests pair entry i with slot i of the placed
// models.
const Expect kRoom[] = {{'A', 0.2f, -0.75f, 5.5f}, {'B', 0.25f, -0.65f, 5.5f}, {'C', 0.5f, -0.3f, 5.8f},
                        {'D', 0.4f, -0.6f, 5.5f},  {'E', 0.28f, -0.57f, 5.5f}, {'F', 0.1f, -0.58f, 5.5f},
                        {'G', 0.3f, -0.45f, 5.8f}};
const Expect kPreview[] = {{'A', 1.94f, -0.57f, 5},   {'B', 1.94f, -0.7f, 5},     {'C', 1.88f, -0.17f, 5.5f},
                           {'D', 2.01f, -0.43f, 5},   {'E', 1.83f, -0.46f, 5.3f}, {'F', 1.46f, -0.35f, 5.4f},
                           {'G', 1.73f, -0.28f, 5.5f}};

// A null node ends this helper only, not the calling test, so a loop over seven models still
// reports the others.
void ExpectPlaced(const Node* n, const Expect& e, const std::string& name, const Node* parent) {
    ASSERT_NE(n, nullptr) << e.letter;
    EXPECT_EQ(n->name, name);
    EXPECT_EQ(n->parent(), parent) << name;
    // A unit is 100 view pixels, y up.
    EXPECT_NEAR(n->rect.position.x, e.x * 100, 1e-3) << name;
    // The node's y axis points down, so the sign flips: story model A at -0.61 sits at +61 pixels.
    EXPECT_NEAR(n->rect.position.y, -e.y * 100, 1e-3) << name;
    EXPECT_FLOAT_EQ(n->rect.scale.x, e.scale) << name;
    EXPECT_FLOAT_EQ(n->rect.scale.y, e.scale) << name;
    EXPECT_EQ(n->rect.rotation, 0) << name;
    // Reading the placement back from the node must undo the conversion to pixels.
    Placement back = game::PlacementOfNode(*n);
    EXPECT_NEAR(back.x, e.x, 1e-5);
    EXPECT_NEAR(back.y, e.y, 1e-5);
    auto* model = n->get<engine::scene::ModelComponent>();
    ASSERT_NE(model, nullptr) << name;
    // The parameter carries the character's letter, such as A_3_p, so this fails if a node was
    // given another character's model.
    EXPECT_GE(model->model().paramIndex(std::string(1, e.letter) + "_3_p"), 0) << name;
    // Each instance carries its character's own controllers.
    for (const std::string& c : game::CharacterControllerNames(e.letter)) {
        // Checked apart from the node, so that a name missing from the registry is told from a
        // controller that was not attached.
        EXPECT_TRUE(engine::scene::ControllerRegistry::instance().has(c)) << c;
        EXPECT_NE(game::ControllerOn(*n, c), nullptr) << c;
    }
}

} // namespace

TEST(ModelPlacement, TheTablesOfTheThreeStages) {
    for (const auto& e : kStory) {
        Placement p = game::PlacementOf(Stage::Story, e.letter);
        EXPECT_EQ(p.x, e.x);
        EXPECT_EQ(p.y, e.y);
        EXPECT_EQ(p.scale, e.scale);
    }
    for (const auto& e : kRoom) EXPECT_EQ(game::PlacementOf(Stage::Room, e.letter).scale, e.scale);
    // A letter outside A to G gets scale 1 and not 0, which would make the model vanish.
    EXPECT_EQ(game::PlacementOf(Stage::Story, 'H').scale, 1);
    EXPECT_EQ(game::WithoutClone("A(Clone)"), "A");
    EXPECT_EQ(game::WithoutClone("A"), "A");
    // The mark is removed only at the end of a name.
    EXPECT_EQ(game::WithoutClone("(Clone)A"), "(Clone)A");
}

TEST(InstantiateModel, StoryStageModelsAreNamedByLetterAndHiddenAfterLoading) {
    AssetWorld w;
    // The bundles must be in place before the scene loads, because the stage is built from them in
    // its first frames.
    LoadAllModelBundles();
    ASSERT_TRUE(w.loadText("Story", StoryLayout()));
    auto& im = *Instantiate_Model::ins;
    EXPECT_EQ(im.ModelPos->parent()->name, "ModelBox");
    w.t.world.runFrames(1);
    EXPECT_TRUE(w.shown("lodintUI2"));
    ASSERT_EQ(im.ModelBundle.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        ExpectPlaced(im.ModelBundle[i], kStory[i], std::string(1, kStory[i].letter), im.ModelPos);
        EXPECT_EQ(Instantiate_Model::StageModel(std::string(1, kStory[i].letter)), im.ModelBundle[i]);
        // The models are switched on while the overlay still covers them; they are hidden only
        // when loading ends.
        EXPECT_TRUE(im.ModelBundle[i]->shownSelf());
    }
    // The two runs bracket the end of loading: the overlay is still up 0.45 s after the first
    // frame and gone by 0.55 s.
    w.t.world.runSeconds(0.45);
    EXPECT_TRUE(w.shown("lodintUI2"));
    w.t.world.runSeconds(0.1);
    EXPECT_FALSE(w.shown("lodintUI2"));
    // shownSelf reads the node's own flag, so a hidden parent could not make this pass.
    for (Node* m : im.ModelBundle) EXPECT_FALSE(m->shownSelf()) << m->name;
}

// Clips that fire the opacity events bring the opacity controller onto the model, and their
// events then show it; a model whose clips fire none is drawn as it is.
TEST(InstantiateModel, ClipOpacityEventsReachTheModel) {
    AssetWorld w;
    LoadAllModelBundles();
    // A one-second clip that fires ShowLive at 0.2 s. It replaces B's motion bundle before the
    // scene loads, while A keeps clips without events.
    Json idle = Json::parse(MotionJson(1));
    idle["events"] = Json::array({{{"time", 0.2}, {"name", "ShowLive"}}});
    *game::Model_Down_New::BundleField("b_motion") = Open(Pack({{"1.motion.json", idle.dump()}}), "b_motion");
    ASSERT_TRUE(w.loadText("Story", StoryLayout()));
    w.t.world.runFrames(1);
    Node* a = Instantiate_Model::StageModel("A");
    Node* b = Instantiate_Model::StageModel("B");
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->get<game::RenderLastUpdate>());
    ASSERT_TRUE(b->get<game::RenderLastUpdate>());
    auto opacity = [](Node* n) { return n->get<engine::scene::ModelComponent>()->model().opacity(); };
    b->setShown(true);
    w.t.world.runFrames(2);
    // The node is shown, yet the model is fully transparent: the opacity controller starts at 0
    // and waits for the event.
    EXPECT_EQ(opacity(b), 0.0f); // until its clip says so
    // Long enough to pass the 0.2 s mark of the clip.
    w.t.world.runSeconds(0.3);
    EXPECT_EQ(opacity(b), 1.0f);
    EXPECT_TRUE(b->get<game::RenderLastUpdate>()->show);
}

TEST(InstantiateModel, OnlyTheStorysOwnCharacterWearsTheRoomOutfit) {
    // "1" to "7" stand for A to G. For the other values viewer is 0, which equals no model's
    // letter, so no costume may be marked.
    struct Case {
        std::string ch;
        char viewer; // 0: none
    } cases[] = {{"0", 0}, {"1", 'A'}, {"5", 'E'}, {"7", 'G'}, {"8", 0}, {"", 0}};
    for (const auto& c : cases) {
        AssetWorld w;
        LoadAllModelBundles();
        // Set after the AssetWorld, whose constructor resets the class-wide state, and before the
        // scene that reads it.
        game::StoryManager::ch = c.ch;
        ASSERT_TRUE(w.loadText("Story", StoryLayout()));
        w.t.world.runFrames(1);
        for (Node* m : Instantiate_Model::ins->ModelBundle) {
            auto* costume = m->get<game::StageCostume>();
            ASSERT_NE(costume, nullptr) << m->name;
            // With ch "5" this is true for E and false for the other six.
            bool expected = m->name[0] == c.viewer;
            EXPECT_EQ(costume->viewer, expected) << "ch " << c.ch << " model " << m->name;
            if (expected) {
                EXPECT_EQ(costume->curCh, c.ch);
            }
        }
    }
}

TEST(InstantiateModel, AMissingBundleLeavesThatModelOut) {
    AssetWorld w;
    LoadAllModelBundles();
    // Two ways to lose a model: C has no bundle at all, while F has one whose model file is
    // rejected for its format number (the good ones use 1).
    game::Model_Down_New::c_bundle.reset();
    game::Model_Down_New::f_bundle = Open(Pack({{"F.model.json", "{ \"format\": 9 }"}}), "f");
    ASSERT_TRUE(w.loadText("Story", StoryLayout()));
    w.t.world.runFrames(1);
    std::string names;
    for (Node* m : Instantiate_Model::ins->ModelBundle) names += m->name;
    // The list closes up and holds no null entries, so with a model missing an index no longer
    // matches its letter: D is at 2, not 3. Look models up by name instead.
    EXPECT_EQ(names, "ABDEG");
    EXPECT_EQ(Instantiate_Model::StageModel("C"), nullptr);
    // The loading phase must end even when models are missing, or the overlay would stay for good.
    w.t.world.runSeconds(0.6);
    EXPECT_FALSE(w.shown("lodintUI2"));
}

TEST(InstantiateModel, RoomModelsAreSlottedHiddenThenTheFirstIsSelected) {
    AssetWorld w;
    // Called after the AssetWorld has registered the real controllers and before the scene is
    // built, so that "SelectMaid" leads to the recorder.
    UseRecorders();
    LoadAllModelBundles();
    ASSERT_TRUE(w.loadText("MyMaid", RoomLayout()));
    auto& im = *Instantiate_Model::ins;
    w.t.world.runFrames(1);
    EXPECT_TRUE(w.shown("LoadingUI"));
    for (std::size_t i = 0; i < 7; ++i)
        ExpectPlaced(im.Maids[i], kRoom[i], std::string(1, kRoom[i].letter), im.ModelPos);
    // The room fills Maids only; ModelBundle belongs to the story stage.
    EXPECT_TRUE(im.ModelBundle.empty());
    ASSERT_TRUE(w.t.world.runUntil([&] { return !w.shown("LoadingUI"); }, 2));
    // One selection, of index 0, and it comes after the models are hidden. In the other order,
    // hiding them would also hide the model just chosen.
    EXPECT_EQ(RecordingRoom::selected, (std::vector<int>{0}));
    EXPECT_EQ(RecordingRoom::anyModelShown, (std::vector<bool>{false}));
}

TEST(InstantiateModel, PreviewModelsKeepTheCloneNameAndARebuildReplacesThem) {
    AssetWorld w;
    LoadAllModelBundles();
    ASSERT_TRUE(w.loadText("Story", StoryLayout()));
    w.t.world.runFrames(1);
    auto& im = *Instantiate_Model::ins;
    // Called by hand here: loading the story scene places only the stage models.
    im.Instantiate_Model_Story_Preview();
    for (std::size_t i = 0; i < 7; ++i) {
        ExpectPlaced(im.Model_Preview[i], kPreview[i], std::string(1, kPreview[i].letter) + "(Clone)", im.PreviewPos);
        EXPECT_FALSE(im.Model_Preview[i]->shownSelf());
    }
    // The preview models take over the costume controllers' class-wide instance.
    EXPECT_EQ(game::StageCostumeOf("A"), im.Model_Preview[0]->get<game::StageCostume>());
    // Puts the first set in an earlier frame than the two rebuilds below.
    w.t.world.runFrames(1);
    // Twice in one frame (story jump, then the episode end): only the second set remains.
    im.Instantiate_Model_Story_Preview();
    // A copy of the pointers. Their nodes are gone after the next frame, so these may be compared
    // but not dereferenced.
    auto second = im.Model_Preview;
    im.Instantiate_Model_Story_Preview();
    // Replaced nodes stay attached until the frame ends: 7 from the first call, 7 from the second
    // and 7 from the third.
    EXPECT_EQ(im.PreviewPos->children().size(), 21u);
    w.t.world.runFrames(1);
    ASSERT_EQ(im.PreviewPos->children().size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        // The survivors are the newest set, in letter order. They were created while the second
        // set still existed, so no address can be shared by chance.
        EXPECT_EQ(im.PreviewPos->children()[i].get(), im.Model_Preview[i]);
        EXPECT_NE(im.Model_Preview[i], second[i]);
    }
    // The stage models are untouched.
    EXPECT_EQ(im.ModelBundle.size(), 7u);
    EXPECT_EQ(im.ModelBundle[0]->name, "A");
}

// ---- the simple loader ----

TEST(ModelDown, FetchesCharacterAOnceAndPlacesIt) {
    AssetWorld w;
    UseRecorders();
    std::string base = testing_support::kTestAssetBase + "assets/live2d/";
    // Answers are set up for A's two files only, although the loader fills in the addresses of the
    // other characters too.
    w.t.fake.on(base + "a", FakeTransport::ok(ModelBytes('A')));
    w.t.fake.on(base + "a_motion", FakeTransport::ok(MotionBytes()));
    ASSERT_TRUE(w.loadText("Story", ModelDownLayout("Story")));
    auto& md = *game::Model_Down::ins;
    EXPECT_EQ(md.A_Url, base + "a");
    EXPECT_EQ(md.G_Motion_Url, base + "g_motion");
    EXPECT_TRUE(w.shown("LoadingUI"));
    w.t.world.runFrames(4);
    // The count covers every request under the base address, so a fetch for any other character
    // would raise it above two.
    EXPECT_EQ(w.t.fake.count(base), 2u);
    ASSERT_EQ(md.ModelBundle.size(), 1u);
    // This loader has a placement of its own: A stands at y 0.1 here, not at the -0.61 of the
    // story table.
    ExpectPlaced(md.ModelBundle[0], {'A', 0, 0.1f, 6}, "A", md.ModelPos);
    // One entry for the model and one for its motions. The map is class-wide, so it outlives the
    // scene.
    EXPECT_EQ(game::Model_Down::live.size(), 2u);
    ASSERT_TRUE(w.t.world.runUntil([&] { return !w.shown("LoadingUI"); }, 2));
    EXPECT_FALSE(md.ModelBundle[0]->shownSelf());

    // The next scene finds them held and asks for nothing.
    ASSERT_TRUE(w.loadText("Story", ModelDownLayout("Story")));
    w.t.world.runFrames(2);
    // Still the two requests of the first scene: the model is placed again from the bundles
    // already held.
    EXPECT_EQ(w.t.fake.count(base), 2u);
    EXPECT_EQ(game::Model_Down::ins->ModelBundle.size(), 1u);
}

TEST(ModelDown, ResumingRestoresThenHidesTheResourcePanel) {
    AssetWorld w;
    UseRecorders();
    // Marks the scene as resumed from a save. It must follow the AssetWorld, which resets the
    // class-wide state.
    game::StoryManager::isload = true;
    game::Model_Down::live["a"] = Open(ModelBytes('A'), "a");
    ASSERT_TRUE(w.loadText("Story", ModelDownLayout("Story")));
    // The restore goes through LoadSet on the story player, which the recorder notes.
    ASSERT_TRUE(w.t.world.runUntil([&] { return !RecordingStoryPlayer::calls.empty(); }, 2));
    EXPECT_FALSE(w.shown("LoadingUI"));
    // Only the model bundle was put in the map, yet nothing is requested, not even the motions.
    EXPECT_TRUE(w.t.fake.requests().empty());
}

TEST(ModelDown, AFailedDownloadShowsThePopupAndStillEndsLoading) {
    AssetWorld w;
    UseRecorders();
    std::string base = testing_support::kTestAssetBase + "assets/live2d/";
    w.t.fake.on(base + "a", FakeTransport::ok(ModelBytes('A')));
    // The model arrives and only its motions fail, so the test can tell a partial failure from a
    // total one.
    w.t.fake.on(base + "a_motion", FakeTransport::status(404));
    ASSERT_TRUE(w.loadText("MyMaid", ModelDownLayout("MyMaid")));
    EXPECT_TRUE(w.shown("Slider_Obj"));
    ASSERT_TRUE(w.t.world.runUntil([&] { return !w.shown("LoadingUI"); }, 3));
    EXPECT_TRUE(w.t.find("KeepGoingObject/popup")->shown());
    // A failed download leaves no entry, so the bundle is not mistaken for one already held.
    EXPECT_EQ(game::Model_Down::live.count("a_motion"), 0u);
    // The model is placed without its motions, and in Maids because the scene is the room.
    ASSERT_EQ(game::Model_Down::ins->Maids.size(), 1u);
    EXPECT_FALSE(w.shown("Slider_Obj"));
    // The room still gets its first selection, so the failure does not leave it waiting.
    EXPECT_EQ(RecordingRoom::selected, (std::vector<int>{0}));
}
