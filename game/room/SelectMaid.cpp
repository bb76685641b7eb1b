// The character room: choosing a character, the item panel and its lists, backgrounds,
// buying, wearing, the side story and motions on demand.
#include "game/room/SelectMaid.h"

#include "engine/core/Log.h"
#include "engine/scene/Layout.h"
#include "engine/scene/NodeCopy.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/Prefs.h"
#include "game/assets/Instantiate_Model.h"
#include "game/characters/Costume.h"
#include "game/characters/Letters.h"
#include "game/characters/Motion.h"
#include "game/server/Coins.h"
#include "game/server/Endpoints.h"
#include "game/server/Request.h"
#include "game/server/ServerTool.h"
#include "game/startup/FadeAni.h"
#include "game/startup/InitManager.h"
#include "game/startup/MainManager.h"
#include "game/story/player/GetScript.h"
#include "game/story/progress/StoryManager.h"

#include <algorithm>

namespace game {

using engine::Task;
using namespace engine::scene;

namespace {

// Category ids double as tab names and as the "category" value sent to the server, so ClickTab,
// the list requests, the purchase form and MarkWorn all compare or send these same strings.
constexpr const char* kClothes = "clothes";
constexpr const char* kAccessory = "accessory";
constexpr const char* kBackground = "background";
// Serves both as a catalogue id and as the name of a sprite in SpriteLibrary: SetBgItem shows it
// without a download, and MarkWorn falls back to it when no background has been set.
constexpr const char* kDefaultBackground = "b_0";

// Entries are laid out in rows under ItemPos.
constexpr int kColumns = 4;
// Used as the margin at the top and left of the list as well as the space between entries.
constexpr float kGap = 16;

const Color kPortraitDimmed{150.0f / 255, 150.0f / 255, 150.0f / 255, 1};
const Color kPortraitChosen{1, 1, 1, 1};

engine::storage::Prefs& StoredPrefs() { return engine::storage::Prefs::current(); }

// Cuts an id at each underscore and keeps empty pieces: "a_3_p" gives {"a", "3", "p"}, "b_0" gives
// {"b", "0"}, and an empty id gives one empty piece. The result therefore has at least one
// element, but callers must check the size before reading the second or third.
std::vector<std::string> SplitId(const std::string& id) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        std::size_t at = id.find('_', from);
        parts.push_back(id.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return parts;
}

bool Contains(const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// The character number the server files a category under: backgrounds are shared (0).
std::string ServerCh(const std::string& category, const std::string& curCh) {
    return category == kBackground ? "0" : curCh;
}

// The plate is the part of an entry that is hidden to mark it as worn. A null entry passes through
// as null, so Plate(Entry(id)) can be written without a check in between.
Node* Plate(Node* entry) { return entry ? entry->child("Button") : nullptr; }

} // namespace

// Each string is the name its method is registered under, kept exactly as spelled in the method,
// "DeAcitveLoading" included. ClickPriceButton is not registered because AddEntry binds it to each
// entry directly, together with the price and the item.
void SelectMaid::describe(Operations<SelectMaid>& ops) {
    ops.add("SelectCharacter", &SelectMaid::SelectCharacter);
    ops.add("ClickArrowBtn", &SelectMaid::ClickArrowBtn);
    ops.add("ClickTab", &SelectMaid::ClickTab);
    ops.add("ClickBack", &SelectMaid::ClickBack);
    ops.add("SetBg", &SelectMaid::SetBg);
    ops.add("DeAcitveLoading", &SelectMaid::DeAcitveLoading);
    ops.add("ClickPurchaseOk", &SelectMaid::ClickPurchaseOk);
    ops.add("HidePopup", &SelectMaid::HidePopup);
    ops.add("ClickWearButton", &SelectMaid::ClickWearButton);
    ops.add("Acc_off", &SelectMaid::Acc_off);
    ops.add("UpgradeWearButton", &SelectMaid::UpgradeWearButton);
    ops.add("ShowSideStory", &SelectMaid::ShowSideStory);
    ops.add("PlayMotion", &SelectMaid::PlayMotion);
    ops.add("PlayBackMotion", &SelectMaid::PlayBackMotion);
}

// ---- life ---------------------------------------------------------------------------------

void SelectMaid::created() {
    ShopBox = &nodeNamed("ShopBox");
    Arrow = &nodeNamed("Arrow");
    Cover = &nodeNamed("Cover");
    ChBtn = &nodeNamed("ChBtn");
    Back = &nodeNamed("Back");
    ModelBox = &nodeNamed("ModelBox");
    CenterTarget = &nodeNamed("CenterTarget");
    ItemContents = &nodeNamed("ItemContents");
    ItemPos = &nodeNamed("ItemPos");
    ItemObj = &nodeNamed("ItemObj");
    BackgroundObj = &widget<Image>("BackgroundObj");
    clothes_tab = &widget<Image>("clothes_tab");
    acces_tab = &widget<Image>("acces_tab");
    bg_tab = &widget<Image>("bg_tab");
    loadingText = &nodeNamed("loadingText");
    LoadingObj = &nodeNamed("LoadingObj");
    for (int i = 0; i < kCharacters; ++i) {
        Node& portrait = nodeNamed("galleryImg" + std::to_string(i));
        galleryImg[std::size_t(i)] = &portrait;
        // The display names are the portraits' own labels.
        Label* name = nullptr;
        // The visit goes through the nodes under the portrait and keeps the first Label it meets;
        // later ones are ignored. A portrait without a label leaves its name as it was.
        portrait.visit([&](Node& n) {
            if (!name) name = n.get<Label>();
        });
        if (name) names[std::size_t(i)] = plainText(name->text);
    }
    nameText = &widget<Label>("nameText");
    SideStoryBtn = &nodeNamed("SideStoryBtn");
    UpgradeBtn = &nodeNamed("UpgradeBtn");
    // The room's own popups (the shared one is "KeepGoingObject/popup"; scene nodes come first).
    popup = &nodeNamed("popup");
    popup_title = &widget<Label>("popup_title");
    popup_content = &widget<Label>("popup_content");
    popup_ok = &nodeNamed("popup_ok");
    popup2 = &nodeNamed("popup2");
    popup2_title = &widget<Label>("popup2_title");
    popup2_content = &widget<Label>("popup2_content");
    popup2_ok = &widget<Label>("popup2_ok");
    popup2_no = &widget<Label>("popup2_no");
    // ItemObj is only the template for the list. It stays hidden, and AddEntry shows each copy
    // explicitly.
    ItemObj->setShown(false);
}

void SelectMaid::started() {
    Cover->setShown(true);
    popup->setShown(false);
    popup2->setShown(false);
    loadingText->setShown(true);
    UpgradeBtn->setShown(false);
    // No character is chosen yet: the button reflects character "1".
    ShowSideStoryButton(PrefOf("sideStory_"));
}

bool SelectMaid::back() {
    ClickBack();
    return true;
}

// Stored choices are kept per character by appending curCh to the prefix: with curCh "3", "hair_"
// reads the key "hair_3". The result depends on curCh at the moment of the call.
std::string SelectMaid::PrefOf(const std::string& prefix) const { return StoredPrefs().getString(prefix + curCh); }

// Gives null for an index out of range or while no Instantiate_Model exists, so callers must test
// the result before using it.
Node* SelectMaid::Maid(int index) const {
    if (index < 0 || index >= kCharacters || !Instantiate_Model::ins) return nullptr;
    return Instantiate_Model::ins->Maids[std::size_t(index)];
}

// Finds an entry by its item id, which AddEntry stores as the node's name. Entries already marked
// for destruction are passed over, because after a reload an old entry with the same id may still
// be among the children.
Node* SelectMaid::Entry(const std::string& item) const {
    for (const auto& child : ItemPos->children())
        if (child->name == item && !child->destroyRequested()) return child.get();
    return nullptr;
}

// ---- choosing, panel, tabs ----------------------------------------------------------------

void SelectMaid::SelectCharacter(int num) {
    if (num < 0 || num >= kCharacters) {
        engine::logWarning("SelectCharacter: no character " + std::to_string(num));
        return;
    }
    if (Node* before = Maid(beforeNum)) before->setShown(false);
    Node* maid = Maid(num);
    if (maid) maid->setShown(true);
    startTask(MotionPlay(maid ? maid->name : std::string()));
    // Must come before the PrefOf calls below, which build their keys from curCh; any later and
    // they would read the previous character's outfit and background.
    curCh = std::to_string(num + 1);
    for (Node* portrait : galleryImg) portrait->color = kPortraitDimmed;
    galleryImg[std::size_t(num)]->color = kPortraitChosen;
    // The seventh character carries the player's name.
    nameText->text = num == 6 ? InitManager::userName : names[std::size_t(num)];

    // These three remember what the character wore on being chosen. ClickWearButton and Acc_off
    // later copy them into the costume's init fields, so wearing something new does not change
    // them.
    iclo = PrefOf("clothes_");
    ihair = PrefOf("hair_");
    iface = PrefOf("face_");
    char letter = LetterOfNumber(curCh);
    if (RoomCostume* costume = RoomCostumeOf(std::string(1, letter))) {
        costume->init_clo = iclo;
        costume->init_hair = ihair;
        costume->init_face = iface;
    }
    std::string bg = PrefOf("background_");
    // Without a stored background the one on screen stays, and curBg keeps naming it, which is
    // what MarkWorn marks in the background list.
    if (!bg.empty()) {
        curBg = bg;
        ShowBackground(bg);
    }
    beforeNum = num;

    // The buttons and the list follow the character now shown, so a press never wears or
    // buys under another character's keys.
    ShowSideStoryButton(PrefOf("sideStory_"));
    UpgradeBtn->setShown(false);
    ClickTab(kClothes);
}

// Remembers the item whose story ShowSideStory will open; an empty id means there is none and
// hides the button.
void SelectMaid::ShowSideStoryButton(const std::string& item) {
    curSideStoryId = item;
    SideStoryBtn->setShown(!item.empty());
}

Task SelectMaid::MotionPlay(std::string motionName) {
    if (CharacterLetter(motionName))
        if (MotionPlayerBase* player = MotionPlayerOf(motionName)) player->ChangeMotion("", "1");
    // The co_await is what makes this function a coroutine, so it is needed even though nothing
    // follows it.
    co_await engine::nextFrame();
}

// Toggles the item panel. Closing it puts the panel and the model at their lower positions and
// brings back the cover, the character buttons and the back button; opening raises both and hides
// those three.
void SelectMaid::ClickArrowBtn() {
    bool wasOpen = open;
    open = !open;
    // Positions as y up (the layout's y runs down).
    auto place = [](Node* n, float x, float y) { n->rect.position = {x, -y}; };
    // The y values are written upwards and negated by place, so 130 is stored as -130 in the
    // layout.
    if (wasOpen) {
        place(ShopBox, 0, 130);
        Arrow->rect.rotation = 180;
        place(ModelBox, 0, 50);
        place(CenterTarget, 0, 0.15f * 100);
    } else {
        place(ShopBox, 0, 450);
        Arrow->rect.rotation = 0;
        place(ModelBox, 0, 150);
        place(CenterTarget, 0, 0);
    }
    Cover->setShown(wasOpen);
    ChBtn->setShown(wasOpen);
    Back->setShown(wasOpen);
}

// Repaints the three tabs, then loads the list of the chosen category. The accessory and
// background tabs also open the panel, while the clothes tab leaves it as it is, so
// SelectCharacter can use that tab without moving anything.
void SelectMaid::ClickTab(const std::string& name) {
    auto pictures = [&](const char* clothes, const char* acces, const char* bg) {
        clothes_tab->sprite = SpriteLibrary::get(clothes);
        acces_tab->sprite = SpriteLibrary::get(acces);
        bg_tab->sprite = SpriteLibrary::get(bg);
    };
    if (name == kClothes) {
        pictures("clothes_on", "acces_off", "bg_off");
    } else if (name == kAccessory || name == kBackground) {
        if (name == kAccessory) pictures("clothes_off", "acces_on", "bg_off");
        else pictures("clothes_off", "acces_off", "bg_on");
        // ClickArrowBtn only toggles, so the flag is set to closed first; the call then opens the
        // panel, whatever state it was in.
        open = false;
        ClickArrowBtn();
    }
    curCategory = name;
    LoadList(name);
}

// At most one list load runs at a time. The previous one is stopped first, otherwise a slow answer
// for an earlier tab could fill the list after a later tab was chosen.
void SelectMaid::LoadList(const std::string& category) {
    StopListLoad();
    m_listTask = startTask(GetUserMyMaid(ServerCh(category, curCh), category));
}

// m_listTask names whichever stage is running, the owned items or the catalogue, so one stop
// covers both. Zero means no load to stop.
void SelectMaid::StopListLoad() {
    if (m_listTask) stopTask(m_listTask);
    m_listTask = 0;
}

void SelectMaid::ClickBack() { SceneManager::current().load("Main"); }

void SelectMaid::SetBg(const std::string& bg) {
    ShowBackground(bg);
    curBg = bg;
}

void SelectMaid::DeAcitveLoading() { LoadingObj->setShown(false); }

// ---- the lists ----------------------------------------------------------------------------

Task SelectMaid::GetUserMyMaid(std::string ch, std::string category) {
    ItemContents->setShown(false);
    loadingText->setShown(true);
    Fields query{{"mode", "get_myquorvel"}, {"ch", ch}, {"category", category}, {"uid", ServerTool::GetUID()}};
    ServerAnswer answer(co_await ServerGet(Endpoint::GetMyRoom, query));
    if (answer.Failed("GetUserMyMaid", FailureEffect::NetworkPopup)) {
        loadingText->setShown(false);
        co_return;
    }
    // A "fail" answer does not end the load: no ids are added and the catalogue is still shown. A
    // malformed body is logged and treated the same way.
    if (!answer.Is("fail")) {
        const nlohmann::json* body = answer.Json("GetUserMyMaid");
        const nlohmann::json* data = body && body->is_object() && body->contains("data") ? &(*body)["data"] : nullptr;
        if (!data || !data->is_array()) {
            engine::logWarning("GetUserMyMaid: the answer has no \"data\" list");
        } else {
            for (const auto& id : *data) {
                if (id.is_string()) PurchaseMaid.push_back(id.get<std::string>());
                else if (id.is_number()) PurchaseMaid.push_back(id.dump());
                else engine::logWarning("GetUserMyMaid: an owned item that is not an id: " + id.dump());
            }
        }
    }
    // The catalogue goes on as the list load now running (a new tab stops it).
    m_listTask = startTask(InitManager::isAdmin ? GetInfoCh_Test(ch, category) : GetInfoCh(ch, category));
}

// Not a coroutine itself: it returns the task of BuildList, which holds its own copies of the
// strings.
Task SelectMaid::GetInfoCh(std::string ch, std::string category) { return BuildList(ch, category, false); }

Task SelectMaid::GetInfoCh_Test(std::string ch, std::string category) { return BuildList(ch, category, true); }

// Picture tasks are stopped before their entries are destroyed because each holds a raw pointer to
// its entry. The remembered plates belong to those entries too, so they are reset here; otherwise
// the next SwapMark would touch a destroyed node.
void SelectMaid::ClearList() {
    for (engine::TaskId id : m_thumbTasks) stopTask(id);
    m_thumbTasks.clear();
    for (const auto& child : ItemPos->children()) child->destroyLater();
    beforeObj = beforeObj_h = beforeObj_f = nullptr;
    SideStoryId.clear();
}

// Second stage of a list load: fetches the catalogue and turns each row into an entry. In test
// mode every item counts as owned, and neither price nor upgrade is read.
Task SelectMaid::BuildList(std::string ch, std::string category, bool test) {
    ClearList();
    const char* task = test ? "GetInfoCh_Test" : "GetInfoCh";
    Fields query{{"mode", test ? "get_info_test" : "get_info"}, {"ch", ch}, {"category", category}};
    ServerAnswer answer(co_await ServerGet(Endpoint::GetMyRoom, query));
    if (answer.Failed(task, FailureEffect::NetworkPopup)) {
        loadingText->setShown(false);
        co_return;
    }
    if (answer.Is("fail")) {
        engine::logWarning(std::string(task) + ": fail");
        co_return;
    }
    auto rows = answer.Rows(task);
    if (!rows) co_return;
    // The first outfit and the first background are everybody's.
    const bool firstIsFree = category == kClothes || category == kBackground;
    // The row number i decides both the place in the grid and the free first item. A row skipped
    // for lack of an item leaves its cell empty rather than moving the following entries up.
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const AnswerRow& row = (*rows)[i];
        CatalogueEntry e;
        auto item = row.Text("item");
        if (!item || item->empty()) {
            engine::logWarning(std::string(task) + ": element " + std::to_string(i) + " has no item");
            continue;
        }
        e.item = *item;
        e.isStory = row.Text("isStory").value_or("") == "true";
        if (test) {
            e.owned = true;
        } else {
            e.owned = (i == 0 && firstIsFree) || Contains(PurchaseMaid, e.item);
            if (!e.owned) {
                // A missing or negative price gives no price text, and AddEntry then makes the
                // entry unclickable. Zero is a valid price and shows as "0coin".
                if (auto price = row.Integer("price"); price && *price >= 0) e.price = std::to_string(*price);
                else engine::logWarning(std::string(task) + ": " + e.item + " has no price: not for sale");
            }
            auto upgrade = row.Integer("upgrade");
            if (!upgrade && row.Has("upgrade"))
                engine::logWarning(std::string(task) + ": " + e.item + " has an upgrade that is not a number");
            // Only a value above 1 makes an item upgradable: a missing or unreadable field counts
            // as 1 and gives false, while 2 gives true.
            e.upgrade = upgrade.value_or(1) > 1;
        }
        AddEntry(e, int(i));
    }
    loadingText->setShown(false);
    ItemContents->setShown(true);
    callLater(0.5, [this] { DeAcitveLoading(); });
    // Has to follow the loop, because the worn items are looked up among the entries just added.
    MarkWorn(category);
}

// Builds one list entry from a copy of the template. An owned item wears on click, an unowned one
// with a price opens the purchase question, and the rest do nothing.
void SelectMaid::AddEntry(const CatalogueEntry& e, int index) {
    Node& entry = ItemPos->addChild(copyNode(*ItemObj));
    entry.name = e.item;
    entry.setShown(true);
    entry.rect.scale = {1, 1};
    // Rows of kColumns from the top left of the list.
    const Vec2 size = ItemObj->rect.size;
    entry.rect.anchorMin = entry.rect.anchorMax = {0, 0};
    entry.rect.pivot = {0, 0};
    // With a template of 100 by 120, index 5 falls in column 1 of row 1: x is 16 + 1 * 116 = 132
    // and y is 16 + 1 * 136 = 152. The height needed below is 16 + 2 * 136 = 288, which includes a
    // gap under the last row.
    entry.rect.position = {kGap + float(index % kColumns) * (size.x + kGap),
                           kGap + float(index / kColumns) * (size.y + kGap)};
    const float height = kGap + float(index / kColumns + 1) * (size.y + kGap);
    if (ItemPos->rect.size.y < height) ItemPos->rect.size.y = height;
    if (auto* scroll = ItemContents->get<ScrollView>(); scroll && scroll->contentHeight() < height)
        scroll->setContentHeight(height);

    Node* lock = entry.child("lock");
    Label* text = nullptr;
    if (Node* plate = Plate(&entry))
        if (Node* t = plate->child("Text")) text = t->get<Label>();
    Button* button = entry.get<Button>();
    if (!button) button = &entry.add<Button>();
    // The task id is kept so that ClearList can stop the download before the entry it writes to is
    // gone.
    m_thumbTasks.push_back(startTask(SetItemThumb(e.item, &entry)));

    // The click handlers capture copies, because e belongs to the loop in BuildList and is gone by
    // the time the player presses.
    const std::string item = e.item;
    if (e.owned) {
        entry.color.a = 1;
        if (lock) lock->setShown(false);
        if (text) text->text = "착용";
        button->onClick.listen([this, item](const std::string&) { ClickWearButton(item); });
        if (e.isStory) SideStoryId.push_back(item);
        // ClearList empties SideStoryId but not UpgradeId, so the check keeps an id from being
        // added again at every reload.
        if (e.upgrade && !Contains(UpgradeId, item)) UpgradeId.push_back(item);
    } else if (!e.price.empty()) {
        if (text) text->text = e.price + "coin";
        const std::string price = e.price;
        button->onClick.listen([this, price, item](const std::string&) { ClickPriceButton(price, item); });
    } else {
        if (text) text->text.clear();
        button->interactable = false;
    }
}

// One worn mark per kind: the stored item of each kind the list shows.
void SelectMaid::MarkWorn(const std::string& category) {
    auto mark = [&](const std::string& item, Node*& remembered) {
        Node* entry = Entry(item);
        Node* lock = entry ? entry->child("lock") : nullptr;
        if (!entry || (lock && lock->shownSelf())) return; // not listed, or not owned
        SwapMark(remembered, Plate(entry));
    };
    if (category == kClothes) {
        std::string worn = PrefOf("clothes_");
        // An empty stored outfit stands for the base outfit, which ClickWearButton saves as an
        // empty string, so the real id has to be worked out before the entry can be found.
        if (worn.empty()) worn = BaseOutfitId(LetterOfNumber(curCh));
        mark(worn, beforeObj);
    } else if (category == kAccessory) {
        mark(PrefOf("hair_"), beforeObj_h);
        mark(PrefOf("face_"), beforeObj_f);
    } else if (category == kBackground) {
        mark(curBg.empty() ? kDefaultBackground : curBg, beforeObj);
    }
}

// Moves a worn mark by showing the old plate and hiding the new one. The order matters when both
// are the same plate: it must end hidden. A null plate just removes the old mark.
void SelectMaid::SwapMark(Node*& remembered, Node* plate) {
    if (remembered) remembered->setShown(true);
    if (plate) plate->setShown(false);
    remembered = plate;
}

// The entry must stay alive until the download ends, which ClearList ensures by stopping this task
// first. A failed download leaves the template's picture in place.
Task SelectMaid::SetItemThumb(std::string param, Node* item) {
    std::string url = InitManager::assetUrl + "myquorvel/" + param + ".png";
    engine::net::HttpResponse response = co_await FetchUrl(url);
    auto sprite = PictureFromAnswer(response, url, "SetItemThumb");
    if (!sprite) co_return;
    if (Image* image = item->get<Image>()) image->sprite = sprite;
}

void SelectMaid::ShowBackground(const std::string& bg) {
    // Only the background asked for last is shown.
    if (m_bgTask) stopTask(m_bgTask);
    m_bgTask = startTask(SetBgItem(bg));
}

// The default background comes from the sprite library at once and without a fade. Others are
// downloaded, and the old picture stays until the new one is ready or for good if it fails.
Task SelectMaid::SetBgItem(std::string param) {
    if (param == kDefaultBackground) {
        BackgroundObj->sprite = SpriteLibrary::get(kDefaultBackground);
        co_return;
    }
    std::string url = InitManager::assetUrl + "myquorvel/bg/" + param + ".png";
    engine::net::HttpResponse response = co_await FetchUrl(url);
    auto sprite = PictureFromAnswer(response, url, "SetBgItem");
    if (!sprite) co_return;
    BackgroundObj->sprite = sprite;
    if (FadeAni::ins) FadeAni::ins->StartFadeAnim();
}

// ---- buying -------------------------------------------------------------------------------

void SelectMaid::ClickPriceButton(const std::string& price, const std::string& item) {
    if (m_purchasing) {
        engine::logInfo("ClickPriceButton: a purchase is running");
        return;
    }
    selectedPrice = price;
    selectedItem = item;
    // What the save will send, whatever the room shows when the answers come.
    m_asking = PaidItem{item, ServerCh(curCategory, curCh), curCategory, price};
    if (curCategory == kClothes) popup2_title->text = "의상 구매";
    else if (curCategory == kBackground) popup2_title->text = "배경 구매";
    else if (curCategory == kAccessory) popup2_title->text = "장식 구매";
    popup2_content->text = "이거 살 거야?";
    popup2_ok->text = "응, 살래";
    popup2_no->text = "아니";
    popup2->setShown(true);
}

// Starts the purchase: CheckCoinInfo checks the balance, ConsumeCoin takes the coins and
// SavePurchaseItem records the item. An item already paid for goes straight to the last step, so
// it is not charged twice.
void SelectMaid::ClickPurchaseOk() {
    popup2->setShown(false);
    if (!m_asking || m_purchasing) return;
    PaidItem purchase = *m_asking;
    // Clearing the question and raising m_purchasing before a task starts makes a second press do
    // nothing. Each way out of the chain must lower the flag again, or no further purchase could
    // begin.
    m_asking.reset();
    m_purchasing = true;
    if (std::find(paidNotSaved.begin(), paidNotSaved.end(), purchase) != paidNotSaved.end()) {
        // Paid on an earlier try: the server holds the credit, only the save is missing.
        ShowProgress("구매 진행중", "구매 진행중입니다.\n 잠시만 기다려주세요.", false);
        startTask(SavePurchaseItem(purchase));
        return;
    }
    startTask(CheckCoinInfo(purchase));
}

void SelectMaid::HidePopup() {
    popup->setShown(false);
    popup2->setShown(false);
}

// With ok false the popup has no confirm button, so the step that ends the wait has to replace the
// text or hide the popup.
void SelectMaid::ShowProgress(const std::string& title, const std::string& content, bool ok) {
    popup_title->text = title;
    popup_content->text = content;
    popup_ok->setShown(ok);
    popup->setShown(true);
}

Task SelectMaid::CheckCoinInfo(PaidItem purchase) {
    CoinBalance balance = co_await QueryCoinBalance();
    auto price = ParseDecimal(purchase.price);
    // This check must come first because the comparison below dereferences both values. The
    // warning is logged only when an answer arrived but could not be used.
    if (!balance.answered || !balance.coins || !price) {
        if (balance.answered) engine::logWarning("CheckCoinInfo: the balance is not a number: " + balance.text);
        ShowNetworkPopup();
        m_purchasing = false;
        co_return;
    }
    // An exact balance is enough: 12 coins buy an item priced 12, 11 do not.
    if (*balance.coins < *price) {
        engine::logInfo("코인 부족");
        ShowCoinShortage();
        m_purchasing = false;
        co_return;
    }
    engine::logInfo("코인 충분");
    startTask(ConsumeCoin(purchase));
    ShowProgress("구매 진행중", "구매 진행중입니다.\n 잠시만 기다려주세요.", false);
}

Task SelectMaid::ConsumeCoin(PaidItem purchase) {
    // CheckCoinInfo has already turned away a price that cannot be parsed, so the fallback of 0 is
    // not reached through that path.
    long long price = ParseDecimal(purchase.price).value_or(0);
    SpendResult spent = ReadSpendAnswer(co_await ConsumeCoinRequest(price));
    if (spent == SpendResult::Taken) {
        // Recorded before the save is attempted, so if the save fails, the next try finds the
        // payment and skips the coin steps.
        paidNotSaved.push_back(purchase);
        startTask(SavePurchaseItem(purchase));
        co_return;
    }
    m_purchasing = false;
    if (spent == SpendResult::Refused) {
        ShowProgress(std::string(kCoinShortTitle), std::string(kCoinShortText), true);
    } else {
        popup->setShown(false);
        ShowNetworkPopup();
    }
}

Task SelectMaid::SavePurchaseItem(PaidItem purchase) {
    Fields form{{"mode", "set_mymaid"},          {"uid", ServerTool::GetUID()}, {"ch", purchase.ch},
                {"category", purchase.category}, {"item", purchase.item},       {"price", purchase.price}};
    ServerAnswer answer(co_await ServerPost(Endpoint::GetMyRoom, std::move(form)));
    // The chain ends here whether or not the save worked, so the flag is lowered before either
    // outcome is handled.
    m_purchasing = false;
    // On failure the purchase stays in paidNotSaved, which is what lets a repeated purchase go
    // directly to the save.
    if (answer.Failed("SavePurchaseItem") || !answer.Is("ok")) {
        if (!answer.Body().empty()) engine::logWarning("SavePurchaseItem: fail");
        ShowProgress("구매 실패", "구매를 완료하지 못했습니다. 다시 시도해주세요.", true);
        co_return;
    }
    paidNotSaved.erase(std::remove(paidNotSaved.begin(), paidNotSaved.end(), purchase), paidNotSaved.end());
    // Reloads the tab now open, which may differ from the one the item was bought in; the fresh
    // owned list turns a bought item into a wearable one.
    LoadList(curCategory);
    ShowProgress("구매 완료", "의상구매가 완료되었습니다.", true);
}

// ---- wearing ------------------------------------------------------------------------------

void SelectMaid::ClickWearButton(const std::string& param) {
    auto& p = StoredPrefs();
    std::vector<std::string> parts = SplitId(param);
    if (curCategory == kBackground) {
        p.setString("background_" + curCh, param);
        ShowBackground(param);
        curBg = param;
    } else {
        if (parts.size() < 3) {
            engine::logWarning("ClickWearButton: not an item id: " + param);
            return;
        }
        const std::string& number = parts[1];
        const std::string& kind = parts[2];
        RoomCostume* costume = RoomCostumeOf(parts[0]);
        if (kind == "p") {
            const std::string key = "clothes_" + curCh;
            // Read before the key is overwritten below, so the costume keeps the outfit worn until
            // now.
            if (costume) costume->before_clo = p.getString(key);
            if (number == "1") {
                if (costume) costume->init_clo = iclo;
                // Outfit number 1 is the base outfit and is stored as an empty string; MarkWorn
                // turns that back into an id with BaseOutfitId.
                p.setString(key, "");
            } else {
                p.setString(key, param);
            }
        } else if (kind == "h" || kind == "f") {
            const std::string key = (kind == "h" ? "hair_" : "face_") + curCh;
            if (costume) (kind == "h" ? costume->before_hair : costume->before_face) = p.getString(key);
            p.setString(key, param);
        }
        if (curCategory == kAccessory) {
            if (kind == "h") SwapMark(beforeObj_h, Plate(Entry(param)));
            if (kind == "f") SwapMark(beforeObj_f, Plate(Entry(param)));
        }
    }
    if (curCategory == kClothes || curCategory == kBackground) SwapMark(beforeObj, Plate(Entry(param)));

    // Wearing anything without a side story clears the character's side story.
    if (Contains(SideStoryId, param)) {
        p.setString("sideStory_" + curCh, param);
        ShowSideStoryButton(param);
    } else {
        p.setString("sideStory_" + curCh, "");
        SideStoryBtn->setShown(false);
    }
    if (Contains(UpgradeId, param)) {
        // UpgradeWearButton acts on this id, so it is set before the button can be pressed.
        curUpgradeId = param;
        UpgradeBtn->setShown(true);
    } else {
        UpgradeBtn->setShown(false);
    }
}

// Takes off hair and face items together. The stored values are copied to the costume's before
// fields first, since the keys are emptied right after.
void SelectMaid::Acc_off() {
    auto& p = StoredPrefs();
    if (RoomCostume* costume = RoomCostumeOf(std::string(1, LetterOfNumber(curCh)))) {
        costume->init_hair = ihair;
        costume->init_face = iface;
        costume->before_hair = p.getString("hair_" + curCh);
        costume->before_face = p.getString("face_" + curCh);
    }
    p.setString("hair_" + curCh, "");
    p.setString("face_" + curCh, "");
    if (beforeObj_h) beforeObj_h->setShown(true);
    if (beforeObj_f) beforeObj_f->setShown(true);
    // Their plates are shown again, so nothing is marked; with null here the next SwapMark has no
    // old plate to restore.
    beforeObj_h = beforeObj_f = nullptr;
}

// Only outfits, kind p, can be upgraded. The choice is stored under the item id itself, with the
// value "2", not under a key of the character.
void SelectMaid::UpgradeWearButton() {
    std::vector<std::string> parts = SplitId(curUpgradeId);
    if (parts.size() < 3 || parts[2] != "p") return;
    StoredPrefs().setString(curUpgradeId, "2");
    engine::logInfo("UpgradeWearButton: " + curUpgradeId);
}

// Fills the static story state that must be in place before the Story scene loads. For character
// "2" and the item "a_3_p" the episode is "3" and the asset path "s-2-3". An empty id splits into
// one part and is refused, as is a number that is not decimal.
void SelectMaid::ShowSideStory() {
    std::vector<std::string> parts = SplitId(curSideStoryId);
    if (parts.size() < 3 || !ParseDecimal(parts[1])) {
        engine::logWarning("ShowSideStory: no side story in \"" + curSideStoryId + "\"");
        return;
    }
    const std::string& episode = parts[1];
    StoryManager::story = "side";
    StoryManager::ch = curCh;
    StoryManager::ep = episode;
    StoryManager::assetUrl = "s-" + curCh + "-" + episode;
    MainManager::NewStart = false;
    // The story starts at its first line on an empty stage.
    GetScript::touchCount = 0;
    GetScript::curPlace.clear();
    GetScript::curBg.clear();
    GetScript::curSound.clear();
    GetScript::curSub.clear();
    GetScript::curCh.clear();
    GetScript::curClothes.clear();
    SceneManager::current().load("Story");
}

void SelectMaid::PlayMotion(const std::string& motionFile) {
    char letter = LetterOfNumber(curCh);
    if (MotionPlayerBase* player = MotionPlayerOf(std::string(1, letter)))
        player->ChangeMotion(std::string(1, letter), motionFile);
    // Each request schedules its own return to idle.
    callLater(2, [this] { PlayBackMotion(); });
}

// The letter is taken from curCh when this runs, so a delayed call addresses the character chosen
// at that moment.
void SelectMaid::PlayBackMotion() {
    char letter = LetterOfNumber(curCh);
    if (MotionPlayerBase* player = MotionPlayerOf(std::string(1, letter)))
        player->ChangeMotion(std::string(1, letter), "1");
}

} // namespace game
