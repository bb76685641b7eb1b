// The main screen "Main": a new game from the prologue, continuing a save slot, the way to
// the shop, gallery, character room and settings, the balance, and the question before
// quitting. Its class-wide choices are read by other scenes.
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/AudioPlayer.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"
#include "game/story/progress/SlotLoader.h"

#include <string>

namespace game {

class MainManager : public engine::scene::ControllerOf<MainManager>, public SlotLoader {
public:
    static void describe(engine::scene::Operations<MainManager>& ops);

    // ---- class-wide choices ----
    static inline bool NewStart = true;     // the story scene starts a new game from the prologue
    static inline std::string Lang = "ko";  // story language; anything else selects the global calls
    static inline bool isFree = false;      // the shop opens on its free-coin section
    // The title picture shown on this screen (set by the app from its resources).
    static inline std::string titlePicturePath;

    // ---- the screen ----
    // (the load list and its popups are the SlotLoader's)
    engine::scene::Node* SettingUI = nullptr;
    engine::scene::Node* NetworkPopup = nullptr;
    engine::scene::Label* CoinText = nullptr;
    engine::scene::AudioPlayer* mainAudio = nullptr;

    void created() override;
    void started() override;
    // The back key asks before quitting.
    bool back() override;

    // ---- controls ----
    // (ShowLoadPopup, ClickPopup2Yes, CancelStory and ClosePopup are the SlotLoader's)
    void GoScene(const std::string& name);
    void Clickback();
    void ShowFreeShop();
    void ExitPopup();
    void Exit();
    void GoStory();

private:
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
