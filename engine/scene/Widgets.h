// The widgets: image (also a plain panel), label with rich text, button, toggle, slider,
// input field and scroll view. Control events call bound controller operations by name.
#pragma once
#include "engine/core/Current.h"
#include "engine/media/Image.h"
#include "engine/scene/Node.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::scene {

// "Class.Operation" or "Class.Operation:argument", as written in a layout.
struct Binding {
    std::string controller;
    std::string operation;
    std::optional<std::string> argument;
    static std::optional<Binding> parse(std::string_view text);
    std::string text() const;
};

// A control event: layout bindings plus listeners added in code.
// Bindings without a fixed argument receive the event's value (a toggle's state, a slider's value).
class Event {
public:
    std::vector<Binding> bindings;
    void listen(std::function<void(const std::string& value)> f) { m_listeners.push_back(std::move(f)); }
    void clearListeners() { m_listeners.clear(); }
    void fire(const std::string& value = {}) const;

    // Runs a binding; installed by the scene manager (it knows the controllers).
    static std::function<void(const Binding&, const std::string& value)> dispatcher;

private:
    std::vector<std::function<void(const std::string&)>> m_listeners;
};

// A picture, or with no sprite a flat panel of the node's colour.
class Image : public Component {
public:
    enum class Fill { None, Horizontal, Vertical };
    std::shared_ptr<const media::Sprite> sprite;
    Fill fill = Fill::None;
    float fillAmount = 1; // 0..1 of the picture shown along the fill direction
    bool preserveAspect = false;
    bool raycastTarget = true; // takes pointer presses (blocks what is below)
    std::string spriteName() const { return sprite ? sprite->name : std::string{}; }
};

class Label : public Component {
public:
    enum class Align { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };
    std::string text;
    float fontSize = 28;
    bool bold = false;
    bool richText = true;
    bool wrap = true;
    Align align = Align::TopLeft;
    float lineSpacing = 1.0f;
    // The height the text needs at the node's width (from the text measurer).
    float preferredHeight() const;
    // The height `piece` would need in this label's style and width (for a label that grows
    // by whole lines: measure what is appended, not all of it again).
    float preferredHeightOf(std::string_view piece) const;
};

class Button : public Component {
public:
    bool interactable = true;
    Event onClick;
    bool pressed = false; // held down now (for drawing)
    void click() const { onClick.fire(); }
};

class Toggle : public Component {
public:
    bool interactable = true;
    Event onValueChanged; // value "true" / "false"
    bool isOn() const { return m_on; }
    void setIsOn(bool on); // fires onValueChanged when it changes
    void setIsOnWithoutNotify(bool on) { m_on = on; }
    std::string group; // toggles of one group: turning one on turns the others off

private:
    bool m_on = false;
};

class Slider : public Component {
public:
    bool interactable = true;
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    Event onValueChanged; // the new value
    Event onPointerUp;    // the pointer was released on the slider
    float value() const { return m_value; }
    void setValue(float v); // clamped (rounded for whole numbers); fires when it changes
    void setValueWithoutNotify(float v);
    float normalized() const { return maxValue > minValue ? (m_value - minValue) / (maxValue - minValue) : 0; }

private:
    float m_value = 0;
};

class InputField : public Component {
public:
    bool interactable = true;
    std::string placeholder;
    int characterLimit = 0; // 0: no limit (counted in characters, not bytes)
    float fontSize = 28;
    Event onValueChanged;
    Event onEndEdit;
    const std::string& text() const { return m_text; }
    void setText(std::string t); // cut to the limit; fires onValueChanged when it changes
    std::string composition;     // IME text being composed (drawn, not yet part of text)
    bool focused = false;

private:
    std::string m_text;
};

// A clipped viewport over a content node that scrolls vertically.
class ScrollView : public Component {
public:
    std::string contentName = "Content";
    Node* content() const;
    float contentHeight() const;
    void setContentHeight(float h) const;
    // 0 = top, 1 = bottom of the content.
    float scroll = 0;
    // False when the content could not move that way (it fits, or is at that end already).
    bool scrollBy(float pixels);
};

// Splits rich text into runs: <b>…</b>, <size=N>…</size>, <color=#rrggbbaa>…</color>.
// Unknown or unclosed tags are shown as text.
struct TextRun {
    std::string text;
    bool bold = false;
    float size = 0; // 0: the label's size
    std::optional<Color> color;
};
std::vector<TextRun> parseRichText(std::string_view text, bool rich = true);
// The text without its tags.
std::string plainText(std::string_view text);

// Measures laid-out text; the renderer installs one with real fonts, otherwise an estimate.
class TextMeasurer : public Current<TextMeasurer> {
public:
    virtual ~TextMeasurer() = default;
    // Height of the text wrapped at maxWidth (0: no wrapping).
    virtual float height(const std::vector<TextRun>& runs, float fontSize, float lineSpacing, float maxWidth) = 0;
    // The installed measurer, else an estimate from the font size.
    static TextMeasurer& current();
};

} // namespace engine::scene

namespace engine::scene {

// A copy of the node and its children: place, colour, visibility, order, pictures and texts
// (controls, players and controllers are not copied). Detached: the caller adds it somewhere.
std::unique_ptr<Node> copyOfNode(const Node& source);

} // namespace engine::scene
