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
#include "game/server/Request.h"
#include "game/server/ServerTool.h"
#include "game/startup/DontDestroy.h"
#include "game/story/player/GetScript.h"
#include "game/story/progress/StoryManager.h"

namespace game {

using engine::Task;
using namespace engine::scene;

namespace {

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

// True plays button sound 1, false button sound 2. Without a DontDestroy instance the press is
// silent and the caller carries on.
void PlaySound(bool first) {
    if (!DontDestroy::ins) return;
    if (first) DontDestroy::ins->PlayButtonSound1();
    else DontDestroy::ins->PlayButtonSound2();
}

} // namespace

// The strings are the names by which the methods are reached, so renaming one here also means
// changing every place that uses the string. The notice, news and language parts add their own
// names through the three calls at the end.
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
    ops.add("OnGuide", &MainManager::OnGuide);
    ops.add("NextGuide", &MainManager::NextGuide);
    ops.add("PrevioisGuide", &MainManager::PrevioisGuide);
    ops.add("CloseGuide", &MainManager::CloseGuide);
    ops.field<std::vector<std::string>>("guidePages", &MainManager::guidePages);
    DescribeNotice(ops);
    DescribeNews(ops);
    DescribeLanguages(ops);
}

// ---- life ---------------------------------------------------------------------------------

void MainManager::created() {
    // nodeNamed and widget give references, so these nodes are taken as present in the layout. The
    // findNode lookups further down can be null and are tested, which makes the version text and
    // the logo optional.
    SettingUI = &nodeNamed("SettingUI");
    NetworkPopup = &nodeNamed("NetworkPopup");
    CoinText = &widget<Label>("CoinText");
    mainAudio = &widget<AudioPlayer>("MainManager");
    // A failed list query tells the player; the labels keep their texts.
    BindLoading(*this, "", FailureEffect::NetworkPopup);

    if (Node* v = findNode("VersionText"))
        if (Label* label = v->get<Label>()) label->text = "v" + ServerTool::Version();
    // An unreadable file, a failed decode and a logo without an Image all end in the same warning
    // and leave the logo as it was. The error text is added only when the decoder supplied one.
    if (Node* logo = findNode("TitleLogo"); logo && !titlePicturePath.empty()) {
        std::string error;
        auto bytes = engine::storage::readFile(titlePicturePath);
        auto texture = bytes ? engine::media::decodeImage(*bytes, "title", &error) : nullptr;
        Image* image = logo->get<Image>();
        if (texture && image) image->sprite = engine::media::spriteOf(texture, "title");
        else
            engine::logWarning("MainManager: no title picture " + titlePicturePath +
                               (error.empty() ? "" : ": " + error));
    }

    // Binding comes before the requests below because their tasks write straight into the bound
    // nodes, for example GlobalListRequest clears LangPos and NewsRequest clears ItemPos.
    BindGuide(*this);
    BindNotice();
    BindNews();
    BindLanguages();
    // Offline, none of the three lists is requested. The popup is shown and the world clock is
    // stopped by a time scale of 0.
    if (!engine::device::Device::current().isReachable()) {
        NetworkPopup->setShown(true);
        World::current().clock().setTimeScale(0);
    } else {
        startTask(GetNotice("getNotice"));
        GetGlobalList();
        Get_News("getNews");
    }
}

void MainManager::started() {
    // This query starts even when created() found no network. An unanswered one simply leaves the
    // label alone.
    startTask(CheckCoinInfo());
    SettingUI->setShown(false);
    LoadUI->setShown(false);
    popup2->setShown(false);
    popup->setShown(false);
    ResetGuide();
    auto& prefs = engine::storage::Prefs::current();
    // With no stored "backvol" the music plays at full volume, 1.
    mainAudio->setVolume(prefs.hasKey("backvol") ? prefs.getFloat("backvol", 1) : 1);
    if (DontDestroy::ins) DontDestroy::ins->ApplySettingVolume();
}

bool MainManager::back() {
    ExitPopup();
    return true;
}

void MainManager::RefreshCoin() { startTask(CheckCoinInfo()); }

// The label changes only on an answer, so a failed refresh keeps the last balance shown instead of
// blanking it.
Task MainManager::CheckCoinInfo() {
    CoinBalance balance = co_await QueryCoinBalance();
    if (balance.answered) CoinText->text = balance.text;
}

// ---- the way to the other screens ---------------------------------------------------------

void MainManager::GoScene(const std::string& name) {
    // A name that matches no branch does nothing, without a sound or a log line.
    if (name == "new") {
        // These class-wide values outlive this screen and must all be set before OpenScene, since
        // the story scene starts from them.
        NewStart = true;
        PlaySound(true);
        StoryManager::story = "prologue";
        StoryManager::ch = "0";
        StoryManager::ep = "0";
        StoryManager::assetUrl = "prologue";
        GetScript::touchCount = 0;
        StoryManager::isSkipSkip = false;
        OpenScene("Story");
    } else if (name == "load") {
        // No scene is loaded here. The story position stays untouched while the load list is
        // shown.
        NewStart = false;
        PlaySound(false);
        StoryManager::isSkipSkip = false;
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
        // Index 1 is just behind the opening brace, so "Shop" turns the text into { "scene":
        // "Shop", "view": ... }. The name goes in unescaped and must not contain quotes or
        // backslashes; the callers here pass fixed names.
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

// Only raises the flag; opening the shop takes a separate GoScene("Shop").
void MainManager::ShowFreeShop() { isFree = true; }

// ---- quitting ------------------------------------------------------------------------------

void MainManager::ExitPopup() {
    // popup2 is shared with the SlotLoader's questions, so title, text, both button labels and
    // popup2_param are all rewritten before it is shown. A value left out would still belong to
    // the previous question.
    popup2TitleText->text = "앱 종료";
    popup2ContentText->text = "오늘 연습은 여기까지?";
    popup2Yes->text = "응";
    popup2No->text = "조금 더?";
    popup2_param = "quit";
    popup2->setShown(true);
}

void MainManager::Exit() { engine::device::Device::current().requestQuit(); }

// ---- stand-in screens ---------------------------------------------------------------------

void ComingSoon::describe(Operations<ComingSoon>& ops) { ops.add("Back", &ComingSoon::Back); }

// The button in kComingSoonLayout names this as "ComingSoon.Back", so the layout text and the
// registered name have to change together.
void ComingSoon::Back() { SceneManager::current().load("Main"); }

} // namespace game
