// The main screen.
#include "game/startup/MainManager.h"

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/media/Image.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "engine/storage/Files.h"
#include "engine/storage/Prefs.h"
#include "game/server/Coins.h"
#include "game/server/Endpoints.h"
#include "game/server/Request.h"
#include "game/server/ServerTool.h"
#include "game/startup/DontDestroy.h"
#include "game/startup/InitManager.h"
#include "game/story/player/GetScript.h"
#include "game/story/progress/SavedPosition.h"
#include "game/story/progress/StoryManager.h"

namespace game {

using engine::Task;
using namespace engine::scene;

namespace {

// Leads from the main menu to the other screens and restores a saved story position. GoScene()
// opens a scene, the settings or the slot list by name. A chosen slot passes through
// ShowLoadPopup(), ClickPopup2Yes() and LoadStory() to GetStoryInfo(), which restores it, checks
// that its episode still exists and only then opens "Story". The load and quit questions share
// popup2, and popup2_param tells which one is being asked; plain messages use popup. The story to
// open is handed over in StoryManager's static fields.
const char* const kLoadTitle = "이어하기";

// A screen that is not built yet.
const char* const kComingSoonLayout = R"({
 "view": [720, 1280],
 "include": ["Persistent"],
 "nodes": [
  { "name": "ComingSoon", "stretch": true, "color": "#2b1d2aff", "panel": {}, "controllers": ["ComingSoon"],
    "children": [
     { "name": "ComingSoonText", "rect": { "anchor": [0.5, 0.5], "pos": [0, -60], "size": [640, 160] },
       "color": "#ffffffff", "label": { "text": "아직 준비 중인 화면입니다.", "size": 36, "bold": true, "align": "center" } },
     { "name": "ComingSoonBack", "rect": { "anchor": [0.5, 0.5], "pos": [0, 120], "size": [300, 90] },
       "color": "#f7a1c4ff", "panel": {}, "button": { "onClick": ["ComingSoon.Back"] },
       "children": [ { "name": "ComingSoonBackText", "stretch": true, "color": "#ffffffff",
                       "label": { "text": "메인으로", "size": 30, "bold": true, "align": "center" } } ] }
    ] }
 ]
})";

Label& AnswerLabel(Controller& owner, const std::string& button) {
    // The answer's caption: the label on the button node itself, else the first one below it.
    Node* n = owner.findNode(button);
    // If the button node is not found, both searches are skipped and the last line asks widget()
    // for a path such as "popup2Yes/(label)".
    Label* found = n ? n->get<Label>() : nullptr;
    if (n && !found)
        n->visit([&](Node& x) {
            // The callback cannot stop the walk, so this test keeps the first label from being
            // replaced by a later one.
            if (!found) found = x.get<Label>();
        });
    return found ? *found : owner.widget<Label>(button + "/(label)");
}

void PlaySound(bool first) {
    // Without a sound player the call is silent, and the caller carries on as usual.
    if (!DontDestroy::ins) return;
    if (first) DontDestroy::ins->PlayButtonSound1();
    else DontDestroy::ins->PlayButtonSound2();
}

} // namespace

void MainManager::describe(Operations<MainManager>& ops) {
    ops.add("GoScene", &MainManager::GoScene);
    ops.add("ShowLoadPopup", &MainManager::ShowLoadPopup);
    ops.add("ClickPopup2Yes", &MainManager::ClickPopup2Yes);
    ops.add("CancelStory", &MainManager::CancelStory);
    ops.add("Clickback", &MainManager::Clickback);
    ops.add("ShowFreeShop", &MainManager::ShowFreeShop);
    ops.add("ExitPopup", &MainManager::ExitPopup);
    ops.add("ClosePopup", &MainManager::ClosePopup);
    ops.add("Exit", &MainManager::Exit);
    ops.add("GoStory", &MainManager::GoStory);
}

// ---- life ---------------------------------------------------------------------------------

void MainManager::created() {
    SettingUI = &nodeNamed("SettingUI");
    LoadUI = &nodeNamed("LoadUI");
    popup = &nodeNamed("popup");
    popupTitleText = &widget<Label>("popupTitleText");
    popupContentText = &widget<Label>("popupContentText");
    popup2 = &nodeNamed("popup2");
    popup2TitleText = &widget<Label>("popup2TitleText");
    popup2ContentText = &widget<Label>("popup2ContentText");
    // The captions are kept as labels of their own because AskLoad() and ExitPopup() rewrite them
    // for their question.
    popup2Yes = &AnswerLabel(*this, "popup2Yes");
    popup2No = &AnswerLabel(*this, "popup2No");
    popup2YesButton = &widget<Button>("popup2Yes");
    NetworkPopup = &nodeNamed("NetworkPopup");
    CoinText = &widget<Label>("CoinText");
    mainAudio = &widget<AudioPlayer>("MainManager");
    // A failed list query tells the player; the labels keep their texts.
    slotObj.Bind(*this, "LoadUI", SlotList::Load(FailureEffect::NetworkPopup));

    if (Node* v = findNode("VersionText"))
        if (Label* label = v->get<Label>()) label->text = "v" + ServerTool::Version();
    if (Node* logo = findNode("TitleLogo"); logo && !titlePicturePath.empty()) {
        std::string error;
        auto bytes = engine::storage::readFile(titlePicturePath);
        // The sprite is replaced only if the file was read and decoded and the logo has an image;
        // otherwise the logo keeps what it had. Only the decoder fills error, so an unreadable
        // file is logged with its path alone.
        auto texture = bytes ? engine::media::decodeImage(*bytes, "title", &error) : nullptr;
        Image* image = logo->get<Image>();
        if (texture && image) image->sprite = engine::media::spriteOf(texture, "title");
        else engine::logWarning("MainManager: no title picture " + titlePicturePath + (error.empty() ? "" : ": " + error));
    }

    if (!engine::device::Device::current().isReachable()) {
        NetworkPopup->setShown(true);
        World::current().clock().setTimeScale(0);
    }
}

void MainManager::started() {
    startTask(CheckCoinInfo());
    SettingUI->setShown(false);
    LoadUI->setShown(false);
    popup2->setShown(false);
    popup->setShown(false);
    // mainAudio follows "backvol" and the button sounds follow "effectvol", each 1 when nothing is
    // stored. The button-sound player outlives a scene, so it is told to read its volume again
    // here.
    auto& prefs = engine::storage::Prefs::current();
    mainAudio->setVolume(prefs.hasKey("backvol") ? prefs.getFloat("backvol", 1) : 1);
    if (DontDestroy::ins) DontDestroy::ins->ApplySettingVolume();
}

// Back asks the quit question and does not leave by itself. It takes over popup2, so a load
// question on screen is replaced.
bool MainManager::back() {
    ExitPopup();
    return true;
}

Task MainManager::CheckCoinInfo() {
    CoinBalance balance = co_await QueryCoinBalance();
    // Without an answer the label keeps its text, so a failed query does not show up as a balance.
    if (balance.answered) CoinText->text = balance.text;
}

// ---- the way to the other screens ---------------------------------------------------------

void MainManager::GoScene(const std::string& name) {
    // A name that matches no branch does nothing and plays no sound.
    if (name == "new") {
        NewStart = true;
        PlaySound(true);
        // These static fields keep their values from one scene to the next, so a new start has to
        // overwrite what an earlier story left, and has to do it before the scene opens.
        StoryManager::story = "prologue";
        StoryManager::ch = "0";
        StoryManager::ep = "0";
        StoryManager::assetUrl = "prologue";
        GetScript::touchCount = 0;
        StoryManager::isSkipSkip = false;
        OpenScene("Story");
    } else if (name == "load") {
        NewStart = false;
        PlaySound(false);
        StoryManager::isSkipSkip = false;
        // This branch only refreshes the slots and shows their panel; the story opens later, after
        // the question for a slot is answered.
        CheckStateStory();
        LoadUI->setShown(true);
    } else if (name == "Shop" || name == "Gallery" || name == "MyMaid") {
        PlaySound(false);
        OpenScene(name);
    } else if (name == "setting") {
        PlaySound(false);
        SettingUI->setShown(true);
    }
}

void MainManager::OpenScene(const std::string& name) {
    SceneManager& scenes = SceneManager::current();
    if (!scenes.hasLayout(name)) {
        engine::logWarning("MainManager: the scene " + name + " is not built yet");
        std::string layout = kComingSoonLayout;
        // Index 1 is just behind the opening brace, so for "Shop" the layout starts with {
        // followed by "scene": "Shop", and then "view". The name goes in as it is and must hold no
        // quote or backslash; GoScene() passes fixed words.
        layout.insert(1, "\n \"scene\": \"" + name + "\",");
        scenes.addLayout(name, layout);
    }
    scenes.load(name);
}

void MainManager::GoStory() { SceneManager::current().load("Story"); }

void MainManager::Clickback() {
    SettingUI->setShown(false);
    LoadUI->setShown(false);
}

void MainManager::ShowFreeShop() { isFree = true; }

// ---- slots --------------------------------------------------------------------------------

void MainManager::CheckStateStory() {
    // Korean uses the default query, while another language such as "en" sends the global one with
    // its lang field. The slot count below is a separate task and does not wait for this answer.
    if (Lang != "ko") startTask(slotObj.CheckStoryData("countCheck_global", {{"lang", Lang}}));
    else startTask(slotObj.CheckStoryData());
    startTask(slotObj.CheckUserSlotCount());
}

void MainManager::AskLoad() {
    // ExitPopup() writes to the same four labels, so all of them have to be set each time the load
    // question is asked.
    popup2TitleText->text = kLoadTitle;
    popup2ContentText->text = "이어서 보시겠습니까?";
    popup2Yes->text = "네";
    popup2No->text = "아니오";
}

void MainManager::ShowLoadPopup(int index) {
    // Kept until the answer comes: LoadStory() passes this slot on, and popup2_param makes a yes
    // mean load and not quit.
    loadIndex = index;
    popup2_param = "load";
    AskLoad();
    popup2->setShown(true);
}

void MainManager::ClickPopup2Yes() {
    // An empty popup2_param, as CancelStory() leaves it, matches neither branch. The load branch
    // leaves popup2 open, and GetStoryInfo() closes it when the slot cannot be used.
    if (popup2_param == "load") {
        PlaySound(true);
        LoadStory();
    } else if (popup2_param == "quit") {
        Exit();
    }
}

void MainManager::LoadStory() {
    // One request at a time; the question stays answerable once it has ended.
    if (m_loading) return;
    startTask(GetStoryInfo(loadIndex, Lang));
}

// Slot and language are copies held by the coroutine, so choosing another slot during the request
// does not change this one.
Task MainManager::GetStoryInfo(int slot, std::string lang) {
    m_loading = true;
    SlotRestore r = co_await QueryStoryInfo(slot, lang);
    // Cleared straight after the wait and before the returns below, so no early exit leaves
    // LoadStory() locked.
    m_loading = false;
    if (r.empty) {
        popup2->setShown(false);
        co_return ShowMessage(kLoadTitle, "해당 슬롯에 스토리가 없습니다.");
    }
    // popup2 stays open here, unlike for an empty or unreadable slot, so another yes tries the
    // same slot again.
    if (r.requestFailed) co_return ShowSharedPopup("네트워크", "네트워크가 원할하지 않습니다.");
    if (!r.restored) {
        popup2->setShown(false);
        co_return ShowMessage(kLoadTitle, "이 슬롯의 기록을 읽을 수 없습니다.");
    }
    if (StoryManager::story == "main") fname = "m";
    else if (StoryManager::story == "another") fname = "a";
    engine::logInfo("load " + StoryManager::assetUrl);

    // The saved episode must still exist (the content may have changed since the save).
    Fields query;
    query.emplace_back("mode", lang != "ko" ? "get_global" : "");
    query.emplace_back("story", StoryManager::story);
    query.emplace_back("character", StoryManager::ch);
    query.emplace_back("episode", StoryManager::ep);
    m_loading = true;
    ServerAnswer script(co_await ServerGet(InitManager::isAdmin ? Endpoint::GetScriptTest : Endpoint::GetScript, query));
    m_loading = false;
    // A failed request says nothing about the episode, so the question is left open for another
    // try.
    if (script.Failed("GetStoryInfo", FailureEffect::NetworkPopup)) co_return;
    // "fail" becomes nullopt and is handled like an answer without rows: the episode counts as
    // gone, and the player is asked to choose another slot.
    auto rows = script.Is("fail") ? std::nullopt : script.Rows("GetStoryInfo");
    if (!rows || rows->empty()) {
        popup2->setShown(false);
        co_return ShowMessage(kLoadTitle, "저장된 에피소드를 찾을 수 없습니다.\n다른 슬롯을 골라주세요.");
    }
    SceneManager::current().load("Story");
}

void MainManager::CancelStory() {
    // With the parameter empty, ClickPopup2Yes() does nothing. AskLoad() then puts back the load
    // texts that ExitPopup() may have replaced.
    popup2_param.clear();
    AskLoad();
    popup2->setShown(false);
    popup->setShown(false);
}

// ---- popups and quitting ------------------------------------------------------------------

void MainManager::ShowMessage(const std::string& title, const std::string& text) {
    popupTitleText->text = title;
    popupContentText->text = text;
    popup->setShown(true);
}

void MainManager::ClosePopup() { popup->setShown(false); }

void MainManager::ExitPopup() {
    popup2TitleText->text = "앱 종료";
    popup2ContentText->text = "오늘 연습은 여기까지?";
    popup2Yes->text = "응";
    popup2No->text = "조금 더?";
    // From here a yes means Exit(), even if a load question was on screen before.
    popup2_param = "quit";
    popup2->setShown(true);
}

void MainManager::Exit() { engine::device::Device::current().requestQuit(); }

// ---- stand-in screens ---------------------------------------------------------------------

void ComingSoon::describe(Operations<ComingSoon>& ops) { ops.add("Back", &ComingSoon::Back); }

void ComingSoon::Back() { SceneManager::current().load("Main"); }

} // namespace game
