// The main screen "Main": a new game from the prologue, continuing a save slot, the way to
// the shop, gallery, character room and settings, the balance, and the question before
// quitting. Its class-wide choices are read by other scenes.
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/AudioPlayer.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"
#include "game/story/progress/SlotList.h"

#include <string>

namespace game {

class MainManager : public engine::scene::ControllerOf<MainManager> {
public:
    static void describe(engine::scene::Operations<MainManager>& ops);

    // ---- class-wide choices ----
    static inline bool NewStart = true;     // the story scene starts a new game from the prologue
    static inline std::string Lang = "ko";  // story language; anything else selects the global calls
    static inline bool isFree = false;      // the shop opens on its free-coin section
    // The title picture shown on this screen (set by the app from its resources).
    static inline std::string titlePicturePath;

    // ---- the screen ----
    engine::scene::Node* SettingUI = nullptr;
    engine::scene::Node* LoadUI = nullptr;
    engine::scene::Node* popup = nullptr;
    engine::scene::Label* popupTitleText = nullptr;
    engine::scene::Label* popupContentText = nullptr;
    engine::scene::Node* popup2 = nullptr;
    engine::scene::Label* popup2TitleText = nullptr;
    engine::scene::Label* popup2ContentText = nullptr;
    engine::scene::Label* popup2Yes = nullptr;  // the answer labels of the question
    engine::scene::Label* popup2No = nullptr;
    engine::scene::Button* popup2YesButton = nullptr;
    engine::scene::Node* NetworkPopup = nullptr;
    engine::scene::Label* CoinText = nullptr;
    engine::scene::AudioPlayer* mainAudio = nullptr;
    SlotList slotObj;

    std::string popup2_param;  // what the question asks: "load", "quit" or empty
    int loadIndex = 0;
    std::string fname;         // asset-key prefix of the last loaded story

    void created() override;
    void started() override;
    // The back key asks before quitting.
    bool back() override;

    // ---- controls ----
    void GoScene(const std::string& name);
    void ShowLoadPopup(int index);
    void ClickPopup2Yes();
    void CancelStory();
    void Clickback();
    void ShowFreeShop();
    void ExitPopup();
    void ClosePopup();
    void Exit();
    void GoStory();

    void CheckStateStory();
    void LoadStory();

private:
    engine::Task CheckCoinInfo();
    engine::Task GetStoryInfo(int slot, std::string lang);
    void ShowMessage(const std::string& title, const std::string& text);
    void AskLoad();
    void OpenScene(const std::string& name);
    bool m_loading = false;  // a story-info request is out: a second "yes" waits for it
};

// The stand-in of a screen that is not built yet: it says so and leads back to "Main".
class ComingSoon : public engine::scene::ControllerOf<ComingSoon> {
public:
    static void describe(engine::scene::Operations<ComingSoon>& ops);
    void Back();
};

} // namespace game
