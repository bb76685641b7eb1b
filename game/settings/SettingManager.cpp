// The settings panel. See SettingManager.h.
#include "game/settings/SettingManager.h"

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/storage/Prefs.h"
#include "game/server/Coins.h"
#include "game/server/Endpoints.h"
#include "game/server/NameRule.h"
#include "game/server/Request.h"
#include "game/server/ServerTool.h"
#include "game/server/Settings.h"
#include "game/startup/InitManager.h"
#include "game/startup/PopupManager.h"

#include <cmath>
#include <utility>

namespace game {

using engine::Task;
using engine::storage::Prefs;
using namespace engine::scene;

namespace {

constexpr Color kChosen{1, 1, 1, 1};
constexpr Color kOther{0.5f, 0.5f, 0.5f, 1};
constexpr const char* kNameTitle = "이름변경";

// The accepted words are also the stored ones, so these tests serve both for choices made in the
// panel and for values read from the store.
bool IsSpeed(const std::string& s) { return s == "fast" || s == "normal" || s == "slow"; }
bool IsVoice(const std::string& s) { return s == "low" || s == "middle" || s == "high"; }

// The three text sizes and the buttons that choose them.
constexpr std::pair<float, const char*> kTextSizes[] = {
    {1.0f, "textSize100"}, {1.25f, "textSize125"}, {1.5f, "textSize150"}};
constexpr std::pair<const char*, const char*> kVoices[] = {
    {"low", "voiceLow"}, {"middle", "voiceMiddle"}, {"high", "voiceHigh"}};

// A stored size that is not one of the three (an older or edited store) reads as the layout's.
float KnownTextSize(float size) {
    // The tolerance absorbs rounding in the stored number, and the table's own value is returned:
    // 1.2501 reads as exactly 1.25. The sizes lie 0.25 apart, so at most one can match.
    for (auto [known, button] : kTextSizes)
        if (std::abs(size - known) < 0.01f) return known;
    return 1.0f;
}

// Switches are stored as text. Only "true" is on; a missing key or another word is off.
bool StoredSwitch(const char* key) { return Prefs::current().getString(key, "false") == "true"; }

// A volume not stored (or stored as something else) is full.
float StoredVolume(const char* key) { return Prefs::current().getFloat(key, 1); }

} // namespace

void SettingManager::describe(Operations<SettingManager>& ops) {
    ops.add("BgmSlider", &SettingManager::BgmSlider);
    ops.add("EffectSlider", &SettingManager::EffectSlider);
    ops.add("SaveSetting", &SettingManager::SaveSetting);
    ops.add("SetSpeed", &SettingManager::SetSpeed);
    ops.add("ShowSavePopup", &SettingManager::ShowSavePopup);
    ops.add("ShowNickPopup", &SettingManager::ShowNickPopup);
    ops.add("HideNickPopup", &SettingManager::HideNickPopup);
    ops.add("SetNickName", &SettingManager::SetNickName);
    ops.add("ChangeName", &SettingManager::ChangeName);
    ops.add("UsernamePopupOk", &SettingManager::UsernamePopupOk);
    ops.add("UsernamePopupCancel", &SettingManager::UsernamePopupCancel);
    ops.add("CopyText", &SettingManager::CopyText);
    ops.add("CopyEmail", &SettingManager::CopyEmail);
    ops.add("OpenSite", &SettingManager::OpenSite);
    ops.add("ClosePanel", &SettingManager::ClosePanel);
    ops.add("ShowAccessPanel", &SettingManager::ShowAccessPanel);
    ops.add("HideAccessPanel", &SettingManager::HideAccessPanel);
    ops.add("SetTextSize", &SettingManager::SetTextSize);
    ops.add("SetHighContrast", &SettingManager::SetHighContrast);
    ops.add("SetReadAloud", &SettingManager::SetReadAloud);
    ops.add("SetPlayerVoice", &SettingManager::SetPlayerVoice);
}

// Fills the values in effect from the store and touches no widget. The panel's working values
// (backvol, effectvol, s_speed) are separate and reach these through SaveSetting.
void SettingManager::LoadStored() {
    BackVolume = StoredVolume("backvol");
    EffectVolume = StoredVolume("effectvol");
    // The current speed is the fallback, so a missing key or an unknown word leaves ScriptSpeed as
    // it is.
    const std::string speed = Prefs::current().getString("scriptspeed", ScriptSpeed);
    if (IsSpeed(speed)) ScriptSpeed = speed;
    LoadReadingAids();
}

void SettingManager::LoadReadingAids() {
    TextSize = KnownTextSize(Prefs::current().getFloat("textsize", 1));
    HighContrast = StoredSwitch("highcontrast");
    ReadAloud = StoredSwitch("readaloud");
    const std::string voice = Prefs::current().getString("playervoice", "middle");
    // Unlike the script speed, an unknown voice does not keep the earlier value but falls back to
    // "middle".
    PlayerVoice = IsVoice(voice) ? voice : "middle";
}

void SettingManager::created() {
    backvolslider = &widget<Slider>("backvolslider");
    effectvolslider = &widget<Slider>("effectvolslider");
    fastbtn = &widget<Image>("fastbtn");
    normalbtn = &widget<Image>("normalbtn");
    slowbtn = &widget<Image>("slowbtn");
    placeholder = &widget<Label>("placeholder");
    version = &widget<Label>("version");
    NickPopup = &nodeNamed("NickPopup");
    firstField = &widget<InputField>("firstField");
    lastField = &widget<InputField>("lastField");
    username_popup = &nodeNamed("username_popup");
    settingPopup = &nodeNamed("settingPopup");
    SettingUI = &nodeNamed("SettingUI");
    AccessPanel = &nodeNamed("AccessPanel");
    contrastToggle = &widget<Toggle>("contrastToggle");
    readAloudToggle = &widget<Toggle>("readAloudToggle");

    // InitManager::userName is the confirmed name. The label may show a new one during a change
    // and is set back from here when the change does not go through.
    placeholder->text = InitManager::userName;
    version->text = ServerTool::Version();
    username_popup->setShown(false);
}

void SettingManager::started() {
    // The sliders show the stored values without reporting a move.
    backvol = StoredVolume("backvol");
    effectvol = StoredVolume("effectvol");
    // A reported move would pass through BgmSlider as if the player had dragged the slider.
    backvolslider->setValueWithoutNotify(backvol);
    effectvolslider->setValueWithoutNotify(effectvol);
    const Prefs& prefs = Prefs::current();
    s_speed = prefs.hasKey("scriptspeed") ? prefs.getString("scriptspeed") : "normal";
    TintSpeed(s_speed);
    ShowReadingAids();
}

// A move changes only the working value. It takes effect and is stored when SaveSetting runs;
// closing the panel does not do that.
void SettingManager::BgmSlider(float value) { backvol = value; }

void SettingManager::EffectSlider(float value) { effectvol = value; }

// Copies the working values into the ones in effect and writes both volumes and the speed
// together, with one save at the end.
void SettingManager::SaveSetting() {
    BackVolume = backvol;
    EffectVolume = effectvol;
    Prefs& prefs = Prefs::current();
    // The speed is still empty if neither started() nor SetSpeed has set it. The stored one is
    // then taken, so that an empty word does not overwrite it.
    if (s_speed.empty()) s_speed = prefs.getString("scriptspeed", ScriptSpeed);
    ScriptSpeed = s_speed;
    prefs.setFloat("backvol", backvol);
    prefs.setFloat("effectvol", effectvol);
    prefs.setString("scriptspeed", s_speed);
    prefs.save();
}

void SettingManager::TintSpeed(const std::string& speed) {
    if (!IsSpeed(speed)) return; // an unknown stored value leaves the layout's tints
    fastbtn->node().color = speed == "fast" ? kChosen : kOther;
    normalbtn->node().color = speed == "normal" ? kChosen : kOther;
    slowbtn->node().color = speed == "slow" ? kChosen : kOther;
}

void SettingManager::SetSpeed(const std::string& speed) {
    TintSpeed(speed);
    s_speed = speed;
    // This stores the volumes too, so choosing a speed also commits slider moves not saved until
    // then.
    SaveSetting();
}

void SettingManager::ShowSavePopup() {
    // Hidden first so that a popup still open goes through a change from hidden to shown again;
    // showing it alone would change nothing.
    settingPopup->setShown(false);
    settingPopup->setShown(true);
}

// ---- the name change ----------------------------------------------------------------------

void SettingManager::ShowNickPopup() {
    // Emptied at each opening, so the text of an earlier try does not come back.
    firstField->setText("");
    lastField->setText("");
    NickPopup->setShown(true);
}

void SettingManager::HideNickPopup() { NickPopup->setShown(false); }

void SettingManager::SetNickName() {
    const std::string first = firstField->text(), last = lastField->text();
    if (first.empty() || last.empty()) {
        PopupManager::Show(kNameTitle, "성과 이름 모두 입력해주세요.");
        return;
    }
    // Refused here, before any coin is spent, when the server would refuse it after the spend.
    if (!IsAcceptedNamePart(first) || !IsAcceptedNamePart(last)) {
        PopupManager::Show(kNameTitle, std::string(kNameRuleText));
        return;
    }
    f = first;
    l = last;
    // Shows the new name before it is paid for or stored. UsernamePopupCancel and NameNotChanged
    // put the confirmed name back.
    placeholder->text = DisplayName(f, l);
    NickPopup->setShown(false);
    ChangeName();
}

void SettingManager::ChangeName() {
    // This is also an operation of its own and can be called before SetNickName has accepted a
    // name.
    if (f.empty() || l.empty()) {
        PopupManager::Show(kNameTitle, "변경할 이름을 작성해주세요.");
        return;
    }
    username_popup->setShown(true);
}

void SettingManager::UsernamePopupCancel() {
    username_popup->setShown(false);
    placeholder->text = InitManager::userName;
}

// The player's consent to the change. The path from here is CheckCoinInfo, which takes the coins,
// and then ChangeUserName, which asks the server; a change already paid for skips the first.
void SettingManager::UsernamePopupOk() {
    username_popup->setShown(false);
    // Paid already in this run: straight to the change, no second spend.
    if (paidNameChange) startTask(ChangeUserName(f, l));
    else startTask(CheckCoinInfo());
}

// The common end of a failed change: it leaves paidNameChange alone, so a payment already made
// stays valid for the next try.
void SettingManager::NameNotChanged(const std::string& title, const std::string& text) {
    placeholder->text = InitManager::userName;
    PopupManager::Show(title, text);
}

Task SettingManager::CheckCoinInfo() {
    const SpendResult spent = co_await SpendCoins(kNameChangeCost);
    if (spent == SpendResult::Short) {
        NameNotChanged(std::string(kCoinShortTitle), std::string(kCoinShortText));
        co_return;
    }
    // Any result other than Short and Taken ends here. No payment is noted, so the next try goes
    // through SpendCoins again.
    if (spent != SpendResult::Taken) {
        NameNotChanged("변경 실패", "네트워크가 원할하지 않습니다.");
        co_return;
    }
    // Noted before the request is sent. If the change then fails, the next OK goes straight to
    // ChangeUserName and the coins are not taken twice.
    paidNameChange = true;
    startTask(ChangeUserName(f, l));
}

// The names are taken by value, so the task keeps its own copies while it waits, even if
// SetNickName stores others in the meantime.
Task SettingManager::ChangeUserName(std::string first, std::string last) {
    Fields form{{"mode", "changeName"},
                {"uid", ServerTool::GetUID()},
                {"service", ServerTool::Service()},
                {"first_name", first},
                {"last_name", last}};
    ServerAnswer answer(co_await ServerPost(Endpoint::GetUser, std::move(form)));
    if (answer.Failed("ChangeUserName")) {
        NameNotChanged("변경 실패", "네트워크가 원할하지 않습니다.");
        co_return;
    }
    // The server was reached but refused the change, so the player is sent to support with the
    // device id and not told of a network problem.
    if (answer.Is("fail")) {
        engine::logWarning("ChangeUserName: fail");
        NameNotChanged("변경 실패", "고객센터로 기기아이디를 보내주세요.");
        co_return;
    }
    auto rows = answer.Rows("ChangeUserName");
    std::optional<std::string> storedFirst, storedLast;
    // Without a first row both names stay empty, and the test below treats that like a row lacking
    // one of them.
    if (rows && !rows->empty()) {
        storedFirst = rows->front().Text("first_name");
        storedLast = rows->front().Text("last_name");
    }
    if (!storedFirst || !storedLast) {
        // Not the answer of a stored name: nothing is shown as changed.
        NameNotChanged("변경 실패", "고객센터로 기기아이디를 보내주세요.");
        co_return;
    }
    // Used up only now that the server has returned the stored name; the next change is paid for
    // again.
    paidNameChange = false;
    // The name comes from the server's answer, not from the typed text, so the game shows what was
    // really stored.
    InitManager::firstName = *storedFirst;
    InitManager::lastName = *storedLast;
    InitManager::userName = DisplayName(*storedFirst, *storedLast);
    placeholder->text = InitManager::userName;
    PopupManager::Show("변경 완료", "이름이 변경되었습니다.");
}

// ---- support ------------------------------------------------------------------------------

void SettingManager::CopyText() {
    const std::string uid = ServerTool::GetUID();
    engine::device::Device::current().setClipboardText(uid);
    // The id is also shown in the popup, so the player can read it there as well as paste it.
    PopupManager::Show("복사", "클립보드에 아이디가 복사되었습니다. 문의 접수 시 붙여넣기 해주세요.\n" + uid);
}

void SettingManager::CopyEmail() {
    const std::string& address = Settings::current().support_email;
    engine::device::Device::current().setClipboardText(address);
    PopupManager::Show("복사", "클립보드에 이메일이 복사되었습니다. 문의 접수 시 붙여넣기 해주세요.\n " + address);
}

void SettingManager::OpenSite(const std::string& name) {
    const Settings& settings = Settings::current();
    // A name other than these two gives an empty address, as does a setting left empty in the
    // file; both end without a message.
    const std::string address = name == "twitter" ? settings.social_url : name == "site" ? settings.support_url : "";
    if (address.empty()) return;
    engine::logInfo("OpenSite: " + address);
    // Without a browser the player can still reach the page: the address is shown.
    if (!engine::device::Device::current().openUrl(address)) PopupManager::Show("주소", address);
}

} // namespace game

namespace game {

void SettingManager::ClosePanel() {
    // The popups are switched off one by one, so that none left open is still up when the panel is
    // shown again.
    AccessPanel->setShown(false);
    NickPopup->setShown(false);
    username_popup->setShown(false);
    SettingUI->setShown(false);
}

} // namespace game

namespace game {

// ---- reading aids -------------------------------------------------------------------------

void SettingManager::ShowReadingAids() {
    // The stored choices, read again: they are stored as soon as they are made.
    LoadReadingAids();
    // The exact comparison works because LoadReadingAids has passed the size through
    // KnownTextSize: a stored 1.2501 is already 1.25 here and marks its button.
    for (auto [size, button] : kTextSizes) nodeNamed(button).color = size == TextSize ? kChosen : kOther;
    for (auto [voice, button] : kVoices) nodeNamed(button).color = PlayerVoice == voice ? kChosen : kOther;
    // Set without a report, so that refreshing the panel is not taken for a choice by the player.
    contrastToggle->setIsOnWithoutNotify(HighContrast);
    readAloudToggle->setIsOnWithoutNotify(ReadAloud);
}

void SettingManager::ShowAccessPanel() {
    // Refreshed before it is shown, so the panel opens with the stored choices already marked.
    ShowReadingAids();
    AccessPanel->setShown(true);
}

void SettingManager::HideAccessPanel() { AccessPanel->setShown(false); }

void SettingManager::SetTextSize(float size) {
    // The size has to be exactly one of the three: 1.3 maps to 1 and 1.251 to 1.25, both differ
    // from what was passed, and nothing is stored.
    if (KnownTextSize(size) != size) {
        engine::logWarning("SetTextSize: no text size " + std::to_string(size));
        return;
    }
    Prefs::current().setFloat("textsize", size);
    Prefs::current().save();
    // This call also updates TextSize, by reading the store again, so it has to come after the
    // value is written. The other setters below work the same way.
    ShowReadingAids();
}

void SettingManager::SetHighContrast(bool on) {
    // Written in the words that StoredSwitch compares with.
    Prefs::current().setString("highcontrast", on ? "true" : "false");
    Prefs::current().save();
    ShowReadingAids();
}

void SettingManager::SetReadAloud(bool on) {
    Prefs::current().setString("readaloud", on ? "true" : "false");
    Prefs::current().save();
    ShowReadingAids();
}

void SettingManager::SetPlayerVoice(const std::string& voice) {
    // An unknown voice is refused before the store is touched, so the earlier choice and its
    // marked button remain.
    if (!IsVoice(voice)) {
        engine::logWarning("SetPlayerVoice: no voice " + voice);
        return;
    }
    Prefs::current().setString("playervoice", voice);
    Prefs::current().save();
    ShowReadingAids();
}

} // namespace game
