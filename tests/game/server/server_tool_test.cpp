// The device identity file and the request conventions every server call follows.
#include "game/server/Endpoints.h"
#include "game/server/Request.h"
#include "game/server/ServerTool.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace game;
using testing_support::readText;
using testing_support::TestWorld;
using testing_support::writeText;

namespace {

// Checks three layers of talking to the server: the device id kept in a file, the requests built
// from it, and the reading of what comes back. Identity and request tests build a TestWorld with a
// fake transport, start a coroutine and inspect the requests recorded there. Answer and picture
// tests need no world: they fill an HttpResponse by hand and pass it to the parser.
// ServerTool::LocalUID is static state shared by the identity tests; it is filled when an id is
// read from the file, not when one is written.
struct IdentityCase {
    const char* name;
    std::optional<std::string> fileBefore; // nullopt: no file
    std::string firstUid;                  // what the first GetUID of the run returns
    std::string fileAfter;
};

class IdentityFile : public ::testing::TestWithParam<IdentityCase> {};

} // namespace

TEST_P(IdentityFile, FirstRunAndAfter) {
    const IdentityCase& c = GetParam();
    TestWorld t("device-A");
    std::string path = t.dir.file("quorvel_id.json");
    // No file and an empty file are separate cases: nullopt skips the write, while "" creates a
    // file of zero bytes.
    if (c.fileBefore) writeText(path, *c.fileBefore);

    // GetUID has to run before the file is read below, since this call is what creates or rewrites
    // it.
    EXPECT_EQ(ServerTool::GetUID(), c.firstUid);
    EXPECT_EQ(readText(path), c.fileAfter);
    // The next call answers the same without a rewrite of the file.
    std::filesystem::remove(path);
    // With the file gone, the old id can only come from memory.
    std::string second = ServerTool::GetUID();
    // LocalUID stays empty when the first call had to write the file instead of taking an id from
    // it. The second call then finds no file and writes one again, so the two checks do not apply.
    if (!ServerTool::LocalUID.empty()) {
        EXPECT_EQ(second, c.firstUid);
        EXPECT_FALSE(std::filesystem::exists(path)) << "answered from LocalUID, file untouched";
    }
}

// OtherDevice is the one row where answer and file differ: the stored id is returned, but the file
// is rewritten with this device's id. Content without a usable uid string (empty, a number, an
// array, no JSON) counts as no id, so device-A is returned and written. Each name becomes part of
// a gtest test name and must be unique there.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityFile,
    ::testing::Values(IdentityCase{"NoFile", std::nullopt, "device-A", R"({"uid":"device-A"})"},
                      IdentityCase{"SameDevice", R"({"uid":"device-A"})", "device-A", R"({"uid":"device-A"})"},
                      IdentityCase{"OtherDevice", R"({"uid":"restored-B"})", "restored-B", R"({"uid":"device-A"})"},
                      IdentityCase{"EmptyUid", R"({"uid":""})", "device-A", R"({"uid":"device-A"})"},
                      IdentityCase{"NotJson", "not json at all", "device-A", R"({"uid":"device-A"})"},
                      IdentityCase{"UidNotAString", R"({"uid":42})", "device-A", R"({"uid":"device-A"})"},
                      IdentityCase{"JsonArray", R"(["uid"])", "device-A", R"({"uid":"device-A"})"},
                      IdentityCase{"EmptyFile", "", "device-A", R"({"uid":"device-A"})"}),
    [](const auto& info) { return info.param.name; });

// No file exists at first, so the first call writes one and leaves LocalUID empty. The second call
// finds that file and fills LocalUID from it; the caller sees the same id both times.
TEST(Identity, FirstRunReadsTheFileItWroteOnTheSecondCall) {
    TestWorld t("device-A");
    EXPECT_EQ(ServerTool::GetUID(), "device-A");
    EXPECT_TRUE(ServerTool::LocalUID.empty()) << "SaveUID does not set LocalUID";
    EXPECT_EQ(ServerTool::GetUID(), "device-A");
    EXPECT_EQ(ServerTool::LocalUID, "device-A");
}

namespace {
// The answer is dropped because the test looks only at the recorded request. The query is a local
// of the coroutine, so it lives in the coroutine's frame across the co_await.
engine::Task AskAccount() {
    Fields query{{"uid", ServerTool::GetUID()}, {"service", ServerTool::Service()}};
    co_await ServerGet(Endpoint::GetUser, query);
}
// The post starts only after the awaited get has finished, which fixes the get as request 0 and
// the post as request 1.
engine::Task SpendThree() {
    Fields query{{"mode", "getCoinInfo"}, {"uid", "u1"}, {"service", "quorvel"}};
    co_await ServerGet(Endpoint::GetUser, query);
    Fields form{{"mode", "consume_coin"}, {"uid", "u1"}, {"service", "quorvel"}, {"coin", "3"}};
    co_await ServerPost(Endpoint::UpdateCoin, form);
}
} // namespace

TEST(Identity, OtherDeviceIdIsSentThisRunAndReplacedNextRun) {
    {
        TestWorld t("device-A");
        writeText(t.dir.file("quorvel_id.json"), R"({"uid":"restored-B"})");
        // The first task already causes the file to be rewritten with device-A. The second must
        // still send restored-B, so it has to be answered from LocalUID and not from the file.
        t.startTask(AskAccount());
        t.startTask(AskAccount());
        // No frame has been run yet: startTask alone has to carry both tasks as far as their
        // request.
        ASSERT_EQ(t.fake.requests().size(), 2u);
        for (auto& r : t.fake.requests()) EXPECT_EQ(r.query("uid"), "restored-B");
        EXPECT_EQ(readText(t.dir.file("quorvel_id.json")), R"({"uid":"device-A"})");
    }
}

// Fields has to keep insertion order. Sorted by key, the form would start with coin instead of
// mode, and the query would run mode, service, uid.
TEST(Requests, GetQueryAndPostFieldsKeepTheirOrder) {
    TestWorld t;
    t.fake.on("https://test.invalid/api/getuser.php?mode=getCoinInfo&uid=u1&service=quorvel", "10");
    t.fake.onPrefix("https://test.invalid/api/update_coin.php", "ok");
    t.startTask(SpendThree());
    // The frames let the get's answer arrive and resume the coroutine, which then sends the post.
    t.world.runFrames(3);
    ASSERT_EQ(t.fake.requests().size(), 2u);
    EXPECT_EQ(t.fake.requests()[0].url, "https://test.invalid/api/getuser.php?mode=getCoinInfo&uid=u1&service=quorvel");
    auto& post = t.fake.requests()[1];
    EXPECT_TRUE(post.isPost());
    EXPECT_EQ(post.url, "https://test.invalid/api/update_coin.php");
    ASSERT_EQ(post.form.size(), 4u);
    EXPECT_EQ(post.form[0].first, "mode");
    EXPECT_EQ(post.form[3], (std::pair<std::string, std::string>{"coin", "3"}));
}

namespace {
// The string is taken by value so that the coroutine frame owns it; a reference could dangle once
// the task is suspended.
engine::Task AskWith(std::string value) {
    Fields query{{"v", std::move(value)}};
    co_await ServerGet(Endpoint::GetUser, query);
}
} // namespace

TEST(Requests, QueryValuesArePercentEncodedOnlyWhereTheyNeedIt) {
    struct Case {
        std::string value, sent;
    };
    // Letters, digits and - _ . ~ pass unchanged. A space becomes %20, and & and = are encoded
    // because they would otherwise split the value into further parameters. Other text is encoded
    // byte by byte from UTF-8: the two Korean syllables take three bytes each and give six
    // escapes.
    for (const Case& c : {Case{"abc-123_x.y~", "abc-123_x.y~"}, Case{"a b&c=d", "a%20b%26c%3Dd"},
                          Case{"하나", "%ED%95%98%EB%82%98"}, Case{"m-1-3", "m-1-3"}}) {
        TestWorld t;
        t.startTask(AskWith(c.value));
        ASSERT_EQ(t.fake.requests().size(), 1u);
        EXPECT_EQ(t.fake.requests()[0].url, "https://test.invalid/api/getuser.php?v=" + c.sent) << c.value;
    }
}

TEST(Answers, WordsAreComparedAfterTrimming) {
    struct Case {
        const char* body;
        const char* word;
        bool is;
    };
    // Trimming touches the two ends only and the comparison is case-sensitive, so "OK" and "o k"
    // do not match, and an empty body matches no word here.
    const Case cases[] = {{"ok", "ok", true},
                          {" ok \n", "ok", true},
                          {"\r\nfail\r\n", "fail", true},
                          {"\tnoData ", "noData", true},
                          {"OK", "ok", false},
                          {"o k", "ok", false},
                          {"", "ok", false},
                          {"없다\n", "없다", true}};
    for (const Case& c : cases) {
        engine::net::HttpResponse r;
        r.status = 200;
        r.body = c.body;
        EXPECT_EQ(ServerAnswer(r).Is(c.word), c.is) << '"' << c.body << '"';
    }
}

TEST(Answers, NumbersAndJsonRows) {
    engine::net::HttpResponse r;
    r.status = 200;
    r.body = " 25\n";
    EXPECT_EQ(ServerAnswer(r).Number(), 25);
    // The whole trimmed body must be a number; leading digits are not picked out, so this is
    // nullopt and not 25.
    r.body = "25 coins";
    EXPECT_EQ(ServerAnswer(r).Number(), std::nullopt);

    r.body = R"({"data":[{"coin":12,"name":"하나","ep":"3","big":12345678901,"none":null,"f":1.5}]})";
    ServerAnswer a(r);
    auto rows = a.Rows("test");
    // Stops the test here, since rows is dereferenced next and row refers into it.
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    const AnswerRow& row = (*rows)[0];
    // Text turns a JSON number into its decimal digits, and Integer also accepts a string of
    // digits such as "3".
    EXPECT_EQ(row.Text("coin"), "12");
    EXPECT_EQ(row.Integer("coin"), 12);
    EXPECT_EQ(row.Integer("ep"), 3);
    EXPECT_EQ(row.Text("name"), "하나");
    EXPECT_EQ(row.Integer("name"), std::nullopt);
    // The value is beyond the 32-bit range (2147483647 at most when signed), so it must not pass
    // through an int on its way to text.
    EXPECT_EQ(row.Text("big"), "12345678901");
    // A null value reads as empty text, while an absent key gives nullopt, so callers can tell the
    // two apart.
    EXPECT_EQ(row.Text("none"), "");
    EXPECT_EQ(row.Text("missing"), std::nullopt);
    EXPECT_EQ(row.Integer("f"), std::nullopt) << "1.5 is not a decimal integer";

    // In order: no JSON, data that is an object, no data key, an array at the top, and JSON cut
    // short. Rows are given only for an object whose data is an array.
    for (const char* bad : {"fail", "{\"data\":{}}", "{\"rows\":[]}", "[1,2]", "{\"data\":[1"}) {
        r.body = bad;
        EXPECT_FALSE(ServerAnswer(r).Rows("test")) << bad;
    }
}

TEST(Answers, FailureIsTransportErrorOrStatusOutside200s) {
    struct Case {
        long status;
        std::string error;
        bool failed;
    };
    // The bounds matter: 204 still succeeds, while 301 and 399 already fail, so a redirect is not
    // taken for an answer. Status 0 goes with a transport error, where no HTTP answer came at all.
    for (const Case& c : {Case{200, "", false}, Case{204, "", false}, Case{301, "", true}, Case{399, "", true},
                          Case{400, "", true}, Case{503, "", true}, Case{0, "Couldn't connect to server", true}}) {
        engine::net::HttpResponse r;
        r.status = c.status;
        r.error = c.error;
        EXPECT_EQ(ServerAnswer(r).Failed("test"), c.failed) << c.status << " " << c.error;
    }
}

TEST(Pictures, UntrimmedFailMeansNoPictureAndNamesComeFromTheAddress) {
    engine::net::HttpResponse r;
    r.status = 200;
    r.body = "fail";
    EXPECT_EQ(PictureFromAnswer(r, "http://x/cdn/a.png", "test"), nullptr);
    r.body = "fail\n"; // not the word: decoded as a picture, which it is not
    EXPECT_EQ(PictureFromAnswer(r, "http://x/cdn/a.png", "test"), nullptr);
    // Four bytes per pixel, 3 wide and 2 high: 24 bytes, all 255, which makes an opaque white
    // picture.
    auto px = std::vector<std::uint8_t>(4 * 3 * 2, 255);
    r.body = engine::media::encodePng(px.data(), 3, 2);
    // The sprite's name is the last part of the path without extension or query:
    // thumb/A_2_p.png?v=3 gives A_2_p.
    auto sprite = PictureFromAnswer(r, "http://x/cdn/thumb/A_2_p.png?v=3", "test");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->name, "A_2_p");
    EXPECT_EQ(sprite->width, 3);
    EXPECT_FLOAT_EQ(sprite->pivotX, 0.5f);
    EXPECT_FLOAT_EQ(sprite->pixelsPerUnit, 100.f);
}
