// Saving by hand into the story scene's save panel: the popup for an empty or a used slot,
// the record sent (insert or update), what a save changes on the live stage, the notice.
#include "game/settings/SettingManager.h"
#include "game/story/stage/StoryStage.h"
#include "tests/game/story/progress/ProgressFixture.h"

namespace progress_test {
namespace {

// Six commands come before the first spoken line, so the stage already has music, background,
// place, sub-image, outfit and character when that line appears. Every value expected in the
// whole-stage record below comes from these lines or from the arguments of Play.
const std::vector<std::string> kLines = {"배경음악@bgm1", "배경@bg2",           "장소@옥상", "조연@sub1", "의상@B_3",
                                         "캐릭터@A_2",    "[하나]첫 줄이에요.", "둘째 줄",   "셋째 줄"};

class Saving : public ::testing::Test {
protected:
    ProgressScene p;
    // The panel is opened only after the first line is shown, because the record takes its script
    // text and speaker from the stage. The three frames let the answer to the slot list arrive, so
    // a test must set its own list or owned count on the fake before calling this.
    void Open() {
        p.Play("main", "1", "2", kLines, "옥상의 약속"); // its first line is shown
        p.sm().ShowSavePanel();
        p.Frames(3);
    }
    // Saves through the fixture with slotTest as the server's answer to whether the slot is used.
    // "true" leads to the update address, anything else to the insert one. GET requests are
    // dropped from the count so that exactly one post is required. With no post, an empty request
    // is returned, because back() on an empty vector would be undefined; the caller's field checks
    // then fail normally.
    FakeRequest SaveInto(int slot, const std::string& slotTest) {
        p.SaveInto(slot, SlotTestUrl(slot), slotTest);
        auto saves = p.t.fake.requestsTo(slotTest == "true" ? kUpdateProceed : kSetProceed);
        std::erase_if(saves, [](const FakeRequest& r) { return !r.isPost(); });
        EXPECT_EQ(saves.size(), 1u) << p.t.fake.describe();
        return saves.empty() ? FakeRequest{} : saves.back();
    }
};

TEST_F(Saving, AnEmptySlotSendsANewRecordOfTheWholeStage) {
    Open();
    // Read before saving, since a save can move the live cursor, as the question test below shows.
    const int cursor = GetScript::touchCount;
    FakeRequest r = SaveInto(1, "false");
    // Compares names and order together, so adding, dropping or moving a field fails here. The
    // outfits from curClothes3 on are checked by name only; the table below covers the values of
    // the others.
    EXPECT_EQ(FieldNames(r),
              (std::vector<std::string>{"mode",        "uid",         "story",       "ch",          "ep",
                                        "title",       "location",    "slotIndex",   "chName",      "curPlace",
                                        "curScript",   "curBg",       "curSound",    "curSub",      "curCh",
                                        "curClothes",  "curClothes2", "curClothes3", "curClothes4", "curClothes5",
                                        "curClothes6", "curClothes7"}));
    // The speaker in brackets goes to chName and is cut from curScript. The outfit B_3 lands in
    // curClothes2, the field for the second letter, while curClothes for A stays empty. curSub is
    // "99" because the character command came after the sub-image; the partly typed test has no
    // such command and stores "sub1".
    const std::pair<const char*, std::string> expected[] = {
        {"mode", "insert"},
        {"uid", kUid},
        {"story", "main"},
        {"ch", "1"},
        {"ep", "2"},
        {"title", "옥상의 약속"},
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
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(r.field(name), value) << name;
    // The notice, and the slot list asked again.
    EXPECT_TRUE(p.shown("Popup"));
    EXPECT_EQ(p.sm().popup_name, "save_ok");
    EXPECT_EQ(p.t.fake.count(kSlotListUrl), 2u);
    EXPECT_FALSE(p.shown("SavePopup"));
    ASSERT_TRUE(p.Press("PopupOk"));
    EXPECT_FALSE(p.shown("Popup"));
    EXPECT_TRUE(p.shown("FrontCanvas"));
}

TEST_F(Saving, AUsedSlotAsksFirstAndReplacesTheRecord) {
    // The only row is for slot 2, which makes slot 2 used and slot 1 empty in the same panel.
    p.t.fake.on(kSlotListUrl, Json{{"data", Json::array({{{"slotIndex", "2"},
                                                          {"chName", "하나"},
                                                          {"title", "자정의 연습실"},
                                                          {"save_time", "어제"},
                                                          {"curScript", "전에"},
                                                          {"ep", "1"}}})}}
                                  .dump());
    Open();
    ASSERT_TRUE(p.Press("slotObj2"));
    EXPECT_TRUE(p.shown("SaveNotice"));
    EXPECT_FALSE(p.shown("SaveDo"));
    EXPECT_FALSE(p.shown("SaveName"));
    // Cancelling closes the popup but leaves the panel usable, so the other slot can be tried
    // next.
    ASSERT_TRUE(p.Press("SaveCancel"));
    EXPECT_FALSE(p.shown("SavePopup"));
    ASSERT_TRUE(p.Press("slotObj1"));
    EXPECT_TRUE(p.shown("SaveDo"));
    EXPECT_FALSE(p.shown("SaveNotice"));
    EXPECT_EQ(p.text("SaveName"), "Story  |  하나 - 옥상의 약속");
    // rfind with position 0 is a prefix test: the result is 0 only if the text starts with the
    // label. The time after it varies with the run and is not compared.
    EXPECT_EQ(p.text("SaveTime").rfind("SaveTime  |  ", 0), 0u);
    EXPECT_EQ(p.text("SaveScript"), "첫 줄이에요.");
    ASSERT_TRUE(p.Press("SaveCancel"));
    FakeRequest r = SaveInto(2, "true");
    EXPECT_EQ(r.field("mode"), "update");
    EXPECT_EQ(r.field("slotIndex"), "2");
}

TEST_F(Saving, TheAutomaticSlotAndLockedSlotsCannotBeChosen) {
    p.t.fake.on(kSlotListUrl, Json{{"data", Json::array({{{"slotIndex", "0"},
                                                          {"chName", "하나"},
                                                          {"title", "t"},
                                                          {"save_time", "s"},
                                                          {"curScript", "Click!"},
                                                          {"ep", "4"}}})}}
                                  .dump());
    // An owned count of 2 still leaves slots 1 and 2 free and locks 3 to 19, so slots 3 and 19
    // test both ends of the locked range.
    p.t.fake.on(kOwnedUrl, "2");
    Open();
    EXPECT_EQ(p.sm().slotObj.At(0).name->text, "4화 (자동저장)");
    EXPECT_FALSE(p.Press("slotObj0"));
    EXPECT_TRUE(p.Press("slotObj2"));
    ASSERT_TRUE(p.Press("SaveCancel"));
    EXPECT_FALSE(p.Press("slotObj3"));
    EXPECT_FALSE(p.Press("slotObj19"));
}

TEST_F(Saving, DuringAQuestionTheQuestionIsStoredAndTheLiveCursorMoves) {
    p.Play("main", "1", "2",
           {"배경@bg1", "어떻게 할까.", "질문@", "답@간다", "간다.", "답@쉰다", "쉰다.", "질문끝@", "끝"});
    p.Tap();
    ASSERT_TRUE(p.shown("SelectBox"));
    // Copied before the save. The record must point one past this position, and the live cursor
    // must end at the same place, unlike an ordinary line, where the stored location is the cursor
    // as it was.
    const int question = GetScript::SelectBoxCount;
    p.sm().ShowSavePanel();
    p.Frames(3);
    FakeRequest r = SaveInto(1, "false");
    EXPECT_EQ(r.field("location"), std::to_string(question + 1));
    EXPECT_EQ(GetScript::touchCount, question + 1);
}

TEST_F(Saving, APartlyTypedLineIsStoredAsTypedAndTheCursorIsUnaffected) {
    p.t.prefs.setString("scriptspeed", "slow");
    p.Play("main", "1", "2", {"조연@sub1", "아주 긴 문장이 천천히 한 글자씩 나타나는 중이다."});
    p.Frames(8);
    // Guards the premise: if the line had finished within the eight frames, the test would pass
    // without a partial text.
    ASSERT_TRUE(GetScript::ins->isPrintText);
    const std::string typed = p.text("ScriptText");
    ASSERT_FALSE(typed.empty());
    const int cursor = GetScript::touchCount;
    // The steps of SaveInto are written out here because the moment of the press matters. The
    // stored text must equal what was read before the panel opened, although more frames run
    // before SaveOk.
    p.t.fake.on(SlotTestUrl(1), "false");
    p.t.fake.on(kSetProceed, "ok");
    p.sm().ShowSavePanel();
    p.Frames(1);
    ASSERT_TRUE(p.t.press("slotObj1")); // the popup captures the text at once
    p.Frames(3);
    EXPECT_TRUE(p.Press("SaveOk"));
    p.Frames(4);
    auto saves = p.t.fake.requestsTo(kSetProceed);
    std::erase_if(saves, [](const FakeRequest& r) { return !r.isPost(); });
    ASSERT_EQ(saves.size(), 1u) << p.t.fake.describe();
    EXPECT_EQ(saves[0].field("curScript"), typed);
    EXPECT_EQ(saves[0].field("location"), std::to_string(cursor));
    EXPECT_EQ(saves[0].field("curSub"), "sub1"); // the sub-image is shown: its name is kept
}

TEST_F(Saving, AFailedOrRefusedSaveShowsNoNotice) {
    // Covers a refusal in the body of a successful response and a server error. Each round builds
    // its own scene, so no popup or request carries over. The save popup must close in both cases;
    // only the notice is held back.
    for (auto answer : {FakeTransport::ok("fail"), FakeTransport::status(500)}) {
        ProgressScene q;
        q.Play("main", "1", "2", kLines);
        q.sm().ShowSavePanel();
        q.Frames(2);
        q.t.fake.on(SlotTestUrl(1), "false");
        q.t.fake.on(kSetProceed, answer);
        ASSERT_TRUE(q.Press("slotObj1"));
        ASSERT_TRUE(q.Press("SaveOk"));
        q.Frames(4);
        EXPECT_FALSE(q.shown("Popup"));
        EXPECT_FALSE(q.shown("SavePopup"));
    }
}

} // namespace
} // namespace progress_test
