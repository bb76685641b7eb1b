// What the client takes from outside: the limit settings, a plain-http API base, the size
// cap of each kind of answer, and JSON nesting.
#include "engine/core/Json.h"
#include "game/server/Request.h"
#include "game/server/Settings.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

using namespace game;
using engine::net::FakeTransport;

namespace {

// Zero, a string and a fraction are each refused as a limit, and the flag takes a JSON boolean but
// not the text "yes".
TEST(SettingsLimits, ReadAsPositiveWholeNumbersAndAFlag) {
    struct Case {
        const char* json;
        bool ok;
    } cases[] = {
        {R"({"max_picture_pixels": 1000, "max_api_answer_bytes": 10, "max_picture_bytes": 20,
             "max_bundle_bytes": 30, "allow_plain_http": true})",
         true},
        {R"({"max_picture_pixels": 0})", false},
        {R"({"max_bundle_bytes": "big"})", false},
        {R"({"max_api_answer_bytes": 1.5})", false},
        {R"({"allow_plain_http": "yes"})", false},
    };
    for (const auto& c : cases) {
        Settings s;
        std::string error;
        EXPECT_EQ(Settings::Parse(c.json, s, error), c.ok) << c.json;
        // A refused text must come with an error message. The values in s are not checked in that
        // case.
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(s.max_picture_pixels, 1000);
        EXPECT_EQ(s.max_api_answer_bytes, 10);
        EXPECT_EQ(s.max_picture_bytes, 20);
        EXPECT_EQ(s.max_bundle_bytes, 30);
        EXPECT_TRUE(s.allow_plain_http);
    }
    Settings defaults;
    EXPECT_FALSE(defaults.allow_plain_http);
    EXPECT_EQ(defaults.max_picture_pixels, 4096LL * 4096);
}

TEST(SettingsApiBase, PlainHttpOnlyOnLoopbackOrWhenAllowed) {
    struct Case {
        std::string base;
        bool allowPlain, usable;
    } cases[] = {
        {"https://games.example/api/", false, true},      {"HTTPS://games.example/api/", false, true},
        {"http://127.0.0.1:8480/api/", false, true},      {"http://127.9.8.7/api/", false, true},
        {"http://localhost:8480/api/", false, true},      {"http://[::1]:8480/api/", false, true},
        {"http://games.example/api/", false, false},      {"http://127.0.0.1.games.example/api/", false, false},
        {"http://user@games.example/api/", false, false}, {"http://games.example/api/", true, true},
        {"ftp://games.example/api/", true, false},
    };
    for (const auto& c : cases) {
        Settings s;
        s.api_base = c.base;
        s.allow_plain_http = c.allowPlain;
        std::string error;
        EXPECT_EQ(s.CheckApiBase(error), c.usable) << c.base;
        // The error is filled exactly when the base is refused, so callers can rely on either one.
        EXPECT_EQ(error.empty(), c.usable) << c.base << ": " << error;
    }
}

struct Got {
    engine::net::HttpResponse response;
    bool done = false;
};

// done is set after the response is stored, so whoever sees it true can read the response. got
// must outlive the task.
engine::Task Fetch(engine::net::HttpAwaiter request, Got* got) {
    got->response = co_await std::move(request);
    got->done = true;
}

// Each kind of answer has its own cap; a longer answer fails with nothing of it kept.
TEST(AnswerCaps, EachKindStopsAtItsOwnCap) {
    testing_support::TestWorld t;
    // The current settings are shared by the whole program, so the copy has to be taken before the
    // first cap is changed.
    Settings saved = Settings::current();
    Settings::current().max_api_answer_bytes = 100;
    Settings::current().max_picture_bytes = 200;
    Settings::current().max_bundle_bytes = 300;
    struct Case {
        AnswerKind kind;
        std::size_t cap;
    } cases[] = {{AnswerKind::Api, 100}, {AnswerKind::Picture, 200}, {AnswerKind::Bundle, 300}};
    for (const auto& c : cases) {
        // Tests both sides of the limit: with a cap of 100, a body of 100 bytes arrives whole and
        // one of 101 fails with an empty body.
        for (std::size_t size : {c.cap, c.cap + 1}) {
            // The size in the URL gives each round its own rule. The get_config.php address stays
            // the same, so there the newest rule has to win over the earlier one.
            const std::string url = "https://test.invalid/cdn/x" + std::to_string(size);
            t.fake.on(url, FakeTransport::ok(std::string(size, 'x')));
            t.fake.on(testing_support::kTestApiBase + "get_config.php", FakeTransport::ok(std::string(size, 'y')));
            Got got;
            // ServerGet is given no kind, so this row also shows that it applies the Api cap by
            // itself.
            if (c.kind == AnswerKind::Api) t.startTask(Fetch(ServerGet("get_config.php"), &got));
            else t.startTask(Fetch(FetchUrl(url, c.kind), &got));
            // The response means nothing until done is set, so the checks below must not run after
            // a wait that ran out.
            ASSERT_TRUE(t.world.runUntil([&] { return got.done; }, 2));
            const bool over = size > c.cap;
            EXPECT_EQ(got.response.failed(), over) << size;
            EXPECT_EQ(got.response.body.size(), over ? 0u : size) << size;
            if (over) {
                EXPECT_NE(got.response.error.find("larger than"), std::string::npos);
            }
        }
    }
    Settings::current() = saved;
}

TEST(JsonDepth, DeepNestingIsRefusedBeforeParsing) {
    // Puts all openings before all closings: depth 2 with square brackets gives "[[]]".
    auto nested = [](int depth, const std::string& open, const std::string& close) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += open;
        for (int i = 0; i < depth; ++i) s += close;
        return s;
    };
    // The limit is inclusive: kMaxJsonDepth levels pass and one more is refused.
    EXPECT_TRUE(engine::jsonDepthWithin(nested(engine::kMaxJsonDepth, "[", "]")));
    EXPECT_FALSE(engine::jsonDepthWithin(nested(engine::kMaxJsonDepth + 1, "[", "]")));
    // The innermost object has a key without a value, which is not valid JSON. The depth check
    // only looks at nesting, so that does not matter here.
    EXPECT_FALSE(engine::jsonDepthWithin(nested(engine::kMaxJsonDepth + 1, "{\"a\":", "}")));
    // Brackets inside strings are text, escaped quotes included.
    EXPECT_TRUE(engine::jsonDepthWithin("[\"" + std::string(1000, '[') + "\\\"[[\"]"));
    // A huge unclosed opening is refused without building anything.
    std::string why;
    EXPECT_TRUE(engine::parseJson(std::string(5'000'000, '['), &why).is_discarded());
    EXPECT_NE(why.find("nested deeper"), std::string::npos);
    // Ordinary nesting, three levels here, still parses.
    EXPECT_EQ(engine::parseJson(R"({"data":[{"a":1}]})")["data"][0]["a"], 1);

    // A server answer nested too deep is "not JSON" to the game.
    engine::net::HttpResponse r;
    // A successful status, so the missing rows can only be due to the body.
    r.status = 200;
    // The outer object adds one level to the 500 brackets, giving 501. The text is otherwise well
    // formed, so the case needs kMaxJsonDepth to stay below that.
    r.body = "{\"data\":" + nested(500, "[", "]") + "}";
    EXPECT_FALSE(ServerAnswer(r).Rows("test"));
}

} // namespace

namespace {
// The example settings file shows every key and its default.
TEST(SettingsExample, ReadsAndMatchesTheDefaults) {
    std::string error;
    Settings s;
    // ASSERT, because after a failed load the comparisons would say nothing about the file.
    ASSERT_TRUE(Settings::Load(std::string(QUORVEL_SOURCE_DIR) + "/app/settings.example.json", s, error)) << error;
    // A default-constructed Settings is the reference, so changing a default in the code means
    // changing the example file too. A new setting needs its own comparison below.
    Settings defaults;
    EXPECT_EQ(s.api_base, defaults.api_base);
    EXPECT_EQ(s.max_picture_pixels, defaults.max_picture_pixels);
    EXPECT_EQ(s.max_api_answer_bytes, defaults.max_api_answer_bytes);
    EXPECT_EQ(s.max_picture_bytes, defaults.max_picture_bytes);
    EXPECT_EQ(s.max_bundle_bytes, defaults.max_bundle_bytes);
    EXPECT_EQ(s.allow_plain_http, defaults.allow_plain_http);
}
} // namespace
