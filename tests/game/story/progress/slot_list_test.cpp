// The slot list shared by the save panel and the load lists: labels from the list answer,
// locks from the owned count, on a small screen of twenty slot buttons.
#include "game/server/ServerTool.h"
#include "game/story/progress/SlotList.h"
#include "tests/support/TestWorld.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using engine::net::FakeTransport;
using engine::scene::Button;
using engine::scene::Image;
using engine::scene::Label;
using game::SlotList;
using Json = nlohmann::json;

// Both addresses go to the same script and differ only in mode. The uid must match the LocalUID
// set in SetUp, or the requests would not meet the answers registered for them.
const std::string kList = testing_support::kTestApiBase + "set_proceed.php?mode=countCheck&uid=uid-7";
const std::string kOwned = testing_support::kTestApiBase + "set_proceed.php?mode=userSlotCheck&uid=uid-7";

// A screen holding the slots; its style is set before the scene loads.
class SlotScreen : public engine::scene::ControllerOf<SlotScreen> {
public:
    // Static because the scene loader creates the controller and created() binds at once, leaving
    // no later moment to pass a style in.
    static inline SlotList::Style style = SlotList::Story();
    SlotList slots;
    void created() override { slots.Bind(*this, "Slots", style); }
};

// Builds the smallest scene the list can bind to: a "Slots" node with slotObj0 to slotObj19, each
// with an image, a button without actions and three empty labels, plus a separate node for the
// controller. The name "Slots" must match the one given to Bind.
std::string Layout() {
    Json slots = Json::array();
    for (int i = 0; i < SlotList::kSlots; ++i) {
        Json labels = Json::array();
        for (const char* l : {"name", "time", "script"}) labels.push_back({{"name", l}, {"label", {{"text", ""}}}});
        slots.push_back({{"name", "slotObj" + std::to_string(i)},
                         {"image", Json::object()},
                         {"button", {{"onClick", Json::array()}}},
                         {"children", labels}});
    }
    Json nodes = Json::array(
        {{{"name", "Slots"}, {"children", slots}}, {{"name", "SlotScreen"}, {"controllers", {"SlotScreen"}}}});
    return Json{{"scene", "Slots"}, {"nodes", nodes}}.dump();
}

class SlotListTest : public ::testing::Test {
protected:
    testing_support::TestWorld t;
    void SetUp() override {
        engine::scene::ControllerRegistry::instance().add<SlotScreen>("SlotScreen");
        game::ServerTool::LocalUID = "uid-7";
    }
    // Sets the style before loading, since binding reads it during the load. Tables of cases call
    // this in every round to start from unlocked slots and empty labels; otherwise the locks of
    // one case would show up in the next.
    void Open(SlotList::Style style) {
        SlotScreen::style = style;
        t.world.scenes().addLayout("Slots", Layout());
        ASSERT_TRUE(t.load("Slots"));
        t.world.runFrame();
    }
    SlotList& slots() { return SlotScreen::ins->slots; }
    std::string name(int i) { return slots().At(i).name->text; }
    // Starts the coroutine and runs three frames, enough for the fake's answer to arrive and be
    // applied before the test looks at the slots.
    void Run(engine::Task task) {
        t.startTask(std::move(task));
        t.world.runFrames(3);
    }
    // Lists the locked slots as text, each number followed by a space, so expected strings need
    // the trailing space: "19 " for slot 19 alone. On the way it checks that each locked slot also
    // has a disabled button and the lock picture, so the flag and the look cannot drift apart.
    std::string LockedSlots() {
        std::string out;
        for (int i = 0; i < SlotList::kSlots; ++i)
            if (slots().IsLocked(i)) {
                EXPECT_FALSE(slots().At(i).button->interactable) << i;
                EXPECT_EQ(slots().At(i).image->spriteName(), "slot_lock") << i;
                out += std::to_string(i) + " ";
            }
        return out;
    }
};

std::string Rows(Json rows) { return Json{{"data", rows}}.dump(); }

// The first locked slot is the owned count, but not below 3: "2" and "3" both lock 3 to 19, "5"
// locks 5 to 19, and 20 or more locks none. A line break after the number is accepted. An answer
// that is not a number locks nothing.
TEST_F(SlotListTest, OwnedCountLocksTheSlotsBeyondIt) {
    const std::string from3 = "3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 ";
    struct Case {
        const char* answer;
        std::string locked;
    } cases[] = {
        {"2", from3},  {"3", from3}, {"3\n", from3}, {"5", "5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 "},
        {"19", "19 "}, {"20", ""},   {"25", ""},     {"fail", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("owned ") + c.answer);
        Open(SlotList::Story());
        t.fake.on(kOwned, c.answer);
        Run(slots().CheckUserSlotCount());
        EXPECT_EQ(LockedSlots(), c.locked);
        for (int i = 1; i < 3; ++i) EXPECT_TRUE(slots().At(i).button->interactable) << i;
    }
}

// Here the lowest locked slot is 2 and the last is 14: "0" and "2" give 2 to 14, "14" gives only
// 14, and "15" adds nothing. Slots 15 and up are neither locked nor unlocked by this rule.
TEST_F(SlotListTest, TheGlobalRuleLocksUpToSlotFourteenAndLeavesTheRestAsTheyWere) {
    const std::string from2 = "2 3 4 5 6 7 8 9 10 11 12 13 14 ";
    struct Case {
        const char* answer;
        std::string locked; // after the Korean lock of slots 17 … 19 (an owned count of 17)
    } cases[] = {
        {"0", from2 + "17 18 19 "},
        {"2", from2 + "17 18 19 "},
        {"3", "3 4 5 6 7 8 9 10 11 12 13 14 17 18 19 "},
        {"5", "5 6 7 8 9 10 11 12 13 14 17 18 19 "},
        {"14", "14 17 18 19 "},
        {"15", "17 18 19 "},
        {"20", "17 18 19 "},
        {"fail", "17 18 19 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("owned ") + c.answer);
        Open(SlotList::Story());
        // Locks 17 to 19 beforehand. Without these earlier locks, a rule that unlocked the upper
        // slots would look the same as one that leaves them alone.
        slots().LockFromOwned(17);
        t.fake.on(kOwned, c.answer);
        Run(slots().CheckUserSlotCount(SlotList::LockRule::Global));
        EXPECT_EQ(LockedSlots(), c.locked);
        EXPECT_TRUE(slots().At(1).button->interactable);
        EXPECT_TRUE(slots().At(15).button->interactable);
    }
}

TEST_F(SlotListTest, FailedOwnedCountLocksNothing) {
    Open(SlotList::Story());
    t.fake.on(kOwned, FakeTransport::status(500));
    Run(slots().CheckUserSlotCount());
    EXPECT_EQ(LockedSlots(), "");
}

// With no saves, the story style still labels slot 0 and disables it, as the player may not save
// there by hand. The other labels are not cleared, which the load style does do.
TEST_F(SlotListTest, StoryPanelNamesTheAutomaticSlotAndKeepsOtherLabels) {
    Open(SlotList::Story());
    slots().At(4).name->text = "earlier";
    t.fake.on(kList, "noData\n");
    Run(slots().CheckStoryData());
    EXPECT_EQ(name(0), "자동저장");
    EXPECT_EQ(name(4), "earlier");
    EXPECT_FALSE(slots().At(0).button->interactable);
    EXPECT_TRUE(slots().At(1).button->interactable);
}

TEST_F(SlotListTest, RowsWriteTheirSlotsAndSlotZeroShowsItsEpisode) {
    Open(SlotList::Story());
    // One slotIndex is a string and the other a number, and both must be accepted. Slot 0 builds
    // its name from ep alone, so "4" gives "4화 (자동저장)" and the speaker and title are ignored.
    // Other slots join chName and title with a dash.
    t.fake.on(kList, Rows({{{"slotIndex", "0"},
                            {"chName", "하나"},
                            {"title", "옥상의 약속"},
                            {"save_time", "t0"},
                            {"curScript", "Click!"},
                            {"ep", "4"}},
                           {{"slotIndex", 2},
                            {"chName", "서윤"},
                            {"title", "길 잃은 노래"},
                            {"save_time", "2026-12-24 21:00:00"},
                            {"curScript", "반쯤 쓴"},
                            {"ep", "1"}}}));
    Run(slots().CheckStoryData());
    EXPECT_EQ(name(0), "4화 (자동저장)");
    EXPECT_EQ(slots().At(0).time->text, "t0");
    EXPECT_EQ(slots().At(0).script->text, "Click!");
    EXPECT_EQ(name(2), "서윤 - 길 잃은 노래");
    EXPECT_EQ(slots().At(2).time->text, "2026-12-24 21:00:00");
    EXPECT_EQ(slots().At(2).script->text, "반쯤 쓴");
    EXPECT_TRUE(slots().IsEmpty(1));
    EXPECT_FALSE(slots().IsEmpty(2));
}

// Valid indexes are 0 to 19, so 20 is the first one outside. Filling stops there instead of
// skipping the row: slot 1 is written, slot 3 stays empty. The rows also lack time, script and
// episode, which does not prevent the name from being written.
TEST_F(SlotListTest, ARowOutsideTheSlotsEndsTheFillingAndKeepsWhatCameBefore) {
    Open(SlotList::Story());
    t.fake.on(kList, Rows({{{"slotIndex", "1"}, {"chName", "하나"}, {"title", "a"}},
                           {{"slotIndex", "20"}, {"chName", "서윤"}, {"title", "b"}},
                           {{"slotIndex", "3"}, {"chName", "도아"}, {"title", "c"}}}));
    Run(slots().CheckStoryData());
    EXPECT_EQ(name(1), "하나 - a");
    EXPECT_TRUE(slots().IsEmpty(3));
}

TEST_F(SlotListTest, LoadListEmptiesEveryLabelFirstAndKeepsSlotZeroLoadable) {
    Open(SlotList::Load());
    // Slot 0 stands for the automatic save and slot 5 for the rest. All three labels get old text,
    // so a label missed by the clearing would be noticed.
    for (int i : {0, 5}) slots().At(i).name->text = slots().At(i).time->text = slots().At(i).script->text = "old";
    t.fake.on(kList, "noData");
    Run(slots().CheckStoryData());
    for (int i : {0, 5}) {
        EXPECT_EQ(name(i), "") << i;
        EXPECT_EQ(slots().At(i).time->text, "") << i;
        EXPECT_EQ(slots().At(i).script->text, "") << i;
    }
    // Unlike in the story style, slot 0 stays pressable, because an automatic save may be loaded.
    EXPECT_TRUE(slots().At(0).button->interactable);
}

TEST_F(SlotListTest, FailedListKeepsTheLabels) {
    Open(SlotList::Load());
    slots().At(2).name->text = "kept";
    // "noData" is a real answer and empties the load list, while an error status must not. The
    // second round sends a successful response with a body that is not JSON, which has to be
    // treated like the failure.
    t.fake.on(kList, FakeTransport::status(503));
    Run(slots().CheckStoryData());
    EXPECT_EQ(name(2), "kept");
    t.fake.on(kList, "<html>oops</html>");
    Run(slots().CheckStoryData());
    EXPECT_EQ(name(2), "kept"); // an answer that is not a list is no reason to empty the list
}

} // namespace
