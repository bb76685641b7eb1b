// The story position and what happens around an episode. The position is class-wide, so
// every scene can set it before "Story" loads. The controller of the story scene offers the
// next episode at the end of the script (title, preview text, the character's preview
// model), opens it (spending coins when the player has not opened it before, then writing
// the automatic slot 0), loads the next or the previous episode, returns side stories to
// the character room, and saves the position by hand into slots 1 … 19. In another language
// than Korean the calls that record opened episodes and saves go through StoryManager_global.
#pragma once
#include "engine/core/Log.h"
#include "engine/core/Task.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"
#include "game/story/progress/SlotList.h"

#include <cstdint>
#include <functional>
#include <string>

namespace game {

class StoryManager : public engine::scene::ControllerOf<StoryManager> {
public:
    static void describe(engine::scene::Operations<StoryManager>& ops);

    // ---- class-wide: the story position ----
    static inline std::string story = "main"; // "prologue", "main", "another", "side"
    static inline std::string ch = "1";       // character number, "0" in the prologue
    static inline std::string ep = "1";       // episode number as decimal text
    static inline std::string title;
    static inline std::string assetUrl; // the episode's asset key, e.g. "m-1-3"
    static inline std::string previousStory;
    static inline std::string previousCh = "1";
    static inline std::string previousEp = "1";
    static inline std::string previousTitle;
    static inline std::string previousAssetUrl;
    static inline bool previousNewStory = false;
    static inline bool isSkipSkip = false; // the next story scene skips its episode at once
    static inline bool isload = false;     // the next story scene restores a saved position
    static inline std::string Choice_Ch_Prologue = "1";

    // The end of the script or a story jump: the live controller's EndEpisode. A test of the
    // script player alone may put a counter here.
    static void EndOfScript();
    static inline std::function<void()> endEpisode = [] { EndOfScript(); };

    // The display name of a character number "1" … "7" ("프롤로그" for any other).
    static std::string DisplayName(const std::string& number);

    // ---- widgets ----
    engine::scene::Node* BackCanvas = nullptr;
    engine::scene::Node* FrontCanvas = nullptr;
    engine::scene::Node* NextStoryCanvas = nullptr;
    engine::scene::Label* EpBefore = nullptr;
    engine::scene::Label* EpNext = nullptr;
    engine::scene::Label* PreviewText = nullptr;
    engine::scene::Button* NextBtn = nullptr;
    engine::scene::Label* NextButtonText = nullptr;
    engine::scene::Node* NextStoryModel = nullptr;
    engine::scene::Node* PopupCanvas = nullptr;
    engine::scene::Node* Popup2 = nullptr;
    engine::scene::Label* popup2Title = nullptr;
    engine::scene::Label* popup2Content = nullptr;
    engine::scene::Node* Popup = nullptr;
    engine::scene::Node* previousBtn = nullptr;
    engine::scene::Node* adminButton = nullptr;
    engine::scene::Node* nextFade = nullptr; // the next-episode screen's fade from black
    engine::scene::Node* SavePanel = nullptr;
    engine::scene::Node* SavePopup = nullptr;
    engine::scene::Label* SaveName = nullptr;
    engine::scene::Label* SaveTime = nullptr;
    engine::scene::Label* SaveScript = nullptr;
    engine::scene::Node* SaveDo = nullptr;
    engine::scene::Node* SaveNotice = nullptr;
    SlotList slotObj; // the save panel's slots 0 … 19, with slotLock

    // ---- the offered episode ----
    std::string NextTempStory, NextTempCh;
    std::int32_t NextTempEp = 0;
    std::string NextTempTitle;
    bool haveNextStory = false; // the player opened the offered episode before
    std::string fname, PreviousName;
    std::string popup_name; // what Popup2 asks: "coin", "save_out", "out"; "save_ok" after a save

    // ---- saving by hand ----
    std::int32_t slotIndex = 0;
    std::string chName, curPlace, curScript; // captured when the save popup opens
    bool isNextStory = false;                // the save panel was opened from the next-episode screen

    void created() override;
    void started() override;

    // ---- the episode flow ----
    void EndEpisode();
    engine::Task GetPreview(std::string s, std::string c, std::string nextE, std::string mode);
    engine::Task CheckUserOpenStory(std::string s, std::string c, std::string e, std::string showPreviewData);
    void showPreview(const std::string& jsonString, const std::string& nextEp);
    // The answer of an open-story check: haveNextStory and the button's caption.
    void ShowOpenState(bool opened);
    void ClickNextBtn();
    engine::Task ConsumeCoin(); // the balance check and the spend of 3 coins
    engine::Task userOpenStory();
    void GoNextStory();
    void GoNextNextStory();
    void SetPrevious();
    void GoPreviousStory();
    void GoPrevioustNextStory();

    // ---- popups ----
    void ShowPopup2();
    // Opens the question popup asking `name` ("coin", "save_out", "out").
    void ShowQuestion(const std::string& name, const std::string& title, const std::string& text);
    void ClickedOk();
    void HidePopup();
    void CancelStory(const std::string& name);
    void x();

    // ---- save slots ----
    void CheckStateStory();
    void ShowSavePanel();
    void CloseSavePanel();
    void ShowLoadPanel();
    void CloseLoadPanel();
    // The shown preview models start their first motion again.
    void RestartPreviewMotions();
    void ShowSavePopup(int index);
    void SaveStory();
    engine::Task CheckSlotIndex();
    engine::Task PostStoryData();
    engine::Task UpdateStoryData();
    // The progress record of a save by hand into `slot`, in form order, "mode" first.
    Fields ProgressRecord(const std::string& mode, int slot) const;
    // The answer of a save: true on "ok", after the save popup made way for the notice;
    // otherwise logged under `task` and false.
    bool ShowSaved(const ServerAnswer& answer, const std::string& task, int slot);
    engine::Task CheckAutoSlot();
    engine::Task SaveSlotFirst(std::string ns, std::string nc, std::string ne, std::string nt, std::string url,
                               std::string mode);

    // Where opening the offered episode stands, so that a retry never spends twice.
    enum class Opening {
        None,     // nothing done yet: the next press checks the balance and spends
        Paid,     // the coins were taken; the open-story record is still missing
        Recorded, // the episode is recorded; the automatic slot is still missing
    };
    Opening HowOpened() const { return m_opening; }

private:
    engine::Task SaveRecord(std::string script, std::string mode);
    // The open-story record of the language played.
    engine::TaskId StartOpenStoryRecord();
    void RestoreAfterPopup();
    engine::TaskId m_previewTask = 0;
    engine::TaskId m_openTask = 0;
    Opening m_opening = Opening::None;
};

} // namespace game
