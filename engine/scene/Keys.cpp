/*
 * Key presses are turned into names such as "Shift+Tab" and back, both ways through the one table
 * kNames.
 */
#include "engine/scene/Keys.h"

#include <array>
#include <utility>

namespace engine::scene {

namespace {

// Looked up by search, so the order is free, but a key without an entry can't be parsed and is
// written as its modifiers alone.
constexpr std::array<std::pair<Key, std::string_view>, 16> kNames{{
    {Key::Enter, "Enter"},
    {Key::Space, "Space"},
    {Key::Escape, "Escape"},
    {Key::Tab, "Tab"},
    {Key::Up, "Up"},
    {Key::Down, "Down"},
    {Key::Left, "Left"},
    {Key::Right, "Right"},
    {Key::PageUp, "PageUp"},
    {Key::PageDown, "PageDown"},
    {Key::Home, "Home"},
    {Key::End, "End"},
    {Key::F11, "F11"},
    {Key::Menu, "Menu"},
    {Key::WheelUp, "WheelUp"},
    {Key::WheelDown, "WheelDown"},
}};

} // namespace

std::optional<KeyPress> parseKeyPress(std::string_view name) {
    KeyPress k;
    // Prefixes may come in either order, so "Alt+Shift+Tab" and "Shift+Alt+Tab" parse alike.
    for (;;) {
        if (name.starts_with("Shift+")) {
            k.shift = true;
            name.remove_prefix(6);
        } else if (name.starts_with("Alt+")) {
            k.alt = true;
            name.remove_prefix(4);
        } else {
            break;
        }
    }
    for (const auto& [key, text] : kNames)
        if (text == name) {
            k.key = key;
            return k;
        }
    return std::nullopt;
}

// The repeat flag is not written.
std::string keyPressName(const KeyPress& k) {
    std::string name = k.shift ? "Shift+" : "";
    if (k.alt) name += "Alt+";
    for (const auto& [key, text] : kNames)
        if (key == k.key) name += text;
    return name;
}

} // namespace engine::scene
