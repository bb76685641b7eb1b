/*
 * Asks whether to continue a chosen save slot and, on yes, restores that slot and enters the story
 * scene. BindLoading has to run first, since the other methods use the owner and widget pointers
 * it stores. ShowLoadPopup records the slot and the kind of question; ClickPopup2Yes reads that
 * kind, and LoadStory starts ContinueSlot for the slot. ContinueSlot restores the record, asks the
 * server whether the saved episode still has a script, and loads "Story" only then.
 */
#include "game/story/progress/SlotLoader.h"

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/scene/SceneManager.h"
#include "game/server/Endpoints.h"
#include "game/startup/DontDestroy.h"
#include "game/startup/InitManager.h"
#include "game/startup/MainManager.h"
#include "game/story/progress/SavedPosition.h"
#include "game/story/progress/StoryManager.h"

namespace game {

using engine::Task;
using namespace engine::scene;

namespace {

const char* const kLoadTitle = "이어하기";

// A node at or below `root` (the whole scene when root is null), else the owner's stand-in.
Node& NodeBelow(Controller& owner, Node* root, const std::string& name) {
    if (root)
        if (Node* n = root->find(name)) return *n;
    return owner.nodeNamed(root ? root->name + "/" + name : name);
}

// A node that exists but carries no T falls through to the owner's lookup as well, so the result
// is a reference in either case.
template <class T> T& WidgetBelow(Controller& owner, Node* root, const std::string& name) {
    if (root)
        if (Node* n = root->find(name))
            if (T* w = n->get<T>()) return *w;
    return owner.widget<T>(root ? root->name + "/" + name : name);
}

// The answer's caption: the label on the button node itself, else the first one below it.
Label& AnswerLabel(Controller& owner, Node* root, const std::string& button) {
    Node* n = root ? root->find(button) : owner.findNode(button);
    Label* found = n ? n->get<Label>() : nullptr;
    // The button node's own label wins. Otherwise the visit keeps the first label it meets, and
    // the test on found makes it ignore later ones.
    if (n && !found)
        n->visit([&](Node& x) {
            if (!found) found = x.get<Label>();
        });
    return found ? *found : owner.widget<Label>(button + "/(label)");
}

} // namespace

void SlotLoader::BindLoading(Controller& owner, std::string_view under, FailureEffect listFailure) {
    m_owner = &owner;
    Node* root = under.empty() ? nullptr : owner.findNode(under);
    if (!under.empty() && !root) engine::logError(owner.className() + ": missing node " + std::string(under));
    // `under` may name the load list itself, in which case root is already the node wanted and
    // nothing is searched below it.
    LoadUI = root && root->name == "LoadUI" ? root : &NodeBelow(owner, root, "LoadUI");
    popup = &NodeBelow(owner, root, "popup");
    popupTitleText = &WidgetBelow<Label>(owner, root, "popupTitleText");
    popupContentText = &WidgetBelow<Label>(owner, root, "popupContentText");
    popup2 = &NodeBelow(owner, root, "popup2");
    popup2TitleText = &WidgetBelow<Label>(owner, root, "popup2TitleText");
    popup2ContentText = &WidgetBelow<Label>(owner, root, "popup2ContentText");
    popup2Yes = &AnswerLabel(owner, root, "popup2Yes");
    popup2No = &AnswerLabel(owner, root, "popup2No");
    popup2YesButton = &WidgetBelow<Button>(owner, root, "popup2Yes");
    // The slots are looked up by the name of LoadUI, not by `under`, so this must follow the
    // assignment of LoadUI above.
    slotObj.Bind(owner, LoadUI->name, SlotList::Load(listFailure));
}

// Both tasks run side by side and neither waits for the other, so the labels and the locks may
// arrive in either order.
void SlotLoader::CheckStateStory() {
    m_owner->startTask(MainManager::Lang != "ko" ? CheckStoryData_global() : CheckStoryData());
    m_owner->startTask(slotObj.CheckUserSlotCount());
}

Task SlotLoader::CheckStoryData() { return slotObj.CheckStoryData(); }

Task SlotLoader::CheckStoryData_global() {
    return slotObj.CheckStoryData("countCheck_global", {{"lang", MainManager::Lang}});
}

// Writes the texts only and leaves visibility alone, which lets CancelStory put the loading
// question back while it closes the popup.
void SlotLoader::AskLoad() {
    popup2TitleText->text = kLoadTitle;
    popup2ContentText->text = "이어서 보시겠습니까?";
    popup2Yes->text = "네";
    popup2No->text = "아니오";
}

void SlotLoader::ShowLoadPopup(int index) {
    loadIndex = index;
    popup2_param = "load";
    AskLoad();
    popup2->setShown(true);
}

void SlotLoader::ClickPopup2Yes() {
    if (popup2_param == "load") {
        if (DontDestroy::ins) DontDestroy::ins->PlayButtonSound1();
        LoadStory();
    } else if (popup2_param == "quit") {
        engine::device::Device::current().requestQuit();
    }
}

void SlotLoader::LoadStory() {
    // One request at a time; the question stays answerable once it has ended.
    if (m_loading) return;
    m_owner->startTask(MainManager::Lang != "ko" ? GetStoryInfo_Global(loadIndex) : GetStoryInfo(loadIndex));
}

Task SlotLoader::GetStoryInfo(int slot) { return ContinueSlot(slot, "ko"); }

Task SlotLoader::GetStoryInfo_Global(int slot) { return ContinueSlot(slot, MainManager::Lang); }

// m_loading is up during each of the two requests and lowered right after each answer, before any
// message, so a failed attempt can be repeated. No await lies between lowering it and raising it
// for the second request.
Task SlotLoader::ContinueSlot(int slot, std::string lang) {
    m_loading = true;
    SlotRestore r = co_await QueryStoryInfo(slot, lang);
    m_loading = false;
    if (r.empty) {
        popup2->setShown(false);
        co_return ShowMessage(kLoadTitle, "해당 슬롯에 스토리가 없습니다.");
    }
    // The question stays open here so that yes can be pressed again; an empty or unreadable slot
    // closes it, because a retry would not help.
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
    ServerAnswer script(
        co_await ServerGet(InitManager::isAdmin ? Endpoint::GetScriptTest : Endpoint::GetScript, query));
    m_loading = false;
    if (script.Failed("GetStoryInfo", FailureEffect::NetworkPopup)) co_return;
    // A "fail" answer, an answer without readable rows and an empty row list all count as a
    // missing episode.
    auto rows = script.Is("fail") ? std::nullopt : script.Rows("GetStoryInfo");
    if (!rows || rows->empty()) {
        popup2->setShown(false);
        co_return ShowMessage(kLoadTitle, "저장된 에피소드를 찾을 수 없습니다.\n다른 슬롯을 골라주세요.");
    }
    SceneManager::current().load("Story");
}

void SlotLoader::CancelStory() {
    // With the parameter empty, a yes does nothing until a new question sets it.
    popup2_param.clear();
    AskLoad();
    popup2->setShown(false);
    popup->setShown(false);
}

void SlotLoader::ShowMessage(const std::string& title, const std::string& text) {
    popupTitleText->text = title;
    popupContentText->text = text;
    popup->setShown(true);
}

void SlotLoader::ClosePopup() { popup->setShown(false); }

void SlotLoader::CloseLoadUI() { LoadUI->setShown(false); }

} // namespace game
