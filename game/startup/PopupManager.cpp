// The shared popup.
#include "game/startup/PopupManager.h"

#include "engine/core/Log.h"
#include "engine/scene/SceneManager.h"
#include "game/server/Request.h"

#include <utility>

namespace game {

using namespace engine::scene;

// Puts a message on one shared popup node: Show finds the node, then stores the callback and both
// texts in the live instance, and each way of closing it goes through OkBtn, which runs that
// callback.
void PopupManager::describe(Operations<PopupManager>& ops) { ops.add("OkBtn", &PopupManager::OkBtn); }

void PopupManager::created() {
    Popup = &node();
    PopupTitle = &widget<Label>("PopupTitle");
    PopupText = &widget<Label>("PopupText");
    SetSharedPopupHook(&PopupManager::Show);
}

PopupManager::~PopupManager() {
    // The hook is cleared only while ins is this object, so destroying another instance leaves it
    // set.
    if (ins == this) SetSharedPopupHook(nullptr);
}

void PopupManager::OkBtn() {
    Popup->setShown(false);
    // Hiding the popup and emptying m_onOk both come before the call, so a callback that calls
    // Show again keeps its new message and callback.
    if (auto onOk = std::exchange(m_onOk, nullptr)) onOk();
}

bool PopupManager::back() {
    OkBtn();
    return true;
}

bool PopupManager::key(const KeyPress& k) {
    if (k.key == Key::Enter || k.key == Key::Space) OkBtn();
    return k.key != Key::Tab;
}

void PopupManager::Show(const std::string& title, const std::string& text) { Show(title, text, nullptr); }

void PopupManager::Show(const std::string& title, const std::string& text, std::function<void()> onOk) {
    Node* root = SceneManager::current().find("KeepGoingObject");
    Node* popup = root ? root->child("popup") : nullptr;
    // On this path onOk is dropped without being run.
    if (!popup || !ins) {
        engine::logWarning("popup (no KeepGoingObject/popup): " + title + " / " + text);
        return;
    }
    popup->setShown(true);
    ins->m_onOk = std::move(onOk);
    ins->PopupTitle->text = title;
    ins->PopupText->text = text;
}

} // namespace game
