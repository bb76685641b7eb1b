// The character room on its real layout: lists, wearing, backgrounds, buying, the side story
// and motions, against a fake server that answers from a small catalogue.
#include "game/room/SelectMaid.h"

#include "engine/scene/ModelComponent.h"
#include "game/characters/Costume.h"
#include "game/server/Coins.h"
#include "game/server/ServerTool.h"
#include "game/startup/MainManager.h"
#include "tests/game/assets/AssetsFixture.h"

#include <map>
#include <utility>

namespace room_test {
namespace {

using engine::net::FakeRequest;
using engine::net::FakeTransport;
using engine::scene::Node;
using game::SelectMaid;
using Json = nlohmann::json;
using testing_support::kTestApiBase;
using testing_support::kTestAssetBase;

// One catalogue row. price and upgrade are Json values, so they reach the answer with the type
// they were given; the catalogue below uses text such as "30". The defaults describe a free item
// without a side story or an upgrade.
struct Item {
    std::string id;
    Json price = "0";
    bool story = false;
    Json upgrade = "1";
};

// The catalogue by (category, ch).
std::map<std::pair<std::string, std::string>, std::vector<Item>> Catalogue() {
    // Backgrounds are filed under character "0" because they are shared between the characters.
    // The first outfit and the first background have no price and are treated as owned from the
    // start; accessories have no such free first item.
    return {
        {{"clothes", "1"}, {{"A_1_p"}, {"A_2_p", "30"}, {"A_3_p", "40", true}, {"A_4_p", "50", false, "2"}}},
        {{"accessory", "1"}, {{"A_1_h", "10"}, {"A_2_h", "15"}, {"A_1_f", "10"}, {"A_2_f", "15"}}},
        {{"background", "0"}, {{"b_0"}, {"b_1", "20"}, {"b_2", "20"}}},
        {{"clothes", "2"}, {{"B_1_p"}, {"B_2_p", "30"}}},
    };
}

// Builds the {"data": [...]} text the room reads. isStory goes out as the text "true" or "false",
// not as a JSON boolean.
std::string CatalogueAnswer(const std::vector<Item>& items) {
    Json data = Json::array();
    for (const Item& i : items)
        data.push_back(
            {{"item", i.id}, {"price", i.price}, {"isStory", i.story ? "true" : "false"}, {"upgrade", i.upgrade}});
    return Json{{"data", data}}.dump();
}

// The path must be equal and not just begin alike. The mode comes from the form of a POST or the
// query of a GET, and a request without one never matches a real mode.
bool IsRoom(const FakeRequest& r, const std::string& mode) {
    return r.path() == kTestApiBase + "get_myquorvel.php" &&
           (r.isPost() ? r.field("mode") : r.query("mode")).value_or("") == mode;
}

// Opens the room against a small server with a memory. The handlers read owned, balance,
// spendAnswer and saveAnswer when a request arrives, so a test can change them at any time, even
// with the scene open. A successful save adds to owned, which is how a bought item turns wearable
// on the next reload.
class Room : public ::testing::Test {
protected:
    testing_support::TestWorld t;
    // Owned ids by (category, ch); the balance; the answers of spending and saving.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> owned;
    std::string balance = "100";
    std::string spendAnswer = "ok";
    std::string saveAnswer = "ok";

    // Some tests call this again after clearRules to bring the usual server back. It installs the
    // rules anew but leaves owned, the balance and the chosen answers as the test set them.
    void SetUp() override {
        assets_test::ResetAssetState();
        game::InitManager::assetUrl = kTestAssetBase;
        game::InitManager::userName = "김코치";
        assets_test::LoadAllModelBundles();
        t.fake.onMatch([](const FakeRequest& r) { return IsRoom(r, "get_myquorvel"); },
                       [this](const FakeRequest& r) {
                           Json ids = Json::array();
                           // A category and character without an entry give an empty list, not
                           // "fail", because operator[] creates the missing vector.
                           for (const auto& id : owned[{r.query("category").value_or(""), r.query("ch").value_or("")}])
                               ids.push_back(id);
                           return FakeTransport::ok(Json{{"data", ids}}.dump());
                       });
        // Serves both the normal and the tester mode. A pair outside the catalogue, for example
        // the clothes of character 7, is answered with "fail".
        auto catalogue = [](const FakeRequest& r) {
            auto all = Catalogue();
            auto it = all.find({r.query("category").value_or(""), r.query("ch").value_or("")});
            return FakeTransport::ok(it == all.end() ? "fail" : CatalogueAnswer(it->second));
        };
        t.fake.onMatch([](const FakeRequest& r) { return IsRoom(r, "get_info") || IsRoom(r, "get_info_test"); },
                       catalogue);
        t.fake.onMatch([](const FakeRequest& r) { return IsRoom(r, "set_mymaid"); },
                       [this](const FakeRequest& r) {
                           // A save that succeeds makes the item owned, as the server would.
                           if (saveAnswer == "ok")
                               owned[{r.field("category").value_or(""), r.field("ch").value_or("")}].push_back(
                                   r.field("item").value_or(""));
                           return FakeTransport::ok(saveAnswer);
                       });
        t.fake.onPrefix(kTestApiBase + "getuser.php?mode=getCoinInfo",
                        [this](const FakeRequest&) { return FakeTransport::ok(balance); });
        // Answering a spend does not lower balance. A later balance check gets the same number
        // unless the test changes it.
        t.fake.onPrefix(kTestApiBase + "update_coin.php",
                        [this](const FakeRequest&) { return FakeTransport::ok(spendAnswer); });
        t.fake.onPrefix(kTestAssetBase + "myquorvel/", FakeTransport::ok(assets_test::Png()));
    }
    void TearDown() override { assets_test::ResetAssetState(); }

    // Opens the room and waits for the clothes list of A.
    void Open() {
        // A failed ASSERT in a helper leaves the helper only; the test that called it goes on.
        // Open may be called repeatedly in one test, and each call loads the scene anew with the
        // preferences stored by then.
        ASSERT_TRUE(t.load("MyMaid"));
        ASSERT_TRUE(t.world.runUntil([&] { return listShown(); }, 5)) << t.fake.describe();
    }
    // Valid once the scene has been loaded, since it dereferences the static pointer the room
    // sets.
    SelectMaid& room() { return *SelectMaid::ins; }
    // An empty list does not count as shown, and the category is not checked. Where an older list
    // could still be up, tests also wait for an entry of the new one by name.
    bool listShown() { return SelectMaid::ins && room().ItemContents->shown() && !room().ItemPos->children().empty(); }
    // Presses a control and lets the answers come.
    void press(const std::string& name) {
        EXPECT_TRUE(t.press(name)) << name;
        settle();
    }
    void settle() { t.world.runFrames(6); }
    void tab(const std::string& tabNode) {
        press(tabNode);
        ASSERT_TRUE(t.world.runUntil([&] { return listShown(); }, 5));
        settle();
    }
    Node* entry(const std::string& item) { return room().Entry(item); }
    // A missing entry gives "<no entry>", so a comparison fails with a readable text. locked below
    // dereferences the entry and needs it to exist.
    std::string label(const std::string& item) {
        Node* e = entry(item);
        Node* text = e ? e->find("Button/Text") : nullptr;
        return text ? text->get<engine::scene::Label>()->text : "<no entry>";
    }
    bool locked(const std::string& item) { return entry(item)->child("lock")->shownSelf(); }
    bool worn(const std::string& item) {
        Node* e = entry(item);
        return e && !e->child("Button")->shownSelf();
    }
    // An entry is worn when its button is hidden. Entries of an old list stay among the children
    // until their requested destruction happens, so they are skipped. The result is in list order,
    // not in the order of wearing, and expected values have to be written that way.
    std::vector<std::string> wornItems() {
        std::vector<std::string> out;
        for (const auto& c : room().ItemPos->children())
            if (!c->destroyRequested() && !c->child("Button")->shownSelf()) out.push_back(c->name);
        return out;
    }
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (const auto& c : room().ItemPos->children())
            if (!c->destroyRequested()) out.push_back(c->name);
        return out;
    }
    std::string pref(const std::string& key) { return t.prefs.getString(key); }
    bool shown(const std::string& name) { return t.find(name) && t.find(name)->shown(); }
    std::string text(const std::string& name) { return t.widget<engine::scene::Label>(name)->text; }
    std::size_t count(const std::string& mode) {
        std::size_t n = 0;
        for (const auto& r : t.fake.requests()) n += IsRoom(r, mode);
        return n;
    }
    std::size_t spends() { return t.fake.count(kTestApiBase + "update_coin.php"); }
    std::size_t balanceChecks() { return t.fake.count(kTestApiBase + "getuser.php?mode=getCoinInfo"); }
    std::string clip(char letter) {
        // The letter gives the index: 'A' is 0, 'B' is 1.
        Node* m = room().Maid(letter - 'A');
        return std::string(m->get<engine::scene::ModelComponent>()->model().motions().currentClipName());
    }
    bool sharedPopup(const std::string& title) {
        return shown("KeepGoingObject/popup") && text("KeepGoingObject/popup/PopupWindow/PopupTitle") == title;
    }
    // Pressing an item that is not owned opens the confirmation, and OK starts the chain of
    // balance check, spend and save. The popup is checked in between, so an item that was wearable
    // instead of for sale ends the helper here.
    void buy(const std::string& item) {
        press(item);
        ASSERT_TRUE(shown("popup2"));
        press("PurchaseOk");
    }
};

// ---- lists --------------------------------------------------------------------------------

TEST_F(Room, OpensOnTheClothesOfTheFirstCharacter) {
    Open();
    EXPECT_EQ(room().curCh, "1");
    EXPECT_EQ(room().curCategory, "clothes");
    EXPECT_EQ(room().clothes_tab->spriteName(), "clothes_on");
    EXPECT_TRUE(room().Maid(0)->shownSelf());
    // The room has seven characters, at indexes 0 to 6, and just one of them is visible at a time.
    for (int i = 1; i < 7; ++i) EXPECT_FALSE(room().Maid(i)->shownSelf()) << i;
    EXPECT_EQ(text("nameText"), "하나");
    EXPECT_EQ(listed(), (std::vector<std::string>{"A_1_p", "A_2_p", "A_3_p", "A_4_p"}));
    EXPECT_FALSE(shown("loadingText"));
    EXPECT_FALSE(shown("popup"));
    EXPECT_FALSE(shown("popup2"));
    // The list can be ready while the loading cover is still up, so the cover gets a little more
    // time before it must be gone.
    t.world.runSeconds(0.6);
    EXPECT_FALSE(shown("LoadingObj"));
}

TEST_F(Room, ListBuilds) {
    struct Case {
        const char* name;
        const char* tabNode;
        std::vector<std::string> ownedIds;
        bool tester;
        std::vector<std::pair<std::string, std::string>> labels; // item → label
        // This has to name every locked item of the list, because the check below goes through all
        // listed entries. The labels may cover a part of them.
        std::vector<std::string> lockedItems;
        // The character expected in the catalogue request. For backgrounds it is "0", although
        // character 1 is on screen.
        const char* askedCh;
        const char* mode;
    } cases[] = {
        {"clothes: the base outfit is owned, the rest for sale",
         "clothes_tab",
         {},
         false,
         {{"A_1_p", "착용"}, {"A_2_p", "30coin"}, {"A_3_p", "40coin"}, {"A_4_p", "50coin"}},
         {"A_2_p", "A_3_p", "A_4_p"},
         "1",
         "get_info"},
        {"clothes: an owned outfit is wearable",
         "clothes_tab",
         {"A_3_p"},
         false,
         {{"A_1_p", "착용"}, {"A_2_p", "30coin"}, {"A_3_p", "착용"}},
         {"A_2_p", "A_4_p"},
         "1",
         "get_info"},
        {"accessories: the first one is for sale too",
         "acces_tab",
         {"A_2_h"},
         false,
         {{"A_1_h", "10coin"}, {"A_2_h", "착용"}, {"A_1_f", "10coin"}},
         {"A_1_h", "A_1_f", "A_2_f"},
         "1",
         "get_info"},
        {"backgrounds: asked with character 0, the first is owned",
         "bg_tab",
         {},
         false,
         {{"b_0", "착용"}, {"b_1", "20coin"}, {"b_2", "20coin"}},
         {"b_1", "b_2"},
         "0",
         "get_info"},
        {"tester: every item is wearable",
         "clothes_tab",
         {},
         true,
         {{"A_1_p", "착용"}, {"A_2_p", "착용"}, {"A_4_p", "착용"}},
         {},
         "1",
         "get_info_test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owned.clear();
        std::string category = std::string(c.tabNode) == "acces_tab" ? "accessory"
                               : std::string(c.tabNode) == "bg_tab"  ? "background"
                                                                     : "clothes";
        owned[{category, c.askedCh}] = c.ownedIds;
        // Set before the room opens, as a tester's lists come from get_info_test and lock nothing.
        // It is static, so the end of the loop puts it back.
        game::InitManager::isAdmin = c.tester;
        Open();
        // Drops the requests from opening the room, so the catalogue request found below is the
        // one the tab press caused.
        t.fake.clearRequests();
        tab(c.tabNode);
        for (const auto& [item, expected] : c.labels) EXPECT_EQ(label(item), expected) << item;
        for (const std::string& item : listed()) {
            bool shouldLock = std::find(c.lockedItems.begin(), c.lockedItems.end(), item) != c.lockedItems.end();
            EXPECT_EQ(locked(item), shouldLock) << item;
            // A locked entry is drawn at half opacity, a wearable one at full.
            EXPECT_NEAR(entry(item)->color.a, shouldLock ? 0.5f : 1.0f, 0.01) << item;
        }
        const FakeRequest* catalogue = nullptr;
        for (const auto& r : t.fake.requests())
            if (IsRoom(r, c.mode)) catalogue = &r;
        ASSERT_NE(catalogue, nullptr) << t.fake.describe();
        EXPECT_EQ(catalogue->query("ch"), c.askedCh);
        EXPECT_EQ(catalogue->query("category"), category);
        EXPECT_EQ(count(c.tester ? "get_info" : "get_info_test"), 0u);
        game::InitManager::isAdmin = false;
    }
}

TEST_F(Room, OneWornMarkPerKindFromTheStoredItems) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> stored;
        std::vector<std::string> ownedIds;
        const char* tabNode;
        std::vector<std::string> worn;
    } cases[] = {
        {"no outfit stored: the base outfit", {}, {}, "clothes_tab", {"A_1_p"}},
        {"a stored outfit, not the base one as well", {{"clothes_1", "A_3_p"}}, {"A_3_p"}, "clothes_tab", {"A_3_p"}},
        {"hair and face each",
         {{"hair_1", "A_2_h"}, {"face_1", "A_1_f"}},
         {"A_2_h", "A_1_f"},
         "acces_tab",
         {"A_2_h", "A_1_f"}},
        {"no background stored: the built-in one", {}, {}, "bg_tab", {"b_0"}},
        {"a stored background, not the built-in one as well", {{"background_1", "b_2"}}, {"b_2"}, "bg_tab", {"b_2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owned.clear();
        // The preferences last from one case to the next. Empty text counts as nothing stored, so
        // this is enough to reset them.
        for (const char* k : {"clothes_1", "hair_1", "face_1", "background_1"}) t.prefs.setString(k, "");
        for (const auto& [k, v] : c.stored) t.prefs.setString(k, v);
        std::string category = std::string(c.tabNode) == "acces_tab" ? "accessory"
                               : std::string(c.tabNode) == "bg_tab"  ? "background"
                                                                     : "clothes";
        // Ownership of a background is kept under character 0, while the choice of one is stored
        // per character, as in background_1.
        owned[{category, category == "background" ? "0" : "1"}] = c.ownedIds;
        Open();
        tab(c.tabNode);
        EXPECT_EQ(wornItems(), c.worn);
    }
}

TEST_F(Room, BackgroundsStoredPerCharacter) {
    t.prefs.setString("background_1", "b_0");
    t.prefs.setString("background_2", "b_1");
    Open();
    // The built-in background: no download, no fade.
    EXPECT_EQ(room().BackgroundObj->spriteName(), "b_0");
    EXPECT_EQ(t.fake.count(kTestAssetBase + "myquorvel/bg/"), 0u);
    EXPECT_EQ(room().curBg, "b_0");
    press("galleryImg1");
    // b_1 has to be downloaded and faded in, so the sprite changes some time after the press,
    // unlike the built-in b_0.
    ASSERT_TRUE(t.world.runUntil([&] { return room().BackgroundObj->spriteName() == "b_1"; }, 3));
    EXPECT_EQ(t.fake.count(kTestAssetBase + "myquorvel/bg/b_1.png"), 1u);
    EXPECT_EQ(room().curBg, "b_1");
    // A character without a stored background keeps the one shown.
    press("galleryImg2");
    EXPECT_EQ(room().curBg, "b_1");
    EXPECT_EQ(room().BackgroundObj->spriteName(), "b_1");
}

TEST_F(Room, OnlyTheLastBackgroundAskedForIsShown) {
    Open();
    // b_1 is asked first but answered last. By then b_2 is on screen, and the late picture must be
    // dropped instead of replacing it.
    t.fake.hold(kTestAssetBase + "myquorvel/bg/b_1.png");
    room().SetBg("b_1");
    room().SetBg("b_2");
    settle();
    EXPECT_EQ(room().BackgroundObj->spriteName(), "b_2");
    t.fake.answerPending(kTestAssetBase + "myquorvel/bg/b_1.png", FakeTransport::ok(assets_test::Png()));
    settle();
    EXPECT_EQ(room().BackgroundObj->spriteName(), "b_2");
    EXPECT_EQ(room().curBg, "b_2");
}

TEST_F(Room, ChoosingACharacterOpensItsOwnClothes) {
    // Character A has a side story and B has none, so the button has to disappear when B is
    // chosen. B gets stored clothes and hair of its own to show that nothing of A's is carried
    // over.
    t.prefs.setString("sideStory_1", "A_3_p");
    t.prefs.setString("clothes_2", "B_2_p");
    t.prefs.setString("hair_2", "B_1_h");
    owned[{"clothes", "2"}] = {"B_2_p"};
    Open();
    EXPECT_TRUE(shown("SideStoryBtn"));
    // Leaves the clothes tab first, so that the return to it on choosing a character can be seen.
    tab("acces_tab");
    press("Arrow"); // the raised panel covers the character bar
    press("galleryImg1");
    // A's list alone would satisfy listShown, so the wait also asks for an outfit of B.
    ASSERT_TRUE(t.world.runUntil([&] { return listShown() && entry("B_1_p"); }, 5));
    settle();
    EXPECT_EQ(room().curCh, "2");
    EXPECT_EQ(room().curCategory, "clothes");
    EXPECT_EQ(room().clothes_tab->spriteName(), "clothes_on");
    EXPECT_EQ(listed(), (std::vector<std::string>{"B_1_p", "B_2_p"}));
    EXPECT_EQ(wornItems(), (std::vector<std::string>{"B_2_p"}));
    EXPECT_FALSE(room().Maid(0)->shownSelf());
    EXPECT_TRUE(room().Maid(1)->shownSelf());
    // The picture of a character that is not chosen is darkened to 150 of 255, and the chosen one
    // has full colour.
    EXPECT_EQ(room().galleryImg[0]->color.r, 150.0f / 255);
    EXPECT_EQ(room().galleryImg[1]->color.r, 1.0f);
    // B's own side story (none) and B's worn items for the costume controller.
    EXPECT_FALSE(shown("SideStoryBtn"));
    EXPECT_EQ(room().curSideStoryId, "");
    EXPECT_FALSE(shown("UpgradeBtn"));
    EXPECT_EQ(room().iclo, "B_2_p");
    EXPECT_EQ(room().ihair, "B_1_h");
    EXPECT_EQ(game::RoomCostumeOf("B")->init_clo, "B_2_p");
    // The seventh character carries the player's name; an index outside the bar does nothing.
    press("galleryImg6");
    EXPECT_EQ(text("nameText"), "김코치");
    // The indexes 7 and -1 lie just outside the bar. curCh is the index plus one, so it stays "7"
    // from the press on galleryImg6.
    room().SelectCharacter(7);
    room().SelectCharacter(-1);
    EXPECT_EQ(room().curCh, "7");
}

TEST_F(Room, ANewTabCancelsTheListStillLoading) {
    Open();
    // The accessory list is asked first and answered last.
    t.fake.hold(kTestApiBase + "get_myquorvel.php?mode=get_info&ch=1&category=accessory");
    press("acces_tab");
    press("bg_tab");
    // Waits for b_0 by name, since the background list must arrive while the accessory answer is
    // still held. That answer comes afterwards and must neither add entries nor change the
    // category.
    ASSERT_TRUE(t.world.runUntil([&] { return listShown() && entry("b_0"); }, 5));
    t.fake.answerPending(FakeTransport::ok(CatalogueAnswer(Catalogue()[{"accessory", "1"}])));
    settle();
    EXPECT_EQ(listed(), (std::vector<std::string>{"b_0", "b_1", "b_2"}));
    EXPECT_EQ(room().curCategory, "background");
}

TEST_F(Room, FailedOrMalformedAnswers) {
    Open();
    struct Case {
        const char* name;
        // An owned answer that cannot be used counts as an empty one, and the list is still built.
        // A catalogue that cannot be used leaves no list, and the loading text stays. Neither
        // raises the shared popup, which is for requests that failed.
        const char* ownedAnswer; // null: the usual one
        const char* catalogueAnswer;
        std::vector<std::string> listed;
        bool popup;
        bool loadingLabel;
    } cases[] = {
        {"owned items not JSON: nothing owned", "<html>", nullptr, {"A_1_h", "A_2_h", "A_1_f", "A_2_f"}, false, false},
        {"owned items fail: nothing owned", "fail", nullptr, {"A_1_h", "A_2_h", "A_1_f", "A_2_f"}, false, false},
        {"catalogue not JSON", nullptr, "{oops", {}, false, true},
        {"catalogue fail", nullptr, "fail", {}, false, true},
        {"elements without an item are left out, odd numbers read safely",
         nullptr,
         R"({"data":[{"price":"3"},{"item":"A_1_h","price":"x1","upgrade":"many"},{"item":"A_2_h","price":"15","upgrade":2.5}]})",
         {"A_1_h", "A_2_h"},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ownedAnswer) t.fake.onPrefix(kTestApiBase + "get_myquorvel.php?mode=get_myquorvel", c.ownedAnswer);
        if (c.catalogueAnswer) t.fake.onPrefix(kTestApiBase + "get_myquorvel.php?mode=get_info", c.catalogueAnswer);
        press("acces_tab");
        t.world.runSeconds(0.5);
        EXPECT_EQ(listed(), c.listed);
        EXPECT_EQ(shown("loadingText"), c.loadingLabel);
        EXPECT_EQ(shown("KeepGoingObject/popup"), c.popup);
        // Clears the broken answer together with the usual ones, and SetUp then installs the usual
        // ones again for the next case. The room itself stays open.
        t.fake.clearRules();
        SetUp();
    }
    // A price that is not a number: not for sale, not pressable.
    press("acces_tab");
    t.fake.onPrefix(kTestApiBase + "get_myquorvel.php?mode=get_info", R"({"data":[{"item":"A_1_h","price":"x1"}]})");
    press("acces_tab");
    t.world.runSeconds(0.5);
    // The price "x1" cannot be read as a number. Treating it as 0 would give the item away, so the
    // entry keeps an empty label and its button takes no press.
    EXPECT_EQ(label("A_1_h"), "");
    EXPECT_FALSE(t.press("A_1_h"));
    EXPECT_FALSE(shown("popup2"));
}

TEST_F(Room, AFailedRequestShowsTheNetworkPopupAndTheTabRetries) {
    Open();
    // Either of the two requests behind a list can fail. With an error status even the owned items
    // raise the popup, while a readable status with unusable content just means nothing owned.
    for (const char* mode : {"get_myquorvel", "get_info"}) {
        SCOPED_TRACE(mode);
        t.fake.onPrefix(kTestApiBase + "get_myquorvel.php?mode=" + mode, FakeTransport::status(500));
        press("acces_tab");
        EXPECT_TRUE(sharedPopup("네트워크"));
        EXPECT_FALSE(shown("loadingText"));
        EXPECT_FALSE(shown("ItemContents"));
        // Closes the popup so that the next round has to raise its own.
        press("KeepGoingObject/popup/PopupWindow/OkBtn");
        t.fake.clearRules();
        SetUp();
        // Pressing the tab that is already open asks again, and that is the player's way to retry.
        tab("acces_tab");
        EXPECT_EQ(listed().size(), 4u);
    }
}

// ---- wearing ------------------------------------------------------------------------------

TEST_F(Room, WearingByKind) {
    // Everything pressed below is owned, so a press wears it and does not open the purchase. The
    // base outfit A_1_p is left out because it is wearable without being owned.
    owned[{"clothes", "1"}] = {"A_2_p", "A_3_p", "A_4_p"};
    owned[{"accessory", "1"}] = {"A_1_h", "A_2_h", "A_1_f", "A_2_f"};
    owned[{"background", "0"}] = {"b_1"};
    struct Case {
        const char* name;
        const char* tabNode;
        // Pressed in this order. In the hair case A_1_f, A_1_h, A_2_h leaves the face at A_1_f,
        // because the second hair item replaces the first and touches nothing else.
        std::vector<std::string> presses;
        std::vector<std::pair<std::string, std::string>> prefs;
        std::vector<std::string> worn;
    } cases[] = {
        {"an outfit is stored", "clothes_tab", {"A_2_p"}, {{"clothes_1", "A_2_p"}, {"sideStory_1", ""}}, {"A_2_p"}},
        {"the base outfit stores empty text", "clothes_tab", {"A_2_p", "A_1_p"}, {{"clothes_1", ""}}, {"A_1_p"}},
        {"a side-story outfit",
         "clothes_tab",
         {"A_3_p"},
         {{"clothes_1", "A_3_p"}, {"sideStory_1", "A_3_p"}},
         {"A_3_p"}},
        {"hair moves only the hair mark",
         "acces_tab",
         {"A_1_f", "A_1_h", "A_2_h"},
         {{"hair_1", "A_2_h"}, {"face_1", "A_1_f"}},
         {"A_2_h", "A_1_f"}},
        {"face moves only the face mark",
         "acces_tab",
         {"A_1_h", "A_1_f", "A_2_f"},
         {{"hair_1", "A_1_h"}, {"face_1", "A_2_f"}},
         {"A_1_h", "A_2_f"}},
        {"a background writes its key and clears the side story",
         "bg_tab",
         {"b_1"},
         {{"background_1", "b_1"}, {"sideStory_1", ""}, {"clothes_1", "A_3_p"}},
         {"b_1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts in a side-story outfit, so a case that expects sideStory_1 to be empty
        // proves it was cleared. Wearing a background clears that key but leaves clothes_1 alone.
        t.prefs.setString("clothes_1", "A_3_p");
        t.prefs.setString("sideStory_1", "A_3_p");
        for (const char* k : {"hair_1", "face_1", "background_1"}) t.prefs.setString(k, "");
        Open();
        tab(c.tabNode);
        for (const std::string& item : c.presses) press(item);
        for (const auto& [key, value] : c.prefs) EXPECT_EQ(pref(key), value) << key;
        EXPECT_EQ(wornItems(), c.worn);
        EXPECT_EQ(shown("SideStoryBtn"), pref("sideStory_1") != "");
    }
}

// before_clo names the outfit just taken off, and init_clo stays at the one worn when the room
// opened. Opening in A_2_p and wearing A_4_p, A_3_p and A_1_p in turn ends with before_clo at
// A_3_p and init_clo still at A_2_p.
TEST_F(Room, WearingTellsTheCostumeControllerWhatToSwitchOff) {
    t.prefs.setString("clothes_1", "A_2_p");
    owned[{"clothes", "1"}] = {"A_2_p", "A_3_p", "A_4_p"};
    Open();
    game::RoomCostume& costume = *game::RoomCostumeOf("A");
    EXPECT_EQ(costume.init_clo, "A_2_p");
    press("A_4_p");
    EXPECT_EQ(costume.before_clo, "A_2_p");
    settle();
    auto& model0 = room().Maid(0)->get<engine::scene::ModelComponent>()->model();
    // The fallback of -1 makes a parameter the model does not have fail the check; a fallback of 0
    // would pass as switched off.
    EXPECT_FLOAT_EQ(model0.findParameter("A_3_p").value_or(-1), 0);
    press("A_3_p");
    settle();
    EXPECT_FLOAT_EQ(model0.findParameter("A_3_p").value_or(-1), 1);
    press("A_1_p");
    EXPECT_EQ(costume.before_clo, "A_3_p");
    EXPECT_EQ(costume.init_clo, "A_2_p");
    // The model shows the base outfit again: its switch goes off.
    settle();
    auto& model = room().Maid(0)->get<engine::scene::ModelComponent>()->model();
    EXPECT_FLOAT_EQ(model.findParameter("A_1_p").value_or(-1), 0);
}

TEST_F(Room, AccessoriesOffClearsBothKeysAndShowsThePlatesAgain) {
    owned[{"accessory", "1"}] = {"A_1_h", "A_2_f"};
    // The hair comes from the preferences and the face from a press, so the button has to take off
    // both kinds. init_hair keeps the stored value even after that.
    t.prefs.setString("hair_1", "A_1_h");
    Open();
    tab("acces_tab");
    press("A_2_f");
    EXPECT_EQ(wornItems(), (std::vector<std::string>{"A_1_h", "A_2_f"}));
    press("AccOff");
    EXPECT_EQ(pref("hair_1"), "");
    EXPECT_EQ(pref("face_1"), "");
    EXPECT_EQ(game::RoomCostumeOf("A")->before_hair, "A_1_h");
    EXPECT_EQ(game::RoomCostumeOf("A")->before_face, "A_2_f");
    EXPECT_EQ(game::RoomCostumeOf("A")->init_hair, "A_1_h");
    EXPECT_TRUE(wornItems().empty());
    // Nothing worn: the keys are cleared all the same.
    press("AccOff");
    EXPECT_EQ(pref("hair_1"), "");
    // The key still exists with empty text; taking accessories off does not delete it.
    EXPECT_TRUE(t.prefs.hasKey("face_1"));
}

TEST_F(Room, TheUpgradeMarkIsStored) {
    owned[{"clothes", "1"}] = {"A_4_p", "A_2_p"};
    Open();
    press("A_4_p");
    EXPECT_TRUE(shown("UpgradeBtn"));
    press("UpgradeBtn");
    // The item id itself is the key, without a character suffix. A_4_p is the outfit in the
    // catalogue with upgrade "2"; A_2_p has "1", so the button goes away for it.
    EXPECT_EQ(pref("A_4_p"), "2");
    press("A_2_p");
    EXPECT_FALSE(shown("UpgradeBtn"));
}

TEST_F(Room, TheSideStoryOfTheWornOutfit) {
    owned[{"clothes", "1"}] = {"A_3_p"};
    // Leftovers of an earlier story. Starting the side story must reset the touch count, the
    // background and the clothes, but it keeps the title. The id A_3_p is split into character 1
    // and episode 3, which gives the asset name "s-1-3".
    game::StoryManager::title = "앞의 제목";
    game::MainManager::NewStart = true;
    game::GetScript::touchCount = 12;
    game::GetScript::curBg = "room";
    game::GetScript::curClothes = "A_2";
    Open();
    press("A_3_p");
    ASSERT_TRUE(shown("SideStoryBtn"));
    press("SideStoryBtn");
    EXPECT_EQ(game::StoryManager::story, "side");
    EXPECT_EQ(game::StoryManager::ch, "1");
    EXPECT_EQ(game::StoryManager::ep, "3");
    EXPECT_EQ(game::StoryManager::assetUrl, "s-1-3");
    EXPECT_EQ(game::StoryManager::title, "앞의 제목");
    EXPECT_FALSE(game::MainManager::NewStart);
    EXPECT_EQ(game::GetScript::touchCount, 0);
    EXPECT_EQ(game::GetScript::curBg, "");
    EXPECT_EQ(game::GetScript::curClothes, "");
    EXPECT_EQ(t.world.scenes().sceneName(), "Story");
    // The flag is static, so it goes back to true for the tests that follow.
    game::MainManager::NewStart = true;
}

TEST_F(Room, ASideStoryIdWithoutAnEpisodeStaysInTheRoom) {
    // "A3p" has no separators to split at, and the middle part of "A_x_p" is not a number. story
    // is set to "main" beforehand, so finding it unchanged shows that nothing was prepared for a
    // side story. An empty id must do nothing either.
    for (const char* stored : {"A3p", "A_x_p"}) {
        SCOPED_TRACE(stored);
        t.prefs.setString("sideStory_1", stored);
        game::StoryManager::story = "main";
        Open();
        room().ShowSideStory();
        t.world.runFrames(2);
        EXPECT_EQ(game::StoryManager::story, "main");
        EXPECT_EQ(t.world.scenes().sceneName(), "MyMaid");
    }
    room().curSideStoryId.clear();
    room().ShowSideStory();
    t.world.runFrames(2);
    EXPECT_EQ(t.world.scenes().sceneName(), "MyMaid");
}

// ---- motions ------------------------------------------------------------------------------

TEST_F(Room, EachMotionReturnsToIdleTwoSecondsAfterItsOwnRequest) {
    Open();
    settle();
    EXPECT_EQ(clip('A'), "1");
    room().PlayMotion("2");
    settle();
    EXPECT_EQ(clip('A'), "2");
    t.world.runSeconds(1.0);
    // The second request comes about 1 second after the first and does not push back the first
    // one's return. About 2.1 seconds in, the model is idle again although the second motion has
    // had little more than a second.
    room().PlayMotion("2");
    // The first request's return comes 2 s after it, within the second one's 2 s.
    t.world.runSeconds(1.1);
    EXPECT_EQ(clip('A'), "1");
    // The second request's own return has come as well; a new request starts afresh.
    t.world.runSeconds(1.0);
    room().PlayMotion("2");
    // 1.8 seconds lie inside the 2 seconds of this request, and the further 0.3 go past them.
    t.world.runSeconds(1.8);
    EXPECT_EQ(clip('A'), "2");
    t.world.runSeconds(0.3);
    EXPECT_EQ(clip('A'), "1");
}

// ---- buying -------------------------------------------------------------------------------

TEST_F(Room, BuyingAgainstTheBalance) {
    struct Case {
        const char* name;
        std::string balance;
        std::string spend;
        // Whether a spend request was sent, not whether it was accepted: the refused row has true
        // here and still expects no save.
        bool spent;
        // A shortage found by comparing the balance uses the shared popup, and one reported by the
        // server's refusal of the spend uses the room's own. A balance that is not a number stops
        // before the spend and is reported as a network problem.
        const char* sharedTitle; // null: none
        const char* roomTitle;   // null: the room popup is not up
    } cases[] = {
        {"the balance equals the price", "40", "ok", true, nullptr, "구매 완료"},
        {"one coin short", "39", "ok", false, "코인 부족", nullptr},
        {"the balance is not a number", "lots", "ok", false, "네트워크", nullptr},
        {"the spend is refused", "40", "fail", true, nullptr, "코인 부족"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owned.clear();
        balance = c.balance;
        spendAnswer = c.spend;
        Open();
        t.fake.clearRequests();
        press("A_3_p");
        EXPECT_EQ(text("popup2_title"), "의상 구매");
        EXPECT_EQ(text("popup2_content"), "이거 살 거야?");
        EXPECT_EQ(text("popup2_ok"), "응, 살래");
        EXPECT_EQ(text("popup2_no"), "아니");
        press("PurchaseOk");
        t.world.runFrames(10);
        EXPECT_FALSE(shown("popup2"));
        EXPECT_EQ(spends(), c.spent ? 1u : 0u);
        if (c.spent) {
            // The amount must be the price of A_3_p, not the balance, though the first row has 40
            // for both.
            EXPECT_EQ(t.fake.requestsTo(kTestApiBase + "update_coin.php")[0].field("coin"), "40");
        }
        if (c.sharedTitle) EXPECT_TRUE(sharedPopup(c.sharedTitle));
        else EXPECT_FALSE(shown("KeepGoingObject/popup"));
        EXPECT_EQ(shown("popup"), c.roomTitle != nullptr);
        if (c.roomTitle) {
            EXPECT_EQ(text("popup_title"), c.roomTitle);
            EXPECT_TRUE(shown("popup_ok"));
        }
        // Saving follows an accepted spend only. The row that is one coin short has "ok" as its
        // spend answer but never asks, so it expects no save.
        EXPECT_EQ(count("set_mymaid"), c.spend == "ok" && c.spent ? 1u : 0u);
        // Closed here so that the next case does not find the popup of this one.
        t.find("KeepGoingObject/popup")->setShown(false);
    }
}

TEST_F(Room, APurchaseSavedReloadsTheOpenTab) {
    Open();
    tab("bg_tab");
    t.fake.clearRequests();
    buy("b_1");
    ASSERT_EQ(count("set_mymaid"), 1u);
    const FakeRequest* save = nullptr;
    for (const auto& r : t.fake.requests())
        if (IsRoom(r, "set_mymaid")) save = &r;
    // Flattened to text to compare all fields in their order at once. ch is 0 because a background
    // belongs to no character, although character 1 is on screen.
    std::vector<std::string> fields;
    for (const auto& [k, v] : save->form) fields.push_back(k + "=" + v);
    EXPECT_EQ(fields, (std::vector<std::string>{"mode=set_mymaid", "uid=" + game::ServerTool::GetUID(), "ch=0",
                                                "category=background", "item=b_1", "price=20"}));
    // The reloaded list shows it wearable.
    ASSERT_TRUE(t.world.runUntil([&] { return label("b_1") == "착용"; }, 3));
    EXPECT_EQ(text("popup_title"), "구매 완료");
    EXPECT_EQ(text("popup_content"), "의상구매가 완료되었습니다.");
    press("popup_ok");
    EXPECT_FALSE(shown("popup"));
}

// After a refused save the item is paid but not owned, and paidNotSaved remembers that. Buying it
// again goes straight to the save, so two purchases end with one balance check, one spend and two
// saves. The entry is dropped when the save succeeds.
TEST_F(Room, ASaveRefusedIsRetriedWithoutPayingTwice) {
    saveAnswer = "fail";
    Open();
    buy("A_2_p");
    EXPECT_EQ(spends(), 1u);
    EXPECT_EQ(text("popup_content"), "구매를 완료하지 못했습니다. 다시 시도해주세요.");
    EXPECT_TRUE(shown("popup_ok"));
    press("popup_ok");
    saveAnswer = "ok";
    buy("A_2_p");
    EXPECT_EQ(spends(), 1u);
    EXPECT_EQ(balanceChecks(), 1u);
    EXPECT_EQ(count("set_mymaid"), 2u);
    ASSERT_TRUE(t.world.runUntil([&] { return label("A_2_p") == "착용"; }, 3));
    EXPECT_EQ(text("popup_title"), "구매 완료");
    EXPECT_TRUE(SelectMaid::paidNotSaved.empty());
    // The save that failed at the transport level is kept the same way.
    t.fake.onMatch([](const FakeRequest& r) { return IsRoom(r, "set_mymaid"); },
                   FakeTransport::transportError("reset"));
    press("popup_ok");
    buy("A_3_p");
    // A_3_p is a different item, so it is paid for normally; the credit for A_2_p was used up. Its
    // own failed save leaves one entry behind.
    EXPECT_EQ(spends(), 2u);
    EXPECT_EQ(SelectMaid::paidNotSaved.size(), 1u);
    EXPECT_TRUE(shown("popup_ok"));
}

TEST_F(Room, AFailedSpendShowsTheNetworkPopup) {
    // Registered after SetUp so that it answers in place of the usual spend rule.
    t.fake.onPrefix(kTestApiBase + "update_coin.php", FakeTransport::status(502));
    Open();
    buy("A_2_p");
    EXPECT_TRUE(sharedPopup("네트워크"));
    EXPECT_FALSE(shown("popup"));
    EXPECT_EQ(count("set_mymaid"), 0u);
    // The spend was not confirmed, so nothing is remembered as paid and another try starts from
    // the balance check.
    EXPECT_TRUE(SelectMaid::paidNotSaved.empty());
}

TEST_F(Room, TheSaveSendsWhatThePriceButtonKept) {
    Open();
    // Keeps the purchase waiting at its first step, which leaves time to change the character in
    // the middle of it.
    t.fake.hold(kTestApiBase + "getuser.php?mode=getCoinInfo");
    press("A_3_p");
    press("PurchaseOk");
    // The player chooses another character while the balance is checked.
    press("galleryImg1");
    ASSERT_TRUE(t.world.runUntil([&] { return listShown() && entry("B_1_p"); }, 5));
    t.fake.answerPending(kTestApiBase + "getuser.php", FakeTransport::ok("100"));
    t.world.runFrames(10);
    ASSERT_EQ(count("set_mymaid"), 1u);
    const FakeRequest* save = nullptr;
    for (const auto& r : t.fake.requests())
        if (IsRoom(r, "set_mymaid")) save = &r;
    // By now curCh is "2", so these values can only come from what was kept when A_3_p was
    // pressed. Reading the current selection here would save the outfit for the wrong character.
    EXPECT_EQ(save->field("ch"), "1");
    EXPECT_EQ(save->field("category"), "clothes");
    EXPECT_EQ(save->field("item"), "A_3_p");
    EXPECT_EQ(save->field("price"), "40");
}

} // namespace
} // namespace room_test
