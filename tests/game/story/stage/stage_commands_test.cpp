// Each stage command's effect on the story stage's widgets, the sounds and the stage state,
// played through the real interpreter in the real story scene; and what a command does
// when its bundle, picture, model or clip is missing.
#include "StageFixture.h"

#include "game/startup/FadeAni.h"

namespace stage_test {
namespace {

// The stage in one line: shown things plain, hidden ones in parentheses, "-" for nothing;
// then the stage state fields that are set.
std::string Describe(StageScene& s) {
    // The two helpers combine, so an empty value in a hidden widget prints "(-)". That sets a
    // place box that was never captioned apart from one whose caption is only hidden, which prints
    // "(연습실)".
    auto or_ = [](const std::string& v) { return v.empty() ? std::string("-") : v; };
    auto vis = [](bool shown, const std::string& v) { return shown ? v : "(" + v + ")"; };
    // Models are picked by their own flag, not by whether the box around them is shown. After
    // 캐릭터@B_2 and then 조연@sub1 the box is hidden while B keeps its flag, which prints "box=(B)".
    // Names are joined without a separator, so two shown models would read "AB".
    std::string models;
    for (Node* m : game::StoryStage::Models())
        if (m->shownSelf()) models += m->name;
    std::string out = "place=" + vis(s.node("placeBox").shownSelf(), or_(s.text("placeText")));
    out += " bg=" + or_(s.sprite("bg"));
    out += " sub=" + vis(s.node("subImg").shownSelf(), or_(s.sprite("subImg")));
    out += " box=" + vis(s.node("ModelBox").shownSelf(), or_(models));
    out += " music=" + or_(s.playing("Backsound_Load"));
    out += " effect=" + or_(s.playing("Effectsound_Load"));
    out += " |";
    // The pointers are to static fields, so the loop below reads whatever the script last left in
    // them. This order is also the order in the expected strings, whatever order the commands ran
    // in: a place set after a background still prints curPlace before curBg.
    const std::pair<const char*, const std::string*> fields[] = {{"curPlace", &GetScript::curPlace},
                                                                 {"curBg", &GetScript::curBg},
                                                                 {"curSound", &GetScript::curSound},
                                                                 {"curSub", &GetScript::curSub},
                                                                 {"curCh", &GetScript::curCh},
                                                                 {"curClothes", &GetScript::curClothes},
                                                                 {"curClothes2", &GetScript::curClothes2},
                                                                 {"curClothes3", &GetScript::curClothes3},
                                                                 {"curClothes4", &GetScript::curClothes4},
                                                                 {"curClothes5", &GetScript::curClothes5},
                                                                 {"curClothes6", &GetScript::curClothes6},
                                                                 {"curClothes7", &GetScript::curClothes7}};
    // An empty field leaves no trace, so an expected string that ends in "|" also asserts that all
    // twelve fields are empty. A command that sets a field it should not touch therefore fails the
    // comparison.
    for (const auto& [name, value] : fields)
        if (!value->empty()) out += std::string(" ") + name + "=" + *value;
    return out;
}

// Plays "시작", then the lines and "끝" in one tap.
std::string Staged(StageScene& s, const std::vector<std::string>& lines) {
    // The two text lines bracket the commands. The script waits on the first for a tap, and the
    // tap then runs the commands in between and stops at the last text.
    std::vector<std::string> script{"시작"};
    script.insert(script.end(), lines.begin(), lines.end());
    script.push_back("끝");
    s.Play(script);
    // Proves that the script is still waiting before the tap, so what Describe reports comes from
    // the commands that the tap ran.
    EXPECT_EQ(s.text("ScriptText"), "시작");
    EXPECT_TRUE(s.Tap());
    EXPECT_EQ(s.text("ScriptText"), "끝");
    // The stage is described right after the tap, without waiting for animations. A background
    // fade may still be running at this point, which BackgroundFadesInAndKeepsTheBundleFound
    // relies on.
    return Describe(s);
}

// One row of the table below: script lines in the form command@argument and the complete stage
// expected from them. As the whole description is compared, a row also states what its commands
// must leave alone.
struct CommandCase {
    const char* what;
    std::vector<std::string> lines;
    std::string stage; // Describe after the tap
};

// The stage before a command has touched it: caption and sub-image are hidden and empty, while the
// model box is shown with no model in it. It ends in "|" without a space, so a row that sets a
// field appends " curCh=B_2" with its own leading space.
const std::string kStart = "place=(-) bg=- sub=(-) box=- music=- effect=- |";

// The rows fix how the commands share the stage. A sub-image hides the model box and a character
// hides the sub-image, but the hidden one keeps its content and its state field. A background
// hides the caption, an illustration uses the same bg widget and leaves the caption shown, and the
// argument 99 clears the models without bringing the box back.
TEST(StageCommands, EachCommandOnWidgetsSoundsAndState) {
    // In the costume rows the letter selects the field by its place in the alphabet: A sets
    // curClothes, C sets curClothes3 and G sets curClothes7. H is past the last model, and "C" has
    // no number after it, so both leave the stage at kStart, as does the character "B" without a
    // motion.
    const CommandCase cases[] = {
        {"place caption", {"장소@연습실"}, "place=연습실 bg=- sub=(-) box=- music=- effect=- | curPlace=연습실"},
        {"background hides the caption",
         {"장소@연습실", "배경@bg1"},
         "place=(연습실) bg=bg1 sub=(-) box=- music=- effect=- | curPlace=연습실 curBg=bg1"},
        {"caption again after a background",
         {"배경@bg1", "장소@옥상"},
         "place=옥상 bg=bg1 sub=(-) box=- music=- effect=- | curPlace=옥상 curBg=bg1"},
        {"background replaced",
         {"배경@bg1", "배경@bg2"},
         "place=(-) bg=bg2 sub=(-) box=- music=- effect=- | curBg=bg2"},
        {"supporting character", {"조연@sub1"}, "place=(-) bg=- sub=sub1 box=(-) music=- effect=- | curSub=sub1"},
        {"picture", {"이미지@sub2"}, "place=(-) bg=- sub=sub2 box=(-) music=- effect=- | curSub=sub2"},
        {"effect", {"효과음@door"}, "place=(-) bg=- sub=(-) box=- music=- effect=door |"},
        {"sound is the effect command", {"사운드@door"}, "place=(-) bg=- sub=(-) box=- music=- effect=door |"},
        {"music", {"배경음악@bgm1"}, "place=(-) bg=- sub=(-) box=- music=bgm1 effect=- | curSound=bgm1"},
        {"music replaced",
         {"배경음악@bgm1", "배경음악@bgm2"},
         "place=(-) bg=- sub=(-) box=- music=bgm2 effect=- | curSound=bgm2"},
        {"illustration through the background, caption kept",
         {"장소@무대", "일러스트@ill1"},
         "place=무대 bg=ill1 sub=(-) box=- music=- effect=- | curPlace=무대 curBg=ill1"},
        {"character after a sub-image",
         {"조연@sub1", "캐릭터@B_2"},
         "place=(-) bg=- sub=(sub1) box=B music=- effect=- | curSub=sub1 curCh=B_2"},
        {"sub-image after a character",
         {"캐릭터@B_2", "조연@sub1"},
         "place=(-) bg=- sub=sub1 box=(B) music=- effect=- | curSub=sub1 curCh=B_2"},
        {"one character at a time",
         {"캐릭터@B_2", "캐릭터@E_1"},
         "place=(-) bg=- sub=(-) box=E music=- effect=- | curCh=E_1"},
        {"99 hides every model, box stays",
         {"캐릭터@B_2", "캐릭터@99"},
         "place=(-) bg=- sub=(-) box=- music=- effect=- | curCh=99"},
        {"99 leaves the sub-image",
         {"조연@sub1", "캐릭터@99"},
         "place=(-) bg=- sub=sub1 box=(-) music=- effect=- | curSub=sub1 curCh=99"},
        {"costume", {"의상@C_7"}, kStart + " curClothes3=C_7"},
        {"base costume", {"의상@C_1"}, kStart + " curClothes3=C_1"},
        {"costumes of A and G", {"의상@A_3", "의상@G_7"}, kStart + " curClothes=A_3 curClothes7=G_7"},
        {"character without a motion", {"캐릭터@B"}, kStart},
        {"costume of no character", {"의상@H_3"}, kStart},
        {"costume without an id", {"의상@C"}, kStart},
    };
    // A new scene is built for each row, because the expected strings assume empty GetScript
    // fields and silent players at the start. A value carried over from the row before would show
    // up as an extra field.
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        StageScene s;
        EXPECT_EQ(Staged(s, c.lines), c.stage);
    }
}

// Follows a background change past the moment Describe sees: the fade begins with the command,
// runs to full opacity, and the bundle that supplied the picture stays recorded in
// backgroundbundle.
TEST(StageCommands, BackgroundFadesInAndKeepsTheBundleFound) {
    StageScene s;
    Staged(s, {"배경@bg1"});
    // Must hold before anything below reads through the pointer, so it ends the test instead of
    // letting it go on.
    ASSERT_NE(game::FadeAni::ins, nullptr);
    EXPECT_TRUE(game::FadeAni::ins->isPlaying);
    // Checked before more frames are run here. Once the fade is over the alpha is 1, and a fade
    // that never happened would look the same.
    EXPECT_LT(s.node("bg").color.a, 1.0f);
    ASSERT_TRUE(s.t.world.runUntil([] { return !game::FadeAni::ins->isPlaying; }, 3));
    EXPECT_FLOAT_EQ(s.node("bg").color.a, 1.0f);
    ASSERT_NE(game::Resource_Down::ins, nullptr);
    // The recorded bundle has to equal the entry stored under the asset's "-background" key.
    // MissingBackgroundStartsNoFade checks the opposite case, where it stays null.
    EXPECT_EQ(game::Resource_Down::ins->backgroundbundle, game::Resource_Down::values[kAsset + "-background"]);
}

// The argument "B_2" is taken apart at the underscore: B selects the model and 2 names the clip
// started on that model's motion controller. The models that were not named must not be affected.
TEST(StageCommands, CharacterStartsTheMotionOnItsOwnPlayer) {
    StageScene s;
    Staged(s, {"캐릭터@B_2"});
    Node* b = game::StoryStage::ModelNamed("B");
    ASSERT_NE(b, nullptr);
    auto& motions = StageScene::model(*b).motions();
    EXPECT_EQ(motions.currentClipName(), "2");
    EXPECT_EQ(motions.priority(), engine::model2d::MotionController::kPriorityNormal);
    // Once the cross-fade from the idle clip is over, clip 2 alone drives the model.
    ASSERT_TRUE(s.t.world.runUntil([&] { return motions.currentWeight() >= 1; }, 3));
    // The frame that brings the weight to 1 may still have begun with a mixture of both clips. One
    // more frame makes the parameter below come from clip 2 at full weight.
    s.t.world.runFrame();
    // The expected 2 is the value clip 2 gives this parameter in the fixture. The tolerance leaves
    // room for float blending and nothing more.
    EXPECT_NEAR(s.param("B", "ParamAngleY"), 2, 1e-4);
    // The others keep their idle clip.
    EXPECT_EQ(StageScene::model(*game::StoryStage::ModelNamed("E")).motions().currentClipName(), "1");
}

// Here the character command comes before any text, so it runs without a tap, while the models may
// still be loading. The end of loading hides models the script did not ask for, and B must be
// spared.
TEST(StageCommands, CharacterBeforeTheFirstTextStaysAfterLoading) {
    StageScene s;
    s.Play({"캐릭터@B_2", "[서윤]안녕!", "다음 줄"});
    EXPECT_EQ(s.shownModels(), "B");
    // Lets enough time pass for model loading to end, since the check before it could succeed
    // merely because that step had not run yet.
    s.t.world.runSeconds(2);
    EXPECT_EQ(s.shownModels(), "B") << "the end of model loading must not hide it again";
}

// The motion and the costume both act on model B, so the test makes sure that neither command
// cancels the other: B stays shown and its costume parameters are set.
TEST(StageCommands, CharacterAndCostumeOnTheSameModel) {
    StageScene s;
    Staged(s, {"캐릭터@B_2", "의상@B_3"});
    // The parameters are read after a further frame, which gives the model an update with both the
    // motion and the costume in place.
    s.t.world.runFrame();
    EXPECT_EQ(s.shownModels(), "B");
    // Both costume parameters are expected at 1 together: choosing B_3 does not switch B_1_p off.
    EXPECT_FLOAT_EQ(s.param("B", "B_1_p"), 1);
    EXPECT_FLOAT_EQ(s.param("B", "B_3_p"), 1);
}

// Like CommandCase, with the episode added: it decides which bundles and models exist when the
// scene is built. An empty {} means the default episode, where the bundle is there and the
// requested name is not in it.
struct MissingCase {
    const char* what;
    Episode episode;
    std::vector<std::string> lines;
    std::string stage;
    std::string logged; // the one warning line names this
};

// Missing content leaves the widget or sound as it was, but the state field still takes the
// requested name. After bgm1 and then "nope", bgm1 keeps playing while curSound is "nope". Effects
// have no field, so those rows end at kStart. A missing character is different: D_2 hides both the
// sub-image and A, leaving an open, empty box.
TEST(StageCommands, MissingContentChangesNothingAndLogsOneLine) {
    // Each of these episodes lacks one thing and is otherwise the default, so a row's warning can
    // be traced to that single gap. noD leaves the letter D out of the model list and keeps the
    // other six.
    Episode noBackground, noSub, noMusic, noEffects, noD;
    noBackground.background = false;
    noSub.subimg = false;
    noMusic.backsound = false;
    noEffects.effectsound = false;
    noD.models = "ABCEFG";
    const MissingCase cases[] = {
        {"no background bundle",
         noBackground,
         {"장소@연습실", "배경@bg1"},
         "place=연습실 bg=- sub=(-) box=- music=- effect=- | curPlace=연습실 curBg=bg1",
         "bg1"},
        {"no such background",
         {},
         {"배경@bg1", "장소@연습실", "배경@nope"},
         "place=연습실 bg=bg1 sub=(-) box=- music=- effect=- | curPlace=연습실 curBg=nope",
         "nope"},
        {"no illustration picture", noBackground, {"일러스트@ill1"}, kStart + " curBg=ill1", "ill1"},
        {"no sub-image bundle",
         noSub,
         {"캐릭터@A_1", "조연@sub1"},
         "place=(-) bg=- sub=(-) box=A music=- effect=- | curSub=sub1 curCh=A_1",
         "sub1"},
        {"no such sub-image", {}, {"이미지@nope"}, kStart + " curSub=nope", "nope"},
        {"no music bundle", noMusic, {"배경음악@bgm1"}, kStart + " curSound=bgm1", "bgm1"},
        {"no such track",
         {},
         {"배경음악@bgm1", "배경음악@nope"},
         "place=(-) bg=- sub=(-) box=- music=bgm1 effect=- | curSound=nope",
         "nope"},
        {"no effect bundle", noEffects, {"효과음@door"}, kStart, "door"},
        {"no such effect", {}, {"사운드@nope"}, kStart, "nope"},
        // The character shown before goes: nobody stands in for the one that is missing.
        {"no model of that letter",
         noD,
         {"조연@sub1", "캐릭터@A_1", "캐릭터@D_2"},
         "place=(-) bg=- sub=(sub1) box=- music=- effect=- | curSub=sub1 curCh=D_2",
         "D_2"},
        {"no costume controller of that letter", noD, {"의상@D_3"}, kStart + " curClothes4=D_3", "D_3"},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.what);
        StageScene s(c.episode);
        // Capturing starts after the scene is built and before the script is played, so the
        // warnings raised by the row's commands are in it.
        s.CaptureLog();
        EXPECT_EQ(Staged(s, c.lines), c.stage);
        std::vector<std::string> warnings;
        // Lines of other levels may mention the same name, so warnings are picked out by their
        // level mark before counting. Exactly one is required: none would hide the problem, and
        // two would report it twice.
        for (const std::string& line : s.LogLines(c.logged))
            if (line.find(" W ") != std::string::npos) warnings.push_back(line);
        // On failure this prints all lines that mention the name, not just the warnings, so a
        // message logged at another level can be seen.
        EXPECT_EQ(warnings.size(), 1u) << ::testing::PrintToString(s.LogLines(c.logged));
    }
}

// Differs from missing content in that the entries exist in their bundles but their bytes cannot
// be decoded. The message must say so, and the command must not add a second one.
TEST(StageCommands, ABrokenPictureOrClipIsReportedOnceAsUndecodable) {
    StageScene s;
    // Replaces the fixture's bundles before the script is played. bg1 stays a valid picture, so
    // there is something on screen for the broken one to leave in place.
    game::Resource_Down::values[kAsset + "-background"] =
        Packed({{"bg/bg1.png", Png()}, {"bg/broken.png", "\x89PNG\r\n\x1a\n not really"}}, kAsset + "-background");
    game::Resource_Down::values[kAsset + "-effectsound"] =
        Packed({{"door.wav", Wav(0.5)}, {"broken.wav", "RIFF nothing"}}, kAsset + "-effectsound");
    s.CaptureLog();
    // As with a missing picture, bg1 stays on screen while curBg already says "broken". The broken
    // clip leaves the effect player with nothing.
    EXPECT_EQ(Staged(s, {"배경@bg1", "배경@broken", "효과음@broken"}),
              "place=(-) bg=bg1 sub=(-) box=- music=- effect=- | curBg=broken");
    std::vector<std::string> problems; // warnings and errors about the two
    for (const std::string& line : s.LogLines("broken"))
        if (line.find(" W ") != std::string::npos || line.find(" E ") != std::string::npos) problems.push_back(line);
    // Two files give two problems in total. The check is an ASSERT because the lines below index
    // into the vector, and their order follows the script: picture first, then clip.
    ASSERT_EQ(problems.size(), 2u) << ::testing::PrintToString(problems);
    EXPECT_NE(problems[0].find("cannot decode broken.png"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("cannot decode broken.wav"), std::string::npos) << problems[1];
}

// The first line is typed as soon as the episode's bundles are in, while the model placer's
// panel still stands; when that goes, the models the script did not ask for are hidden and the
// line stays.
TEST(StageCommands, TheFirstLineIsTypedWhileTheModelsAreBeingPrepared) {
    // This test loads the scene itself instead of calling Play, because it has to look at the
    // stage in the middle of loading.
    StageScene s;
    StoryManager::ch = "1";
    // One row as the script service returns it. The newline inside content separates two script
    // lines, so the first text must stop at "첫 줄".
    Json row = {
        {"story", "main"}, {"character", "1"}, {"episode", "1"}, {"title", "연습"}, {"content", "첫 줄\n둘째 줄"}};
    // The reply is registered before the scene is loaded, so it is ready when the scene asks for
    // its script.
    s.t.fake.on(ScriptUrl("1"), Json{{"data", Json::array({row})}}.dump());
    ASSERT_TRUE(s.t.load("Story"));
    ASSERT_TRUE(s.t.world.runUntil([&] { return !s.text("ScriptText").empty(); }, 10));
    // The text is already there while the panel is still up. If typing waited for the models, the
    // panel would be gone by the time the loop above ended.
    EXPECT_TRUE(s.shown("lodintUI2")) << "the line waited for the end of the model placement";
    EXPECT_EQ(s.shownModels(), "ABCDEFG");
    ASSERT_TRUE(s.t.world.runUntil([&] { return !s.shown("lodintUI2"); }, 10));
    // The script names no character, so all seven models are hidden at the end. Compare
    // CharacterBeforeTheFirstTextStaysAfterLoading, where B was asked for and stays.
    EXPECT_EQ(s.shownModels(), "");
    EXPECT_EQ(s.text("ScriptText"), "첫 줄");
}

// The fade changes the alpha of whatever bg shows, so it must not start when there is no new
// picture to fade in.
TEST(StageCommands, MissingBackgroundStartsNoFade) {
    Episode noBackground;
    noBackground.background = false;
    StageScene s(noBackground);
    Staged(s, {"배경@bg1"});
    ASSERT_NE(game::FadeAni::ins, nullptr);
    EXPECT_FALSE(game::FadeAni::ins->isPlaying);
    EXPECT_EQ(game::Resource_Down::ins->backgroundbundle, nullptr);
}

// The jump target "m-2-5" is split at the dashes. The 2 becomes ch as it stands, while the 5 is
// stored one lower, which is why ep is expected to be "4".
TEST(StageCommands, StoryJumpPlacesThePreviewModels) {
    StageScene s;
    s.Play({"시작", "스토리@m-2-5", "끝"});
    EXPECT_TRUE(s.Tap());
    ASSERT_NE(game::Instantiate_Model::ins, nullptr);
    const auto& preview = game::Instantiate_Model::ins->Model_Preview;
    // The previews are indexed from A at 0, so index 1 is B. It is a copy with its own name, and
    // it is placed hidden.
    ASSERT_NE(preview[1], nullptr);
    EXPECT_EQ(preview[1]->name, "B(Clone)");
    EXPECT_FALSE(preview[1]->shownSelf());
    EXPECT_EQ(StoryManager::ch, "2");
    EXPECT_EQ(StoryManager::ep, "4");
}

// Calls ChageMotion directly, without the interpreter, to show that starting a clip is separate
// from showing a character: C plays clip 3 while it stays hidden and curCh stays empty.
TEST(StageCommands, ChageMotionStartsOnlyTheMotion) {
    StageScene s;
    // With no lines in between, this just brings the scene to its starting state with the models
    // loaded, so that a comparison with kStart is meaningful.
    Staged(s, {});
    ASSERT_NE(game::StoryStage::ins, nullptr);
    game::StoryStage::ins->ChageMotion("C", "3");
    Node* c = game::StoryStage::ModelNamed("C");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(StageScene::model(*c).motions().currentClipName(), "3");
    EXPECT_FALSE(c->shownSelf()); // nothing is shown or hidden
    EXPECT_EQ(Describe(s), kStart);
    game::StoryStage::ins->ChageMotion("Z", "3"); // no such player: nothing
    // An empty letter must be ignored like an unknown one. Returning from both calls is what is
    // tested here.
    game::StoryStage::ins->ChageMotion("", "1");
}

// Compares addresses, not names: the stage's references must point to the very nodes that the
// scene finds under "bg", "subImg" and "ModelBox". All seven models are registered even though the
// script shows none.
TEST(StageCommands, SceneCarriesTheStageAndTheLookTarget) {
    StageScene s;
    s.Play({"시작"});
    ASSERT_NE(game::StoryStage::ins, nullptr);
    EXPECT_EQ(&game::StoryStage::ins->bg->node(), s.t.find("bg"));
    EXPECT_EQ(&game::StoryStage::ins->subImg->node(), s.t.find("subImg"));
    EXPECT_EQ(game::StoryStage::ins->ModelBox, s.t.find("ModelBox"));
    EXPECT_EQ(game::StoryStage::Models().size(), 7u);
    EXPECT_NE(game::LookTarget::ins, nullptr);
}

// The commands live in the static GetScript::stage, which outlives the scene. When the stage goes,
// the set that merely logs must be back, or a later command would reach into destroyed widgets.
TEST(StageCommands, LeavingTheSceneGivesBackTheLoggingCommands) {
    StageScene s;
    s.Play({"시작"});
    s.t.world.scenes().addLayout("Empty", R"({ "scene": "Empty", "nodes": [] })");
    ASSERT_TRUE(s.t.load("Empty"));
    EXPECT_EQ(game::StoryStage::ins, nullptr);
    // Capturing starts after the scene has been left, so the two expected lines can come from
    // nothing but the two calls below.
    s.CaptureLog();
    GetScript none;
    GetScript::stage.place(none, "연습실");
    GetScript::stage.character(none, "B", "2");
    EXPECT_EQ(s.LogLines("not staged").size(), 2u);
}

// A set of commands installed by someone else must survive both the arrival of the stage and its
// departure.
TEST(StageCommands, CommandsInstalledElsewhereStay) {
    std::vector<std::string> recorded;
    // Starting from the logging set gives all the other commands a working function. Clearing
    // logOnly marks the set as a real one, which the stage must not replace.
    game::StageCommands own = game::StageCommands::LogOnly();
    own.logOnly = false;
    own.background = [&](GetScript&, const std::string& name) { recorded.push_back(name); };
    {
        StageScene s;
        GetScript::stage = own;
        // The recording command draws nothing, so bg stays "-". curBg is still bg1, which shows
        // that the interpreter sets the state field itself and does not leave that to the command.
        EXPECT_EQ(Staged(s, {"배경@bg1"}), kStart + " curBg=bg1");
        EXPECT_EQ(recorded, std::vector<std::string>{"bg1"});
    }
    // Nor does the stage take them away when it goes.
    EXPECT_FALSE(GetScript::stage.logOnly);
    // The lambda refers to the local vector recorded, so it must be taken out of the static before
    // this test returns. It also leaves the logging set for the tests that follow.
    GetScript::stage = game::StageCommands::LogOnly();
}

} // namespace
} // namespace stage_test
