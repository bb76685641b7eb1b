// Pointer input in view coordinates (reference pixels) and the back key, queued by the
// platform (window events or the driver) and delivered in the input phase.
#pragma once
#include "engine/scene/Node.h"

#include <string>
#include <vector>

namespace engine::scene {

class SceneManager;

struct InputEvent {
    enum class Kind { PointerDown, PointerMove, PointerUp, Back, Text, Composition, Scroll };
    Kind kind;
    Vec2 position;
    std::string text;  // Text / Composition
    float amount = 0;  // Scroll, pixels
};

class Input {
public:
    void push(InputEvent e) { m_queue.push_back(std::move(e)); }
    // Delivers the queued events to the widgets under the pointer.
    void deliver(SceneManager& scenes);

    bool pointerHeld() const { return m_held; }
    Vec2 pointerPosition() const { return m_position; }

    // The topmost shown node at p that takes the pointer, or null.
    static Node* hit(SceneManager& scenes, Vec2 p);

private:
    std::vector<InputEvent> m_queue;
    bool m_held = false;
    Vec2 m_position{360, 640};
    Node* m_pressed = nullptr;   // valid within one frame only; re-found by name path
    std::string m_pressedPath;
    Node* m_focused = nullptr;
    std::string m_focusedPath;
};

} // namespace engine::scene
