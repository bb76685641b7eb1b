// The title slideshow: the sync of unlocked illustrations into the preferences, and the
// order and timing of the cross-fade with none, one and several pictures.
#include "engine/scene/SceneManager.h"
#include "game/collection/IllustManager.h"
#include "game/server/ServerTool.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

namespace {

using engine::net::FakeAnswer;
using engine::net::FakeTransport;
using game::IllustManager;
using testing_support::TestWorld;

// The uid is read at the time of the call, so the URL is built inside a test or fixture and not as
// a constant.
std::string ListUrl(const std::string& ch) {
    return testing_support::kTestApiBase + "getuser.php?mode=getGallery&uid=" + game::ServerTool::GetUID() +
           "&ch=" + ch;
}

// Stores the unlocked pictures and the sync answer first and loads the scene afterwards, since the
// slideshow syncs as soon as it starts. An unlocked picture is a key made of character and id,
// such as "1_103", with the value "True". Two frames are enough for the sync to end.
struct Slideshow {
    TestWorld t;
    explicit Slideshow(const std::vector<std::string>& unlocked, FakeAnswer sync = FakeAnswer("noData")) {
        for (const auto& id : unlocked) t.prefs.setString("1_" + id, "True");
        t.fake.on(ListUrl("1"), std::move(sync));
        EXPECT_TRUE(t.world.scenes().loadFromText("Title", R"({"scene":"Title","include":["MainIllust"],"nodes":[]})"));
        t.world.runFrames(2);
    }
    engine::scene::Node& node(const std::string& n) { return *t.find(n); }
    IllustManager& im() { return *IllustManager::ins; }
    // Runs until game time `at` seconds after the sync ended.
    void RunTo(double at) { t.world.runSeconds(at - (t.world.clock().time() - m_start)); }
    void MarkStart() { m_start = t.world.clock().time(); }
    // The layer fully shown now (-1: none).
    int ShownLayer() {
        for (int i = 0; i < 2; ++i) {
            auto& n = node("mainIllust" + std::to_string(i));
            // A layer in the middle of a fade does not count as shown. The small margin below 1
            // absorbs rounding in the fade.
            if (n.shownSelf() && n.color.a >= 0.999f) return i;
        }
        return -1;
    }
    std::string Picture(int layer) {
        return node("mainIllust" + std::to_string(layer)).get<engine::scene::Image>()->spriteName();
    }

private:
    double m_start = 0;
};

TEST(Slideshow, WithoutPicturesOnlyTheTitleShows) {
    Slideshow s({});
    s.MarkStart();
    // Long enough for several picture changes, had there been anything to change to.
    s.RunTo(30);
    EXPECT_TRUE(s.node("mainTitle").shownSelf());
    EXPECT_FLOAT_EQ(s.node("mainTitle").color.a, 1.0f);
    EXPECT_FALSE(s.node("mainIllust0").shownSelf());
    EXPECT_FALSE(s.node("mainIllust1").shownSelf());
}

// The picture is about half visible after 1 second and full before 3.9. The title starts to fade
// at 4 seconds and is hidden by 7. With a single picture there is no later change, which the check
// at 40 seconds confirms.
TEST(Slideshow, OnePictureFadesInThenTheTitleGoesAndNothingElseChanges) {
    Slideshow s({"103"});
    s.MarkStart();
    s.RunTo(1);
    EXPECT_TRUE(s.node("mainIllust0").shownSelf());
    EXPECT_GT(s.node("mainIllust0").color.a, 0.3f);
    EXPECT_LT(s.node("mainIllust0").color.a, 0.7f);
    s.RunTo(3.9);
    EXPECT_EQ(s.ShownLayer(), 0);
    EXPECT_EQ(s.Picture(0), "103");
    EXPECT_FLOAT_EQ(s.node("mainTitle").color.a, 1.0f); // the title waits 4 seconds
    s.RunTo(5);
    EXPECT_LT(s.node("mainTitle").color.a, 0.6f);
    s.RunTo(7);
    EXPECT_FALSE(s.node("mainTitle").shownSelf());
    s.RunTo(40);
    EXPECT_EQ(s.ShownLayer(), 0);
    EXPECT_EQ(s.Picture(0), "103");
    EXPECT_FALSE(s.node("mainIllust1").shownSelf());
}

TEST(Slideshow, ThreePicturesCycleInOrderOnAlternatingLayers) {
    Slideshow s({"105", "101", "104"}); // shown in the configured order, not the unlock order
    s.MarkStart();
    const char* expected[] = {"101", "104", "105", "101", "104"};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        // The first picture is sampled at 3 seconds. Later changes begin at 4 + 10k seconds and
        // are sampled 3 seconds in, when the fade is over: 17 for k = 1, 27 for k = 2. Even k uses
        // layer 0 and odd k layer 1, and the fourth picture is the first one again.
        s.RunTo(k == 0 ? 3 : 4 + 10.0 * k + 3);
        int layer = s.ShownLayer();
        EXPECT_EQ(layer, k % 2);
        if (layer >= 0) EXPECT_EQ(s.Picture(layer), expected[k]);
        // The other layer has faded out and is hidden.
        EXPECT_FALSE(s.node("mainIllust" + std::to_string(1 - k % 2)).shownSelf());
    }
    // While a change runs both layers show: one fading in, one fading out.
    s.RunTo(4 + 50 + 1);
    // The sixth picture starts to fade in at 54 seconds, so at 55 the change is half done.
    EXPECT_TRUE(s.node("mainIllust0").shownSelf());
    EXPECT_TRUE(s.node("mainIllust1").shownSelf());
}

TEST(Slideshow, TheSyncRecordsTheServersIllustrations) {
    Slideshow s({}, FakeAnswer(R"({"data":["102","104"]})"));
    EXPECT_EQ(s.t.prefs.getString("1_102"), "True");
    EXPECT_EQ(s.t.prefs.getString("1_104"), "True");
    // The new keys must be saved as well as set, so no unsaved change is left.
    EXPECT_FALSE(s.t.prefs.dirty());
    EXPECT_EQ(s.im().hasIllust.size(), 2u);
    s.MarkStart();
    s.RunTo(3);
    EXPECT_EQ(s.Picture(0), "102");
}

TEST(Slideshow, AFailedSyncStillShowsWhatThePreferencesHold) {
    // An error status and a successful answer that cannot be read must both leave the stored
    // pictures alone and add no key.
    for (auto answer : {FakeAnswer(FakeTransport::status(500)), FakeAnswer("garbage")}) {
        Slideshow s({"101"}, answer);
        EXPECT_EQ(s.im().hasIllust.size(), 1u);
        EXPECT_FALSE(s.t.prefs.hasKey("1_102"));
    }
}

TEST(Slideshow, TheConfiguredCharacterServesTheSyncAndTheKeys) {
    TestWorld t;
    t.prefs.setString("3_301", "True");
    t.prefs.setString("1_301", "True"); // another character's key: not shown
    t.fake.on(ListUrl("3"), FakeAnswer(R"({"data":["302"]})"));
    // The label illustCh gives the character, here 3, and both the sync URL and the stored keys
    // follow it. Of the three pictures, 301 is unlocked by its stored key and 302 by the sync; 303
    // has neither and stays out, which gives the size of 2 below.
    const char* layout =
        R"({"scene":"T","nodes":[{"name":"IllustManager","stretch":true,"controllers":["IllustManager"],
      "children":[{"name":"mainTitle","image":{}},{"name":"mainIllust0","image":{}},{"name":"mainIllust1","image":{}},
        {"name":"illustCh","label":{"text":"3"}},
        {"name":"illustPictures","children":[{"name":"301","image":{"sprite":"301"}},{"name":"302","image":{"sprite":"302"}},
                                             {"name":"303","image":{"sprite":"303"}}]}]}]})";
    ASSERT_TRUE(t.world.scenes().loadFromText("T", layout));
    t.world.runFrames(3);
    EXPECT_EQ(t.fake.count(ListUrl("3")), 1u);
    EXPECT_EQ(t.fake.count(ListUrl("1")), 0u);
    ASSERT_NE(IllustManager::ins, nullptr);
    ASSERT_EQ(IllustManager::ins->hasIllust.size(), 2u);
    EXPECT_EQ(IllustManager::ins->hasIllust[0]->name, "301");
    EXPECT_EQ(IllustManager::ins->hasIllust[1]->name, "302");
}

} // namespace
