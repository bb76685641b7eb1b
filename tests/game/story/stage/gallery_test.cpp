// The illustration command's registration on the server: the form it sends, what each
// answer does to the preference the gallery reads, and one post per time the line plays.
#include "StageFixture.h"

#include "game/server/ServerTool.h"
#include "game/story/stage/Gallery.h"

namespace stage_test {
namespace {

using engine::net::FakeAnswer;
using engine::net::FakeTransport;

// Plays the lines in one tap after "시작" and lets the registration answers arrive.
void PlayAndAnswer(StageScene& s, const std::vector<std::string>& lines, const std::string& ch = "1") {
    std::vector<std::string> script{"시작"};
    script.insert(script.end(), lines.begin(), lines.end());
    script.push_back("끝");
    s.Play(script, ch);
    EXPECT_TRUE(s.Tap());
    s.t.world.runFrames(3);
}

std::optional<std::string> Pref(StageScene& s, const std::string& key) {
    if (!s.t.prefs.hasKey(key)) return std::nullopt;
    return s.t.prefs.getString(key);
}

TEST(Gallery, SendsTheFormInOrder) {
    StageScene s;
    PlayAndAnswer(s, {"일러스트@ill1"}, "3");
    auto posts = s.t.fake.requestsTo(kGalleryUrl);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].isPost());
    const engine::net::FormFields want{{"mode", "setGallery"},
                                       {"uid", game::ServerTool::GetUID()},
                                       {"service", "quorvel"},
                                       {"illustration", "ill1"},
                                       {"ch", "3"}};
    EXPECT_EQ(posts[0].form, want);
    EXPECT_EQ(Pref(s, "3_ill1"), "True");
}

struct AnswerCase {
    const char* what;
    FakeAnswer answer;
    bool recorded;
};

TEST(Gallery, EachAnswer) {
    const AnswerCase cases[] = {
        {"ok", FakeAnswer("ok"), true},
        {"ok with white space", FakeAnswer(" ok\r\n"), true},
        {"fail", FakeAnswer("fail"), false},
        {"another word", FakeAnswer("okay"), false},
        {"empty", FakeAnswer(""), false},
        {"server error", FakeAnswer(FakeTransport::status(500, "ok")), false},
        {"connection failure", FakeAnswer(FakeTransport::transportError("connection refused")), false},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        StageScene s;
        s.t.fake.on(kGalleryUrl, c.answer);
        PlayAndAnswer(s, {"일러스트@ill1"});
        EXPECT_EQ(s.t.fake.count(kGalleryUrl), 1u);
        EXPECT_EQ(Pref(s, "1_ill1"), c.recorded ? std::optional<std::string>("True") : std::nullopt);
        // Saved at once, not at the end of some later frame.
        if (c.recorded) EXPECT_FALSE(s.t.prefs.dirty());
        // The illustration stays whatever the answer.
        EXPECT_EQ(s.sprite("bg"), "ill1");
        EXPECT_EQ(GetScript::curBg, "ill1");
    }
}

TEST(Gallery, OnePostEachTimeTheLinePlays) {
    StageScene s;
    PlayAndAnswer(s, {"일러스트@ill1", "일러스트@ill1"});
    EXPECT_EQ(s.t.fake.count(kGalleryUrl), 2u);
    // Replaying the episode posts again.
    GetScript::touchCount = 0;
    PlayAndAnswer(s, {"일러스트@ill1"});
    EXPECT_EQ(s.t.fake.count(kGalleryUrl), 3u);
}

TEST(Gallery, PostedEvenWithoutThePicture) {
    Episode noBackground;
    noBackground.background = false;
    StageScene s(noBackground);
    PlayAndAnswer(s, {"일러스트@ill1"});
    EXPECT_EQ(s.t.fake.count(kGalleryUrl), 1u);
    EXPECT_EQ(Pref(s, "1_ill1"), "True");
}

TEST(Gallery, RecordedForTheCharacterItWasSentFor) {
    // A story jump in the same tap moves the story position before the answer arrives.
    StageScene s;
    s.Play({"시작", "일러스트@ill1", "스토리@m-2-5", "끝"});
    EXPECT_TRUE(s.Tap());
    s.t.world.runFrames(3);
    EXPECT_EQ(StoryManager::ch, "2");
    EXPECT_EQ(Pref(s, "1_ill1"), "True");
    EXPECT_EQ(Pref(s, "2_ill1"), std::nullopt);
}

// An unlock the server did not answer is kept and sent again when a story scene starts,
// until the server answers; one it answered (ok or a refusal) is not sent again.
TEST(Gallery, AnUnansweredUnlockIsSentAgainAtTheNextSceneStart) {
    StageScene s;
    s.t.fake.on(kGalleryUrl, FakeTransport::transportError("connection refused"));
    PlayAndAnswer(s, {"일러스트@ill1"}, "3");
    EXPECT_EQ(Pref(s, "3_ill1"), std::nullopt);
    EXPECT_EQ(game::PendingGalleryPosts(), (std::vector<std::pair<std::string, std::string>>{{"3", "ill1"}}));

    // Still down at the next scene start: kept.
    PlayAndAnswer(s, {}, "1");
    EXPECT_EQ(s.t.fake.count(kGalleryUrl), 2u);
    EXPECT_EQ(game::PendingGalleryPosts().size(), 1u);

    // Back: the next scene start sends it for the character it was unlocked for.
    s.t.fake.on(kGalleryUrl, "ok");
    s.t.fake.clearRequests();
    PlayAndAnswer(s, {}, "1");
    auto posts = s.t.fake.requestsTo(kGalleryUrl);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].field("ch"), "3");
    EXPECT_EQ(posts[0].field("illustration"), "ill1");
    EXPECT_EQ(Pref(s, "3_ill1"), "True");
    EXPECT_TRUE(game::PendingGalleryPosts().empty());
    EXPECT_FALSE(s.t.prefs.hasKey("gallery_pending"));

    // Nothing is left to send.
    s.t.fake.clearRequests();
    PlayAndAnswer(s, {}, "1");
    EXPECT_EQ(s.t.fake.count(kGalleryUrl), 0u);

    // A refusal is an answer: not sent again.
    s.t.fake.on(kGalleryUrl, "fail");
    PlayAndAnswer(s, {"일러스트@ill2"}, "1");
    EXPECT_TRUE(game::PendingGalleryPosts().empty());
}

TEST(Gallery, KeyOfCharacterAndName) {
    EXPECT_EQ(game::IllustrationKey("4", "ill_7"), "4_ill_7");
    EXPECT_EQ(game::IllustrationKey("0", "prologue1"), "0_prologue1");
}

} // namespace
} // namespace stage_test
