// The main screen "Main": a new game from the prologue, continuing a save slot, the way to
// the shop, gallery, character room and settings, the balance, and the question before
// quitting. Its class-wide choices are read by other scenes.
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/AudioPlayer.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"
#include "game/startup/GuidePager.h"
#include "game/story/progress/SlotLoader.h"

#include <ctime>
#include <string>
#include <vector>

namespace game {

class MainManager : public engine::scene::ControllerOf<MainManager>, public SlotLoader, public GuidePager {
public:
    static void describe(engine::scene::Operations<MainManager>& ops);

    // ---- class-wide choices ----
    static inline bool NewStart = true;    // the story scene starts a new game from the prologue
    static inline std::string Lang = "ko"; // story language; anything else selects the global calls
    static inline bool isFree = false;     // the shop opens on its free-coin section
    // The title picture shown on this screen (set by the app from its resources).
    static inline std::string titlePicturePath;

    // ---- the screen ----
    // (the load list and its popups are the SlotLoader's)
    engine::scene::Node* SettingUI = nullptr;
    engine::scene::Node* NetworkPopup = nullptr;
    engine::scene::Label* CoinText = nullptr;
    engine::scene::AudioPlayer* mainAudio = nullptr;

    // ---- notice bar, news box, languages, FAQ (MainNotice.cpp, MainNews.cpp, MainLanguage.cpp) ----
    engine::scene::Label* newsbar = nullptr; // the notice bar's text
    std::string notice;                      // the layout's notice (else the bar's layout text)
    engine::scene::Node* NewsBox = nullptr;
    engine::scene::Node* ItemPos = nullptr; // the banner items
    engine::scene::Node* ItemObj = nullptr; // hidden template of one banner item
    engine::scene::Toggle* DayOffToggle = nullptr;
    bool dayoff = false; // the toggle's state: keep the box closed today
    engine::scene::Node* LangPanel = nullptr;
    engine::scene::Node* LangBg = nullptr;
    engine::scene::Node* LangPos = nullptr; // the language items, named by their state
    engine::scene::Node* langObj = nullptr; // hidden template of one language item
    // The local date the news box reads; 0: the device clock.
    static inline std::time_t dateOverride = 0;

    void created() override;
    void started() override;
    // The back key asks before quitting.
    bool back() override;

    // ---- controls ----
    // (ShowLoadPopup, ClickPopup2Yes, CancelStory and ClosePopup are the SlotLoader's;
    // OnGuide, NextGuide, PrevioisGuide and CloseGuide the GuidePager's)
    void GoScene(const std::string& name);
    void Clickback();
    void ShowFreeShop();
    void ExitPopup();
    void Exit();
    void GoStory();

    void GetNotice_Ios();
    void ShowNoticePopup();
    void ShowNewsPopup();
    void DayOffCheck();
    void HideNewsBox();
    void Get_News(const std::string& mode);
    void ClickBanner(const std::string& url);
    void GoFaq();
    void GetGlobalList();
    void SelectLanguage(const std::string& state);
    void OpenLangPanel();
    // Asks for the balance again (after a change made on this screen, such as an attendance reward).
    void RefreshCoin();

private:
    static void DescribeNotice(engine::scene::Operations<MainManager>& ops);
    static void DescribeNews(engine::scene::Operations<MainManager>& ops);
    static void DescribeLanguages(engine::scene::Operations<MainManager>& ops);
    void BindNotice();
    void BindNews();
    void BindLanguages();
    engine::Task GetNotice(std::string mode);
    engine::Task NewsRequest(std::string mode);
    engine::Task SetBanner(std::string param, std::string item);
    engine::Task GlobalListRequest();
    engine::Task SetLangImg(std::string param, std::string item);
    engine::Task SetItemPicture(std::string url, engine::scene::Node& container, std::string item, std::string task);
    void ClearItems(engine::scene::Node& container, std::vector<engine::TaskId>& pictureTasks);
    bool DayOffToday() const;
    std::vector<engine::TaskId> m_bannerTasks, m_langTasks;
    engine::TaskId m_newsTask = 0, m_langTask = 0;
    bool m_askLanguage = false; // the language button asked: the panel opens with the list

    engine::Task CheckCoinInfo();
    void OpenScene(const std::string& name);
};

// The stand-in of a screen that is not built yet: it says so and leads back to "Main".
class ComingSoon : public engine::scene::ControllerOf<ComingSoon> {
public:
    static void describe(engine::scene::Operations<ComingSoon>& ops);
    void Back();
};

} // namespace game
