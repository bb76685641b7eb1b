// House banners under /ads/: the unit's own banner, the test unit that always has one, and
// refusals.
#include "TestServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using gs::test::TestServer;
using nlohmann::json;

// One server answers every case in turn. Its answers are compared as parsed JSON, so key order and
// spacing do not matter.
TEST(HouseBanners, EachUnitItsOwnAndTheTestUnitAlways) {
    TestServer s;
    // The port is known only once the server runs, so the full address expected for a picture
    // under the assets is built here.
    const std::string cdn = "http://127.0.0.1:" + std::to_string(s.port()) + "/cdn/";
    struct Case {
        const char* what;
        std::string query;
        json answer; // null: "fail"
    };
    const Case cases[] = {
        {"a unit with a picture under the assets",
         "app=quorvel-app&unit=unit-a",
         {{"img", cdn + "banner/house.png"}, {"link", "https://store.example/a"}}},
        {"a full picture address",
         "app=quorvel-app&unit=unit-full",
         {{"img", "https://img.example/b.png"}, {"link", "https://store.example/b"}}},
        {"the test unit: the first banner",
         "app=quorvel-app&unit=quorvel-local-test-banner",
         {{"img", cdn + "banner/house.png"}, {"link", "https://store.example/a"}}},
        {"a unit without a banner", "app=quorvel-app&unit=unit-z", nullptr},
        {"no unit", "app=quorvel-app", nullptr},
        {"no app", "unit=unit-a", nullptr},
        {"a unit with a space", "app=quorvel-app&unit=unit%20a", nullptr},
    };
    for (const Case& c : cases) {
        std::string body = s.getBody("/ads/banner?" + c.query);
        // Parsing with exceptions off turns a body that is not JSON into a discarded value, which
        // equals no answer, so the case fails with its body printed.
        if (c.answer.is_null()) EXPECT_EQ(body, "fail") << c.what;
        else EXPECT_EQ(json::parse(body, nullptr, false), c.answer) << c.what << ": " << body;
    }
    EXPECT_EQ(s.getBody("/ads/other?app=a&unit=unit-a"), "fail");

    // The operator may name another test unit.
    ASSERT_TRUE(s.settings->set("ad_test_unit", "unit-z"));
    // unit-z answered "fail" in the table above; the same running server now gives it the first
    // banner.
    EXPECT_EQ(json::parse(s.getBody("/ads/banner?app=a&unit=unit-z")).at("link"), "https://store.example/a");
}
