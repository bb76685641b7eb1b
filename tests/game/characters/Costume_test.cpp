// Costume controllers over frames: the story stage's plain, viewer and scripted modes, the
// room's worn items, and the render opacity. Every model plays a probe clip holding its
// item switches at 0.5, so 1 = switched on, 0 = switched off, 0.5 = left alone that frame.
#include "game/characters/Costume.h"
#include "game/characters/Characters.h"
#include "tests/game/characters/CharacterFixture.h"

#include <map>

namespace characters_test {
namespace {

using game::RoomCostumeOf;
using game::StageCostumeOf;

// What happens before a frame runs: "script L_n" (the costume command), "viewer N" (the
// placer's own-character call), "pref KEY=VALUE", "room FIELD=VALUE" (as the room writes
// its controller's fields), "" (nothing).
void act(const std::string& what, char letter, testing_support::TestWorld& t) {
    // Splits the text at the first space and the argument at its first equals sign. "pref
    // clothes_3=C_4_p" gives the verb pref, the key clothes_3 and the value C_4_p; "pref
    // clothes_3=" gives an empty value, which the tests use to clear a preference.
    const std::string verb = what.substr(0, what.find(' '));
    const std::string arg = what.size() > verb.size() ? what.substr(verb.size() + 1) : "";
    const std::string key = arg.substr(0, arg.find('='));
    const std::string value = arg.find('=') == std::string::npos ? "" : arg.substr(arg.find('=') + 1);
    if (verb == "script") {
        // "script A_3" becomes the three arguments A, 3 and A_3. This assumes a one-letter prefix
        // and one separator character.
        EXPECT_TRUE(game::ApplyCostumeCommand(arg.substr(0, 1), arg.substr(2), arg)) << what;
    } else if (verb == "viewer") {
        EXPECT_TRUE(game::ShowRoomOutfit(arg)) << what;
    } else if (verb == "pref") {
        t.prefs.setString(key, value);
    } else if (verb == "room") {
        // The controller has to be live already. The assertion ends this function only, so the
        // calling frame goes on after the failure is recorded.
        game::RoomCostume* room = RoomCostumeOf(std::string(1, letter));
        ASSERT_TRUE(room);
        // Maps the field names used in the cases to the controller's own strings, so a value is
        // written directly into the running controller. An unknown name is a test failure and is
        // not ignored.
        std::map<std::string, std::string*> fields{
            {"before_clo", &room->before_clo}, {"before_hair", &room->before_hair}, {"before_face", &room->before_face},
            {"init_clo", &room->init_clo},     {"init_hair", &room->init_hair},     {"init_face", &room->init_face}};
        ASSERT_TRUE(fields.count(key)) << what;
        *fields[key] = value;
    } else {
        // Catches misspelt verbs, which would otherwise turn a step into a frame where nothing
        // happens.
        ASSERT_TRUE(what.empty()) << what;
    }
}

// The actions run first, then one frame, then the checks. Parameters not listed in expect are not
// checked at all.
struct Frame {
    std::vector<std::string> acts;
    std::map<std::string, float> expect;
};

// The preferences are the state before the model is placed; changes during the case are made by
// "pref" actions inside the frames.
struct CostumeCase {
    const char* name;
    const char* scene;
    char letter;
    const char* controller;
    std::map<std::string, std::string> prefs;
    std::vector<Frame> frames;
};

void runCase(const CostumeCase& c) {
    SCOPED_TRACE(c.name);
    CharacterStage stage(c.scene);
    // Written before the model is placed, so the controller finds them in its first frame.
    for (auto& [k, v] : c.prefs) stage.t.prefs.setString(k, v);
    Node& node = stage.place(c.letter, {c.controller});
    // The clip writes 0.5 to each switch again in every frame. A value set once by a controller
    // therefore shows for one frame and falls back to 0.5 in the next, while a value that persists
    // must have been written again.
    CharacterStage::model(node).motions().play(probeClip(c.letter), 2, true);
    int n = 0;
    for (const Frame& f : c.frames) {
        SCOPED_TRACE("frame " + std::to_string(n++));
        for (const std::string& a : f.acts) act(a, c.letter, stage.t);
        stage.frame();
        for (auto& [id, value] : f.expect) EXPECT_FLOAT_EQ(CharacterStage::param(node, id), value) << id;
    }
}

TEST(StageCostume, ModesOverFrames) {
    // The switch ending in _1_p works the other way round: 1 hides the base outfit while another
    // is worn, and 0 shows it. After A_3 then A_5, A_3_p is 0 for one frame and 0.5 in the next,
    // so the old outfit is switched off once, while A_1_p and A_5_p are written again in each
    // frame checked.
    const std::vector<CostumeCase> cases = {
        {"plain model is left alone",
         "Story",
         'A',
         "A_CostumeLastUpdate",
         {},
         {{{}, {{"A_1_p", 0.5f}, {"A_3_p", 0.5f}}}}},
        {"scripted outfit from the next frame on",
         "Story",
         'A',
         "A_CostumeLastUpdate",
         {},
         {{{"script A_3"}, {{"A_1_p", 1}, {"A_3_p", 1}, {"A_2_p", 0.5f}}}, {{}, {{"A_1_p", 1}, {"A_3_p", 1}}}}},
        {"a second outfit switches the first off",
         "Story",
         'A',
         "A_CostumeLastUpdate",
         {},
         {{{"script A_3"}, {{"A_3_p", 1}}},
          {{"script A_5"}, {{"A_3_p", 0}, {"A_1_p", 1}, {"A_5_p", 1}}},
          {{}, {{"A_3_p", 0.5f}, {"A_1_p", 1}, {"A_5_p", 1}}}}},
        {"an outfit the model lacks shows the base one",
         "Story",
         'A',
         "A_CostumeLastUpdate",
         {},
         {{{"script A_9"}, {{"A_1_p", 0}}}, {{}, {{"A_1_p", 0}}}}},
        {"the base outfit switches off once, then nothing",
         "Story",
         'A',
         "A_CostumeLastUpdate",
         {},
         {{{"script A_3"}, {{"A_1_p", 1}, {"A_3_p", 1}}},
          {{"script A_1"}, {{"A_1_p", 0}, {"A_3_p", 0}}},
          {{}, {{"A_1_p", 0.5f}, {"A_3_p", 0.5f}}},
          {{}, {{"A_1_p", 0.5f}, {"A_3_p", 0.5f}}}}},
        {"own character wears the room outfit every frame",
         "Story",
         'B',
         "B_CostumeLastUpdate",
         {{"clothes_2", "B_4_p"}, {"hair_2", "B_2_h"}},
         {{{"viewer 2"}, {{"B_1_p", 1}, {"B_4_p", 1}, {"B_2_h", 1}, {"B_2_p", 0.5f}, {"B_1_f", 0.5f}}},
          {{}, {{"B_1_p", 1}, {"B_4_p", 1}, {"B_2_h", 1}}},
          {{}, {{"B_1_p", 1}, {"B_4_p", 1}, {"B_2_h", 1}}}}},
        {"the script wins over the room outfit; the base command ends both",
         "Story",
         'B',
         "B_CostumeLastUpdate",
         {{"clothes_2", "B_4_p"}, {"face_2", "B_1_f"}},
         {{{"viewer 2"}, {{"B_4_p", 1}, {"B_1_f", 1}}},
          {{"script B_3"}, {{"B_3_p", 1}, {"B_1_p", 1}, {"B_4_p", 0}, {"B_1_f", 0.5f}}},
          {{"script B_1"}, {{"B_1_p", 0}, {"B_3_p", 0}, {"B_1_f", 0}, {"B_4_p", 0.5f}}},
          {{}, {{"B_1_p", 0.5f}, {"B_3_p", 0.5f}, {"B_4_p", 0.5f}, {"B_1_f", 0.5f}}}}},
        {"room items the model lacks are skipped",
         "Story",
         'B',
         "B_CostumeLastUpdate",
         {{"clothes_2", "B_9_p"}, {"hair_2", "A_2_h"}, {"face_2", "B_2_f"}},
         {{{"viewer 2"}, {{"B_1_p", 0.5f}, {"B_2_h", 0.5f}, {"B_2_f", 1}}}}},
        {"room outfit empty: accessories only",
         "Story",
         'D',
         "D_CostumeLastUpdate",
         {{"hair_4", "D_1_h"}},
         {{{"viewer 4"}, {{"D_1_p", 0.5f}, {"D_1_h", 1}}}}},
    };
    for (const CostumeCase& c : cases) runCase(c);
}

TEST(StageCostume, ScriptedIdTheModelLacksBecomesTheBaseOutfit) {
    CharacterStage stage;
    stage.place('A', {"A_CostumeLastUpdate"});
    game::StageCostume* a = StageCostumeOf("A");
    ASSERT_TRUE(a);
    // The requested id is stored without checking it against the model, so the field reads A_9_p
    // right after the call. The next frame finds that the model has no such switch and puts the
    // base outfit's id in its place.
    a->ChangeCostume("A_9");
    EXPECT_EQ(a->ParameterID, "A_9_p");
    stage.frame();
    EXPECT_EQ(a->ParameterID, "A_1_p");
    EXPECT_TRUE(a->FindId("A_3_p"));
    EXPECT_FALSE(a->FindId("A_9_p"));
}

// Two models are live, so a call that reached the wrong one would show up in the other's fields.
TEST(StageCostume, EntryPointsReachOnlyTheirLetter) {
    CharacterStage stage;
    Node& b = stage.place('B', {"B_CostumeLastUpdate"});
    Node& e = stage.place('E', {"E_CostumeLastUpdate"});
    stage.frame();
    EXPECT_FALSE(game::ShowRoomOutfit("0")); // prologue: nobody
    EXPECT_FALSE(game::ShowRoomOutfit("8"));
    EXPECT_FALSE(game::ShowRoomOutfit("1")); // no live A
    // The number is the letter's place in the alphabet, so 5 reaches E. The refused calls above
    // show that the number must match a letter in use and that a model of that letter must be
    // live.
    EXPECT_TRUE(game::ShowRoomOutfit("5"));
    EXPECT_TRUE(StageCostumeOf("E")->viewer);
    EXPECT_EQ(StageCostumeOf("E")->curCh, "5");
    EXPECT_FALSE(StageCostumeOf("B")->viewer);
    EXPECT_FALSE(game::ApplyCostumeCommand("H", "3", "H_3"));
    // A model B is live here, so this refusal is due to the lower-case letter: the match is case
    // sensitive.
    EXPECT_FALSE(game::ApplyCostumeCommand("b", "3", "b_3"));
    EXPECT_EQ(StageCostumeOf("B"), b.get<game::StageCostume>());
    EXPECT_EQ(StageCostumeOf("E"), e.get<game::StageCostume>());
    EXPECT_EQ(StageCostumeOf("C"), nullptr);
}

TEST(StageCostume, TheNewestInstanceTakesOverIns) {
    CharacterStage stage;
    Node& first = stage.place('C', {"C_CostumeLastUpdate"});
    // The static pointer follows the model placed last. Callers that go through it reach the
    // newest instance, even though the first model stays in the scene and keeps running.
    EXPECT_EQ(game::C_CostumeLastUpdate::ins, first.get<game::C_CostumeLastUpdate>());
    Node& preview = stage.place('C', {"C_CostumeLastUpdate"});
    EXPECT_EQ(game::C_CostumeLastUpdate::ins, preview.get<game::C_CostumeLastUpdate>());
    // The costume command reaches the newest model only.
    EXPECT_TRUE(game::ApplyCostumeCommand("C", "7", "C_7"));
    stage.frame();
    EXPECT_FLOAT_EQ(CharacterStage::param(preview, "C_7_p"), 1);
    // No probe clip plays in this test, so an untouched switch reads its default of 0 and not 0.5.
    EXPECT_FLOAT_EQ(CharacterStage::param(first, "C_7_p"), 0);
}

TEST(StageCostume, HiddenModelIsNotTouchedAndOperationsAreBound) {
    CharacterStage stage;
    Node& node = stage.place('F', {"F_CostumeLastUpdate"}, false);
    auto& registry = engine::scene::ControllerRegistry::instance();
    auto* c = node.get<game::F_CostumeLastUpdate>();
    ASSERT_TRUE(c);
    // Calls the operation by its name through the registry, which works on a controller that has
    // not started yet. The change flag keeps the request until the model is shown.
    EXPECT_TRUE(registry.call(*c, "ChangeCostume", "F_2"));
    EXPECT_TRUE(c->change);
    stage.frame();
    EXPECT_EQ(c->_model, nullptr); // not started while hidden
    node.setShown(true);
    stage.frame();
    // The outfit asked for while the model was hidden takes effect in the first frame after it is
    // shown, so the request was not lost.
    EXPECT_FLOAT_EQ(CharacterStage::param(node, "F_2_p"), 1);
    EXPECT_TRUE(registry.call(*c, "OriginCostume", ""));
    EXPECT_TRUE(registry.call(*c, "ViewrSetting", "6"));
    // OriginCostume ends the scripted change, and the viewer call after it does not bring it back.
    // The two modes are held in separate flags.
    EXPECT_FALSE(c->change);
    EXPECT_TRUE(c->viewer);
}

TEST(RoomCostume, WornItemsOverFrames) {
    // The room writes its items in every frame, unlike the stage. After the change from C_2_p to
    // C_4_p, C_2_p is still 0 in the following frame because before_clo keeps naming it.
    // Remembered items are switched off before worn ones are switched on, so an item that is both
    // ends at 1.
    const std::vector<CostumeCase> cases = {
        {"character 7 reads its own keys",
         "MyMaid",
         'G',
         "InitCostume_G",
         {{"clothes_7", "G_3_p"}, {"hair_7", "G_1_h"}, {"face_7", "G_2_f"}, {"clothes_1", "G_4_p"}},
         {{{}, {{"G_1_p", 1}, {"G_3_p", 1}, {"G_1_h", 1}, {"G_2_f", 1}, {"G_4_p", 0.5f}, {"G_2_h", 0.5f}}}}},
        {"no outfit kept: the base outfit every frame",
         "MyMaid",
         'C',
         "InitCostume_C",
         {},
         {{{}, {{"C_1_p", 0}, {"C_2_p", 0.5f}, {"C_1_h", 0.5f}}}, {{}, {{"C_1_p", 0}}}}},
        {"changing the outfit switches the old one off",
         "MyMaid",
         'C',
         "InitCostume_C",
         {{"clothes_3", "C_2_p"}},
         {{{}, {{"C_1_p", 1}, {"C_2_p", 1}}},
          {{"room before_clo=C_2_p", "pref clothes_3=C_4_p"}, {{"C_2_p", 0}, {"C_1_p", 1}, {"C_4_p", 1}}},
          {{}, {{"C_2_p", 0}, {"C_1_p", 1}, {"C_4_p", 1}}}}},
        {"back to the base outfit",
         "MyMaid",
         'C',
         "InitCostume_C",
         {{"clothes_3", "C_2_p"}},
         {{{"room init_clo=C_2_p", "room before_clo=C_2_p", "pref clothes_3="}, {{"C_1_p", 0}, {"C_2_p", 0}}}}},
        {"an item both remembered and worn ends at 1",
         "MyMaid",
         'C',
         "InitCostume_C",
         {{"clothes_3", "C_4_p"}, {"hair_3", "C_2_h"}},
         {{{"room init_clo=C_4_p", "room before_hair=C_2_h"}, {{"C_4_p", 1}, {"C_2_h", 1}}}}},
        {"accessories taken off",
         "MyMaid",
         'C',
         "InitCostume_C",
         {},
         {{{"room before_hair=C_2_h", "room init_face=C_1_f"}, {{"C_2_h", 0}, {"C_1_f", 0}, {"C_1_h", 0.5f}}}}},
        {"items the model lacks are skipped",
         "MyMaid",
         'C',
         "InitCostume_C",
         {{"clothes_3", "C_9_p"}, {"hair_3", "B_1_h"}},
         {{{}, {{"C_1_p", 0.5f}, {"C_1_h", 0.5f}}}}},
        {"the base outfit id kept as an outfit still shows the base outfit",
         "MyMaid",
         'C',
         "InitCostume_C",
         {{"clothes_3", "C_1_p"}},
         {{{}, {{"C_1_p", 0}}}}},
        {"outside the room nothing is set",
         "Story",
         'C',
         "InitCostume_C",
         {{"clothes_3", "C_2_p"}},
         {{{}, {{"C_1_p", 0.5f}, {"C_2_p", 0.5f}}}}},
    };
    for (const CostumeCase& c : cases) runCase(c);
}

TEST(RoomCostume, ActiveOnlyInTheRoomWithItsNumber) {
    // The scene must carry the room's name, since the last room costume case shows the same
    // controller setting nothing in Story.
    CharacterStage room("MyMaid");
    room.place('E', {"InitCostume_E"});
    room.frame();
    ASSERT_TRUE(RoomCostumeOf("E"));
    EXPECT_TRUE(RoomCostumeOf("E")->init);
    // Letter E gives the number 5, the same numbering that selects preference keys such as
    // clothes_3 for C and clothes_7 for G.
    EXPECT_EQ(RoomCostumeOf("E")->ch, "5");
    EXPECT_EQ(RoomCostumeOf("A"), nullptr);
}

TEST(RenderLastUpdate, OpacityFollowsShowAndClipEvents) {
    CharacterStage stage;
    Node& node = stage.place('A', {"RenderLastUpdate"});
    auto& model = CharacterStage::model(node);
    stage.frame();
    // The opacity is 0 after the first frame although the node is shown, so a new model stays
    // invisible until ShowLive is called.
    EXPECT_FLOAT_EQ(model.opacity(), 0);
    ASSERT_TRUE(game::RenderLastUpdate::ins);
    game::RenderLastUpdate::ins->ShowLive();
    stage.frame();
    EXPECT_FLOAT_EQ(model.opacity(), 1);
    // Hiding the node brings the opacity to 0 without a HideLive call, so node visibility counts
    // in addition to the show request.
    node.setShown(false);
    stage.frame();
    EXPECT_FLOAT_EQ(model.opacity(), 0);

    // Clip events of the same names drive it.
    node.setShown(true);
    // Starts the second half from a hidden state, so a later opacity of 1 can come only from the
    // clip's event.
    game::RenderLastUpdate::ins->HideLive();
    stage.frame();
    EXPECT_FLOAT_EQ(model.opacity(), 0);
    // The clip has no curves and so moves nothing; it serves only to fire ShowLive at 0.1 s and
    // ActiveFalse at 0.3 s.
    auto clip = engine::model2d::MotionClip::parse(
        R"({"format": 1, "duration": 0.5, "fadeIn": 0, "fadeOut": 0, "curves": [],
            "events": [ { "time": 0.1, "name": "ShowLive" }, { "time": 0.3, "name": "ActiveFalse" } ]})",
        "events");
    ASSERT_TRUE(clip);
    model.motions().play(clip, 2, false);
    // The gap of 0.2 s between the events leaves several frames in which the opacity is 1, so the
    // polling cannot miss it. The next wait then ends when ActiveFalse hides the node itself.
    ASSERT_TRUE(stage.t.world.runUntil([&] { return model.opacity() == 1; }, 1));
    ASSERT_TRUE(stage.t.world.runUntil([&] { return !node.shownSelf(); }, 1));
    stage.frame(); // the hide is seen in the next update
    EXPECT_FLOAT_EQ(model.opacity(), 0);
}

} // namespace
} // namespace characters_test
