// The shop scene: extra save slots bought with coins (item tab) and free coins for partner
// apps installed or the social page followed (free-coin tab).
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"

#include <string>
#include <vector>

namespace game {

class ShopManager : public engine::scene::ControllerOf<ShopManager> {
public:
    static void describe(engine::scene::Operations<ShopManager>& ops);

    static constexpr long long kSlotPrice = 12;
    static constexpr long long kMostSlotsBeforeBuying = 15; // a purchase needs at most this many owned

    // ---- widgets ----
    engine::scene::Node* shop = nullptr;
    engine::scene::Node* free = nullptr;
    engine::scene::Node* DisablePanel = nullptr;
    engine::scene::Node* popup = nullptr;
    engine::scene::Label* popup_title = nullptr;
    engine::scene::Label* popup_content = nullptr;
    engine::scene::Label* popup_ok = nullptr;
    engine::scene::Node* popup2 = nullptr;
    engine::scene::Label* popup2_title = nullptr;
    engine::scene::Label* popup2_content = nullptr;
    engine::scene::Node* FreeItemObj = nullptr; // the template of one partner entry
    engine::scene::Node* FreeItemPos = nullptr; // the entries' container

    // ---- state ----
    std::string ClickItemName;    // the item whose purchase question is open
    std::string PkgName, PkgLink; // the partner the player was sent to install
    bool paidSlot = false;        // coins were taken for a slot the server has not added yet

    void created() override;
    void started() override;
    bool back() override;

    void ShowShop();
    void ShowFree();
    void ShowPopup2(const std::string& n);
    void OkPopup2();
    void HidePopup2();
    void BuyItem();
    void AddItem(const std::string& item);
    void CheckInstalled(const std::string& n, const std::string& link);
    void OpenUrl();
    void OpenTwitter(const std::string& url);
    void ClickBack();

    engine::Task CheckUserSlotCount();
    engine::Task ConsumeCoin(long long coin, std::string item);
    engine::Task AddSlot();
    engine::Task GetFreeCoinList(std::string platform);
    engine::Task SetFreeImg(std::string param, std::string item);
    engine::Task CheckAppInstalled();
    engine::Task Free_app(std::string item);

private:
    void ShowResult(const std::string& text, const std::string& ok);
    void ClearEntries();
    void RefreshCoin();
    std::vector<engine::TaskId> m_pictureTasks; // of the entries on screen
    engine::TaskId m_listTask = 0;              // the partner list being loaded
};

} // namespace game
