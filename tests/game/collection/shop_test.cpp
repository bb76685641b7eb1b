// The shop: slot purchases against the balance, the owned count and the server's answers
// (with the paid-but-not-added retry), and free coins for partner apps and the social page.
#include "engine/scene/SceneManager.h"
#include "game/collection/ShopManager.h"
#include "game/server/CoinState.h"
#include "game/server/ServerTool.h"
#include "game/server/Settings.h"
#include "game/startup/MainManager.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

namespace {

using engine::net::FakeAnswer;
using engine::net::FakeRequest;
using engine::net::FakeTransport;
using game::ShopManager;
using testing_support::kTestApiBase;
using testing_support::TestWorld;

const std::string kCompany = "http://test.invalid/company/";
const std::string kFreeImages = "http://test.invalid/cdn/freecoin/";
// Constants in one source file are initialised from top to bottom, so kCompany has to stay above
// this line. The fixture puts the same kCompany into the settings, and the partner request the
// shop builds from it has to match this URL, query included, to get the list below.
const std::string kPartners = kCompany + "get_freecoin.php?mode=get_app&app=quorvel&platform=android";
const std::string kRhythm = "com.quorvel.demo.rhythm", kPuzzle = "com.quorvel.demo.puzzle";
const std::string kInstallFirst =
    "<size=26>[용돈 획득 실패] 용돈이 필요하다면 먼저 해 줄 일이 있다!</size> \n <size=23><color=#ffa500ff>※앱 설치 후 "
    "재인증 해주세요</color></size>";

// A POST carries its mode in the form, a GET in the query. A request without a mode gives an empty
// optional, which differs from the expected text, so it counts as no match.
bool Mode(const FakeRequest& r, const char* mode) {
    return (r.isPost() ? r.field("mode") : r.query("mode")) == std::optional<std::string>(mode);
}

// Loads the shop scene against a server where everything succeeds: a balance of 40, 3 slots, two
// partner apps and no reward taken yet. The settings, isFree and the rules come before the load
// because the scene uses them while it opens. Tests then replace single answers with On and count
// on the later rule for a mode being the one that answers.
struct Shop {
    TestWorld t;
    explicit Shop(const std::string& balance = "40", bool isFree = false) {
        auto& s = game::Settings::current();
        s.company_api_base = kCompany;
        s.freecoin_image_base = kFreeImages;
        s.social_url = "https://social.test.invalid/quorvel";
        game::MainManager::isFree = isFree;
        On("getCoinInfo", FakeAnswer(balance));
        On("userSlotCheck", FakeAnswer("3"));
        On("consume_coin", FakeAnswer("ok"));
        On("set_slot", FakeAnswer("ok"));
        t.fake.on(kPartners,
                  FakeAnswer(R"({"data":[{"pkg":")" + kRhythm +
                             R"(","link":"https://store.test.invalid/rhythm","img":"rhythm.png"},)"
                             R"({"pkg":")" +
                             kPuzzle + R"(","link":"https://store.test.invalid/puzzle","img":"puzzle.png"}]})"));
        t.fake.onPrefix(kFreeImages, FakeAnswer(testing_support::FlatPng(56, 16, 120)));
        On("check_app_installed", FakeAnswer(R"({"data":[]})"));
        On("free_app_install", FakeAnswer("ok"));
        EXPECT_TRUE(t.load("Shop"));
        Settle();
    }
    // isFree is static and outlives the fixture, so it is put back here for whatever test runs
    // next.
    ~Shop() { game::MainManager::isFree = false; }
    // The rule keeps the pointer, not a copy of the text, so mode has to be a string literal or
    // something else that lives as long as the rule.
    void On(const char* mode, FakeAnswer answer) {
        t.fake.onMatch([mode](const FakeRequest& r) { return r.url.rfind(kTestApiBase, 0) == 0 && Mode(r, mode); },
                       std::move(answer));
    }
    std::size_t Sent(const char* mode) {
        std::size_t n = 0;
        // rfind with position 0 is a prefix test, and the bool adds 0 or 1. The requests made
        // while the scene loaded are counted too, so a test that cares about later ones takes the
        // count first and subtracts it.
        for (const auto& r : t.fake.requests()) n += r.url.rfind(kTestApiBase, 0) == 0 && Mode(r, mode);
        return n;
    }
    std::vector<FakeRequest> Claims() {
        std::vector<FakeRequest> out;
        for (const auto& r : t.fake.requests())
            if (r.isPost() && Mode(r, "free_app_install")) out.push_back(r);
        return out;
    }
    void Settle() { t.world.runFrames(20); }
    // Buys the way a player does: the first button opens the confirmation, whose title proves it
    // is the slot one, and Yes starts the purchase. The frames afterwards let the chain of
    // requests and answers run to its end.
    void BuySlot() {
        EXPECT_TRUE(t.press("SlotBuy"));
        EXPECT_EQ(t.widget<engine::scene::Label>("popup2_title")->text, "슬롯 구매");
        EXPECT_TRUE(t.press("Popup2Yes"));
        Settle();
    }
    // Returns "title / text" and closes the popup, so a second call gives empty text unless a new
    // popup has come up in between. Result below leaves its popup open for the test to press.
    std::string SharedPopup() {
        auto* p = t.find("KeepGoingObject/popup");
        if (!p->shownSelf()) return "";
        std::string s = t.widget<engine::scene::Label>("PopupTitle")->text + " / " +
                        t.widget<engine::scene::Label>("PopupText")->text;
        p->setShown(false);
        return s;
    }
    std::string Result() {
        return t.find("popup")->shownSelf() ? t.widget<engine::scene::Label>("popup_content")->text : "";
    }
    // False covers three cases: no entry of that name, an entry that is not visible, and a visible
    // one whose button is switched off.
    bool Pressable(const std::string& entry) {
        auto* n = t.find("FreeItemPos/" + entry);
        return n && n->shown() && n->get<engine::scene::Button>()->interactable;
    }
};

TEST(ShopSlots, EachStepOfAPurchase) {
    const std::string shortage = "코인 부족 / 보유하신 코인이 부족합니다. 코인을 충전해주세요.";
    const std::string network = "네트워크 / 네트워크가 원할하지 않습니다.";
    // A purchase runs balance, slot count, spend, add, and the three expected counts show where it
    // stopped. A balance of 11 is refused without a request, while 12 with 15 slots passes every
    // step (1, 1, 1). With 16 slots it stops after the count (1, 0, 0), and the line break in that
    // answer must not spoil the number.
    struct Case {
        // Not just a label: the row named "spend lost" is recognised by this text further down, so
        // renaming it changes what is expected.
        const char* what;
        std::string balance;
        FakeAnswer count, spend, add;
        std::size_t counts, spends, adds;
        std::string popup;
    } cases[] = {
        {"balance 11", "11", FakeAnswer("3"), FakeAnswer("ok"), FakeAnswer("ok"), 0, 0, 0, shortage},
        {"balance 12, 15 slots", "12", FakeAnswer("15"), FakeAnswer("ok"), FakeAnswer("ok"), 1, 1, 1,
         "구매 완료 / 슬롯구매가 완료되었습니다."},
        {"16 slots", "12", FakeAnswer("16\n"), FakeAnswer("ok"), FakeAnswer("ok"), 1, 0, 0,
         "슬롯 정보 / 보유하신 슬롯이 꽉찼습니다."},
        {"count not a number", "40", FakeAnswer("fail"), FakeAnswer("ok"), FakeAnswer("ok"), 1, 0, 0, network},
        {"count failed", "40", FakeAnswer(FakeTransport::status(502)), FakeAnswer("ok"), FakeAnswer("ok"), 1, 0, 0,
         network},
        {"spend refused", "40", FakeAnswer("3"), FakeAnswer("fail"), FakeAnswer("ok"), 1, 1, 0, shortage},
        {"spend lost", "40", FakeAnswer("3"), FakeAnswer(FakeTransport::transportError("reset")), FakeAnswer("ok"), 1,
         1, 0, network},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shop s(c.balance);
        EXPECT_EQ(game::CoinState::CurCoin, std::stoll(c.balance));
        s.On("userSlotCheck", c.count);
        s.On("consume_coin", c.spend);
        s.On("set_slot", c.add);
        // Taken after the fixture has loaded, so that a balance request from opening the scene is
        // not mistaken for the refresh after a purchase.
        std::size_t balances = s.Sent("getCoinInfo");
        s.BuySlot();
        EXPECT_EQ(s.Sent("userSlotCheck"), c.counts);
        EXPECT_EQ(s.Sent("consume_coin"), c.spends);
        EXPECT_EQ(s.Sent("set_slot"), c.adds);
        EXPECT_EQ(s.SharedPopup(), c.popup);
        // A spend the server took or refused shows the balance it has now.
        bool refreshed = c.spends == 1 && std::string(c.what) != "spend lost";
        // A refused spend expects one refresh as much as an accepted one does. A lost spend
        // expects none, and neither does a purchase that stopped before the spend.
        EXPECT_EQ(s.Sent("getCoinInfo") - balances, refreshed ? 1u : 0u);
    }
}

// The spend succeeded and the add did not, so the slot is paid for but missing. The next confirmed
// purchase must go straight to the add, and the one after that must run the full chain again.
TEST(ShopSlots, AFailedAddKeepsThePaidSlotForTheNextYes) {
    Shop s;
    s.On("set_slot", FakeAnswer("fail"));
    s.BuySlot();
    EXPECT_EQ(s.SharedPopup(), "슬롯 구매 / 슬롯을 추가하지 못했습니다. 다시 시도해주세요.");
    EXPECT_EQ(s.Sent("consume_coin"), 1u);

    // The retry asks only for the slot: the server holds the credit.
    s.On("set_slot", FakeAnswer("ok"));
    s.BuySlot();
    EXPECT_EQ(s.SharedPopup(), "구매 완료 / 슬롯구매가 완료되었습니다.");
    // The counts are totals for the whole test. Still one count check and one spend after two
    // confirmed purchases, but two adds, means the second purchase sent nothing except the add.
    EXPECT_EQ(s.Sent("userSlotCheck"), 1u);
    EXPECT_EQ(s.Sent("consume_coin"), 1u);
    EXPECT_EQ(s.Sent("set_slot"), 2u);

    // The next slot is paid again.
    s.BuySlot();
    EXPECT_EQ(s.Sent("userSlotCheck"), 2u);
    EXPECT_EQ(s.Sent("consume_coin"), 2u);
    for (const auto& r : s.t.fake.requests())
        if (r.isPost() && Mode(r, "consume_coin")) EXPECT_EQ(r.field("coin"), "12");
}

TEST(ShopSlots, NoPurchaseAfterNo) {
    Shop s;
    ASSERT_TRUE(s.t.press("SlotBuy"));
    ASSERT_TRUE(s.t.press("Popup2No"));
    // The frames give a purchase started by mistake the time to send its first request, which is
    // the slot count at this balance.
    s.Settle();
    EXPECT_FALSE(s.t.find("popup2")->shownSelf());
    EXPECT_EQ(s.Sent("userSlotCheck"), 0u);
}

TEST(ShopFree, TheListOpensWithEntriesNamedByPackage) {
    Shop s("40", /*isFree*/ true);
    // The scene has used the flag and cleared it, so opening the shop again later starts on the
    // item tab.
    EXPECT_FALSE(game::MainManager::isFree);
    EXPECT_TRUE(s.t.find("free")->shown());
    EXPECT_FALSE(s.t.find("shop")->shown());
    EXPECT_FALSE(s.t.find("DisablePanel")->shownSelf());
    EXPECT_TRUE(s.Pressable(kRhythm));
    EXPECT_TRUE(s.Pressable(kPuzzle));
    // The partner data says "puzzle.png"; the sprite takes the name without the extension.
    EXPECT_EQ(s.t.find("FreeItemPos/" + kPuzzle)->get<engine::scene::Image>()->spriteName(), "puzzle");
    // Shown again, the list is rebuilt, not added to, even when pressed while it loads.
    ASSERT_TRUE(s.t.press("FreeTab"));
    // Pressed again with no frames in between, so the first load is still open. One load at the
    // start and two presses make three partner requests, yet the list must end with two entries,
    // not four or six.
    ASSERT_TRUE(s.t.press("FreeTab"));
    s.Settle();
    EXPECT_EQ(s.t.find("FreeItemPos")->children().size(), 2u);
    EXPECT_EQ(s.t.fake.count(kPartners), 3u);
}

TEST(ShopFree, AnInstalledPartnerIsClaimedOnce) {
    Shop s("40", true);
    s.t.installedApps.setPackages({kRhythm});
    // Holding the answer keeps the claim open, which makes the "checking" text and the form sent
    // observable before the result replaces them.
    s.t.fake.hold(kTestApiBase + "update_coin.php");
    ASSERT_TRUE(s.t.press(kRhythm));
    s.t.world.runFrames(3);
    EXPECT_EQ(s.Result(), "확인 중입니다.");
    auto claims = s.Claims();
    ASSERT_EQ(claims.size(), 1u);
    const engine::net::FormFields want{
        {"mode", "free_app_install"}, {"uid", game::ServerTool::GetUID()}, {"item", kRhythm}};
    // The whole form is compared, so an additional field or a changed order fails as well.
    EXPECT_EQ(claims[0].form, want);

    // This drops the fixture's rules too. The balance and the reward list are asked for again once
    // the claim succeeds, so both get new answers before the held one is released: 60 instead of
    // 40, and the claimed app listed as rewarded.
    s.t.fake.clearRules();
    s.On("getCoinInfo", FakeAnswer("60"));
    s.On("check_app_installed", FakeAnswer(R"({"data":[{"item":")" + kRhythm + R"("}]})"));
    s.t.fake.answerPending(FakeTransport::ok("ok"));
    s.Settle();
    EXPECT_EQ(s.Result(), "[용돈 획득] 받고 더 열심히 해야 한다?");
    EXPECT_EQ(s.t.widget<engine::scene::Label>("popup_ok")->text, "확인");
    EXPECT_FALSE(s.Pressable(kRhythm));
    EXPECT_TRUE(s.Pressable(kPuzzle));
    EXPECT_EQ(game::CoinState::CurCoin, 60);
    // Its OK only closes the popup.
    ASSERT_TRUE(s.t.press("FreeOk"));
    EXPECT_FALSE(s.t.find("popup")->shownSelf());
    EXPECT_TRUE(s.t.device.openedUrls().empty());
}

TEST(ShopFree, AClaimThatIsRefusedOrLost) {
    // Only the exact text "ok" grants the reward. The "okay" row makes sure that an answer merely
    // starting with it is treated as a refusal. A transport failure gets the network text instead.
    const std::pair<FakeAnswer, std::string> cases[] = {
        {FakeAnswer("fail"), "이미 받았거나 받을 수 없는 용돈입니다."},
        {FakeAnswer("okay"), "이미 받았거나 받을 수 없는 용돈입니다."},
        {FakeAnswer(FakeTransport::transportError("timeout")), "네트워크가 원할하지 않습니다."},
    };
    for (const auto& [answer, text] : cases) {
        Shop s("40", true);
        s.t.installedApps.setPackages({kPuzzle});
        s.On("free_app_install", answer);
        std::size_t balances = s.Sent("getCoinInfo");
        ASSERT_TRUE(s.t.press(kPuzzle));
        s.Settle();
        EXPECT_EQ(s.Result(), text);
        // No coins were granted, so the balance is not asked for again, and the entry stays
        // pressable for another try.
        EXPECT_EQ(s.Sent("getCoinInfo"), balances);
        EXPECT_TRUE(s.Pressable(kPuzzle));
    }
}

TEST(ShopFree, APartnerNotInstalledOffersItsStorePage) {
    Shop s("40", true);
    ASSERT_TRUE(s.t.press(kPuzzle));
    s.Settle();
    EXPECT_EQ(s.Result(), kInstallFirst);
    EXPECT_EQ(s.t.widget<engine::scene::Label>("popup_ok")->text, "지금 설치");
    // The installed check happens on the device, so a missing app costs no claim request. OK then
    // opens the link that came with this partner's entry.
    EXPECT_EQ(s.Sent("free_app_install"), 0u);
    ASSERT_TRUE(s.t.press("FreeOk"));
    EXPECT_FALSE(s.t.find("popup")->shownSelf());
    EXPECT_EQ(s.t.device.openedUrls(), std::vector<std::string>{"https://store.test.invalid/puzzle"});
}

TEST(ShopFree, APartnerRewardedBeforeCannotBePressed) {
    struct Shopper : Shop {
        Shopper() : Shop("40", false) {}
    } s;
    // The scene opened on the item tab, so the lists have not been loaded yet and this answer is
    // in place for the first load. The "twitter" item belongs to no partner entry and must not
    // keep the next one from being matched.
    s.On("check_app_installed", FakeAnswer(R"({"data":[{"item":"twitter"},{"item":")" + kPuzzle + R"("}]})"));
    ASSERT_TRUE(s.t.press("FreeTab"));
    s.Settle();
    EXPECT_TRUE(s.Pressable(kRhythm));
    EXPECT_FALSE(s.Pressable(kPuzzle));
}

TEST(ShopFree, TheSocialPageRewardIsClaimedAsTwitter) {
    Shop s("40", true);
    ASSERT_TRUE(s.t.press("TwitterBtn"));
    s.Settle();
    EXPECT_EQ(s.t.device.openedUrls(), std::vector<std::string>{"https://social.test.invalid/quorvel"});
    auto claims = s.Claims();
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_EQ(claims.front().field("item"), "twitter");
    EXPECT_EQ(s.Result(), "[용돈 획득] 받고 더 열심히 해야 한다?");
    EXPECT_EQ(s.t.find("popup_title")->get<engine::scene::Label>()->text, "무료코인지급");

    // The first claim succeeded. The button still works after the popup is closed, and it is the
    // server that turns down the second claim.
    s.On("free_app_install", FakeAnswer("fail"));
    ASSERT_TRUE(s.t.press("FreeOk"));
    ASSERT_TRUE(s.t.press("TwitterBtn"));
    s.Settle();
    EXPECT_EQ(s.Result(), "이미 받았거나 받을 수 없는 용돈입니다.");
}

TEST(ShopFree, AFailedListLiftsTheBlocker) {
    struct Case {
        const char* what;
        // One of the two answers is broken per row while the other is a valid empty list, so the
        // popup can be traced to the broken one.
        FakeAnswer partners, rewards;
    } cases[] = {
        {"partners failed", FakeAnswer(FakeTransport::status(500)), FakeAnswer(R"({"data":[]})")},
        {"partners fail", FakeAnswer("fail"), FakeAnswer(R"({"data":[]})")},
        {"partners unreadable", FakeAnswer("<html>"), FakeAnswer(R"({"data":[]})")},
        {"rewards failed", FakeAnswer(R"({"data":[]})"), FakeAnswer(FakeTransport::transportError("refused"))},
        {"rewards fail", FakeAnswer(R"({"data":[]})"), FakeAnswer("fail")},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shop s;
        s.t.fake.on(kPartners, c.partners);
        s.On("check_app_installed", c.rewards);
        ASSERT_TRUE(s.t.press("FreeTab"));
        s.Settle();
        EXPECT_FALSE(s.t.find("DisablePanel")->shownSelf());
        EXPECT_EQ(s.SharedPopup(), "네트워크 / 네트워크가 원할하지 않습니다.");
        // The player can go on: back to the item tab.
        EXPECT_TRUE(s.t.press("ShopTab"));
    }
}

TEST(ShopFree, TheBlockerIsUpWhileTheListsLoad) {
    Shop s;
    // With the partner answer held, the load cannot finish and the blocker has to stay up.
    // Releasing an empty list still counts as success and takes it down.
    s.t.fake.hold(kPartners);
    ASSERT_TRUE(s.t.press("FreeTab"));
    s.t.world.runFrames(3);
    EXPECT_TRUE(s.t.find("DisablePanel")->shown());
    s.t.fake.clearRules();
    s.On("check_app_installed", FakeAnswer(R"({"data":[]})"));
    s.t.fake.answerPending(FakeTransport::ok(R"({"data":[]})"));
    s.Settle();
    EXPECT_FALSE(s.t.find("DisablePanel")->shownSelf());
}

TEST(ShopStart, OpensOnTheItemTabWithTheCoinPanelAndLeavesForMain) {
    // Both ways out, the Back button and the scene manager's back, must hide the coin panel and
    // ask for Main. No frame runs in between, so the scene change is still pending when it is
    // checked.
    for (bool key : {false, true}) {
        Shop s;
        EXPECT_TRUE(s.t.find("shop")->shown());
        EXPECT_FALSE(s.t.find("free")->shown());
        EXPECT_TRUE(s.t.find("KeepGoingObject/CoinState")->shown());
        EXPECT_EQ(s.t.fake.count(kPartners), 0u);
        if (key) s.t.world.scenes().back();
        else ASSERT_TRUE(s.t.press("Back"));
        EXPECT_FALSE(s.t.find("KeepGoingObject/CoinState")->shownSelf());
        EXPECT_EQ(s.t.world.scenes().pendingScene(), "Main");
    }
}

} // namespace
