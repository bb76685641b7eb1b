// The shop: slot purchases and free coins. The server keeps the balance, the slots and the
// rewards already given; the shop only asks and shows.
#include "game/collection/ShopManager.h"

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/scene/NodeCopy.h"
#include "engine/scene/SceneManager.h"
#include "game/collection/FreeAppInstall.h"
#include "game/server/CoinState.h"
#include "game/server/Coins.h"
#include "game/server/Endpoints.h"
#include "game/server/Request.h"
#include "game/server/ServerTool.h"
#include "game/server/Settings.h"
#include "game/startup/MainManager.h"

namespace game {

using engine::Task;
using namespace engine::scene;

namespace {

// Sells save slots for coins and hands out free coins, with the server deciding both. A purchase
// runs from ShowPopup2 and OkPopup2 through BuyItem, CheckUserSlotCount and ConsumeCoin to
// AddSlot, and paidSlot remembers a payment whose slot has not been added yet. The free tab is
// built by GetFreeCoinList, after which CheckAppInstalled greys out rewards already taken.
// Pressing an entry either claims it through Free_app or asks for the installation first, with
// PkgName telling OpenUrl whether there is a page to open.
const std::string kFreeTitle = "무료코인지급";
const std::string kRewarded = "[용돈 획득] 받고 더 열심히 해야 한다?";
const std::string kChecking = "확인 중입니다.";
const std::string kRefused = "이미 받았거나 받을 수 없는 용돈입니다.";
const std::string kNetwork = "네트워크가 원할하지 않습니다.";
const std::string kInstallFirst =
    "<size=26>[용돈 획득 실패] 용돈이 필요하다면 먼저 해 줄 일이 있다!</size> \n <size=23><color=#ffa500ff>※앱 설치 후 "
    "재인증 해주세요</color></size>";

void NetworkPopup() { ShowSharedPopup("네트워크", kNetwork); }

} // namespace

void ShopManager::describe(Operations<ShopManager>& ops) {
    ops.add("ShowShop", &ShopManager::ShowShop);
    ops.add("ShowFree", &ShopManager::ShowFree);
    ops.add("ShowPopup2", &ShopManager::ShowPopup2);
    ops.add("OkPopup2", &ShopManager::OkPopup2);
    ops.add("HidePopup2", &ShopManager::HidePopup2);
    ops.add("OpenUrl", &ShopManager::OpenUrl);
    ops.add("OpenTwitter", &ShopManager::OpenTwitter);
    ops.add("ClickBack", &ShopManager::ClickBack);
}

void ShopManager::created() {
    shop = &nodeNamed("shop");
    free = &nodeNamed("free");
    DisablePanel = &nodeNamed("DisablePanel");
    popup = &nodeNamed("popup");
    popup_title = &widget<Label>("popup_title");
    popup_content = &widget<Label>("popup_content");
    popup_ok = &widget<Label>("popup_ok");
    popup2 = &nodeNamed("popup2");
    popup2_title = &widget<Label>("popup2_title");
    popup2_content = &widget<Label>("popup2_content");
    FreeItemObj = &nodeNamed("FreeItemObj");
    FreeItemPos = &nodeNamed("FreeItemPos");
    // The template stays hidden; GetFreeCoinList shows each copy.
    FreeItemObj->setShown(false);
    if (CoinState::ins) CoinState::ins->ShowCoinState();
}

void ShopManager::started() {
    DisablePanel->setShown(false);
    // The item tab unless the main screen asked for free coins.
    if (MainManager::isFree) ShowFree();
    else ShowShop();
    // Cleared once used, so the next visit opens on the item tab unless free coins are asked for
    // again.
    MainManager::isFree = false;
    RefreshCoin();
}

bool ShopManager::back() {
    ClickBack();
    return true;
}

void ShopManager::RefreshCoin() {
    if (CoinState::ins) CoinState::ins->RefreshCoin();
}

void ShopManager::ShowShop() {
    shop->setShown(true);
    free->setShown(false);
}

// free is not shown here: GetFreeCoinList shows it once its entries are built.
void ShopManager::ShowFree() {
    shop->setShown(false);
    // One list at a time: a second press while one loads starts it over.
    if (m_listTask) stopTask(m_listTask);
    m_listTask = startTask(GetFreeCoinList("android"));
}

// ---- slots ----------------------------------------------------------------------------------

void ShopManager::ShowPopup2(const std::string& n) {
    // Kept for BuyItem, which runs only after the player confirms. A name other than "slot" leaves
    // the popup's texts as they were and buys nothing.
    ClickItemName = n;
    if (n == "slot") {
        popup2_title->text = "슬롯 구매";
        popup2_content->text = "슬롯을 추가하시겠습니까?";
    }
    popup2->setShown(true);
}

void ShopManager::OkPopup2() {
    popup2->setShown(false);
    BuyItem();
}

void ShopManager::HidePopup2() {
    popup2->setShown(false);
    popup->setShown(false);
}

void ShopManager::BuyItem() {
    if (ClickItemName != "slot") return;
    // Paid before and not added: the server holds the credit, so only the slot is asked for.
    if (paidSlot) {
        startTask(AddSlot());
        return;
    }
    // The remembered balance only saves a useless request; ConsumeCoin still handles a refusal
    // when the server's balance is lower.
    if (CoinState::CurCoin >= kSlotPrice) startTask(CheckUserSlotCount());
    else ShowCoinShortage(kSlotCoinShortText);
}

// Asks for the slot count before any coins are taken, so a player whose slots are full is not
// charged.
Task ShopManager::CheckUserSlotCount() {
    Fields query;
    query.emplace_back("mode", "userSlotCheck");
    query.emplace_back("uid", ServerTool::GetUID());
    ServerAnswer answer(co_await ServerGet(Endpoint::SetProceed, query));
    if (answer.Failed("CheckUserSlotCount", FailureEffect::NetworkPopup)) co_return;
    auto count = answer.Number();
    if (!count) {
        engine::logWarning("CheckUserSlotCount: not a count: " + answer.Trimmed().substr(0, 60));
        NetworkPopup();
        co_return;
    }
    // The largest count that still allows a purchase is kMostSlotsBeforeBuying itself; one more is
    // refused.
    if (*count > kMostSlotsBeforeBuying) {
        ShowSharedPopup("슬롯 정보", "보유하신 슬롯이 꽉찼습니다.");
        co_return;
    }
    co_await ConsumeCoin(kSlotPrice, ClickItemName);
}

// item is the task's own copy, so a change of ClickItemName during the payment does not alter what
// is being bought.
Task ShopManager::ConsumeCoin(long long coin, std::string item) {
    SpendResult spent = co_await SpendCoins(coin, CoinCheck::Remembered);
    switch (spent) {
    case SpendResult::Taken:
        // Set before the slot is requested. If AddSlot then fails, the flag stays true and the
        // next BuyItem goes straight to AddSlot without paying again.
        paidSlot = item == "slot";
        RefreshCoin();
        AddItem(item);
        break;
    case SpendResult::Short:
    case SpendResult::Refused:
        // The balance shown was older than the server's: show the shortage and the real one.
        ShowCoinShortage(kSlotCoinShortText);
        RefreshCoin();
        break;
    // Neither the balance nor paidSlot is touched here.
    case SpendResult::Failed: NetworkPopup(); break;
    }
}

void ShopManager::AddItem(const std::string& item) {
    if (item == "slot") startTask(AddSlot());
}

// Both early returns leave paidSlot as it is, so a slot already paid for can be asked for again;
// only an "ok" clears it.
Task ShopManager::AddSlot() {
    Fields query;
    query.emplace_back("mode", "set_slot");
    query.emplace_back("uid", ServerTool::GetUID());
    query.emplace_back("service", ServerTool::Service());
    ServerAnswer answer(co_await ServerGet(Endpoint::UpdateCoin, query));
    if (answer.Failed("AddSlot", FailureEffect::NetworkPopup)) co_return;
    engine::logInfo("AddSlot: " + answer.Trimmed());
    if (!answer.Is("ok")) {
        ShowSharedPopup("슬롯 구매", "슬롯을 추가하지 못했습니다. 다시 시도해주세요.");
        co_return;
    }
    paidSlot = false;
    ShowSharedPopup("구매 완료", "슬롯구매가 완료되었습니다.");
}

// ---- free coins -----------------------------------------------------------------------------

void ShopManager::ClearEntries() {
    // The picture tasks find their entry by name, so one left running could put an old picture on
    // a new entry of the same package.
    for (engine::TaskId id : m_pictureTasks) stopTask(id);
    m_pictureTasks.clear();
    while (!FreeItemPos->children().empty()) FreeItemPos->children().back()->detach();
}

Task ShopManager::GetFreeCoinList(std::string platform) {
    // Covers the tab until the list is settled: the failure path below hides the panel itself,
    // otherwise CheckAppInstalled does it at its end.
    DisablePanel->setShown(true);
    ClearEntries();
    Fields query;
    query.emplace_back("mode", "get_app");
    query.emplace_back("app", ServerTool::Service());
    query.emplace_back("platform", platform);
    ServerAnswer answer(
        co_await FetchUrl(Settings::current().company_api_base + "get_freecoin.php?" + engine::net::formEncode(query)));
    // A failed request, a "fail" answer and unreadable rows all end as nullopt and share one error
    // path. An empty list is not an error and shows an empty tab.
    auto rows = answer.Failed("GetFreeCoinList") || answer.Is("fail") ? std::nullopt : answer.Rows("GetFreeCoinList");
    if (!rows) {
        if (answer.Is("fail")) engine::logWarning("GetFreeCoinList: fail");
        DisablePanel->setShown(false);
        NetworkPopup();
        co_return;
    }
    float y = 0;
    for (const AnswerRow& row : *rows) {
        std::string pkg = row.Text("pkg").value_or("");
        std::string link = row.Text("link").value_or("");
        std::string img = row.Text("img").value_or("");
        // The package name is the entry's node name and the item sent with the claim, so a row
        // without one cannot be used. Skipping it leaves no gap, as y has not moved.
        if (pkg.empty()) {
            engine::logWarning("GetFreeCoinList: an entry without a package");
            continue;
        }
        Node& entry = FreeItemPos->addChild(copyNode(*FreeItemObj));
        entry.name = pkg;
        entry.setShown(true);
        entry.rect.scale = Vec2{1, 1};
        // Added to the template's own position. Entries 100 high get offsets of 0, 116 and 232,
        // the 16 being the space between them.
        entry.rect.position.y += y;
        y += entry.rect.size.y + 16;
        if (!entry.get<Button>()) entry.add<Button>();
        // The listener keeps its own copies of pkg and link, since the row does not outlive this
        // task.
        entry.get<Button>()->onClick.listen([this, pkg, link](const std::string&) { CheckInstalled(pkg, link); });
        // Pictures load side by side without holding up the list; their ids are kept so that
        // ClearEntries can stop them.
        if (!img.empty()) m_pictureTasks.push_back(startTask(SetFreeImg(img, pkg)));
    }
    free->setShown(true);
    // The tab is already visible, but DisablePanel stays up until the taken entries are marked.
    co_await CheckAppInstalled();
}

Task ShopManager::SetFreeImg(std::string param, std::string item) {
    std::string url = Settings::current().freecoin_image_base + engine::net::percentEncode(param);
    auto response = co_await FetchUrl(url);
    auto sprite = PictureFromAnswer(response, url, "SetFreeImg");
    // Looked up only after the download, because the list may have been rebuilt meanwhile and a
    // node pointer taken earlier could be stale.
    Node* entry = FreeItemPos->child(item);
    if (!sprite || !entry) co_return;
    if (auto* im = entry->get<Image>()) im->sprite = sprite;
    else entry->add<Image>().sprite = sprite;
}

// Runs after the list is built and again after each granted reward. It only switches entries off;
// they become pressable again when the list is rebuilt.
Task ShopManager::CheckAppInstalled() {
    DisablePanel->setShown(true);
    Fields query;
    query.emplace_back("mode", "check_app_installed");
    query.emplace_back("uid", ServerTool::GetUID());
    ServerAnswer answer(co_await ServerGet(Endpoint::UpdateCoin, query));
    if (answer.Failed("CheckAppInstalled", FailureEffect::NetworkPopup)) {
        DisablePanel->setShown(false);
        co_return;
    }
    if (answer.Is("fail")) {
        engine::logWarning("CheckAppInstalled: fail");
        NetworkPopup();
    } else if (auto rows = answer.Rows("CheckAppInstalled")) {
        for (const AnswerRow& row : *rows) {
            std::string item = row.Text("item").value_or("");
            engine::logInfo("CheckAppInstalled: " + item);
            // Its reward is taken already.
            if (Node* entry = item.empty() ? nullptr : FreeItemPos->child(item)) {
                if (auto* b = entry->get<Button>()) b->interactable = false;
                entry->color = Color{0.55f, 0.55f, 0.55f, entry->color.a}; // shown as taken
            }
        }
    } else {
        NetworkPopup();
    }
    DisablePanel->setShown(false);
}

// One popup serves every stage of a claim, so the result replaces the "checking" text in place.
void ShopManager::ShowResult(const std::string& text, const std::string& ok) {
    popup_title->text = kFreeTitle;
    popup_content->text = text;
    popup_ok->text = ok;
    popup->setShown(true);
}

void ShopManager::CheckInstalled(const std::string& n, const std::string& link) {
    if (FreeAppInstall::IsAppInstalled(n)) {
        // An empty PkgName makes OpenUrl just close the popup; the other branch stores the package
        // and its link so that the same call opens the page.
        PkgName.clear();
        ShowResult(kChecking, "확인");
        startTask(Free_app(n));
    } else {
        // Nothing is claimed here. After installing, the player presses the entry again and then
        // takes the branch above.
        PkgName = n;
        PkgLink = link;
        ShowResult(kInstallFirst, "지금 설치");
    }
}

void ShopManager::OpenUrl() {
    // The link is opened only while PkgName is set, and the popup closes whether or not that
    // worked.
    if (!PkgName.empty() && !engine::device::Device::current().openUrl(PkgLink))
        engine::logWarning("OpenUrl: the store page could not be opened: " + PkgLink);
    popup->setShown(false);
}

void ShopManager::OpenTwitter(const std::string& url) {
    // A layout entry may pass its own address; an empty one falls back to the configured page.
    const std::string& page = url.empty() ? Settings::current().social_url : url;
    if (!engine::device::Device::current().openUrl(page)) engine::logWarning("OpenTwitter: cannot open " + page);
    // Forgets a package left from an earlier press, so confirming this popup does not open its
    // page.
    PkgName.clear();
    ShowResult(kChecking, "확인");
    startTask(Free_app("twitter"));
}

// item is a package name, or "twitter" for the social reward. Failures go through ShowResult,
// because the popup is already open with the "checking" text and has to be updated.
Task ShopManager::Free_app(std::string item) {
    Fields form;
    form.emplace_back("mode", "free_app_install");
    form.emplace_back("uid", ServerTool::GetUID());
    form.emplace_back("item", item);
    ServerAnswer answer(co_await ServerPost(Endpoint::UpdateCoin, std::move(form)));
    if (answer.Failed("Free_app")) {
        ShowResult(kNetwork, "확인");
        co_return;
    }
    if (!answer.Is("ok")) {
        engine::logWarning("Free_app: fail (" + item + ")");
        ShowResult(kRefused, "확인");
        co_return;
    }
    engine::logInfo("Free_app: ok (" + item + ")");
    ShowResult(kRewarded, "확인");
    RefreshCoin();
    // Fetches the taken list again, so the entry just rewarded turns grey and cannot be pressed.
    co_await CheckAppInstalled();
}

void ShopManager::ClickBack() {
    // The coin display was shown in created and is hidden again before the scene changes.
    if (CoinState::ins) CoinState::ins->HideCoinState();
    SceneManager::current().load("Main");
}

} // namespace game
