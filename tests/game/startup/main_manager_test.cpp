// The main screen: the balance, the way to the other screens, the slot list and its locks,
// continuing a slot, and the question before quitting.
#include "engine/net/fake/FakeTransport.h"
#include "engine/scene/SceneManager.h"
#include "game/server/ServerTool.h"
#include "game/startup/MainManager.h"
#include "game/story/player/GetScript.h"
#include "game/story/progress/StoryManager.h"
#include "tests/support/TestWorld.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace engine::scene;
using engine::net::FakeRequest;
using engine::net::FakeTransport;
using game::GetScript;
using game::MainManager;
using game::StoryManager;
using testing_support::kTestApiBase;
using testing_support::TestWorld;

namespace {

// Plays through the main screen with a fake server: the tests register answers, load "Main", press
// buttons and read labels, flags and the scene's name. Opening the load panel asks for the slot
// list and the owned count; pressing a slot raises the question in popup2, and "yes" fetches the
// story info, then the episode's script, before "Story" opens. A failure at any of these steps
// must leave the player in "Main". The story position and the new-game flag are static, so tests
// give them contrary values first where a change must be seen.
std::string Api(const std::string& rest) { return kTestApiBase + rest; }

// One row of the slot list. The index is also the last digit of the minute, so 2 gives "10:02";
// keep it to a single digit or the time is malformed.
nlohmann::json SlotRow(int index, const std::string& ep, const std::string& title) {
    return {{"slotIndex", index},
            {"chName", "하나"},
            {"title", title},
            {"save_time", "2026-12-24 10:0" + std::to_string(index)},
            {"curScript", "대사 " + std::to_string(index)},
            {"ep", ep}};
}

// The saved position of one slot. The location is the line to go on from: 17 here becomes
// GetScript::touchCount 17 once the story opens.
nlohmann::json StoryInfo(const std::string& story, const std::string& ch, const std::string& ep, int location) {
    nlohmann::json row = {{"story", story},
                          {"ch", ch},
                          {"ep", ep},
                          {"title", "연습 첫날"},
                          {"location", location},
                          {"curBg", "classroom"},
                          {"curSound", "theme_calm"},
                          {"curSub", ""},
                          {"curCh", "A_1"},
                          {"curPlace", "교실"}};
    // The seven clothes fields matter to no test here, so they all get the same value.
    for (const char* k :
         {"curClothes", "curClothes2", "curClothes3", "curClothes4", "curClothes5", "curClothes6", "curClothes7"})
        row[k] = "1";
    // The braces around row make "data" an array of one.
    return {{"data", {row}}};
}

class MainScreen : public ::testing::Test {
protected:
    // The helpers below all read this world. Tests that build their own TestWorld for each case
    // must query that one directly instead.
    TestWorld t;
    std::string uid;

    void SetUp() override {
        uid = game::ServerTool::GetUID();
        // The newline after the number must not reach the label, which is expected to read "120".
        t.fake.on(Api("getuser.php?mode=getCoinInfo&uid=" + uid + "&service=quorvel"), "120\n");
    }
    // Despite its mode, countCheck returns the list of saved slots. The number of owned slots
    // comes from userSlotCheck, in countUrl().
    std::string listUrl() const { return Api("set_proceed.php?mode=countCheck&uid=" + uid); }
    std::string countUrl() const { return Api("set_proceed.php?mode=userSlotCheck&uid=" + uid); }
    std::string infoUrl(int slot) const {
        return Api("set_proceed.php?mode=getStoryInfo&uid=" + uid + "&slotIndex=" + std::to_string(slot));
    }
    void serveSlots(const std::string& list, const std::string& owned) {
        t.fake.on(listUrl(), list);
        t.fake.on(countUrl(), owned);
    }
    // The script of an episode (the check that the saved episode still exists).
    void serveScript(const std::string& story, const std::string& ch, const std::string& ep, bool exists = true) {
        nlohmann::json rows = {
            {"data", {{{"story", story}, {"character", ch}, {"episode", ep}, {"title", "t"}, {"content", "a"}}}}};
        // A saved episode counts as gone when this script request answers "fail". The slot's ch
        // goes into the query as character.
        t.fake.on(Api("get_script.php?mode=&story=" + story + "&character=" + ch + "&episode=" + ep),
                  exists ? rows.dump() : std::string("fail"));
    }
    void open() {
        ASSERT_TRUE(t.load("Main"));
        t.world.runFrames(3);
    }
    // Waits until no request is pending, then runs two more frames so that the results can reach
    // the widgets.
    void settle() {
        t.world.runUntil([&] { return t.fake.inFlight() == 0; });
        t.world.runFrames(2);
    }
    bool shown(const std::string& name) { return t.shown(name); }
    std::string text(const std::string& path) { return t.text(path); }
    // The label names repeat in every slot, so the path has to start at the slot's own object.
    std::string slotText(int i, const char* label) { return text("slotObj" + std::to_string(i) + "/" + label); }
    bool pressable(int i) { return t.widget<Button>("slotObj" + std::to_string(i))->interactable; }
    std::string scene() { return t.world.scenes().sceneName(); }
    // Joins title, text and both button captions. One comparison then shows whether popup2 holds
    // the loading or the quitting texts, with nothing left over from the other.
    std::string question() {
        return text("popup2TitleText") + "/" + text("popup2ContentText") + "/" + text("popup2Yes/popup2YesText") + "/" +
               text("popup2No/popup2NoText");
    }
};

} // namespace

TEST_F(MainScreen, SceneStartShowsTheBalanceAndHidesThePanels) {
    open();
    settle();
    EXPECT_EQ(text("CoinText"), "120");
    for (const char* panel : {"SettingUI", "LoadUI", "popup", "popup2", "NetworkPopup"})
        EXPECT_FALSE(shown(panel)) << panel;
    EXPECT_TRUE(shown("new"));
}

TEST_F(MainScreen, OwnedSlotCountLocksTheRest) {
    struct Case {
        const char* owned;
        // The first index that must be locked. Three slots are open at the least, so "2" still
        // gives 3; "5" opens indexes 0 to 4, and "25" stops at the twenty slots there are.
        int firstLocked; // 20: none
    } cases[] = {{"2", 3}, {"3", 3}, {"5", 5}, {"20", 20}, {"25", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owned);
        TestWorld w;
        std::string id = game::ServerTool::GetUID();
        w.fake.on(Api("set_proceed.php?mode=countCheck&uid=" + id), "noData");
        w.fake.on(Api("set_proceed.php?mode=userSlotCheck&uid=" + id), c.owned);
        ASSERT_TRUE(w.load("Main"));
        w.world.runFrames(3);
        ASSERT_TRUE(w.press("load"));
        // The count is part of the condition because nothing is in flight before the request goes
        // out either, and the wait could end too early.
        w.world.runUntil(
            [&] { return w.fake.count(Api("set_proceed.php?mode=userSlotCheck")) == 1 && w.fake.inFlight() == 0; });
        w.world.runFrames(2);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(w.widget<Button>("slotObj" + std::to_string(i))->interactable, i < c.firstLocked) << i;
    }
}

TEST_F(MainScreen, SlotListFillsTheLabelsAndNoDataEmptiesThem) {
    // Leaves out slot 1 on purpose. The second row has to land in slot 2 by its slotIndex, not in
    // slot 1 by its place in the list.
    nlohmann::json list = {{"data", {SlotRow(0, "4", "첫 무대"), SlotRow(2, "2", "둘째 날")}}};
    serveSlots(list.dump(), "5");
    open();
    ASSERT_TRUE(t.press("load"));
    EXPECT_TRUE(shown("LoadUI"));
    settle();
    // Slot 0 is the automatic save and shows the episode number, "4" becoming "4화". The other
    // slots show the character and the title.
    EXPECT_EQ(slotText(0, "name"), "4화 (자동저장)");
    EXPECT_EQ(slotText(0, "time"), "2026-12-24 10:00");
    EXPECT_EQ(slotText(0, "script"), "대사 0");
    EXPECT_EQ(slotText(2, "name"), "하나 - 둘째 날");
    EXPECT_EQ(slotText(1, "name"), "");

    // The player's records are gone: every label is emptied.
    t.fake.on(listUrl(), " noData\n");
    // Opening the panel is what asks for the list, so it has to be closed and opened again to
    // receive the new answer.
    ASSERT_TRUE(t.press("loadClose"));
    EXPECT_FALSE(shown("LoadUI"));
    ASSERT_TRUE(t.press("load"));
    settle();
    for (int i = 0; i < 20; ++i)
        for (const char* label : {"name", "time", "script"}) EXPECT_EQ(slotText(i, label), "") << i << label;
}

TEST_F(MainScreen, LoadingAPrologueSlotOpensTheStoryAtItsLine) {
    nlohmann::json list = {{"data", {SlotRow(1, "0", "프롤로그")}}};
    serveSlots(list.dump(), "3");
    t.fake.on(infoUrl(1), StoryInfo("prologue", "0", "0", 17).dump());
    serveScript("prologue", "0", "0");
    open();
    MainManager::ins->fname = "m"; // left from an earlier load: the prologue ignores it
    ASSERT_TRUE(t.press("load"));
    settle();
    ASSERT_TRUE(t.press("slotObj1"));
    EXPECT_EQ(question(), "이어하기/이어서 보시겠습니까?/네/아니오");
    ASSERT_TRUE(t.press("popup2Yes"));
    ASSERT_TRUE(t.world.runUntil([&] { return scene() == "Story"; }));
    // The prologue has a fixed asset name. Other episodes get one built from parts, such as
    // "m-1-1".
    EXPECT_EQ(StoryManager::assetUrl, "prologue");
    EXPECT_EQ(StoryManager::story, "prologue");
    EXPECT_EQ(GetScript::touchCount, 17);
    EXPECT_EQ(GetScript::curBg, "classroom");
    // Together these flags set a continued slot apart from a new game, which leaves NewStart true.
    EXPECT_TRUE(StoryManager::isload);
    EXPECT_FALSE(MainManager::NewStart);
}

TEST_F(MainScreen, SlotThatCannotBeContinuedSaysWhy) {
    struct Case {
        const char* name;
        // The answer to the story info request. "noData" ends the attempt there, while the second
        // case gets a full row and fails only at the script.
        std::string info;
        bool scriptExists;
        const char* message;
    } cases[] = {
        {"empty slot", "noData\n", true, "해당 슬롯에 스토리가 없습니다."},
        {"episode gone from the world", StoryInfo("main", "2", "9", 3).dump(), false,
         "저장된 에피소드를 찾을 수 없습니다.\n다른 슬롯을 골라주세요."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld w;
        std::string id = game::ServerTool::GetUID();
        w.fake.on(Api("set_proceed.php?mode=countCheck&uid=" + id),
                  nlohmann::json{{"data", {SlotRow(1, "9", "x")}}}.dump());
        w.fake.on(Api("set_proceed.php?mode=userSlotCheck&uid=" + id), "3");
        w.fake.on(Api("set_proceed.php?mode=getStoryInfo&uid=" + id + "&slotIndex=1"), c.info);
        // Chapter 2 and episode 9 are taken from the story info, which decides what is loaded; the
        // list row only fills the labels.
        w.fake.on(Api("get_script.php?mode=&story=main&character=2&episode=9"), c.scriptExists ? "{}" : "fail");
        ASSERT_TRUE(w.load("Main"));
        w.world.runFrames(3);
        ASSERT_TRUE(w.press("load"));
        ASSERT_TRUE(w.press("slotObj1"));
        ASSERT_TRUE(w.press("popup2Yes"));
        ASSERT_TRUE(w.world.runUntil([&] { return w.find("popup")->shown(); }));
        EXPECT_EQ(w.widget<Label>("popupTitleText")->text, "이어하기");
        EXPECT_EQ(w.widget<Label>("popupContentText")->text, c.message);
        EXPECT_FALSE(w.find("popup2")->shown());
        // Some frames more, in case a scene change had been started along with the message.
        w.world.runFrames(5);
        EXPECT_EQ(w.world.scenes().sceneName(), "Main");
    }
}

TEST_F(MainScreen, FailedStoryInfoLeavesTheQuestionAnswerable) {
    serveSlots(nlohmann::json{{"data", {SlotRow(2, "1", "x")}}}.dump(), "3");
    int calls = 0;
    t.fake.on(infoUrl(2), [&](const FakeRequest&) {
        // A server error first, then a good answer, so the same button can be tried twice.
        return ++calls == 1 ? FakeTransport::status(502) : FakeTransport::ok(StoryInfo("main", "1", "1", 4).dump());
    });
    serveScript("main", "1", "1");
    open();
    ASSERT_TRUE(t.press("load"));
    settle();
    ASSERT_TRUE(t.press("slotObj2"));
    ASSERT_TRUE(t.press("popup2Yes"));
    settle();
    EXPECT_TRUE(shown("KeepGoingObject/popup"));
    EXPECT_EQ(text("PopupText"), "네트워크가 원할하지 않습니다.");
    // The question must stay open under the network notice, or the player would have to pick the
    // slot again.
    EXPECT_TRUE(shown("popup2"));
    EXPECT_EQ(scene(), "Main");
    // Asked again, the slot opens.
    ASSERT_TRUE(t.press("OkBtn"));
    ASSERT_TRUE(t.press("popup2Yes"));
    ASSERT_TRUE(t.world.runUntil([&] { return scene() == "Story"; }));
    // Made up of "m", the chapter and the episode, each from the saved row: main, 1, 1.
    EXPECT_EQ(StoryManager::assetUrl, "m-1-1");
    // The main screen's instance may be gone once the story is open; then there is nothing left to
    // compare.
    EXPECT_EQ(MainManager::ins ? MainManager::ins->fname : "m", "m");
}

TEST_F(MainScreen, FailedSlotListShowsTheNetworkPopup) {
    // No HTTP answer at all, unlike the 502 in the test before. The owned count still succeeds, so
    // the popup can only come from the list.
    t.fake.on(listUrl(), FakeTransport::transportError("refused"));
    t.fake.on(countUrl(), "3");
    open();
    ASSERT_TRUE(t.press("load"));
    settle();
    EXPECT_TRUE(shown("KeepGoingObject/popup"));
    EXPECT_EQ(text("PopupTitle"), "네트워크");
}

TEST_F(MainScreen, BackKeyTurnsTheLoadQuestionIntoTheQuitQuestion) {
    serveSlots("noData", "3");
    open();
    ASSERT_TRUE(t.press("load"));
    ASSERT_TRUE(t.press("slotObj0"));
    // Names the question popup2 is asking. Both questions share the same two buttons, so this
    // value decides what "yes" does.
    EXPECT_EQ(MainManager::ins->popup2_param, "load");
    t.world.scenes().back();
    EXPECT_EQ(question(), "앱 종료/오늘 연습은 여기까지?/응/조금 더?");
    EXPECT_EQ(MainManager::ins->popup2_param, "quit");
    // "No" puts the loading texts back and closes it; "yes" to a quit question quits.
    ASSERT_TRUE(t.press("popup2No"));
    EXPECT_FALSE(shown("popup2"));
    EXPECT_EQ(MainManager::ins->popup2_param, "");
    // The texts can be read although the popup is hidden. They must be restored here, since the
    // next slot press shows the same popup.
    EXPECT_EQ(question(), "이어하기/이어서 보시겠습니까?/네/아니오");
    t.world.scenes().back();
    ASSERT_TRUE(t.press("popup2Yes"));
    // The test device records the request to quit instead of ending the process.
    EXPECT_TRUE(t.device.quitRequested());
}

TEST_F(MainScreen, EachWayOut) {
    struct Case {
        const char* button;
        const char* scene; // the scene it opens, or null
        const char* panel; // the panel it shows, or null
    } cases[] = {
        {"new", "Story", nullptr},       {"load", nullptr, "LoadUI"},   {"Shop", "Shop", nullptr},
        {"Gallery", "Gallery", nullptr}, {"MyMaid", "MyMaid", nullptr}, {"setting", nullptr, "SettingUI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        TestWorld w;
        // These statics begin with the opposite of what the buttons should leave behind, so a
        // value that was never written shows up as a failure. NewStart is false only before "new",
        // which must set it.
        GetScript::touchCount = 12;
        StoryManager::isSkipSkip = true;
        MainManager::NewStart = std::string(c.button) != "new";
        ASSERT_TRUE(w.load("Main"));
        w.world.runFrames(3);
        ASSERT_TRUE(w.press(c.button));
        w.world.runFrames(1);
        if (c.scene) EXPECT_EQ(w.world.scenes().sceneName(), c.scene);
        else EXPECT_EQ(w.world.scenes().sceneName(), "Main");
        if (c.panel) {
            EXPECT_TRUE(w.find(c.panel)->shown());
            ASSERT_TRUE(w.press(std::string(c.panel) == "LoadUI" ? "loadClose" : "settingClose"));
            EXPECT_FALSE(w.find(c.panel)->shown());
        }
        if (std::string(c.button) == "new") {
            EXPECT_TRUE(MainManager::NewStart);
            EXPECT_EQ(StoryManager::assetUrl, "prologue");
            EXPECT_EQ(StoryManager::ch, "0");
            // A new game starts at the first line, so the 12 set above must be gone.
            EXPECT_EQ(GetScript::touchCount, 0);
            EXPECT_FALSE(StoryManager::isSkipSkip);
        }
        if (std::string(c.button) == "load") {
            EXPECT_FALSE(MainManager::NewStart);
            EXPECT_FALSE(StoryManager::isSkipSkip);
            // Opening the panel once asks for each of the two exactly once.
            EXPECT_EQ(w.fake.count(Api("set_proceed.php?mode=countCheck")), 1u);
            EXPECT_EQ(w.fake.count(Api("set_proceed.php?mode=userSlotCheck")), 1u);
        }
    }
    // An unknown name does nothing; the free-coin button marks the shop's free section.
    TestWorld w;
    ASSERT_TRUE(w.load("Main"));
    // Called directly, since no button passes a name that GoScene does not know.
    MainManager::ins->GoScene("elsewhere");
    w.world.runFrames(1);
    EXPECT_EQ(w.world.scenes().sceneName(), "Main");
    ASSERT_TRUE(w.press("freeCoin"));
    EXPECT_TRUE(MainManager::isFree);
}

TEST_F(MainScreen, ScreenNotBuiltYetLeadsBack) {
    std::string missing;
    // Takes the first of the three that has no layout, so the test adapts as screens are added.
    for (const char* name : {"Shop", "MyMaid", "Gallery"})
        if (missing.empty() && !t.world.scenes().hasLayout(name)) missing = name;
    // Skipped rather than passed when there is no such screen, so that the report shows nothing
    // was checked.
    if (missing.empty()) GTEST_SKIP() << "every screen the main screen leads to exists";
    open();
    ASSERT_TRUE(t.press(missing));
    t.world.runFrames(1);
    // The scene does change to the missing name and shows a placeholder there, whose button leads
    // back to Main.
    EXPECT_EQ(scene(), missing);
    EXPECT_EQ(t.text("ComingSoonText"), "아직 준비 중인 화면입니다.");
    ASSERT_TRUE(t.press("ComingSoonBack"));
    t.world.runFrames(1);
    EXPECT_EQ(scene(), "Main");
}
