/*
 * Queued pointer, key, text and wheel events become presses, drags, clicks and edits on the
 * widgets of the drawn scenes. push only stores an event; deliver takes the whole queue, finds the
 * pressed and focused nodes again by path, handles the events in order and saves the paths for the
 * next call. A hit test gives the node under the pointer, and controlAt climbs from it to the
 * widget that acts, so a press on a button's child still reaches the button.
 */
#include "engine/scene/Input.h"

#include "engine/scene/FocusOrder.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Widgets.h"

#include <algorithm>
#include <cmath>

namespace engine::scene {

namespace {

// The first widget found decides: a node with a disabled button lets the pointer through even if
// its image is a raycast target.
bool takesPointer(const Node& n) {
    if (auto* b = n.get<Button>()) return b->interactable;
    if (auto* t = n.get<Toggle>()) return t->interactable;
    if (auto* s = n.get<Slider>()) return s->interactable;
    if (auto* f = n.get<InputField>()) return f->interactable;
    if (n.get<ScrollView>()) return true;
    if (auto* i = n.get<Image>()) return i->raycastTarget;
    return false;
}

// `shift` is how far scroll views above move this node up; `clip` what of it can be seen.
void hitBelow(Node& n, Vec2 p, float shift, const Rect& clip, Node*& best) {
    if (!n.shownSelf()) return;
    Rect r = n.worldRect();
    r.y -= shift;
    // A node is tested before its children, and siblings go in list order, so the last match
    // stands: a child replaces its parent, a later sibling an earlier one.
    if (takesPointer(n) && r.contains(p) && clip.contains(p)) best = &n;
    Rect inner = clip;
    if (auto* view = n.get<ScrollView>()) {
        // Content beyond the view is clipped; scrolling moves it by its overflow.
        float x0 = std::max(clip.x, r.x), y0 = std::max(clip.y, r.y);
        float x1 = std::min(clip.x + clip.width, r.x + r.width), y1 = std::min(clip.y + clip.height, r.y + r.height);
        inner = Rect{x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
        // Only what lies inside the view moves, since r was taken before. Content 1000 high in a
        // view 400 high with scroll at 0.5 shifts by 300.
        shift += view->scroll * std::max(0.f, view->contentHeight() - r.height);
    }
    for (auto& c : n.children()) hitBelow(*c, p, shift, inner, best);
}

// The node itself or its nearest parent that carries a control.
template <class T> T* controlAt(Node* n) {
    for (; n; n = n->parent())
        if (T* t = n->get<T>()) return t;
    return nullptr;
}

void slideTo(Slider& s, Vec2 p) {
    Rect r = s.node().worldRect();
    if (r.width <= 0) return;
    // A slider from 0 to 10 that starts at x 100 and is 200 wide gets t 0.25 and the value 2.5 for
    // a pointer at x 150.
    float t = (p.x - r.x) / r.width;
    s.setValue(s.minValue + t * (s.maxValue - s.minValue));
}

} // namespace

void Input::push(InputEvent e) {
    using K = InputEvent::Kind;
    if (e.kind == K::PointerDown || e.kind == K::PointerMove || e.kind == K::PointerUp) m_queuedPosition = e.position;
    m_queue.push_back(std::move(e));
}

Node* Input::keyFocus(const SceneManager& scenes) const {
    if (m_keyFocusPath.empty()) return nullptr;
    Node* n = scenes.find(m_keyFocusPath);
    // A hidden node reads as no focus but the path stays, so the focus is back once the node is
    // shown again.
    return n && n->shown() ? n : nullptr;
}

void Input::endEdit() {
    if (auto* f = controlAt<InputField>(m_focused)) {
        f->composition.clear();
        f->focused = false;
        f->onEndEdit.fire(f->text());
    }
    m_focused = nullptr;
}

void Input::deliverKey(SceneManager& scenes, const KeyPress& k) {
    // Held keys repeat only where repeating means something: moving, paging.
    bool once =
        k.key == Key::Enter || k.key == Key::Space || k.key == Key::Escape || k.key == Key::F11 || k.key == Key::Menu;
    if (k.repeat && once) return;
    if (k.key == Key::Escape) {
        scenes.back();
        return;
    }
    // The window's own keys (full screen); a screen never sees them.
    if (k.key == Key::F11 || (k.key == Key::Enter && k.alt)) return;
    if (controlAt<InputField>(m_focused)) {
        // Typing: Space is text, arrows move in the field; Enter ends the edit, Tab ends it
        // and moves on.
        if (k.key == Key::Enter) endEdit();
        // Enter stops here too, so the key that ended the edit does not go on to press a control.
        if (k.key != Key::Tab) return;
        endEdit();
    }
    Node* focus = keyFocus(scenes);
    if (focus && (k.key == Key::Enter || k.key == Key::Space)) {
        if (auto* b = controlAt<Button>(focus); b && b->interactable) {
            b->click();
            return;
        }
        if (auto* t = controlAt<Toggle>(focus); t && t->interactable) {
            t->setIsOn(!t->isOn());
            return;
        }
        if (auto* f = focus->get<InputField>(); f && f->interactable) {
            f->focused = true;
            m_focused = focus;
            return;
        }
    }
    if (auto* s = focus ? focus->get<Slider>() : nullptr;
        s && s->interactable && (k.key == Key::Left || k.key == Key::Right)) {
        // A tenth of the range a press (at least one step of a whole-number slider), stored
        // as when the pointer lets go.
        float step = (s->maxValue - s->minValue) / 10;
        // On a whole-number slider from 0 to 3 the tenth is 0.3, which rounds to 0; the floor of 1
        // keeps the key from doing nothing.
        if (s->wholeNumbers) step = std::max(1.f, std::round(step));
        s->setValue(s->value() + (k.key == Key::Left ? -step : step));
        s->onPointerUp.fire();
        return;
    }
    if (scenes.key(k)) return;
    // Nothing on the screen took Tab: it moves the key focus through the screen's controls.
    if (k.key == Key::Tab) {
        if (Node* next = nextFocus(scenes, focus, k.shift)) {
            scrollIntoView(*next);
            setKeyFocus(next);
        }
    }
}

Node* Input::hit(SceneManager& scenes, Vec2 p) {
    Node* best = nullptr;
    const Rect everywhere{-1e9f, -1e9f, 2e9f, 2e9f};
    for (Node* root : scenes.drawRoots()) hitBelow(*root, p, 0, everywhere, best);
    return best;
}

void Input::deliver(SceneManager& scenes) {
    // Taking the queue first leaves events pushed by a handler for the next call and keeps this
    // loop off a vector that could grow under it.
    auto queue = std::move(m_queue);
    m_queue.clear();
    // Nodes may have been removed since the last frame: find them again by path.
    m_pressed = m_pressedPath.empty() ? nullptr : scenes.find(m_pressedPath);
    m_focused = m_focusedPath.empty() ? nullptr : scenes.find(m_focusedPath);
    for (auto& e : queue) {
        switch (e.kind) {
        case InputEvent::Kind::PointerDown: {
            m_held = true;
            m_position = e.position;
            m_pressed = hit(scenes, e.position);
            if (auto* b = controlAt<Button>(m_pressed)) b->pressed = true;
            if (auto* s = controlAt<Slider>(m_pressed); s && s->interactable) slideTo(*s, e.position);
            break;
        }
        case InputEvent::Kind::PointerMove:
            if (m_held && m_pressed) {
                // A slider inside a scroll view takes the drag for itself. Otherwise a pointer
                // going up from y 500 to 480 scrolls by 20, towards the end of the content.
                if (auto* s = controlAt<Slider>(m_pressed); s && s->interactable) slideTo(*s, e.position);
                else if (auto* v = controlAt<ScrollView>(m_pressed)) v->scrollBy(m_position.y - e.position.y);
            }
            m_position = e.position;
            break;
        case InputEvent::Kind::PointerUp: {
            m_held = false;
            m_position = e.position;
            Node* under = hit(scenes, e.position);
            Node* pressed = m_pressed;
            m_pressed = nullptr;
            if (auto* b = controlAt<Button>(pressed)) b->pressed = false;
            if (auto* s = controlAt<Slider>(pressed); s && s->interactable) {
                s->onPointerUp.fire();
                break;
            }
            // A click needs press and release on the very same node; sliding off before letting go
            // cancels it.
            if (!pressed || under != pressed) break;
            if (auto* f = controlAt<InputField>(pressed); f && f->interactable) {
                // Moving to another field ends the old edit first; a click into the field already
                // being edited fires nothing.
                if (auto* old = controlAt<InputField>(m_focused); old && old != f) {
                    old->focused = false;
                    old->onEndEdit.fire(old->text());
                }
                f->focused = true;
                m_focused = &f->node();
            } else if (auto* t = controlAt<Toggle>(pressed); t && t->interactable) {
                t->setIsOn(!t->isOn());
            } else if (auto* b = controlAt<Button>(pressed); b && b->interactable) {
                b->click();
            }
            break;
        }
        case InputEvent::Kind::Back: scenes.back(); break;
        case InputEvent::Kind::Text:
            if (auto* f = controlAt<InputField>(m_focused)) {
                f->composition.clear();
                if (e.text == "\n") {
                    endEdit();
                } else if (e.text == "\b") {
                    // Backspace removes one UTF-8 code point: trailing bytes of the form 10xxxxxx
                    // go first, then the byte that leads them. For "é" (C3 A9) the loop drops A9
                    // and the next line C3.
                    std::string t = f->text();
                    while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
                    if (!t.empty()) t.pop_back();
                    f->setText(t);
                } else {
                    f->setText(f->text() + e.text);
                }
            }
            break;
        case InputEvent::Kind::Composition:
            if (auto* f = controlAt<InputField>(m_focused)) f->composition = e.text;
            break;
        case InputEvent::Kind::Scroll: {
            // Without this a zero step would count as WheelDown below.
            if (e.amount == 0) break;
            auto* v = controlAt<ScrollView>(hit(scenes, e.position));
            if (!v || !v->scrollBy(e.amount)) scenes.key(KeyPress{e.amount < 0 ? Key::WheelUp : Key::WheelDown});
            break;
        }
        case InputEvent::Kind::Key: deliverKey(scenes, e.key); break;
        }
    }
    // Saved only after the whole queue, so editing(), which reads the path, changes at the end of
    // a delivery.
    m_pressedPath = m_pressed ? m_pressed->path() : std::string{};
    m_focusedPath = m_focused ? m_focused->path() : std::string{};
}

} // namespace engine::scene
