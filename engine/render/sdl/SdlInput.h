// The SDL event pump of a windowed run: mouse and touch become the pointer (view
// coordinates, letter-box undone), the wheel scrolls, keys become the world's keys (Escape
// and the browser-back key the back key, the right button and the menu key Key::Menu), text
// input and IME composition reach the focused input field, and closing the window quits the
// frame loop. F11 and Alt+Enter switch the window to full screen and back, which the
// preference "fullscreen" ("1"/"0") keeps for the next run.
//
// It hooks itself into the network phase, the last step before the input phase delivers
// what it queued, so events of this frame are handled in this frame, also in loop().run().
// Text input (and the IME) runs only while an input field has the focus.
#pragma once
#include "engine/render/sdl/SdlRenderer.h"

union SDL_Event;

namespace engine::render {

class SdlInput {
public:
    SdlInput(scene::World& world, SdlRenderer& renderer);
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // Reads every pending event (done by the hook; tests may call it directly).
    void pump();
    // One event, turned into input of the world.
    void handle(const SDL_Event& e);
    // Wheel steps to view pixels.
    static constexpr float kWheelStep = scene::Input::kWheelStep;
    static constexpr const char* kFullscreenPref = "fullscreen";

    void setFullscreen(bool on);
    bool fullscreen() const;

private:
    void followFocus();
    scene::Vec2 toView(float windowX, float windowY) const;

    scene::World& m_world;
    SdlRenderer& m_renderer;
    FrameLoop::HookId m_hook;
    long long m_finger = -1; // the touch that acts as the pointer
    bool m_textInput = false;
    scene::Rect m_textRect{-1, -1, 0, 0};
    scene::Vec2 m_mouse{360, 640};
};

} // namespace engine::render
