// The gallery scene: pages of unlocked illustrations per character, their failures, paging,
// a character change while pictures are still coming, and the full-screen views.
#include "engine/scene/SceneManager.h"
#include "game/collection/GalleryManager.h"
#include "game/server/ServerTool.h"
#include "game/startup/InitManager.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

namespace {

using engine::net::FakeAnswer;
using engine::net::FakeTransport;
using game::GalleryManager;
using testing_support::TestWorld;

// Loads the gallery scene against a fake transport and follows a page from the list answer through
// its picture requests to the six slots. A test registers its answers, opens the scene with
// character 1's list, and runs frames until the pictures are handled. It then reads the sprite
// names in the slots, where a placeholder name marks an empty one. The later tests change page or
// character, let requests fail or arrive late, and open the full-screen views.
std::string ListUrl(int ch) {
    return testing_support::kTestApiBase + "getuser.php?mode=getGallery&uid=" + game::ServerTool::GetUID() +
           "&ch=" + std::to_string(ch);
}
// The illustration's id is also its file name, and the tests expect the loaded sprite to carry the
// same name.
std::string PictureUrl(const std::string& id) { return testing_support::kTestAssetBase + "illust/" + id + ".png"; }
std::string Ids(const std::vector<std::string>& ids) {
    std::string s = R"({"data":[)";
    // The comma goes in front of each id except the first, so an empty vector gives a valid empty
    // list.
    for (std::size_t i = 0; i < ids.size(); ++i) s += (i ? ",\"" : "\"") + ids[i] + "\"";
    return s + "]}";
}

struct GalleryScene {
    TestWorld t;
    GalleryScene() {
        // The asset address is a static setting, so it is set before the scene loads and the
        // picture requests reach the fake answers.
        game::InitManager::assetUrl = testing_support::kTestAssetBase;
        // Every picture answers unless a test says otherwise.
        t.fake.onPrefix(testing_support::kTestAssetBase + "illust/", FakeAnswer(testing_support::FlatPng(16, 9, 200)));
    }
    // The scene starts with character 1, so the first page is registered for that number before
    // loading. ASSERT_TRUE needs a void function, and a failure leaves this helper, not the
    // calling test.
    void Open(const FakeAnswer& firstPage) {
        t.fake.on(ListUrl(1), firstPage);
        ASSERT_TRUE(t.load("Gallery"));
        Settle();
    }
    // Long enough for the list and then its pictures, which are fetched after it.
    void Settle() { t.world.runFrames(30); }
    // Valid only once the scene has been loaded, because the instance pointer is dereferenced
    // without a check.
    GalleryManager& gm() { return *GalleryManager::ins; }
    std::string slot(int i) { return t.widget<engine::scene::Image>("GalleryList" + std::to_string(i))->spriteName(); }
    std::vector<std::string> slots() {
        std::vector<std::string> out;
        for (int i = 0; i < GalleryManager::kSlots; ++i) out.push_back(slot(i));
        return out;
    }
    bool shown(const std::string& n) { return t.find(n)->shown(); }
    bool popupShown() { return t.find("KeepGoingObject/popup")->shownSelf(); }
};

// Sprite name of the placeholder; a slot showing it counts as empty throughout these tests.
const std::string E = "gallery_empty";

TEST(GalleryScreen, NoDataGivesSixPlaceholdersAndNothingOpens) {
    GalleryScene s;
    // The spaces and line break around the word must not keep it from being recognised. It means
    // an empty gallery, so no popup appears.
    s.Open(FakeAnswer(" noData\n"));
    EXPECT_EQ(s.slots(), std::vector<std::string>(6, E));
    EXPECT_FALSE(s.shown("loading"));
    EXPECT_FALSE(s.shown("PagePrev"));
    EXPECT_FALSE(s.shown("PageNext"));
    EXPECT_EQ(s.t.fake.count(testing_support::kTestAssetBase), 0u);
    // The press may or may not be accepted on an empty slot; what matters is that it does not open
    // the view.
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(s.t.press("GalleryList" + std::to_string(i)) && s.shown("OriginImage"));
    EXPECT_FALSE(s.shown("OriginImage"));
    EXPECT_FALSE(s.popupShown());
}

TEST(GalleryScreen, ACharacterPageReplacesThePreviousOne) {
    GalleryScene s;
    s.Open(FakeAnswer(Ids({"101", "102", "103", "104", "105"})));
    EXPECT_EQ(s.slots(), (std::vector<std::string>{"101", "102", "103", "104", "105", E}));
    EXPECT_FALSE(s.shown("loading"));

    s.t.fake.on(ListUrl(2), FakeAnswer(Ids({"201", "202"})));
    // The bar counts from 0 and the server from 1, so galleryImg1 asks for the list of character
    // 2.
    ASSERT_TRUE(s.t.press("galleryImg1"));
    s.Settle();
    // The new page is shorter than the old one, so the slots that held 103 to 105 must go back to
    // the placeholder.
    EXPECT_EQ(s.slots(), (std::vector<std::string>{"201", "202", E, E, E, E}));
    EXPECT_EQ(s.gm().ImageList.size(), 2u);
    EXPECT_FALSE(s.t.press("GalleryList2") && s.shown("OriginImage"));
    // The bar marks the chosen character and the name follows it.
    EXPECT_EQ(s.t.widget<engine::scene::Label>("nameText")->text, "서윤");
    for (int i = 0; i < 7; ++i) {
        // The chosen character is drawn at full brightness and the others are dimmed to 150 of
        // 255.
        float want = i == 1 ? 1.0f : 150 / 255.0f;
        EXPECT_FLOAT_EQ(s.t.find("galleryImg" + std::to_string(i))->color.r, want) << i;
    }
}

// Eight ids make a page of six and a page of two. Only the directions that lead somewhere have a
// visible button.
TEST(GalleryScreen, MoreThanSixIllustrationsArePagedBySix) {
    GalleryScene s;
    s.Open(FakeAnswer(Ids({"101", "102", "103", "104", "105", "201", "202", "203"})));
    EXPECT_EQ(s.slots(), (std::vector<std::string>{"101", "102", "103", "104", "105", "201"}));
    EXPECT_FALSE(s.shown("PagePrev"));
    EXPECT_TRUE(s.shown("PageNext"));

    ASSERT_TRUE(s.t.press("PageNext"));
    s.Settle();
    EXPECT_EQ(s.slots(), (std::vector<std::string>{"202", "203", E, E, E, E}));
    EXPECT_TRUE(s.shown("PagePrev"));
    EXPECT_FALSE(s.shown("PageNext"));
    ASSERT_TRUE(s.t.press("GalleryList1"));
    // Slot 1 on the second page is entry 6 + 1 = 7 counted from 0, which is "203". Without the
    // page offset it would be "102".
    EXPECT_EQ(s.t.widget<engine::scene::Image>("OriginImage")->spriteName(), "203");
    s.t.press("CloseBtn");

    ASSERT_TRUE(s.t.press("PagePrev"));
    s.Settle();
    EXPECT_EQ(s.slot(5), "201");
    EXPECT_FALSE(s.shown("PagePrev"));
}

TEST(GalleryScreen, AFailedPictureLeavesItsSlotEmptyAndUnopenable) {
    // A picture can fail through its status, through the connection, or by arriving with a body
    // that is not an image. All of these must end the same way.
    const std::pair<const char*, FakeAnswer> failures[] = {
        {"fail", FakeAnswer("fail")},
        {"not found", FakeAnswer(FakeTransport::status(404))},
        {"connection", FakeAnswer(FakeTransport::transportError("refused"))},
        {"not a picture", FakeAnswer("<html>")},
    };
    for (const auto& [what, answer] : failures) {
        SCOPED_TRACE(what);
        GalleryScene s;
        // The answer for this one address wins over the general one that the scene helper
        // registered for the whole folder.
        s.t.fake.on(PictureUrl("102"), answer);
        s.Open(FakeAnswer(Ids({"101", "102", "103"})));
        // The failed picture keeps its place: "103" stays in slot 2 instead of moving up, so slots
        // and list entries still match.
        EXPECT_EQ(s.slots(), (std::vector<std::string>{"101", E, "103", E, E, E}));
        EXPECT_FALSE(s.shown("loading"));
        EXPECT_FALSE(s.t.press("GalleryList1") && s.shown("OriginImage"));
        EXPECT_TRUE(s.t.press("GalleryList2"));
        EXPECT_TRUE(s.shown("OriginImage"));
    }
}

TEST(GalleryScreen, EveryPictureFailingStillEndsTheLoading) {
    GalleryScene s;
    s.t.fake.onPrefix(testing_support::kTestAssetBase + "illust/", FakeAnswer(FakeTransport::status(500)));
    s.Open(FakeAnswer(Ids({"101", "102"})));
    // The loading sign must go once the requests are over, even though not one of them brought a
    // picture.
    EXPECT_FALSE(s.shown("loading"));
    EXPECT_EQ(s.slots(), std::vector<std::string>(6, E));
}

TEST(GalleryScreen, AFailedOrUnreadableListShowsTheNetworkPopup) {
    // The word "fail" is an unreadable list here. Only "noData" stands for an empty gallery
    // without a popup.
    const std::pair<const char*, FakeAnswer> failures[] = {
        {"connection", FakeAnswer(FakeTransport::transportError("refused"))},
        {"server error", FakeAnswer(FakeTransport::status(500))},
        {"not JSON", FakeAnswer("fail")},
        {"no data list", FakeAnswer(R"({"rows":[]})")},
    };
    for (const auto& [what, answer] : failures) {
        SCOPED_TRACE(what);
        GalleryScene s;
        s.Open(answer);
        EXPECT_TRUE(s.popupShown());
        EXPECT_EQ(s.t.widget<engine::scene::Label>("PopupText")->text, "네트워크가 원할하지 않습니다.");
        EXPECT_EQ(s.slots(), std::vector<std::string>(6, E));
        EXPECT_FALSE(s.shown("loading"));
    }
}

TEST(GalleryScreen, ACharacterChangeDropsTheOldPagesPictures) {
    GalleryScene s;
    // Held before opening, so the first picture of character 1 stays unanswered and the loading
    // sign stays up.
    s.t.fake.hold(PictureUrl("101"));
    s.Open(FakeAnswer(Ids({"101", "102"})));
    EXPECT_TRUE(s.shown("loading"));

    s.t.fake.on(ListUrl(2), FakeAnswer(Ids({"201"})));
    ASSERT_TRUE(s.t.press("galleryImg1"));
    s.Settle();
    // The slow picture of character 1 arrives late: it must not land on character 2's page.
    s.t.fake.answerPending(FakeTransport::ok(testing_support::FlatPng(4, 4, 10)));
    s.Settle();
    EXPECT_EQ(s.slots(), (std::vector<std::string>{"201", E, E, E, E, E}));
    // Pictures are requested one after another, so 102 was still waiting for 101. The late answer
    // must not set the abandoned page going again.
    EXPECT_EQ(s.t.fake.count(PictureUrl("102")), 0u);
    EXPECT_FALSE(s.shown("loading"));
}

TEST(GalleryScreen, ViewsOpenInLandscapeAndRotate) {
    GalleryScene s;
    s.Open(FakeAnswer(Ids({"101", "zz9"}))); // zz9 has no built-in portrait
    EXPECT_FALSE(s.shown("OriginViewer"));

    ASSERT_TRUE(s.t.press("GalleryList0"));
    EXPECT_TRUE(s.shown("OriginImage"));
    EXPECT_FALSE(s.shown("PortaitOriginImage"));
    EXPECT_TRUE(s.shown("RotateBtn"));
    EXPECT_EQ(s.t.widget<engine::scene::Image>("OriginImage")->spriteName(), "101");

    ASSERT_TRUE(s.t.press("RotateBtn"));
    EXPECT_FALSE(s.shown("OriginImage"));
    EXPECT_TRUE(s.shown("PortaitOriginImage"));
    auto* portrait = s.t.widget<engine::scene::Image>("PortaitImage");
    EXPECT_EQ(portrait->spriteName(), "101");
    // Both pictures carry the name "101", so only comparing the sprites themselves shows which one
    // is in use.
    EXPECT_EQ(portrait->sprite, s.gm().portraits.at("101")); // the built-in one, not the download

    // Closed in portrait, the next slot opens in landscape, and one press turns it.
    ASSERT_TRUE(s.t.press("CloseBtn"));
    EXPECT_FALSE(s.shown("OriginViewer"));
    ASSERT_TRUE(s.t.press("GalleryList1"));
    EXPECT_TRUE(s.shown("OriginImage"));
    EXPECT_FALSE(s.shown("PortaitOriginImage"));
    ASSERT_TRUE(s.t.press("RotateBtn"));
    EXPECT_TRUE(s.shown("PortaitOriginImage"));
    // Without a built-in portrait the portrait view shows the landscape picture.
    EXPECT_EQ(portrait->sprite, s.gm().ImageList[1]);
}

TEST(GalleryScreen, BackButtonAndBackKeyGoToMain) {
    for (bool key : {false, true}) {
        GalleryScene s;
        s.Open(FakeAnswer("noData"));
        // Runs once with the on-screen button and once with the scene manager's back(); both must
        // lead to the same place.
        if (key) s.t.world.scenes().back();
        else ASSERT_TRUE(s.t.press("Back"));
        // Read without running further frames, so the check sees the requested scene change before
        // it is carried out.
        EXPECT_EQ(s.t.world.scenes().pendingScene(), "Main") << key;
    }
}

} // namespace
