// The character room ("MyMaid"): one of the seven characters shown in front of a room
// background, and a sliding item panel with three tabs (clothes, accessories, backgrounds).
// It lists the catalogue of the open tab with the items the player owns, buys items with
// coins, wears them (the worn items live in the preference store per character, where the
// room costume controllers read them every frame), takes accessories off, starts the side
// story of a worn outfit and plays motions on demand.
//
// One list at a time: a new tab or character cancels the list load still running, and only
// the background asked for last is shown. A purchase whose coins were spent but whose save
// failed is kept for the run, so asking again sends only the save (the server keeps the
// credit of the spend).
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace game {

class SelectMaid : public engine::scene::ControllerOf<SelectMaid> {
public:
    static void describe(engine::scene::Operations<SelectMaid>& ops);

    static constexpr int kCharacters = 7;

    // A purchase whose coins were spent but whose save has not succeeded yet.
    struct PaidItem {
        std::string item, ch, category, price;
        bool operator==(const PaidItem&) const = default;
    };
    // Kept for the run (across visits of the room), so a retry never pays twice.
    static inline std::vector<PaidItem> paidNotSaved;

    // ---- the shown character and the list ----
    int beforeNum = 0;                     // index of the character shown now
    std::string curCh = "1";               // its number "1" … "7"
    std::string curCategory = "clothes";   // the open tab
    std::string curBg;                     // the background shown now
    bool open = false;                     // the item panel is raised
    std::vector<std::string> PurchaseMaid; // owned ids as the server reports them (only appended)
    std::vector<std::string> SideStoryId;  // owned side-story items of the list shown
    std::vector<std::string> UpgradeId;    // owned items with an upgraded version (only appended)
    std::string iclo, ihair, iface;        // worn when the character was chosen
    // Label plates of the entries shown as worn: clothes or background, hair, face.
    engine::scene::Node* beforeObj = nullptr;
    engine::scene::Node* beforeObj_h = nullptr;
    engine::scene::Node* beforeObj_f = nullptr;

    // ---- buying, side story, upgrade ----
    std::string selectedPrice, selectedItem;
    std::string curSideStoryId;
    std::string curUpgradeId;

    // ---- widgets ----
    engine::scene::Node* ShopBox = nullptr;
    engine::scene::Node* Arrow = nullptr;
    engine::scene::Node* Cover = nullptr;
    engine::scene::Node* ChBtn = nullptr;
    engine::scene::Node* Back = nullptr;
    engine::scene::Node* ModelBox = nullptr;
    engine::scene::Node* CenterTarget = nullptr;
    engine::scene::Node* ItemContents = nullptr;
    engine::scene::Node* ItemPos = nullptr;
    engine::scene::Node* ItemObj = nullptr; // the entry template (kept hidden)
    engine::scene::Image* BackgroundObj = nullptr;
    engine::scene::Image* clothes_tab = nullptr;
    engine::scene::Image* acces_tab = nullptr;
    engine::scene::Image* bg_tab = nullptr;
    engine::scene::Node* loadingText = nullptr;
    engine::scene::Node* LoadingObj = nullptr;
    std::array<engine::scene::Node*, kCharacters> galleryImg{};
    engine::scene::Label* nameText = nullptr;
    std::array<std::string, kCharacters> names; // display names, from the portraits' labels
    engine::scene::Node* SideStoryBtn = nullptr;
    engine::scene::Node* UpgradeBtn = nullptr;
    engine::scene::Node* popup = nullptr;
    engine::scene::Label* popup_title = nullptr;
    engine::scene::Label* popup_content = nullptr;
    engine::scene::Node* popup_ok = nullptr;
    engine::scene::Node* popup2 = nullptr;
    engine::scene::Label* popup2_title = nullptr;
    engine::scene::Label* popup2_content = nullptr;
    engine::scene::Label* popup2_ok = nullptr;
    engine::scene::Label* popup2_no = nullptr;

    void created() override;
    void started() override;
    bool back() override;

    // ---- choosing, panel, tabs ----
    // num 0 … 6: shows that character, reads its worn items, opens its clothes list.
    void SelectCharacter(int num);
    void ClickArrowBtn();
    // "clothes", "accessory" or "background": opens that list.
    void ClickTab(const std::string& name);
    void ClickBack();
    // Shows background `bg` and makes it the current one.
    void SetBg(const std::string& bg);
    void DeAcitveLoading();

    // ---- buying ----
    void ClickPriceButton(const std::string& price, const std::string& item);
    void ClickPurchaseOk();
    void HidePopup();

    // ---- wearing ----
    void ClickWearButton(const std::string& param);
    void Acc_off();
    void UpgradeWearButton();
    void ShowSideStory();
    void PlayMotion(const std::string& motionFile);
    void PlayBackMotion();

    // ---- request tasks ----
    engine::Task GetUserMyMaid(std::string ch, std::string category);
    engine::Task GetInfoCh(std::string ch, std::string category);
    engine::Task GetInfoCh_Test(std::string ch, std::string category);
    engine::Task SetItemThumb(std::string param, engine::scene::Node* item);
    engine::Task SetBgItem(std::string param);
    engine::Task MotionPlay(std::string motionName);
    engine::Task CheckCoinInfo(PaidItem purchase);
    engine::Task ConsumeCoin(PaidItem purchase);
    engine::Task SavePurchaseItem(PaidItem purchase);

    // The room model of slot 0 … 6 (placed by the model placer); null when absent.
    engine::scene::Node* Maid(int index) const;
    // The list entry of an item id; null when the list shown has none.
    engine::scene::Node* Entry(const std::string& item) const;

private:
    struct CatalogueEntry {
        std::string item;
        bool owned = false;
        std::string price; // empty: not for sale
        bool isStory = false;
        bool upgrade = false;
    };
    // Opens the list of `category` for the shown character (ch 0 for backgrounds).
    void LoadList(const std::string& category);
    void StopListLoad();
    void ShowBackground(const std::string& bg);
    void ClearList();
    engine::Task BuildList(std::string ch, std::string category, bool test);
    void AddEntry(const CatalogueEntry& e, int index);
    void MarkWorn(const std::string& category);
    void SwapMark(engine::scene::Node*& remembered, engine::scene::Node* plate);
    void ShowProgress(const std::string& title, const std::string& content, bool ok);
    void ShowSideStoryButton(const std::string& item);
    std::string PrefOf(const std::string& prefix) const;

    engine::TaskId m_listTask = 0; // the owned-items / catalogue chain running now
    engine::TaskId m_bgTask = 0;   // the background download running now
    std::vector<engine::TaskId> m_thumbTasks;
    std::optional<PaidItem> m_asking; // the purchase the question popup asks about
    bool m_purchasing = false;        // a purchase chain runs (the room popup is up)
};

} // namespace game
