// The balance query, the spend with its balance check, and the persistent coin panel.
#include "game/server/Coins.h"
#include "engine/net/fake/FakeTransport.h"
#include "game/server/CoinState.h"
#include "game/server/Request.h"
#include "game/server/ServerTool.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

#include <optional>

using namespace engine::scene;
using engine::net::FakeRequest;
using engine::net::FakeTransport;
using engine::net::HttpResponse;
using game::CoinCheck;
using game::CoinState;
using game::SpendResult;
using testing_support::kTestApiBase;
using testing_support::TestWorld;

namespace {

// The text names only the node Here, so KeepGoingObject, which the tests look up by path, has to
// come in through the Persistent include.
const char* kPlain = R"({ "scene": "Plain", "include": ["Persistent"], "nodes": [ { "name": "Here" } ] })";

// path() is compared without the query string, so the mode has to be checked separately to pick
// out the coin query among requests to getuser.php.
bool isBalanceQuery(const FakeRequest& r) {
    return r.path() == kTestApiBase + "getuser.php" && r.query("mode") == "getCoinInfo";
}
bool isSpend(const FakeRequest& r) { return r.isPost() && r.url == kTestApiBase + "update_coin.php"; }

// Writes to out only after the spend has finished, so a filled optional doubles as the done
// signal. The pointer must stay valid until then.
engine::Task Spend(long long cost, CoinCheck check, std::optional<SpendResult>* out) {
    *out = co_await game::SpendCoins(cost, check);
}

class CoinSpending : public ::testing::Test {
protected:
    TestWorld t;
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a scene
    // that did not load.
    void SetUp() override { ASSERT_TRUE(t.world.scenes().loadFromText("Plain", kPlain)); }
    // The hook is global and would outlive this fixture. It is cleared here, while the world in t
    // still exists, because members are destroyed after TearDown.
    void TearDown() override { game::SetSharedPopupHook(nullptr); }
    void answerBalance(HttpResponse r) { t.fake.onMatch(isBalanceQuery, std::move(r)); }
    void answerSpend(HttpResponse r) { t.fake.onMatch(isSpend, std::move(r)); }
    // Starts the spend as a task and runs the world until the result arrives. If the wait ends
    // without one, the empty optional equals no SpendResult, so the caller's EXPECT_EQ fails
    // instead of reading a missing value.
    std::optional<SpendResult> spend(long long cost, CoinCheck check) {
        std::optional<SpendResult> result;
        t.startTask(Spend(cost, check, &result));
        t.world.runUntil([&] { return result.has_value(); });
        return result;
    }
    // Looked up anew on each call, so no reference is held across a scene load. The node must
    // exist, since the result is dereferenced unchecked.
    Node& panel() { return *t.find("KeepGoingObject/CoinState"); }
    Label& coinText() { return *t.widget<Label>("CoinText"); }
    // For checks that nothing happens, where runUntil would have no condition to wait for.
    void runFrames(int n) {
        for (int i = 0; i < n; ++i) t.world.runFrame();
    }
};

} // namespace

TEST_F(CoinSpending, SpendChecksTheBalanceThenSpends) {
    struct Case {
        const char* name;
        CoinCheck check;
        // Fresh rows set this to 0, which is below every cost, so a Taken there can only come from
        // the server's answer.
        long long curCoin; // CoinState::CurCoin before
        // The stale row offers 500 although no query is expected: with 11 remembered and a cost of
        // 12 the result must still be Short.
        std::optional<HttpResponse> balance;
        long long cost;
        std::optional<HttpResponse> spendAnswer;
        SpendResult expected;
        // Tells apart the two ways to Failed: a 500 on the spend itself has sent it, while an
        // unreadable or failed balance stops before it.
        bool spendSent;
    } cases[] = {
        {"item price equal to the balance", CoinCheck::Fresh, 0, FakeTransport::ok("40"), 40, FakeTransport::ok("ok"),
         SpendResult::Taken, true},
        {"name change with 12", CoinCheck::Fresh, 0, FakeTransport::ok("12"), 12, FakeTransport::ok("ok"),
         SpendResult::Taken, true},
        {"name change with 11", CoinCheck::Fresh, 0, FakeTransport::ok("11"), 12, std::nullopt, SpendResult::Short,
         false},
        {"episode with 3 and a line break", CoinCheck::Fresh, 0, FakeTransport::ok("3\n"), 3, FakeTransport::ok("ok"),
         SpendResult::Taken, true},
        {"episode with 2", CoinCheck::Fresh, 0, FakeTransport::ok("2\r\n"), 3, std::nullopt, SpendResult::Short, false},
        {"empty spend answer counts as taken", CoinCheck::Fresh, 0, FakeTransport::ok("50"), 3, FakeTransport::ok(""),
         SpendResult::Taken, true},
        {"refused", CoinCheck::Fresh, 0, FakeTransport::ok("50"), 3, FakeTransport::ok(" fail\n"), SpendResult::Refused,
         true},
        {"spend request fails", CoinCheck::Fresh, 0, FakeTransport::ok("50"), 3, FakeTransport::status(500),
         SpendResult::Failed, true},
        {"balance not a number", CoinCheck::Fresh, 0, FakeTransport::ok("many"), 3, std::nullopt, SpendResult::Failed,
         false},
        {"balance query fails", CoinCheck::Fresh, 0, FakeTransport::transportError("refused"), 3, std::nullopt,
         SpendResult::Failed, false},
        {"slot on the remembered balance", CoinCheck::Remembered, 12, std::nullopt, 12, FakeTransport::ok("ok"),
         SpendResult::Taken, true},
        {"slot on a stale remembered balance", CoinCheck::Remembered, 11, FakeTransport::ok("500"), 12, std::nullopt,
         SpendResult::Short, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rules and recorded requests would otherwise carry over, and the counts below expect each
        // row to start from zero.
        t.fake.clearRules();
        t.fake.clearRequests();
        // CurCoin is static, so each row has to set it or it would inherit the value of an earlier
        // one.
        CoinState::CurCoin = c.curCoin;
        if (c.balance) answerBalance(*c.balance);
        if (c.spendAnswer) answerSpend(*c.spendAnswer);

        EXPECT_EQ(spend(c.cost, c.check), c.expected);
        // A fresh check costs exactly one query even when that query fails. A remembered check
        // costs none.
        EXPECT_EQ(t.fake.count(kTestApiBase + "getuser.php"), c.check == CoinCheck::Fresh ? 1u : 0u);
        auto spends = t.fake.requestsTo(kTestApiBase + "update_coin.php");
        // Has to be an ASSERT, because spends[0] is read below and would be out of range on an
        // empty list.
        ASSERT_EQ(spends.size(), c.spendSent ? 1u : 0u) << t.fake.describe();
        if (!c.spendSent) continue;
        // The form's fields in their order.
        engine::net::FormFields expected{{"mode", "consume_coin"},
                                         {"uid", game::ServerTool::GetUID()},
                                         {"service", "quorvel"},
                                         {"coin", std::to_string(c.cost)}};
        EXPECT_EQ(spends[0].form, expected);
    }
}

TEST_F(CoinSpending, BalanceQueryAsksWithTheIdentityAndService) {
    answerBalance(FakeTransport::ok(" 77\n"));
    std::optional<game::CoinBalance> got;
    // A static member function captures nothing, so the coroutine depends only on its pointer
    // parameter and not on a closure object staying alive.
    struct Run {
        static engine::Task Query(std::optional<game::CoinBalance>* out) { *out = co_await game::QueryCoinBalance(); }
    };
    t.startTask(Run::Query(&got));
    t.world.runUntil([&] { return got.has_value(); });
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->answered);
    // The answer " 77\n" comes back trimmed as text and also parsed as a number.
    EXPECT_EQ(got->text, "77");
    EXPECT_EQ(got->coins, 77);
    const FakeRequest& r = t.fake.last();
    EXPECT_EQ(r.query("uid"), game::ServerTool::GetUID());
    EXPECT_EQ(r.query("service"), "quorvel");
    // The lookups by name above ignore order; comparing the whole URL also pins the order of the
    // parameters and rules out extra ones.
    EXPECT_EQ(r.url,
              kTestApiBase + "getuser.php?mode=getCoinInfo&uid=" + game::ServerTool::GetUID() + "&service=quorvel");
}

TEST_F(CoinSpending, PanelAsksOnceWhenFirstShownAndOnEachRefresh) {
    answerBalance(FakeTransport::ok("30\n"));
    // The panel is already in the scene but hidden, and running frames alone must not trigger a
    // query.
    runFrames(5);
    EXPECT_FALSE(panel().shown());
    EXPECT_EQ(t.fake.count(kTestApiBase + "getuser.php"), 0u);

    ASSERT_TRUE(CoinState::ins);
    CoinState::ins->ShowCoinState();
    // The answer is "30\n", so the label gets the trimmed text. CurCoin is read right after the
    // wait, so it must be set by the time the label changes.
    t.world.runUntil([&] { return coinText().text == "30"; });
    EXPECT_EQ(CoinState::CurCoin, 30);
    EXPECT_EQ(t.fake.count(kTestApiBase + "getuser.php"), 1u);

    // Hidden and shown again: no new query; it survives a scene change.
    CoinState::ins->HideCoinState();
    runFrames(2);
    // ins is used again after this load without being set anew, so the panel object must outlast
    // the scene change.
    ASSERT_TRUE(t.world.scenes().loadFromText("Plain", kPlain));
    CoinState::ins->ShowCoinState();
    runFrames(5);
    EXPECT_EQ(t.fake.count(kTestApiBase + "getuser.php"), 1u);
    EXPECT_EQ(coinText().text, "30");

    // The rows build on each other and must keep their order: 42 is set first, the unreadable
    // answer changes only the label, and the failed one keeps both.
    struct Case {
        const char* name;
        HttpResponse answer;
        const char* label;
        long long curCoin;
    } cases[] = {
        {"a new balance", FakeTransport::ok("42"), "42", 42},
        {"not a number: shown as it came, CurCoin kept", FakeTransport::ok("점검 중\n"), "점검 중", 42},
        {"failed: label and CurCoin kept", FakeTransport::status(503), "점검 중", 42},
        {"zero", FakeTransport::ok("0"), "0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.fake.clearRules();
        answerBalance(c.answer);
        // Only the rules were cleared, so earlier queries still count and the wait needs a
        // baseline.
        std::size_t before = t.fake.requestsTo(kTestApiBase + "getuser.php").size();
        CoinState::ins->RefreshCoin();
        // Nothing in flight is also true before the request goes out, so the count must have risen
        // as well.
        t.world.runUntil([&] { return t.fake.inFlight() == 0 && t.fake.count(kTestApiBase + "getuser.php") > before; });
        // Rows that keep the old values offer no change to wait for, so two more frames give the
        // panel time to handle the answer.
        runFrames(2);
        EXPECT_EQ(coinText().text, c.label);
        EXPECT_EQ(CoinState::CurCoin, c.curCoin);
    }
}

TEST_F(CoinSpending, StaleRememberedBalanceRefusesUntilRefreshed) {
    answerBalance(FakeTransport::ok("5"));
    CoinState::ins->ShowCoinState();
    t.world.runUntil([&] { return CoinState::CurCoin == 5; });
    // Coins earned elsewhere: the server now has 20, the panel still remembers 5.
    t.fake.clearRules();
    answerBalance(FakeTransport::ok("20"));
    // Set before the first attempt, so the Short below comes from the remembered balance and not
    // from a missing spend answer.
    answerSpend(FakeTransport::ok("ok"));
    // 12 is more than the remembered 5, and the server's 20 is not consulted. After the refresh 20
    // covers 12 and the same call succeeds.
    EXPECT_EQ(spend(12, CoinCheck::Remembered), SpendResult::Short);
    CoinState::ins->RefreshCoin();
    t.world.runUntil([&] { return CoinState::CurCoin == 20; });
    EXPECT_EQ(spend(12, CoinCheck::Remembered), SpendResult::Taken);
}

// The expected texts are written out instead of reusing the constants, so a change to the wording
// of either constant fails here.
TEST_F(CoinSpending, ShortageMessagesUseTheSharedPopup) {
    struct Case {
        std::string_view shown;
        const char* text;
    } cases[] = {{game::kCoinShortText, "코인이 부족합니다. 코인을 충전해주세요."},
                 {game::kSlotCoinShortText, "보유하신 코인이 부족합니다. 코인을 충전해주세요."}};
    for (const Case& c : cases) {
        game::ShowCoinShortage(c.shown);
        EXPECT_TRUE(t.find("KeepGoingObject/popup")->shown());
        EXPECT_EQ(t.widget<Label>("PopupTitle")->text, "코인 부족");
        EXPECT_EQ(t.widget<Label>("PopupText")->text, c.text);
    }
}
