/*
 * Drains SDL's event queue in the frame loop's network phase and pushes what it translates into
 * the world's input. After the queue is empty, SDL text input is started, stopped or moved to
 * match the field the renderer reports as focused. Window positions go through the renderer's
 * pointer letter-box into view coordinates, and the last one is kept so that key, text and wheel
 * events carry a position too. The constructor installs the hook and the destructor removes it;
 * both use the world and the renderer, which therefore have to outlive this object.
 */
#include "engine/render/sdl/SdlInput.h"

#include "engine/core/Log.h"
#include "engine/storage/Prefs.h"

#include <SDL.h>

#include <cmath>
#include <optional>

namespace engine::render {

using scene::InputEvent;
using Kind = scene::InputEvent::Kind;
using scene::Key;

namespace {

// Keys without an entry give nullopt, which handle() drops. Letters need no entry because they
// arrive as SDL_TEXTINPUT, and backspace is turned into text before this lookup.
std::optional<Key> keyOf(SDL_Scancode code) {
    switch (code) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return Key::Enter;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_AC_BACK: return Key::Escape;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_UP: return Key::Up;
    case SDL_SCANCODE_DOWN: return Key::Down;
    case SDL_SCANCODE_LEFT: return Key::Left;
    case SDL_SCANCODE_RIGHT: return Key::Right;
    case SDL_SCANCODE_PAGEUP: return Key::PageUp;
    case SDL_SCANCODE_PAGEDOWN: return Key::PageDown;
    case SDL_SCANCODE_HOME: return Key::Home;
    case SDL_SCANCODE_END: return Key::End;
    case SDL_SCANCODE_F11: return Key::F11;
    case SDL_SCANCODE_APPLICATION:
    case SDL_SCANCODE_MENU: return Key::Menu;
    default: return std::nullopt;
    }
}

} // namespace

SdlInput::SdlInput(scene::World& world, SdlRenderer& renderer) : m_world(world), m_renderer(renderer) {
    // The hook captures this, so the object must stay at its address until the destructor has
    // removed the hook.
    m_hook = world.loop().on(Phase::Network, [this] { pump(); });
    // SDL can begin with text input already on; stopping it makes SDL agree with m_textInput,
    // which starts false.
    SDL_StopTextInput();
    if (auto* prefs = storage::Prefs::currentOrNull(); prefs && prefs->getString(kFullscreenPref) == "1")
        setFullscreen(true);
}

bool SdlInput::fullscreen() const {
    SDL_Window* win = m_renderer.window();
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this one test
    // recognises both kinds of full screen.
    return win && (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SdlInput::setFullscreen(bool on) {
    SDL_Window* win = m_renderer.window();
    if (!win) return;
    // Desktop full screen keeps the display's mode. A refused switch returns here, so the stored
    // preference still describes the last switch that worked.
    if (SDL_SetWindowFullscreen(win, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        logWarning(std::string("full screen: ") + SDL_GetError());
        return;
    }
    m_renderer.invalidate();
    if (auto* prefs = storage::Prefs::currentOrNull()) prefs->setString(kFullscreenPref, on ? "1" : "0");
}

SdlInput::~SdlInput() {
    m_world.loop().remove(m_hook);
    if (m_textInput) SDL_StopTextInput();
}

scene::Vec2 SdlInput::toView(float windowX, float windowY) const {
    // The box is worked out anew for each event, so a resized window counts from the next event
    // on.
    return m_renderer.pointerLetterbox(m_world.scenes().view()).toView(scene::Vec2{windowX, windowY});
}

void SdlInput::pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    // Runs once after the whole queue, so a burst of events costs one check of the focus.
    followFocus();
}

void SdlInput::followFocus() {
    // Empty when no input field has the focus. m_textInput remembers what SDL was last told, so
    // start and stop are called on a change and not in each frame.
    const auto& focus = m_renderer.focusedInput();
    if (!focus) {
        if (m_textInput) SDL_StopTextInput();
        m_textInput = false;
        return;
    }
    if (!m_textInput) SDL_StartTextInput();
    m_textInput = true;
    const scene::Rect& r = *focus;
    if (r.x == m_textRect.x && r.y == m_textRect.y && r.width == m_textRect.width && r.height == m_textRect.height)
        return;
    m_textRect = r;
    // The IME places its candidate list by this rectangle, in window points.
    Letterbox box = m_renderer.pointerLetterbox(m_world.scenes().view());
    // Both corners are converted and the size is taken as their difference, because the field's
    // rectangle is in view units while SDL wants window points.
    scene::Vec2 a = box.toWindow({r.x, r.y}), z = box.toWindow({r.x + r.width, r.y + r.height});
    SDL_Rect rect{int(a.x), int(a.y), int(std::lround(z.x - a.x)), int(std::lround(z.y - a.y))};
    SDL_SetTextInputRect(&rect);
}

void SdlInput::handle(const SDL_Event& e) {
    scene::Input& input = m_world.input();
    auto pointer = [&](Kind kind, scene::Vec2 p) { input.push(InputEvent{kind, p, {}, 0}); };
    switch (e.type) {
    case SDL_QUIT: m_world.loop().quit(); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Touches arrive as touches; SDL's copies of them as mouse events are skipped.
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        m_mouse = toView(float(e.button.x), float(e.button.y));
        // The menu key is sent on release; the press of the right button falls through to the
        // left-button test below and is dropped after updating m_mouse.
        if (e.button.button == SDL_BUTTON_RIGHT && e.type == SDL_MOUSEBUTTONUP) {
            input.push(InputEvent{Kind::Key, m_mouse, {}, 0, scene::KeyPress{Key::Menu}});
            break;
        }
        if (e.button.button != SDL_BUTTON_LEFT) break;
        pointer(e.type == SDL_MOUSEBUTTONDOWN ? Kind::PointerDown : Kind::PointerUp, m_mouse);
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        m_mouse = toView(float(e.motion.x), float(e.motion.y));
        pointer(Kind::PointerMove, m_mouse);
        break;
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        // preciseY may be a fraction on smooth-scrolling devices. One step up gives steps = 1 and
        // so a scroll of -kWheelStep; a device reporting flipped direction is turned round first.
        float steps = e.wheel.preciseY;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        // Wheel up moves towards the top of the content.
        if (steps != 0) input.push(InputEvent{Kind::Scroll, m_mouse, {}, -steps * kWheelStep});
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // The first finger down becomes the pointer until it lifts. With finger 5 held, a touch by
        // finger 6 fails the comparison below and is ignored, also when it moves or lifts.
        if (e.type == SDL_FINGERDOWN && m_finger < 0) m_finger = (long long)e.tfinger.fingerId;
        if ((long long)e.tfinger.fingerId != m_finger) break;
        int w = 0, h = 0;
        if (SDL_Window* win = m_renderer.window()) SDL_GetWindowSize(win, &w, &h);
        // SDL gives finger positions as fractions of the window: x = 0.5 in a window 720 points
        // wide is point 360.
        scene::Vec2 p = toView(e.tfinger.x * float(w), e.tfinger.y * float(h));
        m_mouse = p;
        if (e.type == SDL_FINGERDOWN) {
            pointer(Kind::PointerDown, p);
        } else if (e.type == SDL_FINGERMOTION) {
            pointer(Kind::PointerMove, p);
        } else {
            pointer(Kind::PointerUp, p);
            m_finger = -1;
        }
        break;
    }
    case SDL_KEYDOWN: {
        SDL_Scancode code = e.key.keysym.scancode;
        // Deleting travels as text, in the same stream as typed characters, and so keeps its place
        // among them.
        if (code == SDL_SCANCODE_BACKSPACE) {
            input.push(InputEvent{Kind::Text, m_mouse, "\b", 0});
            break;
        }
        std::optional<Key> key = keyOf(code);
        if (!key) break;
        scene::KeyPress k{*key, (e.key.keysym.mod & KMOD_SHIFT) != 0, (e.key.keysym.mod & KMOD_ALT) != 0,
                          e.key.repeat != 0};
        // The window's own keys: full screen is the window's business, not a screen's.
        if ((k.key == Key::F11 || (k.key == Key::Enter && k.alt)) && !input.editing()) {
            // Repeats of a held key are swallowed; otherwise holding F11 would flip the window
            // back and forth.
            if (!k.repeat) setFullscreen(!fullscreen());
            break;
        }
        input.push(InputEvent{Kind::Key, m_mouse, {}, 0, k});
        break;
    }
    case SDL_TEXTINPUT: input.push(InputEvent{Kind::Text, m_mouse, e.text.text, 0}); break;
    case SDL_TEXTEDITING: input.push(InputEvent{Kind::Composition, m_mouse, e.edit.text, 0}); break;
    default: break;
    }
}

} // namespace engine::render
