// Keys a screen can react to, whatever sends them (a window's keyboard, the driver). The wheel
// and the secondary click arrive as keys too once no scroll view took them, so a screen binds
// all of them in one place (Controller::key).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace engine::scene {

enum class Key {
    Enter,
    Space,
    Escape, // delivered as the back key, never to Controller::key
    Tab,
    Up,
    Down,
    Left,
    Right,
    PageUp,
    PageDown,
    Home,
    End,
    F11,
    Menu,    // the context-menu key, and the secondary (right) click
    WheelUp, // the wheel, where no scroll view under the pointer could move
    WheelDown,
};

struct KeyPress {
    Key key = Key::Enter;
    bool shift = false;
    bool alt = false;
    bool repeat = false; // sent again while held
};

// "Enter", "Shift+Tab", "Alt+Enter", … and back; nullopt for an unknown name.
std::optional<KeyPress> parseKeyPress(std::string_view name);
std::string keyPressName(const KeyPress& k);

} // namespace engine::scene
