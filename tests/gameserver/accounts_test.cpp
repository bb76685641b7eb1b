// Accounts over real HTTP: query, sign-up, version update, name change, push token, and the
// blocked and tester lists.
#include "TestServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using gs::test::Fields;
using gs::test::TestServer;
using nlohmann::json;

namespace {

// A sign-up that succeeds as it stands, so a refusal can be blamed on the one argument a test
// changes.
Fields signUpFields(const std::string& uid, const std::string& coin = "60", const std::string& service = "quorvel") {
    return {{"uid", uid},           {"service", service}, {"coin", coin},
            {"first_name", "하나"}, {"last_name", "김"},  {"version", "0.1.0"}};
}

// The API wraps its answers as {"data": [row]}. A body of "fail" is not JSON, so parsing throws
// and the test fails at that call.
json row0(const std::string& body) { return json::parse(body).at("data").at(0); }

} // namespace

// The coin field sent by the client has no say in the balance: 100000 is posted and 60 is what the
// account gets. The new account also has 3 slots.
TEST(Accounts, SignUpCreatesTheAccountWithTheServersStartingBalance) {
    TestServer s;
    EXPECT_EQ(s.getBody("/api/getuser.php?uid=p1&service=quorvel"), "fail");
    auto body = s.postBody("/api/signup.php", signUpFields("p1", "100000"));
    auto r = row0(body);
    EXPECT_EQ(r.at("first_name"), "하나");
    EXPECT_EQ(r.at("last_name"), "김");
    EXPECT_EQ(r.at("version"), "0.1.0");
    EXPECT_EQ(s.getBody("/api/getuser.php?mode=getCoinInfo&uid=p1&service=quorvel"), "60");
    EXPECT_EQ(s.getBody("/api/set_proceed.php?mode=userSlotCheck&uid=p1"), "3");
    EXPECT_EQ(row0(s.getBody("/api/getuser.php?uid=p1&service=quorvel")).at("first_name"), "하나");
}

// The cases cover an existing uid, a blocked device, a foreign service, missing or empty names, a
// control character and a malformed uid. They all get the same "fail", so the text in what is
// needed to tell which one went wrong.
TEST(Accounts, SignUpRefusals) {
    TestServer s;
    s.signUp("p1");
    struct Case {
        const char* what;
        Fields fields;
    } cases[] = {
        {"account exists", signUpFields("p1")},
        {"blocked device", signUpFields("blocked-1")},
        {"other service", signUpFields("p2", "60", "othergame")},
        {"missing first name", {{"uid", "p3"}, {"service", "quorvel"}, {"last_name", "김"}, {"version", "1"}}},
        {"empty last name",
         {{"uid", "p4"}, {"service", "quorvel"}, {"first_name", "a"}, {"last_name", ""}, {"version", "1"}}},
        {"name with a line break",
         {{"uid", "p5"}, {"service", "quorvel"}, {"first_name", "a\nb"}, {"last_name", "c"}, {"version", "1"}}},
        {"uid with a space", signUpFields("p 6")},
    };
    for (const auto& c : cases) EXPECT_EQ(s.postBody("/api/signup.php", c.fields), "fail") << c.what;
    // A refusal must also leave nothing behind, so the store is asked directly instead of trusting
    // the answer.
    EXPECT_FALSE(s.store->account("blocked-1"));
    EXPECT_FALSE(s.store->account("p2"));
}

// The service is part of the lookup: a wrong one and an absent one are both refused, although the
// uid exists.
TEST(Accounts, AccountQueryNeedsTheAccountsService) {
    TestServer s;
    s.signUp("p1");
    EXPECT_EQ(s.getBody("/api/getuser.php?uid=p1&service=othergame"), "fail");
    EXPECT_EQ(s.getBody("/api/getuser.php?uid=p1"), "fail");
    EXPECT_NE(s.getBody("/api/getuser.php?uid=p1&service=quorvel"), "fail");
}

TEST(Accounts, VersionUpdateAnswersTheAccount) {
    TestServer s;
    s.signUp("p1");
    Fields update = {{"uid", "p1"}, {"mode", "updateVersion"}, {"service", "quorvel"}, {"version", "0.2.0"}};
    EXPECT_EQ(row0(s.postBody("/api/getuser.php", update)).at("version"), "0.2.0");
    EXPECT_EQ(s.store->account("p1")->version, "0.2.0");
    // Entry 0 is the uid, so the same update now names an account that does not exist.
    update[0].second = "nobody";
    EXPECT_EQ(s.postBody("/api/getuser.php", update), "fail");
    // The mode is a POST: a GET of it is refused.
    EXPECT_EQ(s.getBody("/api/getuser.php?uid=p1&mode=updateVersion&service=quorvel&version=9"), "fail");
}

// Spending coins builds up credit, and a name change uses that credit up instead of taking coins
// itself. From 30 coins, spending 12 leaves 18; the change then brings the credit to 0 and the
// balance stays at 18.
TEST(Accounts, NameChangeIsPaidFromTheCreditOfASpend) {
    TestServer s;
    s.signUp("p1", 30);
    Fields change = {
        {"mode", "changeName"}, {"uid", "p1"}, {"service", "quorvel"}, {"first_name", "서윤"}, {"last_name", "이"}};
    EXPECT_EQ(s.postBody("/api/getuser.php", change), "fail") << "no coins spent yet";
    Fields spend = {{"mode", "consume_coin"}, {"uid", "p1"}, {"service", "quorvel"}, {"coin", "12"}};
    ASSERT_EQ(s.postBody("/api/update_coin.php", spend), "ok");
    auto r = row0(s.postBody("/api/getuser.php", change));
    EXPECT_EQ(r.at("first_name"), "서윤");
    EXPECT_EQ(r.at("last_name"), "이");
    EXPECT_EQ(s.balance("p1"), 18);
    EXPECT_EQ(s.credit("p1"), 0);
    // A client that lost the answer sends the same request again. It must hear success without
    // paying twice, and this works although the credit is already 0.
    EXPECT_NE(s.postBody("/api/getuser.php", change), "fail") << "the same name again (a lost answer): made already";
    EXPECT_EQ(s.balance("p1"), 18);
    EXPECT_EQ(s.credit("p1"), 0) << "and paid once";
    // Entry 3 is the first name. A different name is a new change, and with no credit left it is
    // refused.
    change[3].second = "도윤";
    EXPECT_EQ(s.postBody("/api/getuser.php", change), "fail") << "another name needs another spend";
}

// The longest name part is a setting the account and the configuration tell the client.
TEST(Accounts, NameRuleIsPublishedAndKept) {
    TestServer s;
    auto signUp = [&](const std::string& uid, const std::string& first) {
        return s.postBody("/api/signup.php", {{"uid", uid},
                                              {"service", "quorvel"},
                                              {"coin", "60"},
                                              {"first_name", first},
                                              {"last_name", "김"},
                                              {"version", "1"}});
    };
    // Twenty characters is exactly the default limit, so this name has to be accepted.
    auto account = row0(signUp("p1", std::string(20, 'a')));
    EXPECT_EQ(account.at("name_max"), "20");
    EXPECT_EQ(json::parse(s.getBody("/api/get_config.php"))["config"][0]["name_max"], "20");
    // The limit counts characters and not bytes: the name of 20 Hangul syllables is 60 bytes in
    // UTF-8 and is kept, while 21 syllables are refused. Tabs, line breaks and an empty name are
    // refused whatever their length.
    struct Case {
        std::string first;
        bool kept;
    } cases[] = {
        {std::string(21, 'a'), false},
        {"가나다라마바사아자차카타파하가나다라마바", true},
        {"가나다라마바사아자차카타파하가나다라마바사", false},
        {"a\tb", false},
        {"a\nb", false},
        {"", false},
    };
    int n = 0;
    // The uids q0, q1 and so on are new for each case, so a refusal cannot come from an account
    // that already exists.
    for (const auto& c : cases) EXPECT_EQ(signUp("q" + std::to_string(n++), c.first) != "fail", c.kept) << c.first;
    // The new limit applies to the running server at once: the account reports 8, nine characters
    // are refused and eight accepted. The setting itself rejects 0, which would leave no valid
    // name.
    ASSERT_TRUE(s.settings->set("name_max_chars", "8"));
    EXPECT_EQ(row0(s.getBody("/api/getuser.php?uid=p1&service=quorvel")).at("name_max"), "8");
    EXPECT_EQ(signUp("r1", "123456789"), "fail");
    EXPECT_NE(signUp("r2", "12345678"), "fail");
    EXPECT_FALSE(s.settings->set("name_max_chars", "0"));
}

TEST(Accounts, PushTokenIsStoredForKnownAccounts) {
    TestServer s;
    s.signUp("p1");
    EXPECT_FALSE(s.store->account("p1")->hasToken);
    // Unlike updateVersion, this mode is accepted as a GET. The %3A in the query stands for a
    // colon.
    EXPECT_EQ(s.getBody("/api/getuser.php?mode=setToken&service=quorvel&uid=p1&token=abc%3A123"), "ok");
    EXPECT_TRUE(s.store->account("p1")->hasToken);
    // The refusals cover an unknown account, a request without a token and a blocked device.
    EXPECT_EQ(s.getBody("/api/getuser.php?mode=setToken&service=quorvel&uid=nobody&token=abc"), "fail");
    EXPECT_EQ(s.getBody("/api/getuser.php?mode=setToken&service=quorvel&uid=p1"), "fail");
    EXPECT_EQ(s.getBody("/api/getuser.php?mode=setToken&service=quorvel&uid=blocked-1&token=abc"), "fail");
}

TEST(Accounts, DeviceListsAreLinesOfContent) {
    TestServer s;
    s.store->setTester("tester-2", true);
    s.store->setBlocked("blocked-2", true);
    // The list is one string with a line per device. tester-1 comes from the fixture world and
    // tester-2 was added above.
    EXPECT_EQ(row0(s.getBody("/api/get_script_test.php?mode=testuid")).at("content"), "tester-1\ntester-2");
    EXPECT_EQ(row0(s.getBody("/api/get_script_test.php?mode=blackuser")).at("content"), "blocked-1\nblocked-2");
    s.store->setTester("tester-1", false);
    s.store->setTester("tester-2", false);
    // With no testers left the answer is still a row with empty content, not "fail", so a client
    // can read it the same way.
    EXPECT_EQ(row0(s.getBody("/api/get_script_test.php?mode=testuid")).at("content"), "");
}

// Goes through the writing requests one by one, with valid fields, so that the block is the reason
// for each refusal.
TEST(Accounts, EveryWriteOfABlockedDeviceIsRefused) {
    TestServer s;
    s.signUp("p1", 100);
    Fields spend = {{"mode", "consume_coin"}, {"uid", "p1"}, {"service", "quorvel"}, {"coin", "12"}};
    // Spent before the block, so the credit for a name change is there and the name case cannot
    // fail for lack of it. The balance is now 100 - 12 = 88.
    ASSERT_EQ(s.postBody("/api/update_coin.php", spend), "ok");
    s.store->setBlocked("p1", true);
    struct Case {
        const char* what;
        std::string path;
        Fields fields; // empty: a GET
    } cases[] = {
        {"spend", "/api/update_coin.php", spend},
        {"version",
         "/api/getuser.php",
         {{"uid", "p1"}, {"mode", "updateVersion"}, {"service", "quorvel"}, {"version", "2"}}},
        {"name",
         "/api/getuser.php",
         {{"mode", "changeName"}, {"uid", "p1"}, {"service", "quorvel"}, {"first_name", "a"}, {"last_name", "b"}}},
        {"token", "/api/getuser.php?mode=setToken&service=quorvel&uid=p1&token=t", {}},
        {"slot", "/api/update_coin.php?mode=set_slot&uid=p1&service=quorvel", {}},
        {"gallery",
         "/api/set_proceed.php",
         {{"mode", "setGallery"}, {"uid", "p1"}, {"service", "quorvel"}, {"illustration", "A_1"}, {"ch", "1"}}},
        {"reward", "/api/update_coin.php", {{"mode", "free_app_install"}, {"uid", "p1"}, {"item", "twitter"}}},
    };
    for (const auto& c : cases) {
        auto body = c.fields.empty() ? s.getBody(c.path) : s.postBody(c.path, c.fields);
        EXPECT_EQ(body, "fail") << c.what;
    }
    // The refused spend would have left 76 coins and the refused slot purchase could have raised
    // the 3 slots, so both values show that nothing was written behind the "fail".
    EXPECT_EQ(s.balance("p1"), 88);
    EXPECT_EQ(s.store->account("p1")->slots, 3);
    // Reads still answer, so the client can show its notice.
    EXPECT_EQ(s.getBody("/api/getuser.php?mode=getCoinInfo&uid=p1&service=quorvel"), "88");
}
