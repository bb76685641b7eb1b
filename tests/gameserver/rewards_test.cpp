// Gallery, the room's catalogue and purchases, attendance, and partner rewards.
#include "TestServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using gs::test::Fields;
using gs::test::TestServer;
using nlohmann::json;

namespace {

json data(const std::string& body) { return json::parse(body).at("data"); }

Fields spend(const std::string& coin) {
    return {{"mode", "consume_coin"}, {"uid", "p1"}, {"service", "quorvel"}, {"coin", coin}};
}

std::time_t localNoon(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

} // namespace

TEST(Gallery, IllustrationsInUnlockOrderPerCharacter) {
    TestServer s;
    s.signUp("p1");
    EXPECT_EQ(s.getBody("/api/getuser.php?mode=getGallery&uid=p1&ch=1"), "noData");
    auto unlock = [&](const std::string& id, const std::string& ch) {
        return s.postBody(
            "/api/set_proceed.php",
            {{"mode", "setGallery"}, {"uid", "p1"}, {"service", "quorvel"}, {"illustration", id}, {"ch", ch}});
    };
    EXPECT_EQ(unlock("ill_roof", "1"), "ok");
    EXPECT_EQ(unlock("ill_night", "1"), "ok");
    EXPECT_EQ(unlock("ill_roof", "1"), "ok") << "replaying an episode unlocks it again";
    EXPECT_EQ(unlock("ill_cafe", "2"), "ok");
    EXPECT_EQ(data(s.getBody("/api/getuser.php?mode=getGallery&uid=p1&ch=1")), json({"ill_roof", "ill_night"}));
    EXPECT_EQ(data(s.getBody("/api/getuser.php?mode=getGallery&uid=p1&ch=2")), json({"ill_cafe"}));
    EXPECT_EQ(unlock("ill_x", "8"), "fail");
    EXPECT_EQ(unlock("", "1"), "fail");
    EXPECT_EQ(
        s.postBody(
            "/api/set_proceed.php",
            {{"mode", "setGallery"}, {"uid", "nobody"}, {"service", "quorvel"}, {"illustration", "a"}, {"ch", "1"}}),
        "fail");
}

TEST(Room, CatalogueInOrderWithTestItemsOnlyInTheTestCatalogue) {
    TestServer s;
    auto items = data(s.getBody("/api/get_myquorvel.php?mode=get_info&ch=1&category=clothes"));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], json({{"item", "A_1_p"}, {"price", "0"}, {"isStory", "false"}, {"upgrade", "1"}}));
    EXPECT_EQ(items[1], json({{"item", "A_2_p"}, {"price", "30"}, {"isStory", "false"}, {"upgrade", "2"}}));
    EXPECT_EQ(items[2].at("isStory"), "true");
    EXPECT_EQ(data(s.getBody("/api/get_myquorvel.php?mode=get_info_test&ch=1&category=clothes")).size(), 4u);
    auto backgrounds = data(s.getBody("/api/get_myquorvel.php?mode=get_info&ch=0&category=background"));
    ASSERT_EQ(backgrounds.size(), 2u);
    EXPECT_EQ(backgrounds[0].at("item"), "b_0");
    EXPECT_EQ(data(s.getBody("/api/get_myquorvel.php?mode=get_info&ch=5&category=accessory")), json::array());
    EXPECT_EQ(s.getBody("/api/get_myquorvel.php?mode=get_info&ch=1&category=shoes"), "fail");
}

TEST(Room, PurchaseAtTheCataloguePriceThenOwned) {
    TestServer s;
    s.signUp("p1", 100);
    auto owned = [&](const std::string& ch, const std::string& category) {
        return s.getBody("/api/get_myquorvel.php?mode=get_myquorvel&ch=" + ch + "&category=" + category + "&uid=p1");
    };
    auto buy = [&](const std::string& ch, const std::string& category, const std::string& item,
                   const std::string& price) {
        return s.postBody("/api/get_myquorvel.php", {{"mode", "set_mymaid"},
                                                     {"uid", "p1"},
                                                     {"ch", ch},
                                                     {"category", category},
                                                     {"item", item},
                                                     {"price", price}});
    };
    EXPECT_EQ(data(owned("1", "clothes")), json::array());
    ASSERT_EQ(s.postBody("/api/update_coin.php", spend("50")), "ok");
    EXPECT_EQ(buy("1", "clothes", "A_2_p", "25"), "fail") << "not the catalogue price";
    EXPECT_EQ(buy("2", "clothes", "A_2_p", "30"), "fail") << "another character's item";
    EXPECT_EQ(buy("1", "clothes", "A_9_p", "99"), "fail") << "test items are not for sale";
    EXPECT_EQ(buy("1", "clothes", "A_7_p", "30"), "fail") << "not in the catalogue";
    EXPECT_EQ(buy("1", "clothes", "A_2_p", "30"), "ok");
    EXPECT_EQ(buy("0", "background", "b_1", "20"), "ok");
    EXPECT_EQ(s.credit("p1"), 0);
    EXPECT_EQ(buy("1", "clothes", "A_2_p", "30"), "ok") << "owned already: nothing to pay";
    EXPECT_EQ(buy("1", "accessory", "A_1_h", "10"), "fail") << "no credit left";
    EXPECT_EQ(data(owned("1", "clothes")), json({"A_2_p"}));
    EXPECT_EQ(data(owned("0", "background")), json({"b_1"}));
    EXPECT_EQ(owned("1", "hats"), "fail");
    EXPECT_EQ(s.getBody("/api/get_myquorvel.php?mode=get_myquorvel&ch=1&category=clothes&uid=nobody"), "fail");
}

TEST(Attendance, OneDueDayPerCalendarDayWithItsReward) {
    TestServer s;
    s.setTime(localNoon(2026, 6, 10));
    s.signUp("p1", 0);
    auto cal = data(s.getBody("/api/get_attendance.php?mode=get_info"));
    ASSERT_EQ(cal.size(), 3u);
    EXPECT_EQ(cal[0].at("month"), "6") << "a calendar of every month shows this month";
    EXPECT_EQ(cal[0].at("title"), "12월 출석 이벤트");
    EXPECT_EQ(cal[1], json({{"month", "6"},
                            {"title", "12월 출석 이벤트"},
                            {"day", "2"},
                            {"img", "att2.png"},
                            {"type", "coin"},
                            {"content", "10"}}));
    auto progress = [&] { return s.getBody("/api/get_attendance.php?mode=get_user_info&uid=p1"); };
    auto claim = [&](const std::string& day, const std::string& type, const std::string& content) {
        return s.postBody("/api/get_attendance.php",
                          {{"mode", "complete"}, {"uid", "p1"}, {"day", day}, {"type", type}, {"content", content}});
    };
    EXPECT_EQ(progress(), "noData");
    EXPECT_EQ(claim("2", "coin", "10"), "fail") << "day 1 is due";
    EXPECT_EQ(claim("1", "coin", "500"), "fail") << "not the calendar's reward";
    EXPECT_EQ(claim("1", "coin", "5"), "ok");
    EXPECT_EQ(s.balance("p1"), 5);
    EXPECT_EQ(claim("2", "coin", "10"), "fail") << "one claim per day";
    EXPECT_EQ(data(progress())[0].at("day"), "1");

    s.setTime(localNoon(2026, 6, 11));
    EXPECT_EQ(claim("1", "coin", "5"), "fail") << "claimed already";
    EXPECT_EQ(claim("2", "coin", "10"), "ok");
    s.setTime(localNoon(2026, 6, 12));
    EXPECT_EQ(claim("3", "sticker", "star"), "ok");
    s.setTime(localNoon(2026, 6, 13));
    EXPECT_EQ(claim("4", "coin", "5"), "fail") << "the calendar has three days";
    EXPECT_EQ(data(progress())[0].at("day"), "3");
    EXPECT_EQ(s.balance("p1"), 15);

    s.setTime(localNoon(2026, 7, 1));
    EXPECT_EQ(progress(), "noData") << "a new month starts over";
    EXPECT_EQ(claim("1", "coin", "5"), "ok");
}

TEST(Attendance, CalendarOfAnotherMonthTakesNoClaims) {
    TestServer s;
    s.setTime(localNoon(2026, 6, 10));
    s.signUp("p1", 0);
    ASSERT_TRUE(s.settings->set("calendar_month", "5"));
    EXPECT_EQ(data(s.getBody("/api/get_attendance.php?mode=get_info"))[0].at("month"), "5");
    EXPECT_EQ(s.postBody("/api/get_attendance.php",
                         {{"mode", "complete"}, {"uid", "p1"}, {"day", "1"}, {"type", "coin"}, {"content", "5"}}),
              "fail");
    EXPECT_EQ(s.getBody("/api/get_attendance.php?mode=get_user_info&uid=nobody"), "noData")
        << "a player without an account has claimed nothing";
}

TEST(Attendance, NoCalendarIsNoData) {
    TestServer s(TestServer::Options{.seed = false});
    EXPECT_EQ(s.getBody("/api/get_attendance.php?mode=get_info"), "noData");
}

TEST(Partners, ListAndRewardsGrantedOnce) {
    TestServer s;
    s.signUp("p1", 0);
    auto list = data(s.getBody("/company/get_freecoin.php?mode=get_app&app=quorvel&platform=android"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0],
              json({{"pkg", "com.example.puzzle"}, {"link", "https://store.example/puzzle"}, {"img", "puzzle.png"}}));
    EXPECT_EQ(data(s.getBody("/company/get_freecoin.php?mode=get_app&app=other&platform=android")), json::array());
    EXPECT_EQ(s.getBody("/company/get_freecoin.php?mode=get_app&app=quorvel"), "fail");

    auto received = [&] { return data(s.getBody("/api/update_coin.php?mode=check_app_installed&uid=p1")); };
    auto claim = [&](const std::string& item) {
        return s.postBody("/api/update_coin.php", {{"mode", "free_app_install"}, {"uid", "p1"}, {"item", item}});
    };
    EXPECT_EQ(received(), json::array());
    EXPECT_EQ(claim("com.example.puzzle"), "ok");
    EXPECT_EQ(claim("com.example.puzzle"), "fail");
    EXPECT_EQ(claim("twitter"), "ok");
    EXPECT_EQ(claim("twitter"), "fail");
    EXPECT_EQ(claim("com.example.ios"), "ok") << "every platform's partner counts";
    EXPECT_EQ(claim("com.unknown.app"), "fail");
    EXPECT_EQ(s.balance("p1"), 20 + 10 + 5);
    EXPECT_EQ(received().size(), 3u);
    EXPECT_EQ(s.getBody("/api/update_coin.php?mode=check_app_installed&uid=nobody"), "fail");
}

// Days and months turn at midnight where the players live (the time_zone setting, Seoul
// unless set), whatever zone the machine runs in.
TEST(Attendance, DaysAndMonthsTurnInTheWorldsTimeZone) {
    auto utc = [](int year, int month, int day, int hour, int minute) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        return timegm(&tm);
    };
    TestServer s;
    s.signUp("p1", 0);
    auto claim = [&](const std::string& day, const std::string& content) {
        return s.postBody("/api/get_attendance.php",
                          {{"mode", "complete"}, {"uid", "p1"}, {"day", day}, {"type", "coin"}, {"content", content}});
    };
    auto month = [&] { return data(s.getBody("/api/get_attendance.php?mode=get_info"))[0].at("month"); };
    s.setTime(utc(2026, 6, 10, 14, 59)); // 23:59 in Seoul
    EXPECT_EQ(claim("1", "5"), "ok");
    s.setTime(utc(2026, 6, 10, 15, 0)); // midnight in Seoul: the 11th
    EXPECT_EQ(claim("2", "10"), "ok");

    s.setTime(utc(2026, 6, 30, 15, 30)); // 1 July, 00:30 in Seoul
    EXPECT_EQ(month(), "7");
    EXPECT_EQ(s.getBody("/api/get_attendance.php?mode=get_user_info&uid=p1"), "noData") << "a new month there";
    ASSERT_TRUE(s.settings->set("time_zone", "UTC"));
    EXPECT_EQ(month(), "6");
    EXPECT_EQ(data(s.getBody("/api/get_attendance.php?mode=get_user_info&uid=p1"))[0].at("day"), "2");
    EXPECT_FALSE(s.settings->set("time_zone", "Nowhere/Special"));

    ASSERT_TRUE(s.settings->set("time_zone", "Asia/Seoul"));
    s.setTime(utc(2026, 12, 24, 16, 4));
    Fields save = {{"mode", "insert"}, {"uid", "p1"},    {"story", "main"},  {"ch", "1"},
                   {"ep", "1"},        {"title", "t"},   {"location", "1"},  {"slotIndex", "0"},
                   {"chName", ""},     {"curPlace", ""}, {"curScript", "x"}, {"curBg", ""},
                   {"curSound", ""},   {"curSub", ""},   {"curCh", ""},      {"curClothes", ""}};
    for (int k = 2; k <= 7; ++k) save.push_back({"curClothes" + std::to_string(k), ""});
    ASSERT_EQ(s.postBody("/api/set_proceed.php", save), "ok");
    EXPECT_EQ(data(s.getBody("/api/set_proceed.php?mode=countCheck&uid=p1"))[0].at("save_time"), "2026-12-25 01:04:00")
        << "time stamps in that zone too";
}
