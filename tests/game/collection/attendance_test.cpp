// The attendance panel: the calendar per month, the progress stamps and the due day, and a
// claim with each of its outcomes.
#include "engine/scene/SceneManager.h"
#include "game/collection/AttendanceManager.h"
#include "game/server/ServerTool.h"
#include "game/server/Settings.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

namespace {

using engine::net::FakeAnswer;
using engine::net::FakeRequest;
using engine::net::FakeTransport;
using game::AttendanceManager;
using testing_support::kTestApiBase;
using testing_support::TestWorld;

// Runs the attendance panel in a small scene against a fake transport, with the month fixed to 6.
// The calendar and progress answers are registered first, then the panel is opened by its button
// and frames are run until the answers have been handled. The tests then read the title, stamps,
// button states and popup, and look through the recorded requests. Reading and claiming share one
// address: reads carry a query, and a claim is a POST to the bare address.
const std::string kAttendance = kTestApiBase + "get_attendance.php";
const std::string kImages = "http://test.invalid/cdn/attendance/";

// Builds a calendar answer with days counted from 1 and each value written as a string. The reward
// is five coins per day number, so day 3 carries "15".
std::string Calendar(int month, int entries, const std::string& title = "6월 출석") {
    std::string s = R"({"data":[)";
    for (int i = 0; i < entries; ++i) {
        if (i) s += ",";
        s += R"({"month":")" + std::to_string(month) + R"(","title":")" + title + R"(","day":")" +
             std::to_string(i + 1) + R"(","img":"att)" + std::to_string(i + 1) + R"(.png","type":"coin","content":")" +
             std::to_string(5 * (i + 1)) + R"("})";
    }
    return s + "]}";
}
// The progress answer is a single row whose day is the number of days claimed so far, not a list
// of the claimed days.
std::string Progress(int n) { return R"({"data":[{"day":")" + std::to_string(n) + R"("}]})"; }

struct AttendancePanel {
    TestWorld t;
    AttendancePanel(FakeAnswer calendar, FakeAnswer progress) {
        // Pins the month so the result does not depend on the day the tests run. The value is
        // static, so the destructor sets it back to 0.
        AttendanceManager::monthOverride = 6;
        game::Settings::current().attendance_image_base = kImages;
        t.fake.on(kAttendance + "?mode=get_info", std::move(calendar));
        t.fake.on(kAttendance + "?mode=get_user_info&uid=" + game::ServerTool::GetUID(), std::move(progress));
        t.fake.onPrefix(kImages, FakeAnswer(testing_support::FlatPng(8, 8, 90)));
        // Answers each getuser.php request whatever its query, which covers the balance refresh
        // after a successful claim.
        t.fake.onPrefix(kTestApiBase + "getuser.php", FakeAnswer("40"));
        // A constructor cannot use ASSERT_TRUE, because that macro returns from the function, so a
        // failed load is only recorded here.
        EXPECT_TRUE(t.world.scenes().loadFromText(
            "AttTest", R"({"scene":"AttTest","include":["Persistent","MainAttendance"],"nodes":[]})"));
        t.world.runFrames(2);
    }
    ~AttendancePanel() { AttendanceManager::monthOverride = 0; }
    void Open() {
        EXPECT_TRUE(t.press("AttendanceBtn"));
        Settle();
    }
    // Answers are handled as frames run. Twenty frames leave room for follow-up requests such as
    // the pictures after the calendar or the progress after a claim.
    void Settle() { t.world.runFrames(20); }
    std::string Title() { return t.widget<engine::scene::Label>("AttendanceUI/title")->text; }
    bool PanelShown() { return t.find("AttendanceUI")->shown(); }
    // Turns slots counted from 0 into days counted from 1, so a stamp under completePos0 is day 1.
    // A slot with two visible stamps lists its day twice, which is how stamps piling up would be
    // noticed.
    std::vector<int> Stamped() {
        std::vector<int> out;
        for (int i = 0; i < 7; ++i) {
            auto& pos = *t.find("completePos" + std::to_string(i));
            for (auto& c : pos.children())
                if (c->name == "stamp" && c->shownSelf()) out.push_back(i + 1);
        }
        return out;
    }
    std::vector<int> Pressable() {
        std::vector<int> out;
        for (int i = 0; i < 7; ++i)
            if (t.widget<engine::scene::Button>("days" + std::to_string(i))->interactable) out.push_back(i + 1);
        return out;
    }
    // Keeps only the POST requests, since the calendar and progress reads go to the same address.
    std::vector<FakeRequest> Claims() {
        std::vector<FakeRequest> out;
        for (const auto& r : t.fake.requestsTo(kAttendance))
            if (r.isPost()) out.push_back(r);
        return out;
    }
    // The popup must be visible as well as carry the text, so wording left in a hidden popup does
    // not count.
    bool PopupSays(const std::string& text) {
        return t.find("KeepGoingObject/popup")->shownSelf() &&
               t.widget<engine::scene::Label>("PopupText")->text == text;
    }
};

TEST(AttendanceScreen, TheCalendarOfThisMonthFillsTheSlots) {
    AttendancePanel p(FakeAnswer(Calendar(6, 7)), FakeAnswer("noData"));
    p.Open();
    EXPECT_EQ(p.Title(), "6월 출석");
    EXPECT_EQ(p.t.fake.count(kImages), 7u);
    // Slot 2 shows the third entry, and the sprite is named after the picture file without its
    // extension.
    EXPECT_EQ(p.t.widget<engine::scene::Image>("days2")->spriteName(), "att3");
    EXPECT_TRUE(p.PanelShown());
}

TEST(AttendanceScreen, TheCalendarsOtherAnswers) {
    // "noData" still counts with a line break behind it and is a normal answer with its own title.
    // A failed or unreadable answer leaves the title empty and raises the network popup instead.
    struct Case {
        const char* what;
        FakeAnswer calendar;
        std::string title;
        bool popup;
    } cases[] = {
        {"another month", FakeAnswer(Calendar(5, 7)), "6월 출석보상 이벤트 종료!", false},
        {"no calendar", FakeAnswer("noData\n"), "준비중입니다.", false},
        {"failed", FakeAnswer(FakeTransport::status(500)), "", true},
        {"unreadable", FakeAnswer("<html>"), "", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        AttendancePanel p(c.calendar, FakeAnswer("noData"));
        p.Open();
        EXPECT_EQ(p.Title(), c.title);
        EXPECT_EQ(p.PopupSays("네트워크가 원할하지 않습니다."), c.popup);
        EXPECT_EQ(p.t.fake.count(kImages), 0u);
        // No slot claims anything.
        EXPECT_TRUE(p.t.press("days0"));
        p.Settle();
        // The press itself succeeds, so only the recorded requests can show that the slot has no
        // claim attached.
        EXPECT_TRUE(p.Claims().empty());
    }
}

TEST(AttendanceScreen, ProgressPlacesStampsAndLeavesOnlyTheDueDay) {
    // With n days claimed, days 1 to n are stamped and only n + 1 can be pressed: 3 gives stamps
    // on 1, 2, 3 and leaves 4. A count of 12 fills the seven slots and leaves nothing due.
    // "noData" keeps all seven pressable, while a row with 0 leaves only day 1.
    struct Case {
        const char* what;
        FakeAnswer progress;
        std::vector<int> stamped, pressable;
    } cases[] = {
        {"nothing claimed", FakeAnswer("noData"), {}, {1, 2, 3, 4, 5, 6, 7}},
        {"three", FakeAnswer(Progress(3)), {1, 2, 3}, {4}},
        {"all seven", FakeAnswer(Progress(7)), {1, 2, 3, 4, 5, 6, 7}, {}},
        {"more than seven", FakeAnswer(Progress(12)), {1, 2, 3, 4, 5, 6, 7}, {}},
        {"none claimed as a row", FakeAnswer(Progress(0)), {}, {1}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        AttendancePanel p(FakeAnswer(Calendar(6, 7)), c.progress);
        p.Open();
        EXPECT_TRUE(p.PanelShown());
        EXPECT_EQ(p.Stamped(), c.stamped);
        EXPECT_EQ(p.Pressable(), c.pressable);
    }
}

TEST(AttendanceScreen, AFailedProgressKeepsThePanelClosed) {
    // An empty list counts as a failure, unlike "noData", which means that nothing has been
    // claimed yet.
    for (auto progress : {FakeAnswer(FakeTransport::transportError("refused")), FakeAnswer(R"({"data":[]})")}) {
        AttendancePanel p(FakeAnswer(Calendar(6, 7)), progress);
        p.Open();
        // The calendar arrived intact, yet the panel stays closed because it also needs a usable
        // progress answer.
        EXPECT_FALSE(p.PanelShown());
        EXPECT_TRUE(p.PopupSays("네트워크가 원할하지 않습니다."));
    }
}

TEST(AttendanceScreen, TheClaimSendsTheEntryAsTheCalendarGaveIt) {
    // The second entry gives its day as a number instead of a string, and its content holds an
    // ampersand, spaces and Korean text. All of it must reach the form unchanged, with the day as
    // "2".
    const std::string calendar =
        R"({"data":[{"month":"6","title":"t","day":"1","img":"a.png","type":"coin","content":"5"},)"
        R"({"month":"6","title":"t","day":2,"img":"b.png","type":"item","content":"A_2_p & 곰 인형"}]})";
    // One claimed day makes day 2 the due one, so days1 is the button that can be pressed.
    AttendancePanel p(FakeAnswer(calendar), FakeAnswer(Progress(1)));
    // Registered for the bare address, which the claim uses; the reads keep the answers set for
    // their full addresses with a query.
    p.t.fake.on(kAttendance, FakeAnswer("ok"));
    p.Open();
    ASSERT_TRUE(p.t.press("days1"));
    p.Settle();
    auto claims = p.Claims();
    ASSERT_EQ(claims.size(), 1u);
    const engine::net::FormFields want{{"mode", "complete"},
                                       {"uid", game::ServerTool::GetUID()},
                                       {"day", "2"},
                                       {"type", "item"},
                                       {"content", "A_2_p & 곰 인형"}};
    EXPECT_EQ(claims[0].form, want);
}

TEST(AttendanceScreen, EachClaimOutcomeShowsWhatTheServerRecorded) {
    struct Case {
        const char* what;
        FakeAnswer claim;
        int recorded;      // the progress the server answers afterwards
        const char* popup; // nullptr: none
        bool balanceRefreshed;
    } cases[] = {
        {"ok", FakeAnswer("ok\n"), 1, nullptr, true},
        {"fail", FakeAnswer(" fail "), 0, "출석 보상을 받지 못했습니다. 내일 다시 시도해주세요.", false},
        {"lost", FakeAnswer(FakeTransport::transportError("timeout")), 0, "네트워크가 원할하지 않습니다.", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        AttendancePanel p(FakeAnswer(Calendar(6, 7)), FakeAnswer("noData"));
        p.t.fake.on(kAttendance, c.claim);
        p.Open();
        ASSERT_EQ(p.Pressable().size(), 7u);
        // Changed after opening and before the press, so the panel can only show the new state if
        // it asks the server again after the claim.
        p.t.fake.on(kAttendance + "?mode=get_user_info&uid=" + game::ServerTool::GetUID(),
                    c.recorded ? FakeAnswer(Progress(c.recorded)) : FakeAnswer("noData"));
        // Forgets the requests made while opening. Otherwise the first progress read would be
        // counted together with the one that follows the claim.
        p.t.fake.clearRequests();
        ASSERT_TRUE(p.t.press("days0"));
        p.Settle();
        EXPECT_EQ(p.Claims().size(), 1u);
        // Progress is read again after each outcome, including a lost answer, where the claim
        // itself does not tell what the server recorded.
        EXPECT_EQ(p.t.fake.count(kAttendance + "?mode=get_user_info"), 1u);
        EXPECT_EQ(p.Stamped(), c.recorded ? std::vector<int>{1} : std::vector<int>{});
        const std::vector<int> pressable = c.recorded ? std::vector<int>{2} : std::vector<int>{1, 2, 3, 4, 5, 6, 7};
        EXPECT_EQ(p.Pressable(), pressable);
        if (c.popup) EXPECT_TRUE(p.PopupSays(c.popup));
        else EXPECT_FALSE(p.t.find("KeepGoingObject/popup")->shownSelf());
        // Only an "ok" leads to a new balance request; neither a refusal nor a lost answer does.
        EXPECT_EQ(p.t.fake.count(kTestApiBase + "getuser.php?mode=getCoinInfo"), c.balanceRefreshed ? 1u : 0u);

        // Opening again rebuilds the stamps instead of adding to them.
        p.Open();
        // If reopening added stamps, day 1 would be listed twice and the result would be {1, 1}.
        EXPECT_EQ(p.Stamped(), c.recorded ? std::vector<int>{1} : std::vector<int>{});
    }
}

TEST(AttendanceScreen, TheDayWaitsForItsClaim) {
    AttendancePanel p(FakeAnswer(Calendar(6, 7)), FakeAnswer(Progress(2)));
    p.Open();
    // Keeps the claim unanswered, so the following steps happen while it is still under way.
    p.t.fake.hold(kAttendance);
    ASSERT_TRUE(p.t.press("days2"));
    p.t.world.runFrames(3);
    EXPECT_FALSE(p.t.press("days2"));
    // Calls the handler directly with the values day 3 carries, going past the disabled button.
    // The handler itself must refuse a second claim while the first is pending.
    AttendanceManager::ins->ClickDay(3, "coin", "15");
    p.t.world.runFrames(3);
    EXPECT_EQ(p.Claims().size(), 1u);
}

TEST(AttendanceScreen, ARepeatedCalendarReplacesTheClaimsOfTheSlots) {
    AttendancePanel p(FakeAnswer(Calendar(6, 7)), FakeAnswer("noData"));
    p.t.fake.on(kAttendance, FakeAnswer("ok"));
    p.Open();
    // The second opening fills the same slots again. If it added a claim to each button instead of
    // replacing the old one, the single press below would send two.
    p.Open();
    p.t.fake.clearRequests();
    ASSERT_TRUE(p.t.press("days0"));
    p.Settle();
    EXPECT_EQ(p.Claims().size(), 1u);
}

TEST(AttendanceScreen, OnlySevenEntriesAreTaken) {
    AttendancePanel p(FakeAnswer(Calendar(6, 9)), FakeAnswer("noData"));
    p.Open();
    EXPECT_EQ(p.t.fake.count(kImages), 7u);
    // The calendar has nine entries; the eighth is dropped before its picture is even requested.
    EXPECT_EQ(p.t.fake.count(kImages + "att8.png"), 0u);
}

TEST(AttendanceScreen, TheCloseControlHidesThePanel) {
    AttendancePanel p(FakeAnswer(Calendar(6, 7)), FakeAnswer("noData"));
    p.Open();
    ASSERT_TRUE(p.t.press("AttClose"));
    // No frames are run after the press, so the panel has to hide at once.
    EXPECT_FALSE(p.PanelShown());
}

} // namespace
