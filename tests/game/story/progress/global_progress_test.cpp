// The story played in another language ("jp"): opened episodes and saves go to the
// language's own server modes. Opening costs 3 coins as in Korean, loads the episode as soon
// as it is recorded (no automatic slot), and never pays twice; a save keeps the whole stage.
#include "game/startup/MainManager.h"
#include "game/story/progress/StoryManager_global.h"
#include "tests/game/story/progress/ProgressFixture.h"

namespace progress_test {
namespace {

using game::MainManager;

const std::vector<std::string> kShort = {"배경@bg1", "캐릭터@A_1", "첫 줄", "둘째 줄"};

// The exact address of the language's slot list, so counting it tells how often the save panel
// asked for its slots.
const std::string kGlobalSlotList = kSetProceed + "?mode=countCheck_global&uid=" + kUid + "&lang=jp";
// Differs from the Korean slot test in both the mode and the trailing lang, so an answer prepared
// here can't serve a Korean request.
std::string GlobalSlotTestUrl(int slot) {
    return kSetProceed + "?mode=slotIndexCheck_global&uid=" + kUid + "&slotIndex=" + std::to_string(slot) + "&lang=jp";
}

// Looks at posts only; a request that carries its mode in the address doesn't match.
bool IsMode(const FakeRequest& r, const char* mode) { return r.isPost() && r.field("mode") == mode; }

// The prologue played in "jp" to its end, the first episode of character 2 offered.
struct GlobalOffer {
    ProgressScene p;
    // The language has to be set before the scene plays, or the preview and the open check would
    // go out in the Korean modes.
    void Offer(bool opened = false) {
        MainManager::Lang = "jp";
        p.ToTheFirstOffer("2", opened);
    }
    void Balance(const std::string& coins) { p.t.fake.on(kBalanceUrl, coins); }
    // Spend and Record share one address but match on different modes, so each can be answered, or
    // answered anew between presses, without touching the other.
    void Spend(engine::net::HttpResponse answer) {
        p.t.fake.onMatch([](const FakeRequest& r) { return IsMode(r, "consume_coin"); }, answer);
    }
    void Record(engine::net::HttpResponse answer) {
        p.t.fake.onMatch([](const FakeRequest& r) { return IsMode(r, "set_userOpenStory_global"); }, answer);
    }
    std::size_t spends() { return p.countOf(kUpdateCoin, "consume_coin"); }
    std::size_t records() { return p.countOf(kUpdateCoin, "set_userOpenStory_global"); }
    bool loadedNext() { return p.t.fake.count(ScriptUrl("main", "2", "1")) == 1; }
    // Nothing went to the Korean records: neither the opened episode nor slot 0.
    void NothingKorean() {
        // The "&" closes the mode name. Without it getOpenStory_global would be counted too.
        EXPECT_EQ(p.t.fake.count(kApi + "getuser.php?mode=getOpenStory&"), 0u);
        EXPECT_EQ(p.countOf(kUpdateCoin, "set_userOpenStory"), 0u);
        EXPECT_EQ(p.t.fake.count(kSetProceed + "?mode=slotIndexCheck&"), 0u);
        EXPECT_EQ(p.countOf(kSetProceed, "insert") + p.countOf(kUpdateProceed, "update"), 0u);
    }
};

// Inherits the helpers, so tests can call Offer or Spend directly. Nothing is offered yet: each
// test calls Offer itself, after its own preparation if it needs any.
class GlobalOpening : public ::testing::Test, protected GlobalOffer {};

TEST(GlobalOffer, TheCaptionSaysWhatAPressTakes) {
    for (bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "opened" : "not opened");
        GlobalOffer scene;
        scene.Offer(opened);
        EXPECT_EQ(scene.p.text("NextButtonText"), opened ? "스토리 진행" : "스토리 진행 3coin");
        // The flag and the caption have to agree, since the caption promises what the press will
        // take.
        EXPECT_EQ(scene.p.sm().haveNextStory, opened);
        EXPECT_EQ(scene.p.text("EpNext"), "Ep.1 다음 화");
        EXPECT_EQ(scene.p.t.fake.count(PreviewUrl("main", "2", "1", "jp")), 1u);
        EXPECT_EQ(
            scene.p.t.fake.count(kApi + "getuser.php?mode=getOpenStory_global&uid=uid-11&story=main&ch=2&ep=1&lang=jp"),
            1u);
        scene.NothingKorean();
    }
}

TEST_F(GlobalOpening, AFailedOpenCheckOffersNothing) {
    MainManager::Lang = "jp";
    p.OfferNext("main", "1", "2");
    // Has to follow OfferNext, which prepares the normal answer that this one replaces.
    p.t.fake.on(OpenCheckUrl("main", "1", "2"), FakeTransport::status(500));
    p.Play("main", "1", "1", kShort);
    p.ToTheEnd();
    EXPECT_FALSE(p.shown("NextStoryCanvas"));
    EXPECT_TRUE(p.shown("FrontCanvas"));
    // The end reached again asks again: the failed check left nothing pending.
    p.t.fake.on(OpenCheckUrl("main", "1", "2"), "false");
    // "false" means not opened yet, which still leads to an offer, whereas the failed check before
    // gave none. Reaching the end a second time must send the check again.
    p.sm().EndEpisode();
    p.Frames(5);
    EXPECT_TRUE(p.shown("NextStoryCanvas"));
}

TEST_F(GlobalOpening, ABalanceOfThreeIsSpentAndTheEpisodeLoadsRightAfterTheRecord) {
    Offer();
    // Exactly the price, with a line break that must not disturb the number.
    Balance("3\n");
    Spend(FakeTransport::ok("ok"));
    Record(FakeTransport::ok("ok\n"));
    ASSERT_TRUE(p.Press("NextBtn"));
    p.Frames(5);
    auto spent = Posts(p.t.fake, kUpdateCoin, "consume_coin");
    ASSERT_EQ(spent.size(), 1u);
    EXPECT_EQ(spent[0].field("coin"), "3");
    auto record = Posts(p.t.fake, kUpdateCoin, "set_userOpenStory_global");
    ASSERT_EQ(record.size(), 1u);
    // The Korean record's fields in the same order, with lang added at the end.
    EXPECT_EQ(FieldNames(record[0]), (std::vector<std::string>{"mode", "uid", "service", "story", "ch", "ep", "lang"}));
    const std::pair<const char*, const char*> fields[] = {
        {"uid", "uid-11"}, {"service", "quorvel"}, {"story", "main"}, {"ch", "2"}, {"ep", "1"}, {"lang", "jp"}};
    for (auto [name, value] : fields) EXPECT_EQ(record[0].field(name), value) << name;
    EXPECT_TRUE(loadedNext()) << p.t.fake.describe();
    // No slot test and no save is prepared in this test, so the episode has to load from the
    // record's answer alone.
    EXPECT_EQ(StoryManager::assetUrl, "m-2-1");
    EXPECT_EQ(StoryManager::title, "다음 화");
    EXPECT_EQ(StoryManager::previousStory, "prologue");
    NothingKorean(); // in particular no slot 0
}

TEST_F(GlobalOpening, ABalanceOfTwoAsksForCoins) {
    Offer();
    Balance("2");
    // Two coins are below the price of three, so the flow ends at the balance check with the coin
    // question.
    ASSERT_TRUE(p.Press("NextBtn"));
    EXPECT_EQ(spends(), 0u);
    EXPECT_EQ(records(), 0u);
    EXPECT_EQ(p.sm().popup_name, "coin");
    EXPECT_TRUE(p.shown("Popup2"));
}

TEST_F(GlobalOpening, ARefusedOrFailedRecordIsRetriedWithoutASecondSpend) {
    Offer();
    Balance("9");
    Spend(FakeTransport::ok("ok"));
    // A refusal and a server error are treated alike here: the coins are paid in both cases, so
    // the offer stays open for another try.
    for (auto failure : {FakeTransport::ok("fail"), FakeTransport::status(502)}) {
        Record(failure);
        ASSERT_TRUE(p.Press("NextBtn")); // the first press pays; the next ones only record again
        EXPECT_TRUE(p.nextPressable());
        // The state stays at Paid after each failure, so the next press starts at the record.
        EXPECT_EQ(p.sm().HowOpened(), StoryManager::Opening::Paid);
        EXPECT_FALSE(loadedNext());
        EXPECT_TRUE(p.shown("NextStoryCanvas"));
    }
    Record(FakeTransport::ok("ok"));
    ASSERT_TRUE(p.Press("NextBtn"));
    p.Frames(5);
    EXPECT_EQ(spends(), 1u);
    // One check before the one spend, beside the menu's balance label of each scene.
    EXPECT_EQ(p.t.fake.count(kBalanceUrl), 1u + 2u);
    // Refused, failed with 502 and accepted: three records against a single spend.
    EXPECT_EQ(records(), 3u);
    EXPECT_TRUE(loadedNext());
    NothingKorean();
}

TEST_F(GlobalOpening, ASecondPressWhileTheRecordIsOutSendsNothingMore) {
    Offer();
    Balance("9");
    // Holds the whole address first; the Spend below then answers only its own mode, which leaves
    // the record waiting.
    p.t.fake.hold(kUpdateCoin);
    Spend(FakeTransport::ok("ok")); // the spend answers; the record stays out
    ASSERT_TRUE(p.Press("NextBtn"));
    // Waits until the record is really out. A second call before that would test the wait for the
    // spend instead.
    ASSERT_TRUE(p.t.world.runUntil([&] { return records() == 1; }, 2)) << p.t.fake.describe();
    // Goes past the button, so the method's own check has to ignore the call.
    p.sm().ClickNextBtn();
    p.Frames(3);
    EXPECT_EQ(records(), 1u);
    EXPECT_EQ(spends(), 1u);
}

// ---- saving in "jp" -----------------------------------------------------------------------

const std::vector<std::string> kStage = {"배경음악@bgm1", "배경@bg2",           "장소@옥상", "조연@sub1", "의상@B_3",
                                         "캐릭터@A_2",    "[하나]첫 줄이에요.", "둘째 줄",   "셋째 줄"};

struct GlobalSave {
    ProgressScene p;
    GlobalSave() {
        MainManager::Lang = "jp";
        // All slots start out empty, so the panel can be built without any saved records.
        p.t.fake.on(kGlobalSlotList, "noData");
    }
    void Open() {
        p.Play("main", "1", "2", kStage, "屋上の約束");
        // The story is played first because the save takes its values from the running stage. The
        // frames after it let the slot list and the owned count arrive.
        p.sm().ShowSavePanel();
        p.Frames(3);
    }
    // Adds the language's slot test address to the shared helper; slotTest is the server's answer,
    // "true" for a used slot.
    void SaveInto(int slot, const std::string& slotTest) { p.SaveInto(slot, GlobalSlotTestUrl(slot), slotTest); }
    bool pressable(int slot) { return p.sm().slotObj.At(slot).button->interactable; }
};

class GlobalSaving : public ::testing::Test, protected GlobalSave {};

TEST_F(GlobalSaving, TheRecordIsTheWholeStageThenTheLanguage) {
    Open();
    // Read before saving, so the expected location is the position at which the panel was opened.
    const int cursor = GetScript::touchCount;
    SaveInto(1, "false");
    auto saves = Posts(p.t.fake, kSetProceed, "insert_global");
    ASSERT_EQ(saves.size(), 1u) << p.t.fake.describe();
    const FakeRequest& r = saves[0];
    EXPECT_EQ(FieldNames(r),
              (std::vector<std::string>{"mode",        "uid",         "story",       "ch",          "ep",
                                        "title",       "location",    "slotIndex",   "chName",      "curPlace",
                                        "curScript",   "curBg",       "curSound",    "curSub",      "curCh",
                                        "curClothes",  "curClothes2", "curClothes3", "curClothes4", "curClothes5",
                                        "curClothes6", "curClothes7", "lang"}));
    // The values follow from kStage: "[하나]첫 줄이에요." splits into the name 하나 and the text, 장소@옥상
    // gives the place, and 의상@B_3 goes to the second costume field because B is the second letter.
    // The other characters' costumes stay empty.
    const std::pair<const char*, std::string> expected[] = {
        {"uid", kUid},
        {"story", "main"},
        {"ch", "1"},
        {"ep", "2"},
        {"title", "屋上の約束"},
        {"location", std::to_string(cursor)},
        {"slotIndex", "1"},
        {"chName", "하나"},
        {"curPlace", "옥상"},
        {"curScript", "첫 줄이에요."},
        {"curBg", "bg2"},
        {"curSound", "bgm1"},
        {"curSub", "99"},
        {"curCh", "A_2"},
        {"curClothes", ""},
        {"curClothes2", "B_3"},
        {"curClothes7", ""},
        {"lang", "jp"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(r.field(name), value) << name;
    // The notice, the language's slot list asked again; nothing went to the Korean slots.
    EXPECT_TRUE(p.shown("Popup"));
    EXPECT_EQ(p.sm().popup_name, "save_ok");
    // Once when the panel opened and once after the save, so the new record shows up without
    // closing the panel.
    EXPECT_EQ(p.t.fake.count(kGlobalSlotList), 2u);
    EXPECT_EQ(p.t.fake.count(kSlotListUrl), 0u);
    EXPECT_EQ(p.t.fake.count(SlotTestUrl(1)), 0u);
    EXPECT_EQ(p.countOf(kSetProceed, "insert"), 0u);
}

TEST_F(GlobalSaving, AUsedSlotIsReplaced) {
    Open();
    // "true" marks slot 2 as used, so the save goes to the update address and no insert is sent.
    SaveInto(2, "true");
    auto saves = Posts(p.t.fake, kUpdateProceed, "update_global");
    ASSERT_EQ(saves.size(), 1u) << p.t.fake.describe();
    EXPECT_EQ(saves[0].field("slotIndex"), "2");
    EXPECT_EQ(saves[0].field("lang"), "jp");
    EXPECT_EQ(p.countOf(kSetProceed, "insert_global"), 0u);
}

TEST_F(GlobalSaving, OwnedSlotsTwoAfterASaveLockSlotTwoAsWell) {
    // Has to be set before Open, because the panel works out its locks from this count.
    p.t.fake.on(kOwnedUrl, "2");
    Open();
    // The panel's own lock: 3 … 19.
    EXPECT_TRUE(pressable(2));
    // With two owned, the panel leaves index 2 usable and starts locking at 3. The lock after a
    // save starts at the count itself, so index 2 goes too.
    EXPECT_FALSE(pressable(3));
    SaveInto(1, "false");
    ASSERT_TRUE(p.shown("Popup"));
    for (int i = 2; i < game::SlotList::kSlots; ++i) EXPECT_TRUE(p.sm().slotObj.IsLocked(i)) << i;
    // The slot just saved has to stay usable under the stricter lock.
    EXPECT_TRUE(pressable(1));
    EXPECT_FALSE(p.sm().slotObj.IsLocked(1));
}

TEST(GlobalSave, AFailedOrRefusedSaveShowsNoNotice) {
    for (auto answer : {FakeTransport::ok("fail"), FakeTransport::status(500)}) {
        // A new scene for each answer, so the counts below belong to one save only.
        GlobalSave scene;
        scene.Open();
        scene.p.t.fake.on(GlobalSlotTestUrl(1), "false");
        scene.p.t.fake.on(kSetProceed, answer);
        ASSERT_TRUE(scene.p.Press("slotObj1"));
        ASSERT_TRUE(scene.p.Press("SaveOk"));
        scene.p.Frames(4);
        // The save did go out, so the missing notice comes from its answer and not from a press
        // that did nothing.
        EXPECT_EQ(scene.p.countOf(kSetProceed, "insert_global"), 1u);
        EXPECT_FALSE(scene.p.shown("Popup"));
        // Only the request from opening the panel: the list is asked again after a successful
        // save, not after a failed one.
        EXPECT_EQ(scene.p.t.fake.count(kGlobalSlotList), 1u);
    }
}

} // namespace
} // namespace progress_test
