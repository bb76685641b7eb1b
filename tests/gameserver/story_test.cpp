// Episodes: scripts (ordinary, test, global), previews, and the opened-episode records of
// both languages.
#include "TestServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using gs::test::Fields;
using gs::test::TestServer;
using nlohmann::json;

namespace {

// Parsing throws on a body that is not JSON, such as the bare word fail, and at() throws when data
// is missing or empty. A refused request therefore ends the calling test with an exception instead
// of comparing against an empty row.
json row0(const std::string& body) { return json::parse(body).at("data").at(0); }

} // namespace

TEST(Scripts, EachScriptAndModeAnswersItsEdition) {
    TestServer s;
    struct Case {
        std::string path;
        std::string content, title;
    } cases[] = {
        {"/api/get_script.php?mode=&story=prologue&character=0&episode=0",
         "배경@room\n[하나]안녕, 코치님!\n질문@\n답@하나\n답@서윤\n질문끝@\n", "첫 만남"},
        {"/api/get_script.php?mode=get_global&story=prologue&character=0&episode=0",
         "Background@room\n[Hana]Hello, coach!\n", "First meeting"},
        {"/api/get_script_test.php?mode=&story=prologue&character=0&episode=0", "[하나]테스트 대본\n", "첫 만남"},
        // No global or test edition: the Korean script serves, its carriage returns kept.
        {"/api/get_script.php?mode=get_global&story=main&character=1&episode=1",
         "[하나]오늘도 연습이야.\r\n장소@연습실\r\n", "한밤의 연습실"},
        {"/api/get_script_test.php?mode=get_global&story=main&character=1&episode=2", "[하나]옥상 바람이 좋다.\n",
         "옥상 위에서"},
    };
    for (const auto& c : cases) {
        auto r = row0(s.getBody(c.path));
        EXPECT_EQ(r.at("content"), c.content) << c.path;
        EXPECT_EQ(r.at("title"), c.title) << c.path;
    }
    // The answer echoes the query's story, character and episode. The two numbers come back as
    // JSON strings, so an answer holding the number 1 would not equal "1" here.
    auto r = row0(s.getBody("/api/get_script.php?mode=&story=another&character=1&episode=1"));
    EXPECT_EQ(r.at("story"), "another");
    EXPECT_EQ(r.at("character"), "1");
    EXPECT_EQ(r.at("episode"), "1");
}

TEST(Scripts, UnknownEpisodesAndBadQueriesAnswerExactlyFail) {
    TestServer s;
    // Each path has one thing wrong: an episode, a character or a story that is not there, a
    // character that is not a number, no episode at all, or an unknown mode. The last one names an
    // episode that does exist, so the mode alone causes its refusal.
    for (const char* path : {
             "/api/get_script.php?mode=&story=main&character=1&episode=3",
             "/api/get_script.php?mode=&story=main&character=9&episode=1",
             "/api/get_script.php?mode=&story=mystery&character=1&episode=1",
             "/api/get_script.php?mode=&story=main&character=x&episode=1",
             "/api/get_script.php?mode=&story=main&character=1",
             "/api/get_script.php?mode=get_jp&story=main&character=1&episode=1",
         })
        EXPECT_EQ(s.getBody(path), "fail") << path;
}

TEST(Previews, TitleAndPreviewOfTheOfferedEpisode) {
    TestServer s;
    // The query names the offered episode itself, not the one just finished: asking for 2 gives
    // the title of 2. The global text is chosen with mode=jp here, while the script endpoints use
    // get_global.
    auto r = row0(s.getBody("/api/get_preview.php?story=main&character=1&episode=2&mode="));
    EXPECT_EQ(r.at("title"), "옥상 위에서");
    EXPECT_EQ(r.at("preview"), "바람이 부는 옥상.");
    r = row0(s.getBody("/api/get_preview.php?story=prologue&character=0&episode=0&mode=jp"));
    EXPECT_EQ(r.at("title"), "First meeting");
    EXPECT_EQ(r.at("preview"), "The first day as a coach.");
    r = row0(s.getBody("/api/get_preview.php?story=main&character=1&episode=1&mode=jp"));
    EXPECT_EQ(r.at("title"), "한밤의 연습실") << "no global text: the Korean one";
    EXPECT_EQ(s.getBody("/api/get_preview.php?story=main&character=1&episode=3&mode="), "fail")
        << "the last episode so far has no next one";
}

TEST(OpenedEpisodes, RecordedPerLanguageAndPaidOnce) {
    TestServer s;
    s.signUp("p1", 100);
    auto check = [&](const std::string& lang) {
        std::string path = "/api/getuser.php?mode=getOpenStory";
        if (!lang.empty()) path += "_global";
        path += "&uid=p1&story=main&ch=1&ep=2";
        if (!lang.empty()) path += "&lang=" + lang;
        return s.getBody(path);
    };
    Fields open = {{"mode", "set_userOpenStory"},
                   {"uid", "p1"},
                   {"service", "quorvel"},
                   {"story", "main"},
                   {"ch", "1"},
                   {"ep", "2"}};
    Fields openJp = {{"mode", "set_userOpenStory_global"},
                     {"uid", "p1"},
                     {"service", "quorvel"},
                     {"story", "main"},
                     {"ch", "1"},
                     {"ep", "2"},
                     {"lang", "jp"}};
    Fields spend = {{"mode", "consume_coin"}, {"uid", "p1"}, {"service", "quorvel"}, {"coin", "3"}};

    EXPECT_EQ(check(""), "false");
    ASSERT_EQ(s.postBody("/api/update_coin.php", spend), "ok");
    EXPECT_EQ(s.postBody("/api/update_coin.php", open), "ok");
    EXPECT_EQ(check(""), "true");
    EXPECT_EQ(check("jp"), "false") << "languages keep their own records";
    EXPECT_EQ(s.postBody("/api/update_coin.php", open), "ok") << "opened before: no second payment";
    EXPECT_EQ(s.postBody("/api/update_coin.php", openJp), "fail") << "no credit left";
    ASSERT_EQ(s.postBody("/api/update_coin.php", spend), "ok");
    EXPECT_EQ(s.postBody("/api/update_coin.php", openJp), "ok");
    EXPECT_EQ(check("jp"), "true");
    EXPECT_EQ(s.balance("p1"), 94);
}

TEST(OpenedEpisodes, RecordRefusals) {
    TestServer s;
    s.signUp("p1", 100);
    ASSERT_EQ(s.postBody("/api/update_coin.php",
                         {{"mode", "consume_coin"}, {"uid", "p1"}, {"service", "quorvel"}, {"coin", "30"}}),
              "ok");
    auto open = [&](std::string story, std::string ch, std::string ep) {
        return s.postBody("/api/update_coin.php", {{"mode", "set_userOpenStory"},
                                                   {"uid", "p1"},
                                                   {"service", "quorvel"},
                                                   {"story", story},
                                                   {"ch", ch},
                                                   {"ep", ep}});
    };
    EXPECT_EQ(open("prologue", "0", "0"), "fail");
    EXPECT_EQ(open("side", "1", "3"), "fail") << "side stories come with their outfit";
    EXPECT_EQ(open("main", "1", "5"), "fail");
    EXPECT_EQ(open("main", "one", "1"), "fail");
    EXPECT_EQ(s.credit("p1"), 30);
    EXPECT_EQ(s.getBody("/api/getuser.php?mode=getOpenStory&uid=p1&story=main&ch=1"), "fail");
}
