// A real window on SDL's dummy video driver: the letter-boxed frame, and events pushed into
// SDL's queue arriving as the world's input through the pump.
#include "engine/model2d/ModelTemplate.h"
#include "engine/render/sdl/SdlInput.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/scene/Controller.h"
#include "engine/scene/ModelComponent.h"
#include "tests/support/TestWorld.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace engine;
using namespace engine::scene;
using engine::render::RenderOptions;
using engine::render::SdlInput;
using engine::render::SdlRenderer;
using testing_support::TestWorld;

namespace {

// The scene loader creates the controller from its name in the layout, so tests read what it
// recorded through these globals. They outlive a test, so SetUp resets both.
int g_backs = 0;
std::vector<std::string> g_keys;

// Sits on the layout's root node and records what reaches the scene. Back presses and named keys
// arrive through different handlers, so a test can tell that Escape came as a back press and not
// as a key.
class BackCounter : public ControllerOf<BackCounter> {
public:
    static void describe(Operations<BackCounter>&) {}
    bool back() override {
        ++g_backs;
        return true;
    }
    bool key(const KeyPress& k) override {
        // Keeps the printable name, modifiers included, so expectations can be written as strings
        // such as "Shift+Tab".
        g_keys.push_back(keyPressName(k));
        return true;
    }
};

// 720 × 1280 into 360 × 800: half size, 80-point bars above and below.
constexpr int kWindowW = 360, kWindowH = 800;

// Positions are in view units from the top left, and a window point is (x / 2, y / 2 + 80). So
// Corner covers window pixels (0, 80) to (50, 130), and Ok covers (150, 380) to (210, 420). The
// root's colour is (32, 48, 64), the value the pixel checks treat as background. List is 300 high
// with 900 of content, which leaves 600 to scroll.
const char* kLayout = R"({ "scene": "W", "nodes": [
  { "name": "Back", "stretch": true, "color": "#203040ff", "panel": {}, "controllers": ["BackCounter"], "children": [
    { "name": "Corner", "rect": { "anchor": [0, 0], "pivot": [0, 0], "pos": [0, 0], "size": [100, 100] }, "color": "#ff0000ff", "panel": {} },
    { "name": "Ok", "rect": { "anchor": [0, 0], "pivot": [0, 0], "pos": [300, 600], "size": [120, 80] }, "panel": {}, "button": {} },
    { "name": "Name", "rect": { "anchor": [0, 0], "pivot": [0, 0], "pos": [100, 900], "size": [500, 80] }, "panel": {},
      "input": { "placeholder": "name" } },
    { "name": "List", "rect": { "anchor": [0, 0], "pivot": [0, 0], "pos": [100, 100], "size": [400, 300] }, "scroll": {},
      "children": [ { "name": "Content", "rect": { "anchor": [0, 0], "pivot": [0, 0], "size": [400, 900] } } ] } ] } ] })";

// Gives each test its own world, window and input pump. A test pushes SDL events, runs a frame so
// the pump hands them to the world, then checks the world's state or reads the window's pixels
// back.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be set before the renderer is created, because SDL picks its video driver when the
        // video subsystem starts.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        g_backs = 0;
        g_keys.clear();
        // The layout names this controller, so it has to be registered before loadFromText.
        ControllerRegistry::instance().add<BackCounter>("BackCounter");
        RenderOptions o;
        o.windowWidth = kWindowW;
        o.windowHeight = kWindowH;
        o.title = "test";
        std::string error;
        renderer = SdlRenderer::create(o, error);
        // A fatal failure here ends SetUp, yet gtest still calls TearDown; resetting the empty
        // pointers there does no harm.
        ASSERT_TRUE(renderer) << error;
        t.world.setRenderer(renderer.get());
        input = std::make_unique<SdlInput>(t.world, *renderer);
        ASSERT_TRUE(t.world.scenes().loadFromText("W", kLayout));
        // These listeners capture the fixture and turn widget callbacks into plain values: a count
        // of clicks on Ok, and each text that Name reports when its editing ends.
        t.find("Ok")->get<Button>()->onClick.listen([this](const std::string&) { ++clicks; });
        t.find("Name")->get<InputField>()->onEndEdit.listen([this](const std::string& v) { ended.push_back(v); });
        // Opening a window can queue events of its own. Pumping first brings them into the queue
        // and flushing then drops them, so a test starts with only what it pushes.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        // Undoes SetUp backwards. The input was built from both the world and the renderer, so it
        // goes first; the world holds a plain pointer to the renderer, so that is cleared before
        // the renderer is destroyed.
        input.reset();
        t.world.setRenderer(nullptr);
        renderer.reset();
        unsetenv("SDL_VIDEODRIVER");
    }
    // What the window shows, as RGBA rows.
    std::vector<std::uint8_t> windowPixels() {
        // Four bytes a pixel with no padding between rows, so pixel (x, y) starts at (y * 360 + x)
        // * 4. RGBA32 means R, G, B, A in byte order on any machine.
        std::vector<std::uint8_t> px(std::size_t(kWindowW) * kWindowH * 4);
        // EXPECT and not ASSERT, since gtest's fatal checks can't be used in a function that
        // returns a value.
        EXPECT_EQ(
            SDL_RenderReadPixels(renderer->sdlRenderer(), nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), kWindowW * 4), 0);
        return px;
    }
    // A model of one part showing `sprite` at the middle of a 100 × 100 canvas; `part` adds
    // members to the part (such as `, "rotation": 30`).
    static std::shared_ptr<const model2d::ModelTemplate> onePartModel(std::shared_ptr<const media::Sprite> sprite,
                                                                      const std::string& part = "") {
        // `part` is pasted straight after the position, inside the part's object, so it has to
        // begin with a comma when it isn't empty.
        const std::string json =
            R"({ "format": 1, "canvas": { "width": 100, "height": 100, "pixelsPerUnit": 100, "origin": [50, 50] }, "parameters": [],
      "parts": [ { "id": "p", "picture": ")" +
            sprite->name + R"(", "position": [50, 50])" + part + " } ] }";
        std::string error;
        // The lookup ignores the name it is asked for and answers with the one sprite, so no asset
        // files are involved.
        auto tmpl = model2d::ModelTemplate::parse(
            json, [&](std::string_view) -> std::shared_ptr<const media::Sprite> { return sprite; }, &error);
        EXPECT_TRUE(tmpl) << error;
        return tmpl;
    }
    void push(SDL_Event e) {
        e.common.timestamp = SDL_GetTicks();
        // SDL returns 1 when the event was queued, 0 when a filter dropped it and a negative
        // number on error. The queue takes a copy, so callers can change and reuse their event. A
        // failed ASSERT leaves only this helper; the test itself goes on.
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    void mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        // An ordinary mouse id, unlike SDL_TOUCH_MOUSEID, which marks mouse events SDL makes from
        // touches.
        e.button.which = 0;
        push(e);
    }
    // Only the scancode, modifiers and repeat flag are filled in. The key symbol stays 0, so the
    // input has to recognise keys by scancode.
    void key(SDL_Scancode code, Uint16 mod = KMOD_NONE, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat ? 1 : 0;
        push(e);
    }
    void text(Uint32 type, const char* s) {
        SDL_Event e{};
        e.type = type;
        // Committed and composed text live in different members of the event union, so the type
        // chooses the buffer. Both hold 32 bytes; longer UTF-8 text is cut to fit and still
        // terminated.
        SDL_strlcpy(type == SDL_TEXTINPUT ? e.text.text : e.edit.text, s, SDL_TEXTINPUTEVENT_TEXT_SIZE);
        push(e);
    }
    // A tap at view coordinates, given in window points.
    void tapView(float x, float y) {
        // Halves the view position and adds the 80-point bar: view (360, 640) becomes window (180,
        // 400). Press and release are both queued before any frame runs, so one runFrame handles
        // the whole tap.
        mouse(SDL_MOUSEBUTTONDOWN, int(x / 2), int(y / 2 + 80));
        mouse(SDL_MOUSEBUTTONUP, int(x / 2), int(y / 2 + 80));
    }

    // Declared before the renderer and the input, so it is destroyed after them.
    TestWorld t;
    std::unique_ptr<SdlRenderer> renderer;
    std::unique_ptr<SdlInput> input;
    int clicks = 0;
    std::vector<std::string> ended;
};

} // namespace

TEST_F(WindowTest, FrameIsLetterBoxedIntoTheWindow) {
    EXPECT_TRUE(renderer->drawsEveryFrame());
    t.world.runFrame();
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer->sdlRenderer(), &w, &h);
    ASSERT_EQ(w, kWindowW);
    ASSERT_EQ(h, kWindowH);
    // Read straight after the frame, into rows of w * 4 bytes that `at` indexes by window pixel.
    std::vector<std::uint8_t> px(std::size_t(w * h * 4));
    ASSERT_EQ(SDL_RenderReadPixels(renderer->sdlRenderer(), nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), w * 4), 0)
        << SDL_GetError();
    // Leaves alpha out, so expectations are plain RGB. The result is int because comparing and
    // printing uint8_t would treat the channels as characters.
    auto at = [&](int x, int y) {
        return std::array<int, 3>{px[std::size_t((y * w + x) * 4)], px[std::size_t((y * w + x) * 4 + 1)],
                                  px[std::size_t((y * w + x) * 4 + 2)]};
    };
    EXPECT_EQ(at(180, 40), (std::array<int, 3>{0, 0, 0})) << "bar above";
    EXPECT_EQ(at(180, 760), (std::array<int, 3>{0, 0, 0})) << "bar below";
    // Window (25, 105) is view (50, 50), the middle of the red corner panel.
    EXPECT_EQ(at(25, 105), (std::array<int, 3>{255, 0, 0})) << "the view's corner panel at half size below the bar";
    // Window (60, 105) is view (120, 50): past the panel's right edge at 100 and above the list,
    // so the root's own colour shows.
    EXPECT_EQ(at(60, 105), (std::array<int, 3>{32, 48, 64}));
    // Five pixels above the view's top edge in the same column as the red panel, where a frame
    // that missed the 80-pixel offset would show red.
    EXPECT_EQ(at(25, 75), (std::array<int, 3>{0, 0, 0}));
    // Captures stay at the reference size, whatever the window.
    std::vector<std::uint8_t> shot;
    int sw = 0, sh = 0;
    std::string why;
    ASSERT_TRUE(renderer->capture(t.world.scenes(), shot, sw, sh, why)) << why;
    EXPECT_EQ(sw, 720);
    EXPECT_EQ(sh, 1280);
    // Pixel (99, 99) is the panel's last one at full size. Its red is 255, while the background's
    // is 32, so a capture scaled down to the window's half size would fail here.
    EXPECT_EQ(shot[std::size_t((99 * 720 + 99) * 4)], 255);
}

// Window sizes whose scale leaves the view a fraction of a pixel wide: the bars stay black to
// the last column and row, however the window got that size.
TEST_F(WindowTest, BarsAreCleanBlackOnEverySideAfterAResize) {
    t.world.runFrame();
    // The scale is the smaller of w / 720 and h / 1280. For 400 × 600 that is 0.46875, which makes
    // the view 337.5 wide with 31.25-pixel side bars; for 401 × 1000 the view is about 712.9 high,
    // with bars above and below. The four sizes cover both directions and fractional edges.
    for (auto [w, h] : {std::pair{400, 600}, std::pair{900, 700}, std::pair{401, 1000}, std::pair{333, 777}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        SDL_SetWindowSize(renderer->window(), w, h);
        t.world.runFrame();
        t.world.runFrame();
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(renderer->sdlRenderer(), &ow, &oh);
        ASSERT_EQ(ow, w);
        std::vector<std::uint8_t> px(std::size_t(ow * oh * 4));
        ASSERT_EQ(SDL_RenderReadPixels(renderer->sdlRenderer(), nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), ow * 4), 0);
        // Tells bar from view by colour alone. That works because the root panel's (32, 48, 64)
        // fills the view and is not black.
        auto black = [&](int x, int y) {
            const std::uint8_t* p = &px[std::size_t((y * ow + x) * 4)];
            return p[0] == 0 && p[1] == 0 && p[2] == 0;
        };
        // The painted view: every column and row that holds any of it, from the middle out.
        int left = ow / 2, right = ow / 2, top = oh / 2, bottom = oh / 2;
        while (left > 0 && !black(left - 1, oh / 2)) --left;
        while (right < ow - 1 && !black(right + 1, oh / 2)) ++right;
        while (top > 0 && !black(ow / 2, top - 1)) --top;
        while (bottom < oh - 1 && !black(ow / 2, bottom + 1)) ++bottom;
        // In a window left black, all four edges would stay at the centre and the bar check below
        // would pass without proving anything. One long side is enough, as the bars may take much
        // of the other.
        ASSERT_TRUE(right - left > ow / 3 || bottom - top > oh / 3) << "the view is drawn";
        for (int y = 0; y < oh; ++y)
            for (int x = 0; x < ow; ++x)
                if (x < left || x > right || y < top || y > bottom)
                    ASSERT_TRUE(black(x, y)) << "a bar pixel at " << x << "," << y << " (view " << left << "…" << right
                                             << " × " << top << "…" << bottom << ")";
        // The view is whole: no column of it is left half painted at its edges.
        for (int y = top; y <= bottom; y += 7) {
            // The left and right edges were measured on the middle row only. Testing them on every
            // seventh row shows that they run straight down the view.
            ASSERT_FALSE(black(left, y)) << y;
            ASSERT_FALSE(black(right, y)) << y;
        }
    }
}

TEST_F(WindowTest, MousePressesTheButtonUnderItInViewCoordinates) {
    // View (360, 640) is the exact centre of Ok, which spans 300 to 420 across and 600 to 680
    // down.
    tapView(360, 640);
    t.world.runFrame();
    EXPECT_EQ(clicks, 1);
    // 100 units left of the button's edge at the same height, so only the x conversion keeps the
    // count at 1.
    tapView(200, 640); // beside it
    t.world.runFrame();
    EXPECT_EQ(clicks, 1);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 90;
    // Window (90, 400) maps back to ((90 - 0) * 2, (400 - 80) * 2) = (180, 640).
    move.motion.y = 80 + 320;
    push(move);
    t.world.runFrame();
    EXPECT_FLOAT_EQ(t.world.input().pointerPosition().x, 180);
    EXPECT_FLOAT_EQ(t.world.input().pointerPosition().y, 640);
    // Both taps were released, and motion alone must not count as holding the pointer.
    EXPECT_FALSE(t.world.input().pointerHeld());
}

TEST_F(WindowTest, TouchActsAsThePointerAndItsMouseCopiesAreIgnored) {
    SDL_Event down{};
    down.type = SDL_FINGERDOWN;
    down.tfinger.fingerId = 7;
    // SDL gives finger positions as fractions of the window, not pixels: 0.5 of 360 × 800 is (180,
    // 400), which is view (360, 640), the middle of Ok.
    down.tfinger.x = 0.5f;
    down.tfinger.y = 0.5f; // the window's centre is the view's centre
    push(down);
    SDL_Event copy{};
    copy.type = SDL_MOUSEBUTTONDOWN;
    // SDL can send a mouse event for each touch and marks it with this id. The copy is placed at
    // (10, 10), in the top bar, so taking it for real input would move the pointer off the button.
    copy.button.which = SDL_TOUCH_MOUSEID;
    copy.button.button = SDL_BUTTON_LEFT;
    copy.button.x = 10;
    copy.button.y = 10;
    push(copy);
    SDL_Event other = down;
    other.tfinger.fingerId = 8; // a second finger is not the pointer
    other.tfinger.x = 0.1f;
    // Queued after the first finger: if it were followed, the pointer's x would read 0.1 * 360 * 2
    // = 72 and not 360.
    push(other);
    t.world.runFrame();
    EXPECT_TRUE(t.world.input().pointerHeld());
    EXPECT_FLOAT_EQ(t.world.input().pointerPosition().x, 360);
    EXPECT_FLOAT_EQ(t.world.input().pointerPosition().y, 640);
    // Copied from the first press, so finger 7 lifts at the same place. That alone completes the
    // tap, although finger 8 is still down.
    SDL_Event up = down;
    up.type = SDL_FINGERUP;
    push(up);
    t.world.runFrame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(WindowTest, EscapeAndTheBrowserBackKeyAreTheBackKey) {
    t.world.runFrame();
    key(SDL_SCANCODE_ESCAPE);
    key(SDL_SCANCODE_AC_BACK);
    // An ordinary letter, so that a pump turning any key into a back press would count 3.
    key(SDL_SCANCODE_A);
    t.world.runFrame();
    EXPECT_EQ(g_backs, 2);
}

// The desktop conventions, one row each: what the keyboard and the mouse send the screens.
TEST_F(WindowTest, KeyboardAndMouseBecomeTheWorldsKeys) {
    // `send` queues events without running a frame; the loop below runs exactly one frame per row,
    // then compares the names recorded in order.
    struct Row {
        const char* what;
        std::function<void()> send;
        std::vector<std::string> keys;
    };
    const std::vector<Row> rows = {
        {"Space and both Enters advance",
         [&] {
             key(SDL_SCANCODE_SPACE);
             key(SDL_SCANCODE_RETURN);
             key(SDL_SCANCODE_KP_ENTER);
         },
         {"Space", "Enter", "Enter"}},
        {"a held Space does not race through", [&] { key(SDL_SCANCODE_SPACE, KMOD_NONE, true); }, {}},
        {"arrows and Tab move between answers",
         [&] {
             key(SDL_SCANCODE_DOWN);
             key(SDL_SCANCODE_UP);
             key(SDL_SCANCODE_LEFT);
             key(SDL_SCANCODE_RIGHT);
             key(SDL_SCANCODE_TAB);
             key(SDL_SCANCODE_TAB, KMOD_LSHIFT);
             // A repeated Down does arrive, unlike the repeated Space above: moving along answers
             // may repeat while the key is held, advancing may not.
             key(SDL_SCANCODE_DOWN, KMOD_NONE, true);
         },
         {"Down", "Up", "Left", "Right", "Tab", "Shift+Tab", "Down"}},
        {"the right button and the menu key open the menu",
         [&] {
             // One event serves for press and release. The two expected names are one for the
             // whole click and one for the menu key, so the release must add nothing.
             SDL_Event e{};
             e.type = SDL_MOUSEBUTTONDOWN;
             e.button.button = SDL_BUTTON_RIGHT;
             e.button.x = 180;
             e.button.y = 400;
             push(e);
             e.type = SDL_MOUSEBUTTONUP;
             push(e);
             key(SDL_SCANCODE_APPLICATION);
         },
         {"Menu", "Menu"}},
        {"the wheel outside any list",
         [&] {
             SDL_Event wheel{};
             wheel.type = SDL_MOUSEWHEEL;
             wheel.wheel.y = 1;
             wheel.wheel.preciseY = 1; // up, over the background
             push(wheel);
             // Only preciseY changes and y stays 1, so the expected WheelDown shows that the
             // direction comes from preciseY.
             wheel.wheel.preciseY = -1;
             push(wheel);
         },
         {"WheelUp", "WheelDown"}},
        {"keys without a meaning here",
         [&] {
             key(SDL_SCANCODE_A);
             key(SDL_SCANCODE_F1);
         },
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // All rows share one world and one controller, so what the previous row recorded has to go
        // first.
        g_keys.clear();
        row.send();
        t.world.runFrame();
        EXPECT_EQ(g_keys, row.keys);
        // The click count isn't reset between rows, so it must stay 0 through the whole table.
        EXPECT_EQ(clicks, 0) << "a right click is no tap";
    }
}

TEST_F(WindowTest, F11AndAltEnterSwitchFullScreenAndThePreferenceKeepsIt) {
    t.world.runFrame();
    ASSERT_FALSE(input->fullscreen());
    key(SDL_SCANCODE_F11);
    t.world.runFrame();
    EXPECT_TRUE(input->fullscreen());
    EXPECT_EQ(t.prefs.getString(SdlInput::kFullscreenPref), "1");
    // Without Alt, Return reaches the screens as "Enter". The empty g_keys below shows that the
    // combination was used up by the window.
    key(SDL_SCANCODE_RETURN, KMOD_LALT);
    t.world.runFrame();
    EXPECT_FALSE(input->fullscreen());
    EXPECT_EQ(t.prefs.getString(SdlInput::kFullscreenPref), "0");
    EXPECT_TRUE(g_keys.empty()) << "the screens never see the window's keys";
    // The next run starts as the last one left it.
    key(SDL_SCANCODE_F11);
    t.world.runFrame();
    // The old input goes first and the window is then forced out of full screen behind its back.
    // The new input can therefore only learn of full screen from the preference, which lives in
    // the world's test data and outlasts both.
    input.reset();
    SDL_SetWindowFullscreen(renderer->window(), 0);
    input = std::make_unique<SdlInput>(t.world, *renderer);
    EXPECT_TRUE(input->fullscreen());
}

TEST_F(WindowTest, TextInputRunsWhileAFieldHasTheFocus) {
    t.world.runFrame();
    t.world.runFrame();
    // SDL can switch text input on itself when the video starts, so this also shows that the pump
    // turns it off while no field has the focus.
    EXPECT_FALSE(SDL_IsTextInputActive());
    // Inside Name, which spans 100 to 600 across and 900 to 980 down.
    tapView(300, 940);
    t.world.runFrame(); // focused, and drawn so
    t.world.runFrame(); // the pump sees the focus
    EXPECT_TRUE(SDL_IsTextInputActive());
    auto* field = t.find("Name")->get<InputField>();
    // Text still being composed shows in `composition` and is not yet part of the field's value.
    text(SDL_TEXTEDITING, "ㅎ");
    t.world.runFrame();
    EXPECT_EQ(field->composition, "ㅎ");
    // Two commits and a key are queued for a single frame. Only if they are applied in order does
    // the Backspace remove the "!" and leave the first text; the commit also clears the
    // composition.
    text(SDL_TEXTINPUT, "하늘");
    text(SDL_TEXTINPUT, "!");
    key(SDL_SCANCODE_BACKSPACE);
    t.world.runFrame();
    EXPECT_EQ(field->text(), "하늘");
    EXPECT_EQ(field->composition, "");
    key(SDL_SCANCODE_RETURN);
    t.world.runFrame();
    EXPECT_EQ(ended, (std::vector<std::string>{"하늘"}));
    // As with gaining the focus, the pump notices its loss a frame later, so text input stops only
    // after this extra frame.
    t.world.runFrame();
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(WindowTest, WheelScrollsTheViewUnderThePointer) {
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 150;
    move.motion.y = 80 + 125; // view (300, 250), inside the list
    push(move);
    // The wheel event carries no position here; the motion queued before it decides which view
    // scrolls.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    wheel.wheel.preciseY = -2; // two steps down
    push(wheel);
    t.world.runFrame();
    auto* list = t.find("List")->get<ScrollView>();
    // `scroll` is a fraction of the hidden height, 900 - 300 = 600, and not a distance. If a step
    // were 60 units, two steps would give 120 / 600 = 0.2. SDL's negative wheel values turn into a
    // growing scroll.
    EXPECT_NEAR(list->scroll, 2 * SdlInput::kWheelStep / (900 - 300), 1e-4);
}

TEST_F(WindowTest, ClosingTheWindowQuits) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    // The event only marks the loop as quitting; the frame that handles it still returns normally.
    t.world.runFrame();
    EXPECT_TRUE(t.world.loop().quitting());
}

TEST_F(WindowTest, UnchangedFramesAreNotDrawnAndChangesRedrawOnlyTheirPlace) {
    // Reads a single pixel from what the window currently holds, without drawing, so it also shows
    // what partial redraws left in place.
    auto readPixel = [&](int x, int y) {
        std::vector<std::uint8_t> px(4);
        SDL_Rect one{x, y, 1, 1};
        EXPECT_EQ(SDL_RenderReadPixels(renderer->sdlRenderer(), &one, SDL_PIXELFORMAT_RGBA32, px.data(), 4), 0);
        return std::array<int, 3>{px[0], px[1], px[2]};
    };
    t.world.runFrame();
    // Presents are counted from here on, so each step below checks the difference and not an
    // absolute number.
    const std::size_t first = renderer->presents();
    ASSERT_TRUE(renderer->lastRedraw());
    EXPECT_EQ(renderer->lastRedraw()->width, kWindowW) << "the first frame is drawn whole";
    t.world.runFrames(3);
    EXPECT_EQ(renderer->presents(), first) << "nothing changed, nothing drawn";
    // A frame that draws nothing also clears the last redraw, so it can't be mistaken for the
    // region of an earlier frame.
    EXPECT_FALSE(renderer->lastRedraw());

    t.find("Corner")->color = Color{0, 0, 1, 1};
    t.world.runFrame();
    EXPECT_EQ(renderer->presents(), first + 1);
    ASSERT_TRUE(renderer->lastRedraw());
    // The corner panel is 50 × 50 window pixels at (0, 80).
    EXPECT_LE(renderer->lastRedraw()->width, 52);
    // 50 pixels and one to spare on each side.
    EXPECT_LE(renderer->lastRedraw()->height, 52);
    EXPECT_EQ(readPixel(25, 105), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(readPixel(60, 105), (std::array<int, 3>{32, 48, 64})) << "the rest keeps its pixels";
    EXPECT_EQ(readPixel(180, 40), (std::array<int, 3>{0, 0, 0}));

    // Moving it redraws where it was and where it is.
    t.find("Corner")->rect.position.x = 200;
    t.world.runFrame();
    ASSERT_TRUE(renderer->lastRedraw());
    // 200 view units are 100 window pixels, so the panel goes from columns 0 to 50 to columns 100
    // to 150. A region holding both places is at least 150 wide.
    EXPECT_GE(renderer->lastRedraw()->width, 150);
    EXPECT_EQ(readPixel(25, 105), (std::array<int, 3>{32, 48, 64}));
    EXPECT_EQ(readPixel(125, 105), (std::array<int, 3>{0, 0, 255}));

    renderer->invalidate();
    t.world.runFrame();
    ASSERT_TRUE(renderer->lastRedraw());
    // The whole window is redrawn, bars included: 800 rows and not just the view's 640.
    EXPECT_EQ(renderer->lastRedraw()->height, kWindowH);
}

TEST_F(WindowTest, ChangesFarApartAreRedrawnApart) {
    t.world.runFrame();
    t.find("Corner")->color = Color{0, 0, 1, 1}; // 50 × 50 at (0, 80)
    t.find("Ok")->color = Color{0, 1, 0, 1};     // 60 × 40 at (150, 380)
    t.world.runFrame();
    ASSERT_TRUE(renderer->lastRedraw());
    // lastRedraw is the box around all changes: columns 0 to 210 and rows 80 to 420, so about 210
    // × 340, or 71400 pixels.
    EXPECT_GE(renderer->lastRedraw()->width * renderer->lastRedraw()->height, 200.f * 340.f);
    // Counts the pixels really redrawn, with room for two more on each side of both panels: 54 *
    // 54 + 64 * 44 = 5732, far less than the box.
    EXPECT_LE(renderer->lastRedrawPixels(), std::size_t(54 * 54 + 64 * 44)) << "not all that lies between them";
    // The window shows what drawing it whole shows.
    const std::vector<std::uint8_t> inPieces = windowPixels();
    // Forces a full redraw of the unchanged scene, which must match the pieced one byte for byte.
    renderer->invalidate();
    t.world.runFrame();
    EXPECT_TRUE(windowPixels() == inPieces);
}

TEST_F(WindowTest, OpaquePicturesKeepTheirColoursInTheWindowPlainAndFaded) {
    // Red, green and blue each run their own way, so a swapped channel shows.
    auto tex = std::make_shared<media::Texture>();
    tex->width = 128;
    tex->height = 64;
    // All values stay within a byte: red runs from 0 to 254 across, green from 0 to 252 down and
    // blue from 255 to 128 across.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            tex->rgba.insert(tex->rgba.end(), {std::uint8_t(x * 2), std::uint8_t(y * 4), std::uint8_t(255 - x), 255});
    auto sprite = media::spriteOf(tex, "grad");
    Node* back = t.find("Back");
    // At its own size (256 × 128 view units are 128 × 64 window pixels), and half faded.
    for (auto [name, y, alpha] : {std::tuple{"Plain", 0.f, 1.f}, {"Faded", 400.f, 0.5f}}) {
        Node& n = back->createChild(name);
        // Anchors and pivot at the top left make the position the picture's corner. New children
        // are drawn over earlier ones, so the plain picture hides the red corner panel it shares
        // its place with.
        n.rect.anchorMin = n.rect.anchorMax = n.rect.pivot = Vec2{0, 0};
        n.rect.position = Vec2{0, y};
        n.rect.size = Vec2{256, 128};
        n.color = Color{1, 1, 1, alpha};
        n.add<Image>().sprite = sprite;
    }
    t.world.runFrame();
    std::vector<std::uint8_t> px(std::size_t(kWindowW) * kWindowH * 4);
    ASSERT_EQ(SDL_RenderReadPixels(renderer->sdlRenderer(), nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), kWindowW * 4),
              0);
    auto at = [&](int x, int y) {
        const std::uint8_t* p = &px[(std::size_t(y) * kWindowW + std::size_t(x)) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // Takes in the first and last texel, (0, 0) and (127, 63), where a shift by one pixel or
    // blending at the rim would show.
    for (auto [x, y] : {std::pair{0, 0}, {5, 60}, {100, 7}, {127, 63}}) {
        EXPECT_EQ(at(x, 80 + y), (std::array<int, 3>{x * 2, y * 4, 255 - x})) << x << "," << y;
        // The faded picture starts 400 view units down, which is 200 window pixels below the bar.
        // At alpha 0.5 each channel is the mean of picture and background: at (100, 7) that is
        // (200 + 32) / 2 = 116, (28 + 48) / 2 = 38 and (155 + 64) / 2 = 109. The tolerance of 2
        // allows for rounding.
        const std::array<int, 3> half = at(x, 80 + 200 + y),
                                 want{(x * 2 + 32) / 2, (y * 4 + 48) / 2, (255 - x + 64) / 2};
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(half[std::size_t(c)], want[std::size_t(c)], 2) << x << "," << y;
    }
    // A small change over its middle redraws a piece of it, as drawing it whole would.
    Node& spot = back->createChild("Spot");
    spot.rect.anchorMin = spot.rect.anchorMax = spot.rect.pivot = Vec2{0, 0};
    // The odd position puts the edges between pixels, at 50.5 across and 101.5 down in the window,
    // so the redrawn piece has to round them as a full redraw does.
    spot.rect.position = Vec2{101, 43};
    spot.rect.size = Vec2{20, 20};
    spot.color = Color{0, 0, 1, 0.5f};
    spot.add<Image>(); // a panel
    t.world.runFrame();
    // Drawn once in blue before, so this frame changes only the colour of a spot about 10 pixels
    // wide; hence the limit of 16 below.
    spot.color = Color{1, 0, 0, 0.5f};
    t.world.runFrame();
    ASSERT_TRUE(renderer->lastRedraw());
    EXPECT_LE(renderer->lastRedraw()->width, 16);
    ASSERT_EQ(SDL_RenderReadPixels(renderer->sdlRenderer(), nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), kWindowW * 4),
              0);
    const std::vector<std::uint8_t> inPiece = px;
    // Draws the same scene whole, to compare with the copy taken after the partial redraw.
    renderer->invalidate();
    t.world.runFrame();
    ASSERT_EQ(SDL_RenderReadPixels(renderer->sdlRenderer(), nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), kWindowW * 4),
              0);
    EXPECT_TRUE(px == inPiece);
}

TEST_F(WindowTest, AModelMovedByLessThanHalfAPixelKeepsItsPixels) {
    auto tex = std::make_shared<media::Texture>();
    tex->width = 40;
    tex->height = 40;
    tex->rgba.assign(40 * 40 * 4, 255);
    auto sprite = media::spriteOf(tex, "white");
    auto tmpl = onePartModel(sprite);
    ASSERT_TRUE(tmpl);
    t.find("Corner")->setShown(false);
    // The component sits on the root node, which fills the view, so the model is centred there.
    auto& model = t.find("Back")->add<ModelComponent>(tmpl);
    model.pixelsPerUnit = 100; // the part: 40 × 40 view units, 20 × 20 window pixels about its middle
    t.world.runFrame();
    t.world.runFrame();
    const std::size_t before = renderer->presents();
    // 3 % larger: its corners move by 0.3 window pixels.
    model.pixelsPerUnit = 103;
    t.world.runFrame();
    EXPECT_EQ(renderer->presents(), before) << "a fraction of a pixel is not worth a redraw";
    // The kept place is the drawn one: small steps that add up redraw.
    model.pixelsPerUnit = 106;
    // Taken before the frame, so the time measured later is never shorter than the real time since
    // the draw.
    const Uint32 drawn = SDL_GetTicks();
    t.world.runFrame();
    // Against the place drawn at 100, the edge has moved 10 * 0.06 = 0.6 pixels. Against the
    // skipped 103 it would be only 0.3, and a slow drift would never be drawn.
    EXPECT_EQ(renderer->presents(), before + 1);
    ASSERT_TRUE(renderer->lastRedraw());
    EXPECT_LE(renderer->lastRedraw()->width, 30) << "only the model's place";
    // Right after a frame that drew it moving (within 30 ms), the model waits a frame, however
    // far it moved; then it is drawn.
    model.pixelsPerUnit = 120;
    t.world.runFrame();
    // Checked only when under 25 ms have passed, well inside the 30 ms, so a slow machine skips
    // the check and doesn't fail it.
    if (SDL_GetTicks() - drawn < 25) EXPECT_EQ(renderer->presents(), before + 1) << "moves at 30 Hz in 60 Hz frames";
    t.world.runFrame();
    // Holds on either path: a move that waited is drawn by now, and one already drawn leaves this
    // frame nothing to do.
    EXPECT_EQ(renderer->presents(), before + 2);
    // Frames further apart draw every move.
    SDL_Delay(40);
    model.pixelsPerUnit = 140;
    t.world.runFrame();
    EXPECT_EQ(renderer->presents(), before + 3);
}

TEST_F(WindowTest, PacedModelFramesStillDrawWhatElseChangedAndAModelThatCame) {
    auto white = std::make_shared<media::Texture>();
    white->width = white->height = 40;
    white->rgba.assign(40 * 40 * 4, 255);
    auto whiteSprite = media::spriteOf(white, "white");
    auto tmpl = onePartModel(whiteSprite);
    ASSERT_TRUE(tmpl);
    // Models on their own nodes, in places nothing else covers.
    auto stage = [&](const char* name, Vec2 at) -> ModelComponent& {
        // Places a model by view position on a node of its own, so it can change without its
        // neighbours counting as changed. The returned reference lets the test resize it later.
        Node& n = t.find("Back")->createChild(name);
        n.rect.anchorMin = n.rect.anchorMax = Vec2{0, 0};
        n.rect.position = at;
        n.rect.size = Vec2{10, 10};
        return n.add<ModelComponent>(tmpl);
    };
    // Drawn at 0.75 to 1.05 texels a pixel: the full-size copy throughout.
    auto& model = stage("Stage", Vec2{610, 500});
    model.pixelsPerUnit = 150;
    t.world.runFrame();
    // A drawn move, then in the paced frame another move and a change elsewhere: the change is
    // drawn, the model stays where it was drawn, also where the change's redraw crosses it.
    model.pixelsPerUnit = 160;
    const Uint32 drawn = SDL_GetTicks();
    t.world.runFrame();
    const std::size_t before = renderer->presents();
    const std::vector<std::uint8_t> moved = windowPixels();
    // Meant to fall in the frame right after a drawn move, so the model should wait while the
    // panel's colour change should not.
    model.pixelsPerUnit = 180;
    t.find("Corner")->color = Color{0, 0, 1, 1};
    t.world.runFrame();
    if (SDL_GetTicks() - drawn < 25) {
        EXPECT_EQ(renderer->presents(), before + 1);
        // Starts from the earlier window and takes over only the corner's pixels from the new one.
        // Any other difference, such as a moved model, makes the comparison fail.
        std::vector<std::uint8_t> now = windowPixels(), expected = moved;
        // Only the corner (50 × 50 window pixels at 0, 80) differs.
        for (int y = 80; y < 130; ++y)
            for (int x = 0; x < 50; ++x)
                for (int c = 0; c < 4; ++c) {
                    const std::size_t i = (std::size_t(y) * kWindowW + std::size_t(x)) * 4 + std::size_t(c);
                    expected[i] = now[i];
                }
        EXPECT_TRUE(now == expected) << "the model did not move";
        // The corner was copied into `expected`, so the comparison above can't tell whether it
        // changed; this reads its blue channel directly.
        EXPECT_EQ(now[(std::size_t(100) * kWindowW + 20) * 4 + 2], 255) << "the corner turned blue";
    }
    t.world.runFrame(); // the move is drawn
    t.world.runFrame(); // nothing to draw
    // A model that comes draws every model's pose at once, paced frame or not.
    model.pixelsPerUnit = 200;
    // Draws one move first, so that the step to 210 comes in a frame where the model would
    // otherwise wait.
    t.world.runFrame();
    model.pixelsPerUnit = 210;
    stage("Second", Vec2{660, 1120}).pixelsPerUnit = 150;
    t.world.runFrame();
    const std::vector<std::uint8_t> shown = windowPixels();
    // Had the first model been left at its size for 200, this full redraw would show it at 210 and
    // the two images would differ.
    renderer->invalidate();
    t.world.runFrame();
    EXPECT_TRUE(windowPixels() == shown) << "as drawn whole: the first model moved too";
}

TEST_F(WindowTest, AModelsPicturesAreDecodedWhenDrawnAndMadeAgainAfterAnAbsence) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) rgba.insert(rgba.end(), {std::uint8_t(x * 4), std::uint8_t(y * 6), 200, 255});
    std::string error;
    // Built from encoded PNG bytes and not from raw pixels, so the picture can be decoded again
    // after its pixels have been let go.
    std::shared_ptr<const media::Texture> tex =
        media::deferImage(media::encodePng(rgba.data(), 60, 40), "grad", &error);
    ASSERT_TRUE(tex) << error;
    auto sprite = media::spriteOf(tex, "grad");
    auto tmpl = onePartModel(sprite, R"(, "rotation": 30)");
    ASSERT_TRUE(tmpl);
    Node* corner = t.find("Corner");
    corner->add<ModelComponent>(tmpl).pixelsPerUnit = 200;
    t.world.runFrame();
    const std::vector<std::uint8_t> shown = windowPixels();
    // The pixels were decoded for the draw and dropped afterwards; the texture object itself
    // remains.
    EXPECT_TRUE(tex->rgba.empty()) << "the renderer's copy is all it draws from";
    corner->setShown(false);
    t.world.runFrames(100); // its copy is given up
    // Makes sure that hiding the model really changed the window; otherwise the equality below
    // would prove nothing.
    EXPECT_TRUE(windowPixels() != shown);
    corner->setShown(true);
    t.world.runFrame();
    // PNG loses nothing, so the second decoding must give exactly the same window.
    EXPECT_TRUE(windowPixels() == shown) << "made again from the picture";
}

// The pictures a frame draws for the first time are made side by side: the window shows what
// it shows when they come one frame at a time, and every picture's pixels are let go.
TEST_F(WindowTest, ModelsFirstDrawnTogetherLookAsWhenDrawnOneByOne) {
    const std::vector<std::string> names{"Corner", "Ok", "Name"};
    std::vector<std::shared_ptr<const media::Texture>> pictures;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::vector<std::uint8_t> rgba;
        // Blue is 0, 80 or 160 depending on the picture, so two pictures swapped while being made
        // together would show.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                rgba.insert(rgba.end(), {std::uint8_t(x * 4), std::uint8_t(y * 6), std::uint8_t(80 * i), 255});
        std::string error;
        pictures.push_back(media::deferImage(media::encodePng(rgba.data(), 60, 40), names[i], &error));
        ASSERT_TRUE(pictures.back()) << error;
        // Only the third is turned, so upright, shrunk and rotated drawing all happen in the same
        // first frame.
        auto tmpl = onePartModel(media::spriteOf(pictures.back(), names[i]), i == 2 ? R"(, "rotation": 30)" : "");
        ASSERT_TRUE(tmpl);
        // The second is drawn small, from the half-size copy.
        t.find(names[i])->add<ModelComponent>(tmpl).pixelsPerUnit = i == 1 ? 40.f : 200.f;
    }
    t.world.runFrame();
    const std::vector<std::uint8_t> together = windowPixels();
    // Checked after the first drawing and again at the end, since each making decodes the pixels
    // anew and must let them go.
    for (const auto& picture : pictures) EXPECT_TRUE(picture->rgba.empty()) << picture->name;

    for (const auto& name : names) t.find(name)->setShown(false);
    t.world.runFrames(100); // their copies are given up
    // One more model appears in each frame, so its picture is made in a frame of its own while
    // those before it stay shown.
    for (const auto& name : names) {
        t.find(name)->setShown(true);
        t.world.runFrame();
    }
    EXPECT_TRUE(windowPixels() == together);
    for (const auto& picture : pictures) EXPECT_TRUE(picture->rgba.empty()) << picture->name;
}

TEST_F(WindowTest, RasterPathDrawsModelsAsSdlDoes) {
    // A 60 × 40 picture with a colour gradient and a soft right edge, turned 30 degrees.
    auto tex = std::make_shared<media::Texture>();
    tex->width = 60;
    tex->height = 40;
    // Alpha is full up to column 49 and then falls from 250 to 25 in steps of 25, so blending is
    // compared as well as colour.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            tex->rgba.insert(tex->rgba.end(), {std::uint8_t(x * 4), std::uint8_t(y * 6), 200,
                                               std::uint8_t(x < 50 ? 255 : (60 - x) * 25)});
    auto sprite = media::spriteOf(tex, "grad");
    std::string error;
    auto tmpl = onePartModel(sprite, R"(, "rotation": 30, "opacity": 0.8)");
    ASSERT_TRUE(tmpl);
    t.find("Corner")->setShown(false);
    auto& model = t.find("Back")->add<ModelComponent>(tmpl);
    RenderOptions o;
    // Without a window this renderer takes the raster path, while the fixture's goes through SDL;
    // both capture the same scene.
    o.window = false;
    auto offscreen = SdlRenderer::create(o, error);
    ASSERT_TRUE(offscreen) << error;
    // Enlarged six times, and shrunk to a third (the raster path then samples a half-size copy).
    for (auto [pixelsPerUnit, minCovered] : {std::pair{600.f, 300 * 200}, std::pair{35.f, 16 * 10}}) {
        // At 600 the part measures 360 × 240 units, at 35 only 21 × 14. The minimum covered counts
        // lie below those areas, to leave room for the see-through edge and the rotation.
        model.pixelsPerUnit = pixelsPerUnit;
        // The window's renderer captures through SDL's own geometry; an off-screen one through the raster path.
        std::vector<std::uint8_t> viaSdl, viaRaster;
        int w, h;
        std::string why;
        ASSERT_TRUE(renderer->capture(t.world.scenes(), viaSdl, w, h, why)) << why;
        ASSERT_TRUE(offscreen->capture(t.world.scenes(), viaRaster, w, h, why)) << why;
        int covered = 0, different = 0;
        for (std::size_t i = 0; i < viaSdl.size(); i += 4) {
            // Covered means any pixel that isn't exactly the root's colour in the SDL capture.
            bool background = viaSdl[i] == 32 && viaSdl[i + 1] == 48 && viaSdl[i + 2] == 64;
            if (!background) ++covered;
            // The largest difference among red, green and blue; alpha is left out.
            int d = std::max({std::abs(viaSdl[i] - viaRaster[i]), std::abs(viaSdl[i + 1] - viaRaster[i + 1]),
                              std::abs(viaSdl[i + 2] - viaRaster[i + 2])});
            if (d > 40) ++different;
        }
        EXPECT_GT(covered, minCovered) << pixelsPerUnit;
        // Fewer than one covered pixel in twenty may be off by more than 40: with 60000 covered,
        // fewer than 3000. The floor of 4 keeps the limit from reaching zero for tiny shapes.
        EXPECT_LT(different, std::max(covered / 20, 4)) << "only edge pixels may differ, at " << pixelsPerUnit;
    }
}

// The window opened in two steps, as the game opens it: text is measured with the real fonts
// before the window exists, the window comes on the frame thread once the video started,
// and it then draws as one made at once. A renderer dropped while it opens leaves no
// video subsystem behind.
TEST(WindowOpening, TextIsMeasuredAtOnceAndTheWindowDrawsOnceTheVideoStarted) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    RenderOptions o;
    o.windowWidth = kWindowW;
    o.windowHeight = kWindowH;
    o.title = "test";
    const std::vector<TextRun> runs{
        {"글자 크기를 재는 긴 줄입니다. A line long enough to wrap twice or more.", false, 0, {}}};
    std::string error;
    float measured = 0;
    {
        // The reference, opened in one step. Its scope ends before the next part, so its video
        // subsystem is gone by the time SDL_WasInit is asked.
        auto once = SdlRenderer::create(RenderOptions{o}, error);
        ASSERT_TRUE(once) << error;
        measured = TextMeasurer::current().height(runs, 40, 1, 300);
    }
    {
        // Destroyed at the end of this scope without a call to finishOpening, so its destructor
        // has to deal with a start that may still be under way.
        auto dropped = SdlRenderer::startOpening(o, {}, error);
        ASSERT_TRUE(dropped) << error;
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the video start of a dropped renderer is undone";

    // Atomic, so the callback may count from a thread other than the one reading it here.
    std::atomic<int> started = 0;
    auto renderer = SdlRenderer::startOpening(
        o, [&] { ++started; }, error);
    ASSERT_TRUE(renderer) << error;
    EXPECT_EQ(TextMeasurer::current().height(runs, 40, 1, 300), measured) << "the fonts measure before the window";
    SdlRenderer::Opening opening = SdlRenderer::Opening::Waiting;
    // Polls about once a millisecond and gives up after 5000 tries, so a start that never finishes
    // fails the test and doesn't hang it. Any answer other than Waiting ends the loop at once.
    for (int i = 0; i < 5000 && opening == SdlRenderer::Opening::Waiting; ++i) {
        opening = renderer->finishOpening(error);
        if (opening == SdlRenderer::Opening::Waiting) SDL_Delay(1);
    }
    ASSERT_EQ(opening, SdlRenderer::Opening::Open) << error;
    EXPECT_EQ(started, 1);
    // Calling it again after success must neither open a second window nor report a failure.
    EXPECT_EQ(renderer->finishOpening(error), SdlRenderer::Opening::Open) << "open stays open";
    ASSERT_TRUE(renderer->drawsEveryFrame());

    // Declared after the renderer, so if an ASSERT returns early the world is destroyed first and
    // its plain pointer never outlives the renderer.
    TestWorld t;
    t.world.setRenderer(renderer.get());
    ControllerRegistry::instance().add<BackCounter>("BackCounter");
    ASSERT_TRUE(t.world.scenes().loadFromText("W", kLayout));
    t.world.runFrame();
    std::vector<std::uint8_t> px(std::size_t(kWindowW) * kWindowH * 4);
    ASSERT_EQ(SDL_RenderReadPixels(renderer->sdlRenderer(), nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), kWindowW * 4),
              0);
    // Window pixel (25, 105), the middle of the corner panel: (105 * 360 + 25) * 4 = 151300.
    const std::size_t corner = (std::size_t(105) * kWindowW + 25) * 4;
    EXPECT_EQ((std::array<int, 3>{px[corner], px[corner + 1], px[corner + 2]}), (std::array<int, 3>{255, 0, 0}))
        << "the view's corner panel, letter-boxed";
    // The renderer is destroyed while the world still exists, so the world has to let go of it
    // first.
    t.world.setRenderer(nullptr);
    renderer.reset();
    unsetenv("SDL_VIDEODRIVER");
}
