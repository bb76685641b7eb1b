// The episode flow (end of an episode, the next-episode screen, opening with coins, next and
// previous episode), the question popups, and the save slots of the story scene.
#include "game/story/progress/StoryManager.h"

#include "game/story/progress/StoryManager_global.h"

#include "engine/scene/SceneManager.h"
#include "game/assets/Instantiate_Model.h"
#include "game/server/Coins.h"
#include "game/server/Endpoints.h"
#include "game/server/Request.h"
#include "game/server/ServerTool.h"
#include "game/startup/FadeAni.h"
#include "game/startup/InitManager.h"
#include "game/startup/MainManager.h"
#include "game/story/player/GetScript.h"
#include "game/story/progress/Menu.h"
#include "game/story/stage/StoryStage.h"

#include <ctime>

namespace game {

using engine::Task;
using namespace engine::scene;

namespace {

constexpr const char* kOpenedCaption = "스토리 진행";
constexpr const char* kUnopenedCaption = "스토리 진행 3coin";
// The amount is also written out in kUnopenedCaption and in the "coin" question of ConsumeCoin, so
// a new price has to change all three.
constexpr long long kEpisodePrice = 3;

// The story letter of an asset key.
std::string LetterOf(const std::string& story) {
    // Used as the first part of an asset key, so "main" gives the "m" of "m-3-5". The prologue has
    // no letter and yields an empty string; its key is the plain word "prologue".
    if (story == "main") return "m";
    if (story == "another") return "a";
    if (story == "side") return "s";
    return {};
}

// Every stage field of the script player, for clearing.
void ClearStage() {
    // These fields are static and outlive a scene change. Without the reset the next episode would
    // start with the line number and stage of the one just left.
    GetScript::touchCount = 0;
    for (std::string* f :
         {&GetScript::curPlace, &GetScript::curBg, &GetScript::curSound, &GetScript::curSub, &GetScript::curCh,
          &GetScript::curClothes, &GetScript::curClothes2, &GetScript::curClothes3, &GetScript::curClothes4,
          &GetScript::curClothes5, &GetScript::curClothes6, &GetScript::curClothes7})
        f->clear();
}

// The phone's default date and time format.
std::string LocalDateTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // The format gives nineteen characters for a four-digit year, well inside the buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

void LoadScene(const std::string& name) { SceneManager::current().load(name); }

bool Global() { return MainManager::Lang != "ko"; }

// The language-specific calls of this scene; a scene built without them records nothing.
StoryManager_global* GlobalCalls(const char* what) {
    // The result may be null after the log line, so callers test it before use.
    if (!StoryManager_global::ins) engine::logError(std::string(what) + ": no StoryManager_global in this scene");
    return StoryManager_global::ins;
}

} // namespace

// Each string is the name under which an operation is reached from outside the class, so renaming
// a method must leave its string unchanged unless the callers change too.
void StoryManager::describe(Operations<StoryManager>& ops) {
    ops.add("ClickNextBtn", &StoryManager::ClickNextBtn);
    ops.add("GoNextStory", &StoryManager::GoNextStory);
    ops.add("GoNextNextStory", &StoryManager::GoNextNextStory);
    ops.add("GoPreviousStory", &StoryManager::GoPreviousStory);
    ops.add("GoPrevioustNextStory", &StoryManager::GoPrevioustNextStory);
    ops.add("ShowPopup2", &StoryManager::ShowPopup2);
    ops.add("ClickedOk", &StoryManager::ClickedOk);
    ops.add("HidePopup", &StoryManager::HidePopup);
    ops.add("CancelStory", &StoryManager::CancelStory);
    ops.add("x", &StoryManager::x);
    ops.add("CheckStateStory", &StoryManager::CheckStateStory);
    ops.add("ShowSavePanel", &StoryManager::ShowSavePanel);
    ops.add("CloseSavePanel", &StoryManager::CloseSavePanel);
    ops.add("ShowLoadPanel", &StoryManager::ShowLoadPanel);
    ops.add("CloseLoadPanel", &StoryManager::CloseLoadPanel);
    ops.add("ShowSavePopup", &StoryManager::ShowSavePopup);
    ops.add("SaveStory", &StoryManager::SaveStory);
}

// Works without an instance: a scene that has no episode flow only logs the end.
void StoryManager::EndOfScript() {
    if (ins) ins->EndEpisode();
    else engine::logInfo("episode end: " + story + " " + ch + "-" + ep + " (no episode flow in this scene)");
}

// Accepts exactly one digit from 1 to 7, so "12" or "0" goes straight to the prologue caption. A
// valid number whose label is missing or empty gets the same caption, but with a warning. The
// names come from the live scene, so without an instance there are none to find.
std::string StoryManager::DisplayName(const std::string& number) {
    // The names are the scene's content: hidden labels "chName1" … "chName7".
    if (number.size() == 1 && number[0] >= '1' && number[0] <= '7' && ins)
        if (Node* n = ins->findNode("chName" + number))
            if (Label* l = n->get<Label>(); l && !l->text.empty()) return l->text;
    if (number.size() == 1 && number[0] >= '1' && number[0] <= '7')
        engine::logWarning("no display name for character " + number);
    return "프롤로그";
}

// ---- life ---------------------------------------------------------------------------------

void StoryManager::created() {
    BackCanvas = &nodeNamed("BackCanvas");
    FrontCanvas = &nodeNamed("FrontCanvas");
    NextStoryCanvas = &nodeNamed("NextStoryCanvas");
    EpBefore = &widget<Label>("EpBefore");
    EpNext = &widget<Label>("EpNext");
    PreviewText = &widget<Label>("PreviewText");
    NextBtn = &widget<Button>("NextBtn");
    NextButtonText = &widget<Label>("NextButtonText");
    NextStoryModel = &nodeNamed("NextStoryModel");
    PopupCanvas = &nodeNamed("PopupCanvas");
    Popup2 = &nodeNamed("Popup2");
    popup2Title = &widget<Label>("popup2Title");
    popup2Content = &widget<Label>("popup2Content");
    Popup = &nodeNamed("Popup");
    previousBtn = &nodeNamed("previousBtn");
    adminButton = &nodeNamed("adminButton");
    SavePanel = &nodeNamed("SavePanel");
    SavePopup = &nodeNamed("SavePopup");
    SaveName = &widget<Label>("SaveName");
    SaveTime = &widget<Label>("SaveTime");
    SaveScript = &widget<Label>("SaveScript");
    SaveDo = &nodeNamed("SaveDo");
    SaveNotice = &nodeNamed("SaveNotice");
    // Looked up with findNode because this node is optional; showPreview checks the pointer before
    // it starts the fade.
    nextFade = findNode("nextFade");
    slotObj.Bind(*this, "SavePanel", SlotList::Story());

    previousBtn->setShown(story != "prologue");
    // A fresh start discards whatever position the static fields still hold and sets the prologue
    // at its first line. GoNextStory clears NewStart for this reason: otherwise the new scene
    // would throw the chosen episode away here.
    if (MainManager::NewStart) {
        story = "prologue";
        ch = "0";
        ep = "0";
        assetUrl = "prologue";
        GetScript::touchCount = 0;
    }
    adminButton->setShown(InitManager::isAdmin);
}

// Sets the starting picture: the stage visible, every overlay hidden. EndEpisode treats a visible
// NextStoryCanvas as an offer already made, so it has to be hidden before the first episode ends.
void StoryManager::started() {
    BackCanvas->setShown(true);
    FrontCanvas->setShown(true);
    NextStoryCanvas->setShown(false);
    PopupCanvas->setShown(false);
    SavePopup->setShown(false);
    Popup2->setShown(false);
    Popup->setShown(false);
}

// ---- the end of an episode and the next-episode screen ------------------------------------

void StoryManager::EndEpisode() {
    // An episode whose script never arrived was not played: nothing is offered or recorded,
    // unless the flow's skip passes over it on purpose.
    if (!GetScript::ins || (GetScript::ins->LineCount() == 0 && !GetScript::ins->SkippedAtStart())) {
        engine::logWarning("episode end without a script (" + story + " " + ch + "-" + ep + "): nothing offered");
        return;
    }
    // The end may be reported more than once. A running preview request or a visible screen blocks
    // the repeat; after a preview that failed neither holds, so a later end asks again.
    if (engine::Scheduler::current().alive(m_previewTask) || NextStoryCanvas->shown()) return; // offered already
    if (Instantiate_Model::ins) Instantiate_Model::ins->Instantiate_Model_Story_Preview();
    else engine::logWarning("endEpisode: no model placer for the preview models");
    // The prologue leads into the main story of the character chosen there, a side story returns
    // to its own scene with no offer, and the other stories go on with the same character.
    if (story == "prologue") {
        NextTempStory = "main";
        NextTempCh = Choice_Ch_Prologue;
    } else if (story == "side") {
        LoadScene("MyMaid");
        return;
    } else if (story == "another") {
        NextTempStory = "another";
        NextTempCh = ch;
    } else {
        NextTempStory = "main";
        NextTempCh = ch;
    }
    auto episode = ParseDecimal(ep);
    // The upper bound keeps the addition below within 32 bits: 2147483646 still gives 2147483647,
    // while 2147483647 itself is refused. The prologue's "0" gives episode 1.
    if (!episode || *episode < 0 || *episode >= INT32_MAX) {
        engine::logWarning("endEpisode: the episode number is not a number: " + ep);
        return;
    }
    NextTempEp = std::int32_t(*episode + 1);
    // A new offer starts unpaid; a Paid or Recorded state left from an earlier one would skip the
    // charge.
    m_opening = Opening::None;
    std::string mode = Global() ? "jp" : "";
    m_previewTask = startTask(GetPreview(NextTempStory, NextTempCh, std::to_string(NextTempEp), mode));
}

// The strings are taken by value because the coroutine still needs them after its awaits, when the
// caller's temporaries are gone.
Task StoryManager::GetPreview(std::string s, std::string c, std::string nextE, std::string mode) {
    Fields query{{"story", s}, {"character", c}, {"episode", nextE}, {"mode", mode}};
    ServerAnswer answer(co_await ServerGet(Endpoint::GetPreview, query));
    if (answer.Failed("GetPreview")) co_return;
    // This answer is the normal end of a story, not an error: no next-episode screen appears.
    if (answer.Body() == "fail") {
        engine::logInfo("GetPreview: fail (no episode after this one)");
        co_return;
    }
    if (!Global()) {
        // Awaited inside this task, so m_previewTask stays alive until the screen is up and
        // EndEpisode keeps ignoring repeats.
        co_await CheckUserOpenStory(s, c, nextE, answer.Body());
    } else if (StoryManager_global* global = GlobalCalls("GetPreview")) {
        // The offer stays pending (EndEpisode waits) until the global check has shown it.
        m_previewTask = global->StartCheckUserOpenStory(s, c, nextE, answer.Body());
    }
}

// Asks whether the player already owns the next episode, then shows the preview fetched earlier.
// Only "true" counts as owned; another answer leads to the paid caption, and a failed request
// shows no screen at all.
Task StoryManager::CheckUserOpenStory(std::string s, std::string c, std::string e, std::string showPreviewData) {
    Fields query{{"mode", "getOpenStory"}, {"uid", ServerTool::GetUID()}, {"story", s}, {"ch", c}, {"ep", e}};
    ServerAnswer answer(co_await ServerGet(Endpoint::GetUser, query));
    if (answer.Failed("CheckUserOpenStory")) co_return;
    ShowOpenState(answer.Is("true"));
    showPreview(showPreviewData, e);
}

void StoryManager::ShowOpenState(bool opened) {
    // ClickNextBtn reads this flag: when set, a press moves on at once, otherwise it starts the
    // paid opening.
    haveNextStory = opened;
    // The caption names what a press takes: 3 coins, in every language.
    NextButtonText->text = opened ? kOpenedCaption : kUnopenedCaption;
}

void StoryManager::showPreview(const std::string& jsonString, const std::string& nextEp) {
    // The preview text was received earlier, so it is wrapped in a made-up successful response to
    // let ServerAnswer parse its rows like a live answer.
    engine::net::HttpResponse response;
    response.status = 200;
    response.body = jsonString;
    ServerAnswer answer(std::move(response));
    auto rows = answer.Rows("showPreview");
    if (!rows || rows->empty()) {
        if (rows) engine::logWarning("showPreview: no rows");
        return;
    }
    auto nextTitle = rows->front().Text("title");
    auto preview = rows->front().Text("preview");
    // Both texts are checked before a widget changes, so a bad preview leaves the stage on screen
    // instead of a half-filled offer.
    if (!nextTitle || !preview) {
        engine::logWarning("showPreview: the preview lacks \"title\" or \"preview\"");
        return;
    }
    EpBefore->text = "Ep." + ep + " " + title;
    EpNext->text = "Ep." + nextEp + " " + *nextTitle;
    PreviewText->text = *preview;
    // Kept for GoNextStory and the automatic save, which need the title after this answer is gone.
    NextTempTitle = *nextTitle;
    // Characters "1" to "5" have a preview model, held at index 0 to 4, so "3" uses index 2.
    // Others get the screen without a model.
    if (NextTempCh.size() == 1 && NextTempCh[0] >= '1' && NextTempCh[0] <= '5') {
        std::size_t slot = std::size_t(NextTempCh[0] - '1');
        Node* model = Instantiate_Model::ins ? Instantiate_Model::ins->Model_Preview[slot] : nullptr;
        if (model) model->setShown(true);
        else engine::logWarning("showPreview: no preview model for character " + NextTempCh);
    }
    BackCanvas->setShown(false);
    FrontCanvas->setShown(false);
    NextStoryCanvas->setShown(true);
    NextBtn->interactable = true;
    // The screen's own fade: the shared one in this scene is the background's, which a fade-out
    // would leave hidden for the rest of the scene (the stage shows again behind the save panel).
    if (FadeAni* fade = nextFade ? nextFade->get<FadeAni>() : nullptr) fade->StartFadeOutAnim();
}

// ---- opening the next episode -------------------------------------------------------------

void StoryManager::ClickNextBtn() {
    // The later steps run under the same m_openTask, so this test covers the whole chain from
    // payment to the automatic save.
    if (engine::Scheduler::current().alive(m_openTask)) return; // one opening at a time
    if (haveNextStory) {
        GoNextStory();
        return;
    }
    // A retry after a paid step picks up where it stopped, never spending again.
    switch (m_opening) {
    // None means nothing is paid yet, Paid that the coins are gone but the opening is not
    // recorded, Recorded that only the automatic save is left. Each step advances the state once
    // it has succeeded.
    case Opening::None: m_openTask = startTask(ConsumeCoin()); break;
    case Opening::Paid: m_openTask = StartOpenStoryRecord(); break;
    case Opening::Recorded: m_openTask = startTask(CheckAutoSlot()); break;
    }
}

// Takes the coins and passes on to the record. The button goes off first to stop a second press;
// too few coins turns it on again, since nothing was spent.
Task StoryManager::ConsumeCoin() {
    NextBtn->interactable = false;
    SpendResult spent = co_await SpendCoins(kEpisodePrice);
    if (spent == SpendResult::Short) {
        ShowQuestion("coin", "코인부족", "코인이 부족합니다.\n다음 이야기를 열려면 3코인이 필요해요.");
        NextBtn->interactable = true;
        co_return;
    }
    if (spent != SpendResult::Taken) co_return; // refused or failed (logged): the button stays off
    // Set before the record request starts, so that a failure there leads the next press to the
    // record and not to a second charge.
    m_opening = Opening::Paid;
    // Replaces this task's id with the follow-up's, so ClickNextBtn keeps waiting after this
    // coroutine ends.
    m_openTask = StartOpenStoryRecord();
}

// Picks the request by language and returns its task id for m_openTask. Without the global helper
// no task starts and the result is 0.
engine::TaskId StoryManager::StartOpenStoryRecord() {
    if (!Global()) return startTask(userOpenStory());
    if (StoryManager_global* global = GlobalCalls("userOpenStory"))
        return global->StartUserOpenStory(NextTempStory, NextTempCh, NextTempEp);
    NextBtn->interactable = true; // paid: a press tries the record again
    return 0;
}

Task StoryManager::userOpenStory() {
    NextBtn->interactable = false;
    Fields form{{"mode", "set_userOpenStory"},
                {"uid", ServerTool::GetUID()},
                {"service", ServerTool::Service()},
                {"story", NextTempStory},
                {"ch", NextTempCh},
                {"ep", std::to_string(NextTempEp)}};
    ServerAnswer answer(co_await ServerPost(Endpoint::UpdateCoin, form));
    // The coins are spent: after a refusal or a failure the button retries the record only.
    NextBtn->interactable = true;
    if (answer.Failed("userOpenStory")) co_return;
    if (!answer.Is("ok")) {
        engine::logWarning("userOpenStory: fail " + answer.Trimmed().substr(0, 60));
        co_return;
    }
    // Moved on before the automatic save is tried, so if that save fails a press repeats the save
    // alone.
    m_opening = Opening::Recorded;
    co_await CheckAutoSlot();
}

// Makes the offered episode the current one and reloads the scene. The current position is copied
// to the previous fields first, because the lines after it overwrite the source. Story "main",
// character "3" and episode 5 give the key "m-3-5".
void StoryManager::GoNextStory() {
    previousStory = story;
    previousCh = ch;
    previousEp = ep;
    previousTitle = title;
    previousAssetUrl = assetUrl;
    story = NextTempStory;
    ch = NextTempCh;
    ep = std::to_string(NextTempEp);
    title = NextTempTitle;
    fname = LetterOf(story);
    assetUrl = fname + "-" + ch + "-" + ep;
    MainManager::NewStart = false;
    ClearStage();
    LoadScene("Story");
}

// The flag is set before the scene change because the call below already requests the new scene.
void StoryManager::GoNextNextStory() {
    isSkipSkip = true;
    GoNextStory();
}

// Works out the step back from the current position. Episode "1" goes back to the prologue, marked
// as a fresh start; episode "5" of the main story with character "3" gives "4" and the key
// "m-3-4". A number that cannot be parsed becomes "0".
void StoryManager::SetPrevious() {
    if (ep == "1") {
        previousStory = "prologue";
        previousCh = "0";
        previousEp = "0";
        previousAssetUrl = "prologue";
        previousNewStory = true;
        return;
    }
    previousStory = story;
    previousCh = ch;
    auto episode = ParseDecimal(ep);
    previousEp = std::to_string(episode ? *episode - 1 : 0);
    PreviousName = LetterOf(previousStory);
    previousAssetUrl = PreviousName + "-" + previousCh + "-" + previousEp;
    previousNewStory = false;
}

void StoryManager::GoPreviousStory() {
    SetPrevious();
    story = previousStory;
    ch = previousCh;
    ep = previousEp;
    title = previousTitle;
    assetUrl = previousAssetUrl;
    // True only for the step back into the prologue, where created() then resets the position
    // itself.
    MainManager::NewStart = previousNewStory;
    ClearStage();
    LoadScene("Story");
}

void StoryManager::GoPrevioustNextStory() {
    isSkipSkip = true;
    GoPreviousStory();
}

// ---- popups -------------------------------------------------------------------------------

void StoryManager::ShowQuestion(const std::string& name, const std::string& titleText, const std::string& text) {
    // Popup2 is shared by several questions. This name is what ClickedOk and HidePopup branch on,
    // so it must change together with the texts.
    popup_name = name;
    popup2Title->text = titleText;
    popup2Content->text = text;
    PopupCanvas->setShown(true);
    Popup2->setShown(true);
}

void StoryManager::ShowPopup2() {
    ShowQuestion("save_out", "저장하고 나가기", "일지를 작성할까요?\n\n*저장하지 않을 경우\n 진행도가 초기화됩니다!");
}

// The yes answer. For "save_out" it opens the save panel, for "out" it leaves without saving, and
// for "coin", which is only a notice, it just closes.
void StoryManager::ClickedOk() {
    if (popup_name == "save_out") {
        ShowSavePanel();
    } else if (popup_name == "out") {
        LoadScene("Main");
    } else if (popup_name == "coin") {
        PopupCanvas->setShown(false);
        Popup2->setShown(false);
    }
}

// isNextStory was noted when a panel opened and tells which screen to bring back. It is cleared
// after use, so a later popup does not reopen the next-episode screen by mistake.
void StoryManager::RestoreAfterPopup() {
    if (isNextStory) NextStoryCanvas->setShown(true);
    else FrontCanvas->setShown(true);
    isNextStory = false;
}

// The no answer, or the closing of a message. Declining "save_out" leaves for the main scene
// without a save, while "save_ok" closes the message popup and returns to the screen the player
// came from.
void StoryManager::HidePopup() {
    if (popup_name == "save_out") {
        LoadScene("Main");
    } else if (popup_name == "coin" || popup_name == "out") {
        PopupCanvas->setShown(false);
        Popup2->setShown(false);
    } else if (popup_name == "save_ok") {
        PopupCanvas->setShown(false);
        Popup->setShown(false);
        RestoreAfterPopup();
    }
}

// Closes both popups whatever popup_name holds, and unlike HidePopup never leaves the scene.
void StoryManager::x() {
    PopupCanvas->setShown(false);
    Popup2->setShown(false);
    Popup->setShown(false);
    RestoreAfterPopup();
}

// The argument names what is being cancelled: "coin" brings the preview models back, "popup2"
// leaves for the main scene, and any other name closes the save confirmation.
void StoryManager::CancelStory(const std::string& name) {
    if (name == "coin") NextStoryModel->setShown(true);
    else if (name == "popup2") LoadScene("Main");
    else SavePopup->setShown(false);
}

// ---- save slots ---------------------------------------------------------------------------

void StoryManager::CheckStateStory() {
    if (!Global()) startTask(slotObj.CheckStoryData());
    else if (StoryManager_global* global = GlobalCalls("CheckStateStory")) global->StartCheckStoryData();
    // Runs outside the language choice because the owned count is the same in every language; the
    // locks are updated even if the global list call is unavailable.
    startTask(slotObj.CheckUserSlotCount());
}

void StoryManager::ShowSavePanel() {
    // Has to be read before NextStoryCanvas is hidden further down, or the way back to the
    // next-episode screen would be lost.
    isNextStory = NextStoryCanvas->shown();
    CheckStateStory();
    PopupCanvas->setShown(false);
    Popup2->setShown(false);
    BackCanvas->setShown(true);
    FrontCanvas->setShown(true);
    NextStoryCanvas->setShown(false);
    // The panel is the menu's: it closes the list and shows its back button with it.
    if (Menu::ins) Menu::ins->OpenSavePanel();
    else engine::logError("ShowSavePanel: no menu in this scene to hold the save panel");
}

void StoryManager::ShowLoadPanel() {
    isNextStory = NextStoryCanvas->shown();
    PopupCanvas->setShown(false);
    Popup2->setShown(false);
    BackCanvas->setShown(true);
    FrontCanvas->setShown(true);
    NextStoryCanvas->setShown(false);
}

// Brings back the screen noted on opening. isNextStory is left set on purpose of the callers that
// follow: CloseSavePanel tests it next, and RestoreAfterPopup needs it once the saved message is
// closed.
void StoryManager::CloseLoadPanel() {
    PopupCanvas->setShown(false);
    Popup2->setShown(false);
    if (!isNextStory) {
        BackCanvas->setShown(true);
        FrontCanvas->setShown(true);
    }
    if (isNextStory) NextStoryCanvas->setShown(true);
}

void StoryManager::CloseSavePanel() {
    CloseLoadPanel();
    if (isNextStory && NextStoryModel->shown()) RestartPreviewMotions();
}

void StoryManager::RestartPreviewMotions() {
    if (!Instantiate_Model::ins || !StoryStage::ins) return;
    const auto& models = Instantiate_Model::ins->Model_Preview;
    for (std::size_t i = 0; i < models.size(); ++i) {
        if (!models[i] || !models[i]->shown()) continue;
        // The array index becomes the stage letter: index 0 is "A", index 2 is "C". Empty places
        // and hidden models were skipped above.
        const std::string letter(1, char('A' + i));
        StoryStage::ins->ChageMotion(letter, "1");
        engine::logInfo(letter);
    }
}

// Prepares the confirmation for one slot. The range is checked first because IsEmpty and the later
// save rely on a valid index. Name, place and line are copied into members now, and ProgressRecord
// sends these copies.
void StoryManager::ShowSavePopup(int index) {
    if (index < 0 || index >= SlotList::kSlots) {
        engine::logWarning("ShowSavePopup: no slot " + std::to_string(index));
        return;
    }
    chName = DisplayName(ch);
    curPlace = GetScript::curPlace;
    curScript = GetScript::ins ? GetScript::ins->ScriptText->text : std::string();
    const bool empty = slotObj.IsEmpty(index);
    // An empty slot shows the three preview labels and the save control; a filled one shows only
    // the notice. Empty is judged by the slot's name label, so it reflects the last list answer.
    for (Node* n : {&SaveName->node(), &SaveTime->node(), &SaveScript->node(), SaveDo}) n->setShown(empty);
    SaveNotice->setShown(!empty);
    if (empty) {
        SaveName->text = "Story  |  " + chName + " - " + title;
        SaveTime->text = "SaveTime  |  " + LocalDateTime();
        SaveScript->text = curScript;
    }
    // Remembered for SaveStory, which takes no argument and saves into this slot.
    slotIndex = index;
    SavePopup->setShown(true);
}

void StoryManager::SaveStory() {
    // These change the live cursor and stage field, not only the saved copy: a save during a
    // question stores the question's first answer line, a hidden sub-image is stored as "99".
    if (GetScript::ins && GetScript::ins->SelectBox->shown()) GetScript::touchCount = GetScript::SelectBoxCount + 1;
    if (StoryStage::ins && !StoryStage::ins->subImg->node().shown()) GetScript::curSub = "99";
    // The popup closes at once, so one confirmation sends one save.
    SavePopup->setShown(false);
    if (!Global()) startTask(CheckSlotIndex());
    else if (StoryManager_global* global = GlobalCalls("SaveStory")) global->StartCheckSlotIndex(slotIndex);
    // Must come before CloseSavePanel, which restarts the preview motions only if this node is
    // shown.
    NextStoryModel->setShown(isNextStory);
    CloseSavePanel();
}

// The server decides between a new record and an overwrite, not the labels on screen, which may be
// out of date. Only "true" leads to an update; another valid answer inserts.
Task StoryManager::CheckSlotIndex() {
    Fields query{{"mode", "slotIndexCheck"}, {"uid", ServerTool::GetUID()}, {"slotIndex", std::to_string(slotIndex)}};
    ServerAnswer answer(co_await ServerGet(Endpoint::SetProceed, query));
    if (answer.Failed("CheckSlotIndex")) co_return;
    if (answer.Is("true")) co_await UpdateStoryData();
    else co_await PostStoryData();
}

// Insert and update go to different endpoints and also carry their own mode; the record is
// otherwise built the same way.
Task StoryManager::PostStoryData() { return SaveRecord(std::string(Endpoint::SetProceed), "insert"); }

Task StoryManager::UpdateStoryData() { return SaveRecord(std::string(Endpoint::UpdateProceed), "update"); }

// Mixes two sources: chName, curPlace and curScript are the copies made by ShowSavePopup, while
// the location and the remaining stage fields are read live from GetScript. SaveStory adjusts
// touchCount and curSub beforehand for this reason.
Fields StoryManager::ProgressRecord(const std::string& mode, int slot) const {
    return {{"mode", mode},
            {"uid", ServerTool::GetUID()},
            {"story", story},
            {"ch", ch},
            {"ep", ep},
            {"title", title},
            {"location", std::to_string(GetScript::touchCount)},
            {"slotIndex", std::to_string(slot)},
            {"chName", chName},
            {"curPlace", curPlace},
            {"curScript", curScript},
            {"curBg", GetScript::curBg},
            {"curSound", GetScript::curSound},
            {"curSub", GetScript::curSub},
            {"curCh", GetScript::curCh},
            {"curClothes", GetScript::curClothes},
            {"curClothes2", GetScript::curClothes2},
            {"curClothes3", GetScript::curClothes3},
            {"curClothes4", GetScript::curClothes4},
            {"curClothes5", GetScript::curClothes5},
            {"curClothes6", GetScript::curClothes6},
            {"curClothes7", GetScript::curClothes7}};
}

// Returns true only for "ok". It then shows the message popup under the name "save_ok", which
// makes HidePopup restore the earlier screen; on failure the popups stay as they are.
bool StoryManager::ShowSaved(const ServerAnswer& answer, const std::string& task, int slot) {
    if (answer.Failed(task)) return false;
    if (!answer.Is("ok")) {
        engine::logWarning(task + ": save into slot " + std::to_string(slot) + ": fail");
        return false;
    }
    SavePopup->setShown(false);
    popup_name = "save_ok";
    PopupCanvas->setShown(true);
    Popup->setShown(true);
    return true;
}

Task StoryManager::SaveRecord(std::string script, std::string mode) {
    ServerAnswer answer(co_await ServerPost(script, ProgressRecord(mode, slotIndex)));
    if (!ShowSaved(answer, mode == "insert" ? "PostStoryData" : "UpdateStoryData", slotIndex)) co_return;
    // Reloads the list so the slot just written counts as filled the next time it is chosen; the
    // count request then renews the locks.
    startTask(slotObj.CheckStoryData());
    startTask(slotObj.CheckUserSlotCount());
}

// ---- the automatic slot -------------------------------------------------------------------

Task StoryManager::CheckAutoSlot() {
    // Saves the coming episode into slot 0, using the NextTemp fields because the current position
    // has not moved yet. As with a manual save, the server's answer chooses between update and
    // insert.
    NextBtn->interactable = false;
    Fields query{{"mode", "slotIndexCheck"}, {"uid", ServerTool::GetUID()}, {"slotIndex", "0"}};
    ServerAnswer answer(co_await ServerGet(Endpoint::SetProceed, query));
    if (answer.Failed("CheckAutoSlot")) {
        NextBtn->interactable = true; // the episode is recorded: the button retries the save
        co_return;
    }
    if (answer.Is("true"))
        co_await SaveSlotFirst(NextTempStory, NextTempCh, std::to_string(NextTempEp), NextTempTitle,
                               std::string(Endpoint::UpdateProceed), "update");
    else
        co_await SaveSlotFirst(NextTempStory, NextTempCh, std::to_string(NextTempEp), NextTempTitle,
                               std::string(Endpoint::SetProceed), "insert");
}

Task StoryManager::SaveSlotFirst(std::string ns, std::string nc, std::string ne, std::string nt, std::string url,
                                 std::string mode) {
    Fields form{{"mode", mode},
                {"uid", ServerTool::GetUID()},
                {"story", ns},
                {"ch", nc},
                {"ep", ne},
                {"title", nt},
                {"location", "0"},
                {"slotIndex", "0"},
                {"chName", DisplayName(nc)},
                {"curPlace", ""},
                {"curScript", "Click!"},
                {"curBg", ""},
                {"curSound", ""},
                {"curSub", ""},
                {"curCh", ""},
                {"curClothes", ""},
                {"curClothes2", ""},
                {"curClothes3", ""},
                {"curClothes4", ""},
                {"curClothes5", ""},
                {"curClothes6", ""},
                {"curClothes7", ""}};
    ServerAnswer answer(co_await ServerPost(url, form));
    // m_opening is still Recorded here, so the next press runs CheckAutoSlot again without paying
    // or recording twice.
    if (answer.Failed("SaveSlotFirst")) {
        NextBtn->interactable = true;
        co_return;
    }
    // A refusal by the server is only logged and the player still moves on, because the episode is
    // already opened and paid for.
    engine::logInfo(answer.Is("ok") ? "SaveSlotFirst: ok" : "SaveSlotFirst: fail");
    GoNextStory();
}

} // namespace game
