/*
 * Gives the controls their behaviour. The notifying setters compare the new value with the stored
 * one and fire an Event on a difference; the event runs its code listeners, then hands its
 * bindings to the one static dispatcher. Markup takes a single path: parseRichText turns it into
 * styled runs, which plainText joins and a label passes to the current TextMeasurer for a height.
 * An estimator kept here answers when no measurer is installed.
 */
#include "engine/scene/Widgets.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>

namespace engine::scene {

std::function<void(const Binding&, const std::string&)> Event::dispatcher;

// Splits at the first dot, then at the first colon after it, so an argument may hold more of both:
// "Shop.Open:a:b.c" gives Shop, Open and "a:b.c". "Shop.Open:" has an argument that is empty but
// present, which is not the same as none.
std::optional<Binding> Binding::parse(std::string_view text) {
    auto dot = text.find('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    Binding b;
    b.controller = std::string(text.substr(0, dot));
    std::string_view rest = text.substr(dot + 1);
    auto colon = rest.find(':');
    b.operation = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) b.argument = std::string(rest.substr(colon + 1));
    if (b.operation.empty()) return std::nullopt;
    return b;
}

std::string Binding::text() const {
    return controller + "." + operation + (argument ? ":" + *argument : std::string{});
}

void Event::fire(const std::string& value) const {
    // Copies: a handler may change this event (or destroy its widget at the end of the frame).
    auto listeners = m_listeners;
    auto bound = bindings;
    for (auto& f : listeners) f(value);
    for (auto& b : bound) {
        // A fixed argument wins over the event's value, even an empty one.
        if (dispatcher) dispatcher(b, b.argument ? *b.argument : value);
        else logWarning("no dispatcher for " + b.text());
    }
}

// Stores the new state before touching the group, so handlers already see this toggle on. The
// siblings' events fire before its own. Turning a sibling off skips the group branch, so the calls
// go one level deep, and a group may end with none on.
void Toggle::setIsOn(bool on) {
    if (on == m_on) return;
    m_on = on;
    if (on && !group.empty() && node().parent()) {
        for (auto& sibling : node().parent()->children())
            if (auto* t = sibling->get<Toggle>(); t && t != this && t->group == group && t->isOn()) t->setIsOn(false);
    }
    onValueChanged.fire(on ? "true" : "false");
}

void Slider::setValueWithoutNotify(float v) {
    // std::clamp needs its low bound first, so a minimum above the maximum is put in order here.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    m_value = v;
}

void Slider::setValue(float v) {
    float before = m_value;
    setValueWithoutNotify(v);
    // Compares what was stored, not what was asked: a 0..1 slider at 1 given 5 clamps back to 1
    // and stays silent.
    if (m_value != before) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", double(m_value));
        onValueChanged.fire(buf);
    }
}

namespace {
// Counts UTF-8 code points and cuts after `limit` of them.
std::string cutToCharacters(std::string s, int limit) {
    if (limit <= 0) return s;
    int count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. The cut falls on a
        // lead byte, so no character is split: "aéb" with limit 2 is cut at byte 3, leaving "aé".
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (count == limit) return s.substr(0, i);
            ++count;
        }
    }
    return s;
}
} // namespace

void InputField::setText(std::string t) {
    // Cut before comparing, so typing into a full field leaves the text equal and fires nothing.
    t = cutToCharacters(std::move(t), characterLimit);
    if (t == m_text) return;
    m_text = std::move(t);
    onValueChanged.fire(m_text);
}

Node* ScrollView::content() const {
    for (auto& c : node().children())
        if (Node* n = c->find(contentName)) return n;
    return nullptr;
}

float ScrollView::contentHeight() const {
    Node* c = content();
    return c ? c->rect.size.y : 0;
}

void ScrollView::setContentHeight(float h) const {
    if (Node* c = content()) c->rect.size.y = h;
}

bool ScrollView::scrollBy(float pixels) {
    // The range is the part of the content that does not fit. With content 1000 high in a view of
    // 600 it is 400, so 100 pixels move scroll by 0.25. A missing content node counts as height 0
    // and ends in the reset below.
    float range = contentHeight() - node().worldRect().height;
    if (range <= 0) {
        scroll = 0;
        return false;
    }
    float before = scroll;
    scroll = std::clamp(scroll + pixels / range, 0.f, 1.f);
    return scroll != before;
}

// ---- rich text ----------------------------------------------------------------------------

std::vector<TextRun> parseRichText(std::string_view text, bool rich) {
    std::vector<TextRun> runs;
    if (!rich) {
        runs.push_back(TextRun{std::string(text)});
        return runs;
    }
    struct Style {
        bool bold = false;
        float size = 0;
        std::optional<Color> color;
    };
    // Closing a tag restores the saved style whole, which is how nested sizes and colours return
    // to the outer value.
    std::vector<std::pair<std::string, Style>> stack; // open tag name and the style before it
    Style style;
    std::string current;
    auto flush = [&] {
        if (current.empty()) return;
        runs.push_back(TextRun{current, style.bold, style.size, style.color});
        current.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            auto close = text.find('>', i);
            if (close != std::string_view::npos) {
                std::string_view tag = text.substr(i + 1, close - i - 1);
                bool handled = true;
                Style next = style;
                if (tag == "b") {
                    next.bold = true;
                } else if (tag.starts_with("size=")) {
                    try {
                        // stof throws when no number leads the value; the catch then leaves the
                        // tag to be shown as text.
                        next.size = std::stof(std::string(tag.substr(5)));
                    } catch (...) {
                        handled = false;
                    }
                } else if (tag.starts_with("color=")) {
                    // The negative red marks a failed parse, as the fallback colour comes back.
                    Color c = Color::parse(tag.substr(6), Color{-1, -1, -1, -1});
                    if (c.r < 0) handled = false;
                    else next.color = c;
                } else if (tag.starts_with("/")) {
                    std::string_view name = tag.substr(1);
                    // Only the innermost open tag can be closed: in "<b><size=20>x</b>" the "</b>"
                    // stays as text.
                    if (!stack.empty() && stack.back().first == name) {
                        flush();
                        style = stack.back().second;
                        stack.pop_back();
                        i = close + 1;
                        continue;
                    }
                    handled = false;
                } else {
                    handled = false;
                }
                if (handled) {
                    // Text gathered so far must go out in the old style before the style changes.
                    flush();
                    std::string name(tag.substr(0, tag.find('=')));
                    stack.emplace_back(name, style);
                    style = next;
                    i = close + 1;
                    continue;
                }
            }
        }
        // Plain characters and the '<' of an unhandled tag land here. Only one character is taken,
        // so a tag right behind is still found: "<<b>" gives a literal '<' and then bold.
        current += text[i++];
    }
    flush();
    return runs;
}

std::string plainText(std::string_view text) {
    std::string out;
    for (auto& r : parseRichText(text)) out += r.text;
    return out;
}

// ---- measuring ----------------------------------------------------------------------------

namespace {
// Without fonts: a Hangul syllable or wide glyph is about one em wide, a Latin one half.
class EstimatingMeasurer : public TextMeasurer {
public:
    // Breaks between glyphs, not words. At size 20, spacing 1 and width 50, five Latin letters of
    // 10 fill a line; a sixth starts another, giving 2 × 25 = 50. A line is as high as its largest
    // run.
    float height(const std::vector<TextRun>& runs, float fontSize, float lineSpacing, float maxWidth) override {
        float lineHeight = 0, x = 0, total = 0;
        bool any = false;
        for (auto& run : runs) {
            float size = run.size > 0 ? run.size : fontSize;
            float lh = size * 1.25f * lineSpacing;
            lineHeight = std::max(lineHeight, lh);
            for (std::size_t i = 0; i < run.text.size(); ++i) {
                unsigned char c = static_cast<unsigned char>(run.text[i]);
                if ((c & 0xC0) == 0x80) continue;
                any = true;
                if (c == '\n') {
                    total += lineHeight;
                    lineHeight = lh;
                    x = 0;
                    continue;
                }
                // Lead bytes from 0xE0 up start sequences of three or four bytes, Hangul among
                // them.
                float w = c >= 0xE0 ? size : size * 0.5f;
                // Requiring x > 0 keeps a glyph wider than the whole line from leaving an empty
                // line before it.
                if (maxWidth > 0 && x + w > maxWidth && x > 0) {
                    total += lineHeight;
                    lineHeight = lh;
                    x = 0;
                }
                x += w;
            }
        }
        return any ? total + lineHeight : 0;
    }
};
EstimatingMeasurer g_estimate;
} // namespace

TextMeasurer& TextMeasurer::current() {
    TextMeasurer* installed = currentOrNull();
    return installed ? *installed : g_estimate;
}

float Label::preferredHeight() const { return preferredHeightOf(text); }

float Label::preferredHeightOf(std::string_view piece) const {
    float width = node().worldRect().width;
    auto runs = parseRichText(piece, richText);
    // The label's own bold covers all runs, whatever their tags say.
    if (bold)
        for (auto& r : runs) r.bold = true;
    return TextMeasurer::current().height(runs, fontSize, lineSpacing, wrap ? width : 0);
}

} // namespace engine::scene

namespace engine::scene {

// Recurses through the children. A copied image shares its sprite with the source through the
// shared pointer.
std::unique_ptr<Node> copyOfNode(const Node& source) {
    auto copy = std::make_unique<Node>(source.name);
    copy->rect = source.rect;
    copy->color = source.color;
    copy->sortingOrder = source.sortingOrder;
    copy->setShown(source.shownSelf());
    if (const Image* image = source.get<Image>()) copy->add<Image>(*image);
    if (const Label* label = source.get<Label>()) copy->add<Label>(*label);
    for (const auto& child : source.children()) copy->addChild(copyOfNode(*child));
    return copy;
}

} // namespace engine::scene
