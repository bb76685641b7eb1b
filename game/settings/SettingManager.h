// The settings panel, the same in "Main" and "Story": music and effect volumes and the text
// speed (class-wide for the players, stored in the preferences), the paid name change, the
// support actions (copy the id or the support address, open the social page or the board), and
// the reading aids of its accessibility page (text size, high contrast, read-aloud, the
// player's voice).
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"

#include <string>

namespace game {

class SettingManager : public engine::scene::ControllerOf<SettingManager> {
public:
    static void describe(engine::scene::Operations<SettingManager>& ops);

    // ---- class-wide: read by the sound players and the story player ----
    static inline float BackVolume = 1;               // music, 0..1
    static inline float EffectVolume = 1;             // effects, 0..1
    static inline std::string ScriptSpeed = "normal"; // "fast", "normal" or "slow"
    // 12 coins were taken for a name change the server has not stored yet (this run): the next
    // confirmed name is sent without a second spend; the server keeps the paid credit.
    static inline bool paidNameChange = false;
    static constexpr long long kNameChangeCost = 12;
    // Reading aids, read by the story player.
    static inline float TextSize = 1;                 // 1, 1.25 or 1.5 times the layout's text
    static inline bool HighContrast = false;          // the text box opaque, white on black
    static inline bool ReadAloud = false;             // lines and answers are spoken
    static inline std::string PlayerVoice = "middle"; // "low", "middle" or "high"

    // The stored volumes, speed and reading aids as the class-wide values, when a run starts.
    static void LoadStored();
    static void LoadReadingAids();

    // ---- widgets ----
    engine::scene::Slider* backvolslider = nullptr;
    engine::scene::Slider* effectvolslider = nullptr;
    engine::scene::Image* fastbtn = nullptr;
    engine::scene::Image* normalbtn = nullptr;
    engine::scene::Image* slowbtn = nullptr;
    engine::scene::Label* placeholder = nullptr;
    engine::scene::Label* version = nullptr;
    engine::scene::Node* NickPopup = nullptr;
    engine::scene::InputField* firstField = nullptr;
    engine::scene::InputField* lastField = nullptr;
    engine::scene::Node* username_popup = nullptr;
    engine::scene::Node* settingPopup = nullptr;
    engine::scene::Node* SettingUI = nullptr;
    engine::scene::Node* AccessPanel = nullptr;
    engine::scene::Toggle* contrastToggle = nullptr;
    engine::scene::Toggle* readAloudToggle = nullptr;

    // ---- what is being edited ----
    float backvol = 1, effectvol = 1;
    std::string s_speed;
    std::string f, l; // the two parts of the name entered

    void created() override;
    void started() override;

    void BgmSlider(float value);
    void EffectSlider(float value);
    void SaveSetting();
    void SetSpeed(const std::string& speed);
    void ShowSavePopup();
    void ShowNickPopup();
    void HideNickPopup();
    void SetNickName();
    void ChangeName();
    void UsernamePopupOk();
    void UsernamePopupCancel();
    void CopyText();
    void CopyEmail();
    void OpenSite(const std::string& name);
    // The panel's own close button (a screen's back action closes it too).
    void ClosePanel();
    // The accessibility page; each choice there is stored at once.
    void ShowAccessPanel();
    void HideAccessPanel();
    void SetTextSize(float size);
    void SetHighContrast(bool on);
    void SetReadAloud(bool on);
    void SetPlayerVoice(const std::string& voice);

    engine::Task CheckCoinInfo();
    engine::Task ChangeUserName(std::string first, std::string last);

private:
    void TintSpeed(const std::string& speed);
    void ShowReadingAids();
    void NameNotChanged(const std::string& title, const std::string& text);
};

} // namespace game
