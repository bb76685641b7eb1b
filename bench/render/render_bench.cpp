// A dialogue screen (background picture, name plate, two lines of Korean, four buttons, a
// slider) in a 540 × 960 window on SDL's dummy video driver (software renderer): a frame
// that changed nothing, a frame with a 40-part model breathing, a frame while the line is
// being typed, and a full 720 × 1280 capture.
#include "engine/media/audio/headless/HeadlessAudio.h"
#include "engine/model2d/ModelTemplate.h"
#include "engine/net/fake/FakeTransport.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/scene/ModelComponent.h"
#include "engine/scene/World.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace engine;

namespace {

// Times a dialogue screen through the SDL renderer without a real display. Screen loads the JSON
// layout into a World, fills in the pictures and text that the layout leaves out, and draws two
// frames before any timing starts. Each benchmark then builds its own Screen outside the timed
// loop and changes one thing per iteration: nothing, an invalidation, the model's pose, the shown
// text, or a capture in place of a frame. The names in the layout tie it to the code, because
// Screen finds its nodes by them.
const char* kLayout = R"({ "scene": "Bench", "nodes": [
  { "name": "Stage", "stretch": true, "children": [
    { "name": "bg", "stretch": true, "image": { "raycast": false } },
    { "name": "ModelBox", "rect": { "anchor": [0.5, 1], "pivot": [0.5, 1], "pos": [0, -200], "size": [10, 10] } } ] },
  { "name": "Front", "stretch": true, "order": 10, "children": [
    { "name": "TopBar", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "size": [0, 140] }, "color": "#00000066", "panel": {},
      "children": [
        { "name": "Log", "rect": { "anchor": [0, 0.5], "pivot": [0, 0.5], "pos": [24, 0], "size": [120, 64] }, "color": "#f7a4c8ff", "panel": {}, "button": {},
          "children": [ { "name": "LogText", "stretch": true, "label": { "text": "LOG", "size": 28, "align": "center" } } ] },
        { "name": "Skip", "rect": { "anchor": [1, 0.5], "pivot": [1, 0.5], "pos": [-280, 0], "size": [120, 64] }, "color": "#f7a4c8ff", "panel": {}, "button": {},
          "children": [ { "name": "SkipText", "stretch": true, "label": { "text": "SKIP", "size": 28, "align": "center" } } ] },
        { "name": "Speed", "rect": { "anchor": [1, 0.5], "pivot": [1, 0.5], "pos": [-150, 0], "size": [120, 64] }, "color": "#f7a4c8ff", "panel": {}, "button": {},
          "children": [ { "name": "SpeedText", "stretch": true, "label": { "text": "배속", "size": 28, "align": "center" } } ] },
        { "name": "Auto", "rect": { "anchor": [1, 0.5], "pivot": [1, 0.5], "pos": [-24, 0], "size": [120, 64] }, "color": "#6c6870ff", "panel": {}, "button": {},
          "children": [ { "name": "AutoText", "stretch": true, "label": { "text": "AUTO", "size": 28, "align": "center" } } ] } ] },
    { "name": "Progress", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "pos": [0, 150], "size": [-48, 24] }, "slider": { "value": 0.3 } },
    { "name": "whoBox", "rect": { "anchor": [0, 1], "pivot": [0, 1], "pos": [44, -350], "size": [260, 64] }, "color": "#e88aaaff", "panel": {},
      "children": [ { "name": "whoText", "stretch": true, "label": { "text": "<b>하늘</b>", "size": 30, "align": "center" } } ] },
    { "name": "ScriptBox", "rect": { "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "pos": [0, -40], "size": [-40, 300] }, "color": "#1c1a2ae8", "panel": {},
      "children": [ { "name": "ScriptText", "stretch": true, "rect": { "size": [-70, -50] },
                      "label": { "text": "", "size": 32, "lineSpacing": 1.2 } } ] } ] } ] })";

const std::string kLine = "오늘은 바람이 참 좋네요. 같이 산책이라도 갈래요? 저 언덕 너머에 작은 카페가 생겼대요.";

// A picture with a transparent right quarter, or opaque throughout.
std::shared_ptr<media::Sprite> picture(int w, int h, std::uint8_t shade, bool opaque = false) {
    // All four channels are first filled with the shade; the loop then overwrites each fourth
    // byte, the alpha. Dividing the byte index by 4 gives the pixel, and the remainder by w gives
    // its column. With w = 48, columns 0 to 35 get 255 and columns 36 to 47 get 0.
    auto t = std::make_shared<media::Texture>();
    t->name = "p";
    t->width = w;
    t->height = h;
    t->rgba.assign(std::size_t(w * h * 4), shade);
    for (std::size_t i = 3; i < t->rgba.size(); i += 4)
        t->rgba[i] = opaque || ((i / 4) % std::size_t(w)) < std::size_t(w) * 3 / 4 ? 255 : 0;
    return media::spriteOf(t, "p");
}

// 40 parts: a few large (body, hair), most small (face, accessories); breathing turns the
// upper body and everything on it.
std::shared_ptr<const model2d::ModelTemplate> modelTemplate() {
    // The body is the root part. Its rotation follows Breath from -1 at 0 to 1 at 1, and the other
    // parts name it as parent, so one changing parameter moves the whole model.
    std::string parts = R"({ "id": "body", "picture": "big", "pivot": [0.5, 0], "position": [512, 0], "order": 0,
        "bindings": [ { "parameter": "Breath", "property": "rotation", "keys": [[0, -1], [1, 1]] } ] })";
    // Starts at 1 because the body is already part 0, which makes 40 in all. Parts 1 to 3 use the
    // big picture, 4 to 11 the mid one and 12 to 39 the small one.
    for (int i = 1; i < 40; ++i) {
        const char* pic = i < 4 ? "big" : i < 12 ? "mid" : "small";
        // The remainders scatter the parts in a fixed pattern, so each run draws the same model.
        // Part 10 lands at x = 370 % 300 - 150 = -80 and y = 600 + 530 = 1130. The order rises
        // with i, which gives each part its own place above the body's 0.
        parts += R"(, { "id": "p)" + std::to_string(i) + R"(", "parent": "body", "picture": ")" + pic +
                 R"(", "position": [)" + std::to_string((i * 37) % 300 - 150) + "," +
                 std::to_string(600 + (i * 53) % 700) + R"(], "order": )" + std::to_string(i) + "}";
    }
    // Offset 0.5 with amplitude 0.5 spans exactly the 0 to 1 range of the Breath parameter, so
    // both rotation keys are reached.
    std::string json =
        R"({ "format": 1, "canvas": { "width": 1024, "height": 2048, "pixelsPerUnit": 1024, "origin": [512, 0] },
      "parameters": [ { "id": "Breath", "min": 0, "max": 1, "default": 0 } ], "parts": [ )" +
        parts + R"( ],
      "breath": [ { "parameter": "Breath", "offset": 0.5, "amplitude": 0.5, "period": 3.2 } ] })";
    // Three sprites serve all 40 parts: the lookup below hands out the same pointer for each use
    // of a name, and any name but big or mid gets the small one.
    auto big = picture(512, 900, 190), mid = picture(160, 160, 120), small = picture(48, 32, 60);
    std::string error;
    auto t = model2d::ModelTemplate::parse(
        json,
        [&](std::string_view name) -> std::shared_ptr<const media::Sprite> {
            return name == "big" ? big : name == "mid" ? mid : small;
        },
        &error);
    if (!t) std::fprintf(stderr, "model: %s\n", error.c_str());
    return t;
}

// Owns the world and the renderer. The renderer is declared after the world and so is destroyed
// before it; line and model only point into the world's scene.
struct Screen {
    scene::World world{scene::World::Options{}, std::make_unique<net::FakeTransport>(),
                       std::make_unique<media::HeadlessAudio>()};
    std::unique_ptr<render::SdlRenderer> renderer;
    scene::Label* line = nullptr;
    // Stays null when the screen is built without a model, and frame() tests it for that reason.
    scene::ModelComponent* model = nullptr;

    explicit Screen(bool withModel) {
        render::RenderOptions o;
        o.windowWidth = 540;
        o.windowHeight = 960;
        std::string error;
        renderer = render::SdlRenderer::create(o, error);
        // The layout is loaded only once a renderer exists. If either step fails the process
        // exits, as there is nothing to measure.
        if (!renderer || !world.scenes().loadFromText("Bench", kLayout)) {
            std::fprintf(stderr, "cannot set up: %s\n", error.c_str());
            std::exit(1);
        }
        // The layout gives bg no picture, so one is set here. It is opaque throughout, unlike the
        // model's pictures.
        world.scenes().find("bg")->get<scene::Image>()->sprite = picture(720, 1280, 230, true);
        line = world.scenes().find("ScriptText")->get<scene::Label>();
        line->text = kLine;
        if (withModel) {
            model = &world.scenes().find("ModelBox")->add<scene::ModelComponent>(modelTemplate());
            model->pixelsPerUnit = 620;
        }
        // Two frames are drawn ahead of the timed loop to keep first-draw work out of the
        // measurement.
        frame();
        frame();
    }
    void frame() {
        // A fixed step instead of the clock: the poses depend on the number of frames drawn and
        // not on how fast the machine is.
        if (model) model->model().update(1.0f / 60);
        renderer->render(world.scenes());
    }
};

void BM_UnchangedDialogueFrame(benchmark::State& state) {
    Screen s(false);
    for (auto _ : state) s.frame();
    // Read once after the loop and not divided by the iterations. The renderer is the one that
    // drew the two set-up frames, so their presents can be in the number too.
    state.counters["presents"] = double(s.renderer->presents());
}
BENCHMARK(BM_UnchangedDialogueFrame);

void BM_WholeDialogueRedrawn(benchmark::State& state) {
    Screen s(false);
    for (auto _ : state) {
        // The scene itself is unchanged here. This call is the only difference from the unchanged
        // frame above, so comparing the two shows the cost of a full redraw.
        s.renderer->invalidate();
        s.frame();
    }
}
BENCHMARK(BM_WholeDialogueRedrawn);

void BM_DialogueFrameWithBreathingModel(benchmark::State& state) {
    Screen s(true);
    for (auto _ : state) s.frame();
}
BENCHMARK(BM_DialogueFrameWithBreathingModel);

void BM_DialogueFrameWhileTyping(benchmark::State& state) {
    Screen s(false);
    std::size_t shown = 0;
    for (auto _ : state) {
        // One more syllable each frame (three bytes), starting over at the end.
        shown = shown + 3 > kLine.size() ? 0 : shown + 3;
        // The count goes back to 0 before it could pass the end of kLine, so the start of each
        // cycle draws an empty line and substr stays within the string.
        s.line->text = kLine.substr(0, shown);
        s.frame();
    }
}
BENCHMARK(BM_DialogueFrameWhileTyping);

// The model is not advanced inside the loop, so each capture draws the same pose. The pixel buffer
// lives outside the loop and is handed to each capture again.
void BM_FullCapture(benchmark::State& state) {
    Screen s(true);
    std::vector<std::uint8_t> px;
    int w, h;
    std::string why;
    for (auto _ : state) s.renderer->capture(s.world.scenes(), px, w, h, why);
}
BENCHMARK(BM_FullCapture)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must run before the first Screen starts SDL's video, which is why this program has its own
    // main. The final 0 keeps a driver already set in the environment, so the same benchmarks can
    // be run on a real display.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
