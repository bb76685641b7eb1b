// Resuming a saved position: the record copied into the position and stage state, and the
// story scene rebuilding the stage and the cursor once its loaders are ready.
#include "engine/bundle/BundleWriter.h"
#include "game/assets/Instantiate_Model.h"
#include "game/characters/Costume.h"
#include "game/startup/MainManager.h"
#include "game/story/progress/SavedPosition.h"
#include "game/story/stage/StoryStage.h"
#include "tests/game/story/progress/ProgressFixture.h"

namespace progress_test {
namespace {

using game::MainManager;

std::vector<std::string> Lines(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("줄 " + std::to_string(i));
    return out;
}

// A saved stage: what the record's copy puts into the class-wide fields.
struct Saved {
    int location = 0;
    std::string bg, sound, sub, ch, place;
    std::string clothes[7];
};

void Resume(ProgressScene& p, const Saved& s, const std::vector<std::string>& lines) {
    MainManager::NewStart = false;
    StoryManager::isload = true;
    GetScript::touchCount = s.location;
    GetScript::curBg = s.bg;
    GetScript::curSound = s.sound;
    GetScript::curSub = s.sub;
    GetScript::curCh = s.ch;
    GetScript::curPlace = s.place;
    std::string* clothes[] = {&GetScript::curClothes,  &GetScript::curClothes2, &GetScript::curClothes3,
                              &GetScript::curClothes4, &GetScript::curClothes5, &GetScript::curClothes6,
                              &GetScript::curClothes7};
    for (int k = 0; k < 7; ++k) *clothes[k] = s.clothes[k];
    p.Play("main", "1", "1", lines);
}

TEST(Resume, TheCursorStepsBackOnceToTheSavedLine) {
    ProgressScene p;
    Resume(p, {.location = 10}, Lines(14));
    // Both loaders called LoadSet (the episode was held); the cursor went back once.
    EXPECT_EQ(GetScript::touchCount, 9);
    EXPECT_EQ(p.t.find("Progressbar")->get<engine::scene::Slider>()->value(), 9);
    EXPECT_EQ(p.text("ScriptText"), ""); // nothing shown before the tap
    p.Tap();
    EXPECT_EQ(p.text("ScriptText"), "줄 9");
    EXPECT_FALSE(StoryManager::isload);
}

TEST(Resume, LocationZeroShowsTheFirstLineWithoutATap) {
    ProgressScene p;
    Resume(p, {.location = 0, .bg = "bg1"}, Lines(5));
    EXPECT_EQ(GetScript::touchCount, 1);
    EXPECT_EQ(p.text("ScriptText"), "줄 0");
}

TEST(Resume, TheStageIsRebuiltFromTheRecord) {
    struct Case {
        Saved saved;
        std::string models, sprite; // shown stage models; the sub-image's picture
        bool subShown;
    } cases[] = {
        // A model saved while a sub-image was in front: the model wins.
        {{.location = 3, .bg = "bg2", .sound = "bgm2", .sub = "sub2", .ch = "A_1"}, "A", "sub2", false},
        // "99": the sub-image was hidden; its picture is looked up under that name (there is none).
        {{.location = 3, .sub = "99", .ch = ""}, "", "", false},
        {{.location = 3, .ch = "99"}, "", "", false},
        {{.location = 3, .ch = "C_2"}, "C", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved.sub + " / " + c.saved.ch);
        ProgressScene p;
        Resume(p, c.saved, Lines(6));
        EXPECT_EQ(p.s.shownModels(), c.models);
        EXPECT_EQ(p.s.sprite("subImg"), c.sprite);
        EXPECT_EQ(p.shown("subImg"), c.subShown);
        if (!c.saved.bg.empty()) EXPECT_EQ(p.s.sprite("bg"), c.saved.bg);
        if (!c.saved.sound.empty()) EXPECT_EQ(p.s.playing("Backsound_Load"), c.saved.sound);
    }
}

TEST(Resume, AHiddenPlaceCaptionIsShownAgain) {
    ProgressScene p;
    Resume(p, {.location = 2, .place = "옥상, 해 질 녘"}, {"장소@옥상, 해 질 녘", "배경@bg1", "줄"});
    EXPECT_TRUE(p.shown("placeBox"));
    EXPECT_EQ(p.text("placeText"), "옥상, 해 질 녘");
}

TEST(Resume, CostumesComeBackForEveryCharacter) {
    ProgressScene p;
    Saved s{.location = 2, .ch = "A_1"};
    s.clothes[0] = "A_3";
    s.clothes[3] = "D_1";
    s.clothes[6] = "G_7";
    game::StageCostume* d = nullptr;
    Resume(p, s, Lines(4));
    p.Frames(2);
    EXPECT_EQ(p.s.param("A", "A_3_p"), 1);          // the shown model wears it
    EXPECT_TRUE(game::StageCostumeOf("G")->change); // a hidden one wears it once shown
    EXPECT_EQ(game::StageCostumeOf("G")->ParameterID, "G_7_p");
    d = game::StageCostumeOf("D");
    EXPECT_FALSE(d->change); // D_1: the base outfit
    EXPECT_FALSE(d->viewer);
}

TEST(Resume, ASaveAtTheEndOffersTheNextEpisodeOverTheRestoredStage) {
    ProgressScene p;
    p.OfferNext("main", "1", "2");
    Saved s{.location = 6, .bg = "bg2", .ch = "B_2"};
    s.clothes[1] = "B_3";
    Resume(p, s, Lines(6));
    p.Frames(120); // the next-episode screen hides the loading overlays; the model placer ends later
    EXPECT_TRUE(p.shown("NextStoryCanvas"));
    EXPECT_EQ(GetScript::touchCount, 5);
    // The preview models came first; the costume is still the stage model's.
    EXPECT_TRUE(game::StoryStage::ModelNamed("B")->get<game::StageCostume>()->change);
    EXPECT_FALSE(game::Instantiate_Model::ins->Model_Preview[1]->get<game::StageCostume>()->change);
    EXPECT_EQ(p.s.sprite("bg"), "bg2");
}

TEST(Resume, FetchedBundlesDoNotHideTheRestoredModel) {
    // Nothing of the episode is held: the resource loader downloads, then restores; the model
    // placer's end of loading must not hide the model the restore showed.
    ProgressScene p(
        stage_test::Episode{.background = false, .subimg = false, .backsound = false, .effectsound = false});
    auto bundle = [](std::vector<engine::bundle::BundleFile> files) {
        std::string error;
        return engine::bundle::packBundle(std::move(files), &error);
    };
    const std::string base = testing_support::kTestAssetBase + "assets/m-1-1/m-1-1";
    p.t.fake.on(base + "-background", bundle({{"bg/bg1.png", stage_test::Png()}}));
    p.t.fake.on(base + "-subimg", bundle({{"sub1.png", stage_test::Png()}}));
    p.t.fake.on(base + "-backsound", bundle({{"bgm1.wav", stage_test::Wav(3)}}));
    p.t.fake.on(base + "-effectsound", bundle({{"door.wav", stage_test::Wav(0.5)}}));
    Resume(p, {.location = 4, .bg = "bg1", .ch = "B_2"}, Lines(6));
    p.Frames(120);
    EXPECT_EQ(p.s.shownModels(), "B");
    EXPECT_EQ(p.s.sprite("bg"), "bg1");
    EXPECT_EQ(GetScript::touchCount, 3);
}

// ---- the record's copy --------------------------------------------------------------------

Json Record(const std::string& story, const std::string& ch, const std::string& ep) {
    Json row = {{"story", story},   {"ch", ch},           {"ep", ep},           {"title", "제목"},
                {"location", "17"}, {"curBg", "bg3"},     {"curSound", "bgm"},  {"curSub", "99"},
                {"curCh", "B_2"},   {"curPlace", "복도"}, {"curClothes", "A_2"}};
    for (int k = 2; k <= 7; ++k)
        row["curClothes" + std::to_string(k)] = std::string(1, char('A' + k - 1)) + "_" + std::to_string(k);
    return row;
}

TEST(RestorePosition, CopiesTheRecordAndNamesItsAssets) {
    struct Case {
        const char* story;
        const char* ch;
        const char* ep;
        const char* key;
    } cases[] = {{"main", "3", "2", "m-3-2"},
                 {"another", "1", "1", "a-1-1"},
                 {"side", "1", "3", "s-1-3"},
                 {"prologue", "0", "0", "prologue"}};
    for (const Case& c : cases) {
        stage_test::ResetRun();
        MainManager::NewStart = true;
        Json row = Record(c.story, c.ch, c.ep);
        ASSERT_TRUE(game::RestorePosition(game::AnswerRow(&row))) << c.story;
        EXPECT_EQ(StoryManager::story, c.story);
        EXPECT_EQ(StoryManager::ch, c.ch);
        EXPECT_EQ(StoryManager::ep, c.ep);
        EXPECT_EQ(StoryManager::title, "제목");
        EXPECT_EQ(StoryManager::assetUrl, c.key);
        EXPECT_TRUE(StoryManager::isload);
        EXPECT_FALSE(MainManager::NewStart);
        EXPECT_EQ(GetScript::touchCount, 17);
        EXPECT_EQ(GetScript::curSub, "99");
        EXPECT_EQ(GetScript::curCh, "B_2");
        EXPECT_EQ(GetScript::curPlace, "복도");
        EXPECT_EQ(GetScript::curClothes, "A_2");
        EXPECT_EQ(GetScript::curClothes4, "D_4");
        EXPECT_EQ(GetScript::curClothes7, "G_7");
    }
    stage_test::ResetRun();
}

TEST(RestorePosition, ARecordItCannotUseChangesNothing) {
    Json noCostume = Record("main", "1", "1");
    noCostume.erase("curClothes5");
    Json badLine = Record("main", "1", "1");
    badLine["location"] = "열";
    Json unknownStory = Record("special", "1", "1");
    for (const Json& row : {noCostume, badLine, unknownStory}) {
        stage_test::ResetRun();
        ASSERT_FALSE(game::RestorePosition(game::AnswerRow(&row)));
        EXPECT_FALSE(StoryManager::isload);
        EXPECT_EQ(GetScript::curBg, "");
        EXPECT_EQ(StoryManager::assetUrl, stage_test::kAsset);
    }
    stage_test::ResetRun();
}

} // namespace
} // namespace progress_test
