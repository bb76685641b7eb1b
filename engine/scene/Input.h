// Pointer input in view coordinates (reference pixels), keys and the back key, queued by the
// platform (window events or the driver) and delivered in the input phase.
//
// A key goes, in this order: Escape is the back key; while an input field has the focus it
// takes Enter and nothing else reaches the screens (Tab ends the edit); Enter or Space press
// the control that has the key focus (or start typing into a focused field), Left and Right
// move a focused slider; else the shown controllers are offered it, topmost first; a Tab no
// controller took moves the key focus to the next control (FocusOrder.h), Shift+Tab back. The wheel
// scrolls the scroll view under the pointer and reaches the controllers as WheelUp /
// WheelDown when there is none, or it is already at that end.
#pragma once
#include "engine/scene/Keys.h"
#include "engine/scene/Node.h"

#include <string>
#include <vector>

namespace engine::scene {

class SceneManager;

struct InputEvent {
    enum class Kind { PointerDown, PointerMove, PointerUp, Back, Text, Composition, Scroll, Key };
    Kind kind;
    Vec2 position;
    std::string text; // Text / Composition
    float amount = 0; // Scroll, pixels (positive: towards the end of the content)
    KeyPress key{};   // Key
};

class Input {
public:
    // View pixels one wheel step scrolls.
    static constexpr float kWheelStep = 60;

    void push(InputEvent e);
    // A key, or wheel steps (negative: up), where the pointer is once the queue before it is delivered.
    void pushKey(KeyPress k) { push(InputEvent{InputEvent::Kind::Key, m_queuedPosition, {}, 0, k}); }
    void pushWheel(float steps) {
        push(InputEvent{InputEvent::Kind::Scroll, m_queuedPosition, {}, steps * kWheelStep});
    }
    // Delivers the queued events to the widgets under the pointer.
    void deliver(SceneManager& scenes);

    bool pointerHeld() const { return m_held; }
    Vec2 pointerPosition() const { return m_position; }

    // The topmost shown node at p that takes the pointer, or null.
    static Node* hit(SceneManager& scenes, Vec2 p);

    // The control Enter and Space press (a button or toggle); null clears it. Kept by path,
    // so it survives frames, and reads as null once its node is gone or hidden.
    void setKeyFocus(const Node* n) { m_keyFocusPath = n ? n->path() : std::string{}; }
    Node* keyFocus(const SceneManager& scenes) const;
    // An input field is being typed into.
    bool editing() const { return !m_focusedPath.empty(); }

private:
    void deliverKey(SceneManager& scenes, const KeyPress& k);
    void endEdit();

    std::vector<InputEvent> m_queue;
    bool m_held = false;
    Vec2 m_position{360, 640};
    Vec2 m_queuedPosition{360, 640}; // of the last pointer event queued
    Node* m_pressed = nullptr;       // valid within one frame only; re-found by name path
    std::string m_pressedPath;
    Node* m_focused = nullptr;
    std::string m_focusedPath;
    std::string m_keyFocusPath;
};

} // namespace engine::scene
