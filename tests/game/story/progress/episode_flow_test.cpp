// The episode flow: what the end of an episode offers, opening it with coins (and never
// paying twice when a later step fails), next and previous episode, the question popups.
#include "game/assets/Instantiate_Model.h"
#include "game/characters/Costume.h"
#include "game/characters/Motion.h"
#include "game/startup/MainManager.h"
#include "tests/game/story/progress/ProgressFixture.h"

namespace progress_test {
namespace {

using game::MainManager;

// Two stage directives, then two texts. One tap runs through the directives up to the first text,
// so it moves touchCount from 0 to 3, the number the NewGame test expects.
const std::vector<std::string> kShort = {"배경@bg1", "캐릭터@A_1", "첫 줄", "둘째 줄"};

// Which preview models are shown, as letters.
std::string ShownPreviews() {
    // The letter comes from the index: 0 gives A, 1 gives B, 6 gives G. Empty entries are skipped,
    // and a missing Instantiate_Model also gives "", so an empty result alone doesn't prove that
    // the models were set up.
    std::string out;
    if (!game::Instantiate_Model::ins) return out;
    for (std::size_t i = 0; i < 7; ++i)
        if (Node* m = game::Instantiate_Model::ins->Model_Preview[i]; m && m->shownSelf()) out += char('A' + i);
    return out;
}

TEST(EpisodeEnd, OffersTheNextEpisodeOfTheStory) {
    struct Case {
        const char* story;
        const char* ch;
        const char* ep;
        // Only the prologue row depends on this: answer "2" leads to main 2-1 and model B. The
        // last row sets "3" and must still get another 1-2 with model A, so the answer must not
        // leak into other stories.
        const char* choice; // the prologue's answer
        const char* nextStory;
        const char* nextCh;
        const char* nextEp;
        const char* previews;
    } cases[] = {
        {"prologue", "0", "0", "2", "main", "2", "1", "B"}, // the chosen character, with her model
        {"main", "6", "3", "1", "main", "6", "4", ""},      // no preview model beyond E
        {"main", "5", "1", "1", "main", "5", "2", "E"},
        {"another", "1", "1", "3", "another", "1", "2", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.story) + " " + c.ch + "-" + c.ep);
        ProgressScene p;
        // Has to be set before the end is reached, because the prologue's next chapter is taken
        // from it.
        StoryManager::Choice_Ch_Prologue = c.choice;
        p.OfferNext(c.nextStory, c.nextCh, c.nextEp);
        p.Play(c.story, c.ch, c.ep, kShort, "지난 화");
        p.ToTheEnd();
        ASSERT_TRUE(p.shown("NextStoryCanvas")) << p.t.fake.describe();
        EXPECT_FALSE(p.shown("BackCanvas"));
        EXPECT_FALSE(p.shown("FrontCanvas"));
        // The caption joins the episode number and the title given to Play, so main 6-3 reads
        // "Ep.3 지난 화".
        EXPECT_EQ(p.text("EpBefore"), std::string("Ep.") + c.ep + " 지난 화");
        EXPECT_EQ(p.text("EpNext"), std::string("Ep.") + c.nextEp + " 다음 화");
        EXPECT_EQ(p.text("PreviewText"), "미리 보기");
        EXPECT_EQ(p.text("NextButtonText"), "스토리 진행 3coin");
        EXPECT_EQ(ShownPreviews(), c.previews);
        // The offered title is kept apart from the current one until the episode is opened; the
        // Opening tests then find it in the slot record and in StoryManager::title.
        EXPECT_EQ(p.sm().NextTempTitle, "다음 화");
    }
}

TEST(EpisodeEnd, OpenedBeforeTheButtonOpensWithoutCoins) {
    ProgressScene p;
    // The last argument marks the episode as already opened, which is why the caption below has no
    // "3coin".
    p.OfferNext("main", "1", "2", true);
    p.Play("main", "1", "1", kShort);
    p.ToTheEnd();
    EXPECT_EQ(p.text("NextButtonText"), "스토리 진행");
    // The script answers 404 on purpose: what matters here is that the press sets the new key and
    // asks for the script once, not that the episode plays.
    p.t.fake.on(ScriptUrl("main", "1", "2"), FakeTransport::status(404));
    EXPECT_TRUE(p.Press("NextBtn"));
    // Only the menu's balance label of each of the two scenes; no check before a spend.
    EXPECT_EQ(p.t.fake.count(kBalanceUrl), 2u);
    EXPECT_EQ(p.t.fake.count(kUpdateCoin), 0u);
    // The automatic save starts with this slot test, so zero requests mean that an episode opened
    // earlier skips the save as well as the payment.
    EXPECT_EQ(p.t.fake.count(kSetProceed + "?mode=slotIndexCheck"), 0u);
    EXPECT_EQ(StoryManager::assetUrl, "m-1-2");
    EXPECT_EQ(p.t.fake.count(ScriptUrl("main", "1", "2")), 1u);
}

TEST(EpisodeEnd, TheTestersSkipOffersTheEpisodeAfterTheSkippedOne) {
    struct Case {
        // Both cases expect the same result, so the offer after a skip must not depend on the
        // skipped episode's script.
        bool scriptComes; // the skipped episode's script arrives after the skip, or never
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scriptComes ? "script arrives" : "script held");
        ProgressScene p;
        p.OfferNext("main", "1", "2", true);
        p.Play("main", "1", "1", kShort);
        p.ToTheEnd();
        ASSERT_TRUE(p.shown("NextStoryCanvas"));
        // The answers for 1-3 have to be in place before the skip, since the new scene asks for
        // them without another tap.
        p.OfferNext("main", "1", "3");
        if (c.scriptComes)
            p.t.fake.on(ScriptUrl("main", "1", "2"), ScriptAnswer("main", "1", "2", {"배경@bg2", "건너뛴 줄"}));
        else p.t.fake.hold(ScriptUrl("main", "1", "2"));
        p.sm().GoNextNextStory(); // what a tester's skip button does
        // The new scene starts without the screen, then offers the episode after the skipped one.
        ASSERT_TRUE(p.t.world.runUntil([&] { return !p.shown("NextStoryCanvas"); }, 5));
        // The wait above is needed first: the old scene's screen is still up right after the skip
        // and would satisfy this condition at once.
        ASSERT_TRUE(p.t.world.runUntil([&] { return p.shown("NextStoryCanvas"); }, 5)) << p.t.fake.describe();
        EXPECT_EQ(StoryManager::ep, "2");
        EXPECT_EQ(p.text("EpNext"), "Ep.3 다음 화");
        // Even when the script arrives with its bg2 line, none of it may be played: the text stays
        // empty and no background is set.
        EXPECT_EQ(p.text("ScriptText"), "");
        EXPECT_EQ(GetScript::curBg, "");
        // The preview models, placed before the stage models here, are still the live ones
        // (the preview menu restarts their motion through the class-wide lookup).
        ASSERT_NE(game::Instantiate_Model::ins->Model_Preview[0], nullptr);
        // Compares component addresses, so a second costume object for A that merely looks the
        // same would fail the test.
        EXPECT_EQ(game::StageCostumeOf("A"), game::Instantiate_Model::ins->Model_Preview[0]->get<game::StageCostume>());
        EXPECT_EQ(game::MotionPlayerOf("A"),
                  game::Instantiate_Model::ins->Model_Preview[0]->get<game::A_MotionPlayer>());
    }
}

// A side story has no next episode to offer: its end changes the scene directly, and the zero
// count shows that the preview isn't even asked.
TEST(EpisodeEnd, SideStoryReturnsToTheRoom) {
    ProgressScene p;
    p.Play("side", "1", "3", kShort);
    p.ToTheEnd();
    EXPECT_EQ(p.scene(), "MyMaid");
    EXPECT_EQ(p.t.fake.count(kApi + "get_preview.php"), 0u);
}

TEST(EpisodeEnd, GlobalLanguageAsksThePreviewInItsMode) {
    ProgressScene p;
    // The language is part of the preview address, so it has to be set before the answers are
    // prepared and before the scene runs.
    MainManager::Lang = "jp";
    p.OfferNext("main", "1", "2");
    p.Play("main", "1", "1", kShort);
    p.ToTheEnd();
    EXPECT_EQ(p.t.fake.count(PreviewUrl("main", "1", "2", "jp")), 1u) << p.t.fake.describe();
}

TEST(EpisodeEnd, NothingIsOfferedWhenThePreviewFailsOrTheStoryEnds) {
    // Three ways to have no next episode: a refusal in the body, a server error, and valid JSON
    // with an empty list. Each must leave the player on the story screen instead of an empty
    // offer.
    for (auto answer : {FakeTransport::ok("fail"), FakeTransport::status(500), FakeTransport::ok("{\"data\": []}")}) {
        ProgressScene p;
        p.t.fake.on(PreviewUrl("main", "1", "2"), answer);
        p.Play("main", "1", "1", kShort);
        p.ToTheEnd();
        EXPECT_FALSE(p.shown("NextStoryCanvas"));
        EXPECT_TRUE(p.shown("FrontCanvas"));
    }
}

TEST(EpisodeEnd, AnEpisodeWhoseScriptNeverArrivedIsNotOffered) {
    ProgressScene p;
    // The next episode is available on the server side, so a missing offer can only come from the
    // script that failed, not from a missing preview answer.
    p.OfferNext("main", "1", "2");
    StoryManager::story = "main";
    StoryManager::assetUrl = stage_test::kAsset;
    p.t.fake.on(ScriptUrl("main", "1", "1"), FakeTransport::status(503));
    ASSERT_TRUE(p.t.load("Story"));
    // Gives the 503 time to arrive, so that the end is reached after the failure and not while the
    // request is still out.
    p.Frames(120);
    p.sm().EndEpisode(); // the end as a tap or a skip would reach it
    p.Frames(5);
    EXPECT_EQ(p.t.fake.count(kApi + "get_preview.php"), 0u);
    EXPECT_FALSE(p.shown("NextStoryCanvas"));
}

// ---- opening with coins -------------------------------------------------------------------

class Opening : public ::testing::Test {
protected:
    // Every test of this fixture gets its own scene and therefore its own request counts, so the
    // totals below start from the setup and not from an earlier test.
    ProgressScene p;
    // Leaves the prologue finished with answer "2": main 2-1 is on offer, not yet opened, and
    // costs 3 coins.
    void SetUp() override { p.ToTheFirstOffer("2"); }
    void Balance(const std::string& coins) { p.t.fake.on(kBalanceUrl, coins); }
    // Spending and recording post to the same address, so they can only be told apart by their
    // mode field.
    std::size_t spends() { return p.countOf(kUpdateCoin, "consume_coin"); }
    std::size_t records() { return p.countOf(kUpdateCoin, "set_userOpenStory"); }
    std::size_t autoSaves() {
        return Posts(p.t.fake, kSetProceed, "insert").size() + Posts(p.t.fake, kUpdateProceed, "update").size();
    }
    // The script request is the sign that the new scene started. Exactly one is required, so
    // loading the episode twice fails as well.
    bool loadedNext() { return p.t.fake.count(ScriptUrl("main", "2", "1")) == 1; }
};

TEST_F(Opening, ABalanceOfThreeOpensRecordsSavesSlotZeroAndLoadsTheEpisode) {
    // The exact price is enough, and the line break after the number must not spoil reading it.
    Balance("3\n");
    p.t.fake.onMatch([](const FakeRequest& r) { return r.field("mode") == "consume_coin"; }, "ok");
    p.t.fake.onMatch([](const FakeRequest& r) { return r.field("mode") == "set_userOpenStory"; }, "ok\n");
    // "false" says that slot 0 is empty, so the save goes out as an insert; "true" would make it
    // an update.
    p.t.fake.on(SlotTestUrl(0), "false");
    p.t.fake.on(kSetProceed, "ok");
    ASSERT_TRUE(p.Press("NextBtn"));
    p.Frames(5);
    auto spent = Posts(p.t.fake, kUpdateCoin, "consume_coin");
    ASSERT_EQ(spent.size(), 1u);
    EXPECT_EQ(spent[0].field("coin"), "3");
    auto record = Posts(p.t.fake, kUpdateCoin, "set_userOpenStory");
    ASSERT_EQ(record.size(), 1u);
    // Compares the names in the order they were sent, so a moved, missing or extra field fails.
    EXPECT_EQ(FieldNames(record[0]), (std::vector<std::string>{"mode", "uid", "service", "story", "ch", "ep"}));
    EXPECT_EQ(record[0].field("story"), "main");
    EXPECT_EQ(record[0].field("ch"), "2");
    EXPECT_EQ(record[0].field("ep"), "1");
    auto slot0 = Posts(p.t.fake, kSetProceed, "insert");
    ASSERT_EQ(slot0.size(), 1u);
    EXPECT_EQ(FieldNames(slot0[0]),
              (std::vector<std::string>{"mode",        "uid",         "story",       "ch",          "ep",
                                        "title",       "location",    "slotIndex",   "chName",      "curPlace",
                                        "curScript",   "curBg",       "curSound",    "curSub",      "curCh",
                                        "curClothes",  "curClothes2", "curClothes3", "curClothes4", "curClothes5",
                                        "curClothes6", "curClothes7"}));
    // The slot describes the episode about to start, not the prologue just finished: the new
    // title, location 0 and an empty stage, so continuing from it begins at the first line.
    EXPECT_EQ(slot0[0].field("title"), "다음 화");
    EXPECT_EQ(slot0[0].field("location"), "0");
    EXPECT_EQ(slot0[0].field("slotIndex"), "0");
    EXPECT_EQ(slot0[0].field("chName"), "서윤");
    EXPECT_EQ(slot0[0].field("curScript"), "Click!");
    EXPECT_EQ(slot0[0].field("curCh"), "");
    // The new scene plays the opened episode from its start, with a clean stage.
    EXPECT_TRUE(loadedNext());
    EXPECT_EQ(StoryManager::story, "main");
    EXPECT_EQ(StoryManager::ch, "2");
    EXPECT_EQ(StoryManager::ep, "1");
    EXPECT_EQ(StoryManager::title, "다음 화");
    EXPECT_EQ(StoryManager::assetUrl, "m-2-1");
    EXPECT_EQ(StoryManager::previousStory, "prologue");
    // The prologue was played as a new game. If the flag stayed set, the next Story scene would
    // start the prologue again, as the NewGame test shows.
    EXPECT_FALSE(MainManager::NewStart);
    EXPECT_EQ(GetScript::touchCount, 0);
    EXPECT_EQ(GetScript::curBg, "");
    EXPECT_EQ(GetScript::curCh, "");
}

TEST_F(Opening, ASlotZeroThatExistsIsReplaced) {
    Balance("10");
    // Both an insert and an update would be accepted, so only the slot test's "true" decides which
    // of them is sent.
    p.t.fake.onMatch([](const FakeRequest& r) { return r.isPost(); }, "ok");
    p.t.fake.on(SlotTestUrl(0), "true\n");
    ASSERT_TRUE(p.Press("NextBtn"));
    p.Frames(5);
    EXPECT_EQ(Posts(p.t.fake, kUpdateProceed, "update").size(), 1u);
    EXPECT_EQ(Posts(p.t.fake, kSetProceed, "insert").size(), 0u);
    EXPECT_TRUE(loadedNext());
}

TEST_F(Opening, ABalanceOfTwoAsksForCoinsAndSpendsNothing) {
    // One coin below the price: the check has to stop before any spend request.
    Balance("2");
    ASSERT_TRUE(p.Press("NextBtn"));
    EXPECT_EQ(spends(), 0u);
    EXPECT_TRUE(p.shown("Popup2"));
    EXPECT_EQ(p.sm().popup_name, "coin");
    EXPECT_EQ(p.text("popup2Title"), "코인부족");
    // Nothing was paid, so the button stays on and the player can try again after getting coins.
    EXPECT_TRUE(p.nextPressable());
    EXPECT_TRUE(p.Press("Popup2Ok"));
    EXPECT_FALSE(p.shown("PopupCanvas"));
    EXPECT_TRUE(p.shown("NextStoryCanvas"));
}

TEST_F(Opening, RefusedOrFailedSpendLeavesTheButtonOff) {
    for (auto answer : {FakeTransport::ok("fail"), FakeTransport::status(500)}) {
        Balance("9");
        p.t.fake.onMatch([](const FakeRequest& r) { return r.field("mode") == "consume_coin"; }, answer);
        // The first round leaves the button off. It is switched on by hand so that the second
        // answer can be tested in the same scene.
        p.t.find("NextBtn")->get<Button>()->interactable = true;
        ASSERT_TRUE(p.Press("NextBtn"));
        // After a 500 the client can't tell whether the coins were taken, so the button stays off
        // rather than risk paying again. A failed record is different: there the payment is known,
        // and the button stays on.
        EXPECT_FALSE(p.nextPressable());
        EXPECT_EQ(records(), 0u);
    }
}

TEST_F(Opening, AFailedRecordIsRetriedWithoutASecondSpend) {
    Balance("9");
    p.t.fake.onMatch([](const FakeRequest& r) { return r.field("mode") == "consume_coin"; }, "ok");
    for (auto failure : {FakeTransport::ok("fail"), FakeTransport::status(502)}) {
        p.t.fake.onMatch([](const FakeRequest& r) { return r.field("mode") == "set_userOpenStory"; }, failure);
        ASSERT_TRUE(p.Press("NextBtn")); // the first press pays; the second only records again
        // Holds in both rounds. The first press pays and fails to record; the second finds the
        // state at Paid and goes straight to the record.
        EXPECT_EQ(spends(), 1u);
        EXPECT_TRUE(p.nextPressable());
        // This state is what prevents a second payment, so it has to survive the failed record.
        EXPECT_EQ(p.sm().HowOpened(), StoryManager::Opening::Paid);
        EXPECT_FALSE(loadedNext());
    }
    p.t.fake.onMatch([](const FakeRequest& r) { return r.field("mode") == "set_userOpenStory"; }, "ok");
    p.t.fake.on(SlotTestUrl(0), "false");
    p.t.fake.on(kSetProceed, "ok");
    ASSERT_TRUE(p.Press("NextBtn"));
    p.Frames(5);
    EXPECT_EQ(spends(), 1u);
    // One check before the one spend, beside the menu's balance label of each scene.
    EXPECT_EQ(p.t.fake.count(kBalanceUrl), 1u + 2u);
    // One for each press: refused, failed with 502, accepted.
    EXPECT_EQ(records(), 3u);
    EXPECT_TRUE(loadedNext());
}

TEST_F(Opening, AFailedAutomaticSaveIsRetriedWithoutPayingOrRecordingAgain) {
    Balance("9");
    // Leaves the insert unanswered here, so that its result can be set separately for each step
    // below through the kSetProceed address.
    p.t.fake.onMatch([](const FakeRequest& r) { return r.isPost() && r.field("mode") != "insert"; }, "ok");
    p.t.fake.on(SlotTestUrl(0), FakeTransport::status(500));
    ASSERT_TRUE(p.Press("NextBtn"));
    EXPECT_FALSE(loadedNext());
    EXPECT_TRUE(p.nextPressable());
    // One step beyond Paid: the next press starts at the slot test and sends neither the spend nor
    // the record.
    EXPECT_EQ(p.sm().HowOpened(), StoryManager::Opening::Recorded);
    // The slot test passes now, the insert fails: still not loaded, still retryable.
    p.t.fake.on(SlotTestUrl(0), "false");
    p.t.fake.on(kSetProceed, FakeTransport::status(500));
    ASSERT_TRUE(p.Press("NextBtn"));
    EXPECT_FALSE(loadedNext());
    EXPECT_TRUE(p.nextPressable());
    // A refusal of the save still loads the episode (the slot is only a convenience).
    p.t.fake.on(kSetProceed, "fail");
    // "fail" is an answer, so the flow goes on without the slot; the 500 before it was no answer,
    // so the flow stopped and waited for another press.
    ASSERT_TRUE(p.Press("NextBtn"));
    p.Frames(5);
    EXPECT_TRUE(loadedNext());
    EXPECT_EQ(spends(), 1u);
    EXPECT_EQ(records(), 1u);
}

TEST_F(Opening, ASecondPressWhileOpeningSendsNothingMore) {
    Balance("9");
    // Held only now, after the setup, so the menu's own balance request has already been made and
    // the first press gets stuck in its check.
    p.t.fake.hold(kBalanceUrl);
    ASSERT_TRUE(p.t.press("NextBtn"));
    p.Frames(2);
    // Called directly, past the button, so the method itself has to refuse while an opening is
    // running. A second check would raise the count below to 3.
    p.sm().ClickNextBtn();
    p.Frames(2);
    EXPECT_EQ(p.t.fake.count(kBalanceUrl), 1u + 1u); // beside the menu's balance label
}

// ---- previous episode ---------------------------------------------------------------------

TEST(PreviousEpisode, StepsBackOneEpisodeOrToTheNewGame) {
    struct Case {
        const char* story;
        const char* ch;
        const char* ep;
        const char* toStory;
        const char* toCh;
        const char* toEp;
        // The asset key is built from the story's first letter, chapter and episode, so main 5-3
        // gives m-5-3; the prologue has a fixed key.
        const char* key;
        bool newStart;
    } cases[] = {
        {"main", "1", "1", "prologue", "0", "0", "prologue", true},
        {"main", "5", "4", "main", "5", "3", "m-5-3", false},
        {"another", "1", "2", "another", "1", "1", "a-1-1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.story) + " " + c.ch + "-" + c.ep);
        ProgressScene p;
        // Starts from false, so the true expected in the first row can only come from the press.
        MainManager::NewStart = false;
        p.Play(c.story, c.ch, c.ep, kShort);
        // A leftover background, so that the empty value below proves the step back clears the
        // stage.
        GetScript::curBg = "bg2";
        EXPECT_TRUE(p.shown("previousBtn"));
        EXPECT_TRUE(p.Press("previousBtn"));
        EXPECT_EQ(StoryManager::story, c.toStory);
        EXPECT_EQ(StoryManager::ch, c.toCh);
        EXPECT_EQ(StoryManager::ep, c.toEp);
        EXPECT_EQ(StoryManager::assetUrl, c.key);
        EXPECT_EQ(MainManager::NewStart, c.newStart);
        EXPECT_EQ(GetScript::curBg, "");
        EXPECT_EQ(GetScript::touchCount, 0);
    }
}

TEST(PreviousEpisode, DoesNothingInANewGame) {
    ProgressScene p;
    MainManager::NewStart = true;
    p.Play("prologue", "0", "0", kShort);
    EXPECT_FALSE(p.shown("previousBtn"));
    // The button is hidden in a new game, so the method is called directly; it must refuse by
    // itself.
    GetScript::ins->BackEpisode();
    p.Frames(2);
    EXPECT_EQ(StoryManager::story, "prologue");
    // Still the one request made by Play: the scene wasn't loaded again.
    EXPECT_EQ(p.t.fake.count(ScriptUrl("prologue", "0", "0")), 1u);
}

TEST(NewGame, TheStoryControllerStartsThePrologue) {
    ProgressScene p;
    MainManager::NewStart = true;
    GetScript::touchCount = 12;
    p.Play("prologue", "0", "0", kShort);
    StoryManager::story = "main"; // what a previous story left; the new game resets it
    StoryManager::ch = "3";
    StoryManager::ep = "2";
    GetScript::touchCount = 12;
    // NewStart is still true, so this second load has to overwrite the main 3-2 set above before
    // it picks a script.
    ASSERT_TRUE(p.t.load("Story"));
    p.Frames(3);
    EXPECT_EQ(StoryManager::story, "prologue");
    EXPECT_EQ(StoryManager::ch, "0");
    EXPECT_EQ(StoryManager::assetUrl, "prologue");
    // One request from Play and one from the reload.
    EXPECT_EQ(p.t.fake.count(ScriptUrl("prologue", "0", "0")), 2u);
    EXPECT_EQ(p.t.fake.count(ScriptUrl("main", "3", "2")), 0u);
    // From the first line: the first tap, shown once the episode's bundles are in, went up to
    // the first text.
    EXPECT_EQ(GetScript::touchCount, 3);
}

// ---- popups -------------------------------------------------------------------------------

TEST(Popups, TheLeaveQuestionSavesOrLeaves) {
    {
        // Each answer gets its own scene in its own block, since saying no leaves the Story scene.
        ProgressScene p;
        p.OfferNext("main", "1", "2");
        p.Play("main", "1", "1", kShort);
        p.ToTheEnd();
        ASSERT_TRUE(p.Press("previewMenuBtn"));
        ASSERT_TRUE(p.Press("previewHomeBtn"));
        EXPECT_EQ(p.sm().popup_name, "save_out");
        EXPECT_EQ(p.text("popup2Title"), "저장하고 나가기");
        EXPECT_TRUE(p.shown("Popup2"));
        ASSERT_TRUE(p.Press("Popup2Ok")); // yes: the save panel, over the story screen
        EXPECT_TRUE(p.shown("SavePanel"));
        // The save panel needs the story screen, so the offer is hidden while it is open.
        // isNextStory remembers that there was one, and BackBtn uses it to bring the offer back.
        EXPECT_TRUE(p.shown("FrontCanvas"));
        EXPECT_FALSE(p.shown("NextStoryCanvas"));
        EXPECT_TRUE(p.sm().isNextStory);
        ASSERT_TRUE(p.Press("BackBtn"));
        EXPECT_FALSE(p.shown("SavePanel"));
        EXPECT_TRUE(p.shown("NextStoryCanvas"));
    }
    {
        ProgressScene p;
        p.OfferNext("main", "1", "2");
        p.Play("main", "1", "1", kShort);
        p.ToTheEnd();
        ASSERT_TRUE(p.Press("previewMenuBtn"));
        ASSERT_TRUE(p.Press("previewHomeBtn"));
        ASSERT_TRUE(p.Press("Popup2Cancel")); // no: leave without saving
        EXPECT_EQ(p.scene(), "Main");
    }
}

} // namespace
} // namespace progress_test
