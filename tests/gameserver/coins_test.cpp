// Coins: the balance, the spend, the paid credit that every grant redeems, and spends that
// race for the same coins.
#include "TestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using gs::test::Fields;
using gs::test::TestServer;

namespace {

Fields spend(const std::string& uid, const std::string& coin) {
    return {{"mode", "consume_coin"}, {"uid", uid}, {"service", "quorvel"}, {"coin", coin}};
}

} // namespace

TEST(Coins, BalanceIsDecimalTextOrFail) {
    TestServer s;
    s.signUp("p1", 42);
    EXPECT_EQ(s.getBody("/api/getuser.php?mode=getCoinInfo&uid=p1&service=quorvel"), "42");
    EXPECT_EQ(s.getBody("/api/getuser.php?mode=getCoinInfo&uid=nobody&service=quorvel"), "fail");
    EXPECT_EQ(s.getBody("/api/getuser.php?mode=getCoinInfo&uid=p1&service=other"), "fail");
    EXPECT_EQ(s.getBody("/api/getuser.php?mode=getCoinInfo&uid=p1"), "fail");
}

// A spend takes what the paid credit lacks for its cost, never more than the balance holds:
// credit not yet redeemed is coins the player paid already (a spend repeated after a lost
// answer), so it counts towards the next spend.
TEST(Coins, SpendTakesWhatTheCreditLacksWhenTheBalanceCoversIt) {
    TestServer s;
    s.signUp("p1", 10);
    struct Case {
        std::string coin;
        const char* answer;
        std::int64_t balanceAfter, creditAfter;
    } cases[] = {
        {"3", "ok", 7, 3},     {"3", "ok", 7, 3}, // the same spend again takes nothing
        {"12", "fail", 7, 3},                     // 7 + 3 do not cover 12
        {"10", "ok", 0, 10},                      // takes the 7 the credit lacks
        {"1", "ok", 0, 10},    {"11", "fail", 0, 10}, {"0", "fail", 0, 10},
        {"-1", "fail", 0, 10}, {"x", "fail", 0, 10},  {"", "fail", 0, 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.postBody("/api/update_coin.php", spend("p1", c.coin)), c.answer) << "coin " << c.coin;
        EXPECT_EQ(s.balance("p1"), c.balanceAfter) << "coin " << c.coin;
        EXPECT_EQ(s.credit("p1"), c.creditAfter) << "coin " << c.coin;
    }
    EXPECT_EQ(s.postBody("/api/update_coin.php", spend("nobody", "1")), "fail");
    EXPECT_EQ(s.getBody("/api/update_coin.php?mode=consume_coin&uid=p1&service=quorvel&coin=1"), "fail")
        << "a spend is a POST";
}

// The client spends, then asks for the grant; when the spend's answer is lost it spends again.
// The player pays once for what they get, and the credit of an unanswered spend is theirs.
TEST(Coins, ASpendRepeatedAfterALostAnswerIsPaidOnce) {
    TestServer s;
    s.signUp("p1", 60);
    Fields open = {{"mode", "set_userOpenStory"},
                   {"uid", "p1"},
                   {"service", "quorvel"},
                   {"story", "main"},
                   {"ch", "1"},
                   {"ep", "1"}};
    ASSERT_EQ(s.postBody("/api/update_coin.php", spend("p1", "3")), "ok"); // answer lost
    ASSERT_EQ(s.postBody("/api/update_coin.php", spend("p1", "3")), "ok");
    ASSERT_EQ(s.postBody("/api/update_coin.php", open), "ok");
    EXPECT_EQ(s.balance("p1"), 57);
    EXPECT_EQ(s.credit("p1"), 0);

    ASSERT_EQ(s.postBody("/api/update_coin.php", spend("p1", "3")), "ok"); // its grant never came
    EXPECT_EQ(s.credit("p1"), 3);
    ASSERT_EQ(s.postBody("/api/update_coin.php", spend("p1", "12")), "ok");
    EXPECT_EQ(s.balance("p1"), 45) << "the slot's 12 took the 9 the credit lacked";
    EXPECT_EQ(s.getBody("/api/update_coin.php?mode=set_slot&uid=p1&service=quorvel"), "ok");
    EXPECT_EQ(s.credit("p1"), 0);
    EXPECT_EQ(s.balance("p1"), 45);
}

// Each grant that follows a spend redeems its price from the credit: refused without it,
// granted once with it, and a grant that failed can be made again without a second spend.
TEST(Coins, GrantsRedeemTheirPriceFromTheCredit) {
    struct Case {
        const char* what;
        std::string price;
        std::string path;
        Fields fields; // empty: a GET
    } cases[] = {
        {"open episode",
         "3",
         "/api/update_coin.php",
         {{"mode", "set_userOpenStory"},
          {"uid", "p1"},
          {"service", "quorvel"},
          {"story", "main"},
          {"ch", "1"},
          {"ep", "1"}}},
        {"open episode, global",
         "3",
         "/api/update_coin.php",
         {{"mode", "set_userOpenStory_global"},
          {"uid", "p1"},
          {"service", "quorvel"},
          {"story", "main"},
          {"ch", "1"},
          {"ep", "2"},
          {"lang", "jp"}}},
        {"room item",
         "30",
         "/api/get_myquorvel.php",
         {{"mode", "set_mymaid"},
          {"uid", "p1"},
          {"ch", "1"},
          {"category", "clothes"},
          {"item", "A_2_p"},
          {"price", "30"}}},
        {"save slot", "12", "/api/update_coin.php?mode=set_slot&uid=p1&service=quorvel", {}},
        {"name change",
         "12",
         "/api/getuser.php",
         {{"mode", "changeName"}, {"uid", "p1"}, {"service", "quorvel"}, {"first_name", "도아"}, {"last_name", "박"}}},
    };
    for (const auto& c : cases) {
        TestServer s;
        s.signUp("p1", 100);
        auto grant = [&] { return c.fields.empty() ? s.getBody(c.path) : s.postBody(c.path, c.fields); };
        EXPECT_EQ(grant(), "fail") << c.what << ": without a spend";
        ASSERT_EQ(s.postBody("/api/update_coin.php", spend("p1", c.price)), "ok") << c.what;
        EXPECT_NE(grant(), "fail") << c.what << ": after the spend";
        EXPECT_EQ(s.credit("p1"), 0) << c.what;
        EXPECT_EQ(s.balance("p1"), 100 - std::stoll(c.price)) << c.what;
    }
}

TEST(Coins, CreditOfAFailedGrantStaysForTheRetry) {
    TestServer s;
    s.signUp("p1", 100);
    ASSERT_EQ(s.postBody("/api/update_coin.php", spend("p1", "3")), "ok");
    Fields open = {{"mode", "set_userOpenStory"},
                   {"uid", "p1"},
                   {"service", "quorvel"},
                   {"story", "main"},
                   {"ch", "1"},
                   {"ep", "9"}};
    EXPECT_EQ(s.postBody("/api/update_coin.php", open), "fail") << "no such episode";
    EXPECT_EQ(s.credit("p1"), 3);
    open[5].second = "2";
    EXPECT_EQ(s.postBody("/api/update_coin.php", open), "ok");
    EXPECT_EQ(s.credit("p1"), 0);
    EXPECT_EQ(s.balance("p1"), 97);
}

// Spends and the grants that redeem them, racing from many connections: no coin is made or
// lost (balance + credit + what the grants took stays the start), and the balance never
// goes below zero.
TEST(Coins, ParallelSpendsAndGrantsKeepEveryCoin) {
    TestServer s;
    constexpr int start = 150;
    s.signUp("p1", start);
    std::atomic<int> changes{0}, other{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 20; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", s.port());
            client.set_tcp_nodelay(true);
            for (int i = 0; i < 10; ++i) {
                auto r = client.Post("/api/update_coin.php", "mode=consume_coin&uid=p1&service=quorvel&coin=12",
                                     "application/x-www-form-urlencoded");
                if (!r || (r->body != "ok" && r->body != "fail")) ++other;
                std::string name = "n" + std::to_string(t) + "x" + std::to_string(i);
                r = client.Post("/api/getuser.php",
                                "mode=changeName&uid=p1&service=quorvel&first_name=" + name + "&last_name=k",
                                "application/x-www-form-urlencoded");
                if (!r) ++other;
                else if (r->body != "fail") ++changes;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(other, 0);
    EXPECT_GE(s.balance("p1"), 0);
    EXPECT_EQ(s.balance("p1") + s.credit("p1") + 12 * changes.load(), start);
    EXPECT_EQ(changes.load(), start / 12) << "every 12 coins bought one change";
}
