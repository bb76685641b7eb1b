// The renderer drawing layouts off-screen: pixels at known places for panels, pictures,
// text, clipping, fills, controls, rotation and models; the text measurer; captures and
// screenshots; and refusal without fonts.
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/media/Image.h"
#include "engine/model2d/ModelTemplate.h"
#include "engine/scene/ModelComponent.h"
#include "engine/storage/Files.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace engine;
using namespace engine::scene;
using engine::render::RenderOptions;
using engine::render::SdlRenderer;
using testing_support::TestWorld;

namespace {

// Channels are ints, so the differences taken in near() can go below zero instead of wrapping as
// bytes would.
struct Px {
    int r, g, b, a;
};

std::ostream& operator<<(std::ostream& o, const Px& p) {
    return o << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

// Compares red, green and blue, each within the tolerance, and ignores alpha. With the default of
// 6, a red of 249 passes for 255 and 248 does not.
bool near(Px p, Px want, int tolerance = 6) {
    return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
           std::abs(p.b - want.b) <= tolerance;
}

// A solid picture, or one of four coloured quadrants (top left, top right, bottom left, bottom right).
std::shared_ptr<media::Sprite> picture(int w, int h, std::array<Px, 4> quadrants) {
    auto t = std::make_shared<media::Texture>();
    t->name = "pic";
    t->width = w;
    t->height = h;
    // Four bytes per pixel, rows from the top down without padding; at() reads captures in the
    // same layout.
    t->rgba.resize(std::size_t(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The lower half adds 2 and the right half adds 1. In a 4 × 4 picture, pixel (3, 1)
            // gives 0 + 1, the top right colour.
            const Px& p = quadrants[std::size_t((y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0))];
            std::uint8_t* d = &t->rgba[std::size_t((y * w + x) * 4)];
            d[0] = std::uint8_t(p.r);
            d[1] = std::uint8_t(p.g);
            d[2] = std::uint8_t(p.b);
            d[3] = std::uint8_t(p.a);
        }
    return media::spriteOf(t, "pic");
}
std::shared_ptr<media::Sprite> solid(Px p) { return picture(8, 8, {p, p, p, p}); }

// kBack is the background "#203040ff" of the scene() helper in decimal: 0x20 is 32, 0x30 is 48 and
// 0x40 is 64. The two have to change together.
constexpr Px kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255},
    kBlue{0, 0, 255, 255}, kBack{32, 48, 64, 255};

// A test loads a layout with scene(), adjusts nodes through node(), calls shoot() and then reads
// the capture with at() and inked(). Later changes to nodes are not seen until the next shoot().
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        RenderOptions o;
        o.window = false;
        std::string error;
        renderer = SdlRenderer::create(o, error);
        ASSERT_TRUE(renderer) << error;
        t.world.setRenderer(renderer.get());
    }
    // The renderer is declared after the world and so destroyed before it; the world must let go
    // of it first.
    void TearDown() override { t.world.setRenderer(nullptr); }

    // A scene whose first node is a full-view background of kBack.
    void scene(const std::string& nodes) {
        // The test's nodes become children of "Back", so they are painted over it and their
        // positions count from the view's corner.
        std::string text =
            R"({ "scene": "R", "nodes": [ { "name": "Back", "stretch": true, "color": "#203040ff", "panel": {},
                               "children": [ )" +
            nodes + "] } ] }";
        ASSERT_TRUE(t.world.scenes().loadFromText("R", text));
    }
    Node& node(const std::string& name) {
        Node* n = t.find(name);
        // An EXPECT, because gtest's fatal assertions need a function that returns void.
        EXPECT_NE(n, nullptr) << name;
        return *n;
    }
    void shoot() {
        std::string why;
        ASSERT_TRUE(renderer->capture(t.world.scenes(), pixels, width, height, why)) << why;
        // The tests' coordinates are view pixels, which match the capture's pixels just as long as
        // it has this size.
        ASSERT_EQ(width, 720);
        ASSERT_EQ(height, 1280);
    }
    Px at(int x, int y) const {
        // There is no range check: x must lie in 0 to 719 and y in 0 to 1279.
        const std::uint8_t* p = &pixels[std::size_t((y * width + x) * 4)];
        return Px{p[0], p[1], p[2], p[3]};
    }
    // Pixels in [x0,x1)×[y0,y1) that differ from the background.
    int inked(int x0, int y0, int x1, int y1, Px background = kBack) const {
        int n = 0;
        // The ranges are cut to the capture, so a rectangle may reach beyond its edges. The wider
        // tolerance of 12 keeps faint deviations from counting as ink.
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
                if (!near(at(x, y), background, 12)) ++n;
        return n;
    }

    TestWorld t;
    std::unique_ptr<SdlRenderer> renderer;
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
};

// A rectangle in view pixels as layout JSON (top left anchored, pivot top left).
std::string box(float x, float y, float w, float h) {
    // Gives the "rect" member alone, without a comma after it; inside another node, x and y count
    // from that node's corner.
    return R"("rect": { "anchor": [0, 0], "pivot": [0, 0], "pos": [)" + std::to_string(x) + "," + std::to_string(y) +
           R"(], "size": [)" + std::to_string(w) + "," + std::to_string(h) + "] }";
}

} // namespace

TEST_F(RendererTest, PanelsDrawInTreeOrderAndHiddenSubtreesNot) {
    // "GreenChild" sits at (50, 50) inside "Red" at (100, 100), so it covers 150 to 200 both ways:
    // (120, 120) stays red and (175, 175) turns green.
    scene(R"(
      { "name": "Red", )" +
          box(100, 100, 200, 200) + R"(, "color": "#ff0000ff", "panel": {},
        "children": [ { "name": "GreenChild", "rect": { "anchor": [0, 0], "pivot": [0, 0], "pos": [50, 50], "size": [50, 50] },
                        "color": "#00ff00ff", "panel": {} } ] },
      { "name": "Hidden", )" +
          box(400, 100, 100, 100) + R"(, "shown": false, "color": "#0000ffff", "panel": {},
        "children": [ { "name": "Inner", "stretch": true, "color": "#ffffffff", "panel": {} } ] },
      { "name": "HalfWhite", )" +
          box(100, 400, 100, 100) + R"(, "color": "#ffffff80", "panel": {} })");
    shoot();
    EXPECT_TRUE(near(at(10, 10), kBack)) << at(10, 10);
    EXPECT_TRUE(near(at(120, 120), kRed)) << at(120, 120);
    EXPECT_TRUE(near(at(175, 175), kGreen)) << at(175, 175); // the child over its parent
    // "Red" covers 100 to 300, so these two points lie just inside and just outside its corner.
    EXPECT_TRUE(near(at(299, 299), kRed));
    EXPECT_TRUE(near(at(301, 301), kBack));
    EXPECT_TRUE(near(at(450, 150), kBack)) << "hidden nodes and their children are not drawn";
    // Half-transparent white over the background.
    EXPECT_TRUE(near(at(150, 450), Px{(255 + 32) / 2, (255 + 48) / 2, (255 + 64) / 2, 255}, 4)) << at(150, 450);
}

TEST_F(RendererTest, TopLevelRootsFollowTheirSortingOrder) {
    // Loaded without the scene() helper, because the sorting order applies to roots and the
    // unpainted part has to show the clearing colour. "Front" comes first in the text but has the
    // higher order, so it must be painted last.
    std::string text = R"({ "scene": "R", "nodes": [
        { "name": "Front", "stretch": true, "order": 5, "children": [ { "name": "F", )" +
                       box(0, 0, 100, 100) + R"(, "color": "#ff0000ff", "panel": {} } ] },
        { "name": "Behind", "stretch": true, "order": 1, "children": [ { "name": "B", )" +
                       box(0, 0, 200, 200) + R"(, "color": "#0000ffff", "panel": {} } ] } ] })";
    ASSERT_TRUE(t.world.scenes().loadFromText("R", text));
    shoot();
    EXPECT_TRUE(near(at(50, 50), kRed)) << at(50, 50);
    EXPECT_TRUE(near(at(150, 150), kBlue));
    EXPECT_TRUE(near(at(300, 300), kBlack)) << "nothing drawn: cleared to black";
}

TEST_F(RendererTest, PictureIsTintedByTheNodeColour) {
    scene(R"({ "name": "Pic", )" + box(100, 100, 100, 100) + R"(, "color": "#ff000080", "image": {} },
             { "name": "Plain", )" +
          box(300, 100, 100, 100) + R"(, "image": {} })");
    // White times the node's colour gives half-transparent red. Over the background that is (255 +
    // 32) / 2 = 143 red, 48 / 2 = 24 green and 64 / 2 = 32 blue.
    node("Pic").get<Image>()->sprite = solid(kWhite);
    // Each of the four pixels is stretched over 50 × 50. The points checked lie ten pixels from
    // the corners, far from the middle, where scaling might blend the colours.
    node("Plain").get<Image>()->sprite = picture(2, 2, {kRed, kGreen, kBlue, kWhite});
    shoot();
    EXPECT_TRUE(near(at(150, 150), Px{(255 + 32) / 2, 48 / 2, 64 / 2, 255}, 4)) << at(150, 150);
    // Quadrants keep their places (no flip): top left red … bottom right white.
    EXPECT_TRUE(near(at(310, 110), kRed)) << at(310, 110);
    EXPECT_TRUE(near(at(390, 110), kGreen)) << at(390, 110);
    EXPECT_TRUE(near(at(310, 190), kBlue)) << at(310, 190);
    EXPECT_TRUE(near(at(390, 190), kWhite)) << at(390, 190);
}

TEST_F(RendererTest, FillAmountCutsThePicture) {
    // "H" fills 0.25 × 200 = 50 pixels, x 100 to 150. "V" fills the lower 100 of its 200, from y
    // 400. "Bar" fills x 400 to 500. The empty areas are tested from two pixels beyond these
    // edges.
    scene(R"({ "name": "H", )" + box(100, 100, 200, 40) + R"(, "image": { "fill": "horizontal", "fillAmount": 0.25 } },
             { "name": "V", )" +
          box(100, 300, 40, 200) + R"(, "image": { "fill": "vertical", "fillAmount": 0.5 } },
             { "name": "Empty", )" +
          box(400, 100, 100, 100) + R"(, "image": { "fill": "horizontal", "fillAmount": 0 } },
             { "name": "Bar", )" +
          box(400, 300, 200, 20) + R"(, "color": "#00ff00ff", "panel": { "fill": "horizontal", "fillAmount": 0.5 } })");
    for (const char* n : {"H", "V", "Empty"})
        node(n).get<Image>()->sprite = picture(4, 4, {kRed, kGreen, kBlue, kWhite});
    shoot();
    // Horizontal: the left quarter of the picture (its red and blue left half, squeezed).
    EXPECT_TRUE(near(at(110, 110), kRed)) << at(110, 110);
    EXPECT_TRUE(near(at(110, 135), kBlue)) << at(110, 135);
    EXPECT_TRUE(near(at(160, 120), kBack)) << at(160, 120);
    EXPECT_EQ(inked(152, 100, 300, 140), 0);
    // Vertical: the bottom half (blue and white), at the bottom of the rectangle.
    EXPECT_EQ(inked(100, 300, 140, 398), 0);
    EXPECT_TRUE(near(at(110, 450), kBlue)) << at(110, 450);
    EXPECT_TRUE(near(at(130, 450), kWhite)) << at(130, 450);
    // A fill amount of 0 draws nothing, not even a thin strip.
    EXPECT_EQ(inked(400, 100, 500, 200), 0);
    // A panel fills the same way.
    EXPECT_TRUE(near(at(450, 310), kGreen)) << at(450, 310);
    EXPECT_EQ(inked(502, 300, 600, 320), 0);
}

TEST_F(RendererTest, PreserveAspectFitsThePictureByThePivot) {
    scene(R"({ "name": "Wide", "rect": { "anchor": [0, 0], "pivot": [0.5, 0.5], "pos": [200, 200], "size": [200, 200] },
               "image": { "preserveAspect": true } })");
    // Width is the limit: 200 / 40 = 5 is less than 200 / 20 = 10, so the picture is scaled by 5.
    // The centre pivot then splits the free 100 rows evenly.
    node("Wide").get<Image>()->sprite = picture(40, 20, {kRed, kRed, kRed, kRed});
    shoot();
    // 200 × 100, centred in the 200 × 200 box: rows 150 … 250.
    EXPECT_TRUE(near(at(200, 140), kBack)) << at(200, 140);
    EXPECT_TRUE(near(at(200, 160), kRed)) << at(200, 160);
    EXPECT_TRUE(near(at(200, 240), kRed));
    EXPECT_TRUE(near(at(200, 260), kBack));
}

TEST_F(RendererTest, LabelInkStaysInsideItsRectangle) {
    scene(R"({ "name": "Line", )" + box(100, 100, 400, 200) + R"(, "color": "#ffffffff",
               "label": { "text": "안녕하세요, 반갑습니다. <b>Hello</b> world, wrapped at the width of the box.", "size": 36 } },
             { "name": "Centered", )" +
          box(100, 600, 500, 100) + R"(, "label": { "text": "가운데", "size": 40, "align": "center" } })");
    shoot();
    EXPECT_GT(inked(100, 100, 500, 300), 500);
    // This strip and the two below surround the label's box above, to the right and to the left,
    // so ink leaking out on those sides is caught.
    EXPECT_EQ(inked(0, 0, 720, 100), 0);
    EXPECT_EQ(inked(500, 100, 720, 600), 0) << "wrapped at the node's width";
    EXPECT_EQ(inked(0, 100, 100, 600), 0);
    // Several lines: ink in the upper and the lower half of the text block.
    const float h = node("Line").get<Label>()->preferredHeight();
    EXPECT_GT(h, 80);
    EXPECT_GT(inked(100, 100, 500, 100 + int(h / 2)), 50);
    EXPECT_GT(inked(100, 100 + int(h / 2), 500, 100 + int(h)), 50);
    // Leaves four pixels of slack below the text and stops at 590, short of the second label at
    // 600.
    EXPECT_EQ(inked(100, 100 + int(h) + 4, 500, 590), 0) << "the measured height holds all the ink";
    // Centred text: the same ink left and right of the middle, none near the edges.
    int left = inked(100, 600, 350, 700), right = inked(350, 600, 600, 700);
    EXPECT_GT(left, 100);
    EXPECT_NEAR(double(left) / right, 1.0, 0.35);
    // Three syllables at size 40 take about 120 pixels around the middle, so the left 150 pixels
    // of the box stay empty.
    EXPECT_EQ(inked(100, 600, 250, 700), 0);
    EXPECT_EQ(inked(100, 600, 600, 625), 0) << "vertically centred";
}

TEST_F(RendererTest, RichTextColoursAndSizes) {
    scene(R"({ "name": "Rich", )" + box(50, 100, 620, 200) + R"(, "color": "#ffffffff",
               "label": { "text": "<color=#ff0000ff>빨강</color><size=80>큰</size>", "size": 30, "wrap": false } })");
    shoot();
    int reddish = 0, whitish = 0;
    int tallest = 0;
    for (int y = 100; y < 300; ++y)
        for (int x = 50; x < 670; ++x) {
            Px p = at(x, y);
            // Thresholds instead of exact colours, because glyph edges blend into the background.
            // The background (32, 48, 64) satisfies neither test.
            if (p.r > 150 && p.g < 60 && p.b < 60) ++reddish;
            if (p.r > 200 && p.g > 200 && p.b > 200) {
                ++whitish;
                // y grows downwards, so the maximum is the lowest row with white ink. The small
                // red syllables are not part of it.
                tallest = std::max(tallest, y);
            }
        }
    EXPECT_GT(reddish, 80);
    EXPECT_GT(whitish, 200);
    EXPECT_GT(tallest, 100 + 50) << "the big syllable reaches below the small ones";
}

TEST_F(RendererTest, ScrollViewClipsAndShiftsItsContent) {
    // The content is 600 high in a view of 200, in three panels of 200 each, so every scroll
    // position tested shows exactly one colour.
    scene(R"({ "name": "List", )" + box(100, 100, 200, 200) + R"(, "scroll": {}, "children": [
               { "name": "Content", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0, 0], "size": [0, 600] }, "children": [
                 { "name": "A", )" +
          box(0, 0, 200, 200) + R"(, "color": "#ff0000ff", "panel": {} },
                 { "name": "B", )" +
          box(0, 200, 200, 200) + R"(, "color": "#00ff00ff", "panel": {} },
                 { "name": "C", )" +
          box(0, 400, 200, 200) + R"(, "color": "#0000ffff", "panel": {} } ] } ] })");
    shoot();
    EXPECT_TRUE(near(at(200, 200), kRed)) << at(200, 200);
    EXPECT_EQ(inked(100, 300, 300, 700), 0) << "content below the view is clipped";
    // The value is a fraction of the hidden height, so 0.5 shifts the content by 200 pixels and
    // brings "B" into the view. A value of 1 shifts it by 400 and shows "C".
    node("List").get<ScrollView>()->scroll = 0.5f; // 0.5 × (600 − 200)
    shoot();
    EXPECT_TRUE(near(at(200, 200), kGreen)) << at(200, 200);
    EXPECT_EQ(inked(100, 0, 300, 100), 0) << "content above the view is clipped";
    node("List").get<ScrollView>()->scroll = 1;
    shoot();
    EXPECT_TRUE(near(at(200, 200), kBlue));
}

TEST_F(RendererTest, PressedButtonDarkens) {
    scene(R"({ "name": "Btn", )" + box(100, 100, 100, 100) + R"(, "color": "#ffffffff", "panel": {}, "button": {},
               "children": [ { "name": "Cap", "stretch": true, "label": { "text": "" } } ] })");
    shoot();
    EXPECT_TRUE(near(at(150, 150), kWhite));
    // The state is set directly, without a pointer event, so this tests the drawing alone. The
    // expected 199 is about 78 per cent of 255.
    node("Btn").get<Button>()->pressed = true;
    shoot();
    EXPECT_TRUE(near(at(150, 150), Px{199, 199, 199, 255}, 3)) << at(150, 150);
}

TEST_F(RendererTest, ToggleShowsItsStateAndSliderItsValue) {
    scene(R"({ "name": "Check", )" + box(100, 100, 300, 50) + R"(, "toggle": { "isOn": true } },
             { "name": "Tab", )" +
          box(100, 200, 100, 50) + R"(, "image": {}, "toggle": { "isOn": false } },
             { "name": "Volume", )" +
          box(100, 400, 400, 40) + R"(, "slider": { "value": 0.75 } })");
    node("Tab").get<Image>()->sprite = solid(kWhite);
    shoot();
    // The wanted ink is a small part of the 60 × 50 = 3000 pixels searched, so the exact look of
    // the box is left open.
    EXPECT_GT(inked(100, 100, 160, 150), 400) << "a check box at the left";
    EXPECT_TRUE(near(at(150, 225), Px{140, 140, 140, 255}, 4))
        << "a picture toggle is dimmed while off: " << at(150, 225);
    // The handle sits at three quarters of the track.
    const int handleX = 100 + 17 + int(0.75f * (400 - 34));
    EXPECT_TRUE(near(at(handleX, 420), kWhite, 10)) << at(handleX, 420);
    EXPECT_FALSE(near(at(140, 420), kBack, 12)) << "filled part";
    // One point on either side of the handle at 391, both at the middle height of the track.
    Px unfilled = at(470, 420), filled = at(140, 420);
    // Comparing red minus green looks for a difference in hue; a fill that was merely a lighter or
    // darker grey would not pass.
    EXPECT_NE(filled.r - filled.g, unfilled.r - unfilled.g) << "the fill differs from the track";
    node("Check").get<Toggle>()->setIsOnWithoutNotify(false);
    node("Tab").get<Toggle>()->setIsOnWithoutNotify(true);
    shoot();
    // Switched on, the picture returns to its full white, so the dimming came from the off state.
    EXPECT_TRUE(near(at(150, 225), kWhite)) << at(150, 225);
}

TEST_F(RendererTest, InputFieldShowsPlaceholderTextCaretAndComposition) {
    scene(R"({ "name": "Name", )" + box(100, 100, 400, 60) + R"(, "color": "#ffffffff", "image": {},
               "input": { "placeholder": "이름", "size": 30 } })");
    auto* field = node("Name").get<InputField>();
    shoot();
    // The field is white, so ink is counted against white instead of the scene's background.
    EXPECT_GT(inked(100, 100, 500, 160, kWhite), 30) << "placeholder";
    const int placeholderInk = inked(100, 100, 500, 160, kWhite);
    field->setText("하늘");
    // Text still being composed is held apart from the committed text, yet has to be drawn with
    // it. Focus is set as well, since the caret belongs to a focused field.
    field->composition = "ㅂ";
    field->focused = true;
    shoot();
    // Two committed syllables, the composed letter and the caret have to leave more ink than the
    // two syllables of the placeholder.
    EXPECT_GT(inked(100, 100, 500, 160, kWhite), placeholderInk);
    EXPECT_EQ(inked(0, 90, 720, 100), 0) << "nothing above the field";
    // The composition is underlined: a dark row below the text's middle.
    bool underline = false;
    for (int y = 130; y < 160 && !underline; ++y) {
        int run = 0;
        // run counts neighbouring dark pixels and falls back to 0 at a light one, so twelve in a
        // row are needed. The tolerance of 60 treats faint glyph edges as light.
        for (int x = 110; x < 300; ++x) run = near(at(x, y), kWhite, 60) ? 0 : run + 1, underline |= run >= 12;
    }
    EXPECT_TRUE(underline);
}

TEST_F(RendererTest, RotationTurnsANodeAndItsChildrenAboutThePivot) {
    scene(
        R"({ "name": "Bar", "rect": { "anchor": [0, 0], "pivot": [0.5, 0.5], "pos": [360, 640], "size": [300, 20], "rotation": 90 },
               "color": "#ff0000ff", "panel": {},
               "children": [ { "name": "Tip", "rect": { "anchor": [1, 0.5], "pivot": [1, 0.5], "size": [20, 20] }, "color": "#00ff00ff", "panel": {} } ] })");
    shoot();
    // Turned about its centre (360, 640), the 300 × 20 bar covers x 350 to 370 and y 490 to 790,
    // with the 20-pixel tip at y 770 to 790.
    EXPECT_TRUE(near(at(360, 560), kRed)) << at(360, 560);
    // Unturned, the bar would cover x 210 to 510 and so include this point.
    EXPECT_TRUE(near(at(460, 640), kBack)) << "the unturned bar's place is empty";
    // Clockwise: the bar's right end (with its green tip) points down.
    EXPECT_TRUE(near(at(360, 780), kGreen)) << at(360, 780);
    EXPECT_TRUE(near(at(360, 500), kRed)) << at(360, 500);
}

TEST_F(RendererTest, ModelDrawListLandsAtThePivotWithYUp) {
    // One part: a 20 × 10 picture whose bottom left corner sits on the model's origin.
    const char* modelJson =
        R"({ "format": 1, "canvas": { "width": 100, "height": 100, "pixelsPerUnit": 100, "origin": [50, 0] },
      "parameters": [ { "id": "Turn", "min": 0, "max": 1, "default": 0 } ],
      "parts": [ { "id": "p", "picture": "pic", "pivot": [0, 0], "position": [50, 0],
                   "bindings": [ { "parameter": "Turn", "property": "rotation", "keys": [[0, 0], [1, 90]] } ] } ] })";
    // Top half green, bottom half red; left and right alike.
    auto sprite = picture(20, 10, {kGreen, kGreen, kRed, kRed});
    std::string error;
    // The callback hands out the same sprite for whatever picture name the model asks for.
    auto tmpl = model2d::ModelTemplate::parse(
        modelJson, [&](std::string_view) -> std::shared_ptr<const media::Sprite> { return sprite; }, &error);
    ASSERT_TRUE(tmpl) << error;
    scene(
        R"({ "name": "Character", "rect": { "anchor": [0, 0], "pivot": [0.5, 0.5], "pos": [360, 640], "size": [10, 10] } })");
    // The scene text holds a bare node; the model is attached here, because its template was built
    // in the test.
    auto& model = node("Character").add<ModelComponent>(tmpl);
    model.pixelsPerUnit = 200; // 0.2 × 0.1 model units become 40 × 20 view pixels
    shoot();
    // The strip covers x 360 to 400 and y 620 to 640, and its colours meet at y 630. The three
    // points after these lie five pixels beyond its lower, left and right edges.
    EXPECT_TRUE(near(at(380, 625), kGreen)) << at(380, 625); // up is up
    EXPECT_TRUE(near(at(380, 635), kRed)) << at(380, 635);
    EXPECT_TRUE(near(at(380, 645), kBack)) << at(380, 645);
    EXPECT_TRUE(near(at(355, 630), kBack));
    EXPECT_TRUE(near(at(405, 630), kBack));
    // Turned a quarter counter-clockwise about the origin: the strip now rises from it, to the left.
    model.model().setParameter("Turn", 1);
    // A parameter value of 1 selects the last key, a rotation of 90 degrees.
    shoot();
    // It spans x 340 … 360 and y 600 … 640; the picture's bottom (red) half is now on the right.
    EXPECT_TRUE(near(at(355, 610), kRed)) << at(355, 610);
    EXPECT_TRUE(near(at(345, 610), kGreen)) << at(345, 610);
    EXPECT_TRUE(near(at(350, 595), kBack)) << at(350, 595);
    // This point was inside the strip before the turn.
    EXPECT_TRUE(near(at(380, 630), kBack)) << at(380, 630);
    // The node's colour fades the model.
    node("Character").color = Color{1, 1, 1, 0};
    shoot();
    // The area covers both poses of the model, so it would catch ink from either.
    EXPECT_EQ(inked(300, 550, 420, 660), 0);
}

TEST_F(RendererTest, MeasurerUsesTheFontsAndGrowsWithText) {
    std::vector<TextRun> shortText = parseRichText("짧은 말");
    std::vector<TextRun> longText = parseRichText(
        "이것은 아주 긴 대사입니다. 상자의 너비를 넘어서 여러 줄로 나뉘어야 하는 문장이 계속 이어집니다.");
    // Asked for through the global access point instead of the renderer, the way code without a
    // renderer at hand gets its measurements.
    auto& m = TextMeasurer::current();
    float one = m.height(shortText, 30, 1, 300);
    float many = m.height(longText, 30, 1, 300);
    EXPECT_GT(one, 25);
    EXPECT_LT(one, 50);
    // At a width of 300 the long sentence needs more than three times the height of the short one.
    EXPECT_GT(many, 3 * one);
    // A width of 0 means unlimited, so even the long sentence stays on one line and is exactly as
    // high as the short text.
    EXPECT_FLOAT_EQ(m.height(longText, 30, 1, 0), one) << "no width, no wrapping";
    // The third argument stretches the line spacing, so the same wrapped text gets taller.
    EXPECT_GT(m.height(longText, 30, 1.5f, 300), many);
}

TEST_F(RendererTest, UnchangedTextIsNotRenderedAgain) {
    scene(R"({ "name": "Say", )" + box(40, 900, 640, 300) +
          R"(, "label": { "text": "<b>이름</b>\n오늘도 좋은 하루입니다.", "size": 32 } })");
    shoot();
    // The counter adds up over the renderer's life, so it is the difference between two readings
    // that tells how much text was drawn anew.
    const std::size_t first = renderer->textRenders();
    EXPECT_GT(first, 0u);
    shoot();
    shoot();
    EXPECT_EQ(renderer->textRenders(), first);
    // Typing one more character renders only the line that changed.
    node("Say").get<Label>()->text = "<b>이름</b>\n오늘도 좋은 하루입니다!";
    shoot();
    // The bold first line is unchanged and comes from the cache. The line after the break differs
    // in its last character, which costs one rendering.
    EXPECT_EQ(renderer->textRenders(), first + 1);
}

TEST_F(RendererTest, ScreenshotWritesTheWholeViewAsPng) {
    scene(R"({ "name": "Red", )" + box(0, 0, 100, 100) + R"(, "color": "#ff0000ff", "panel": {} })");
    const std::string file = (t.dir.path() / "shot.png").string();
    std::string why;
    ASSERT_TRUE(renderer->screenshot(t.world.scenes(), file, why)) << why;
    auto bytes = storage::readFile(file);
    ASSERT_TRUE(bytes);
    // Decoded instead of compared byte for byte, because the same pixels can be compressed into
    // different PNG data.
    auto image = media::decodeImage(*bytes, "shot");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 720);
    EXPECT_EQ(image->height, 1280);
    EXPECT_EQ(image->rgba[0], 255);
    EXPECT_EQ(image->rgba[1], 0);
    // The blue byte of the last pixel, (719, 1279), at (1279 × 720 + 719) × 4 + 2. It must be the
    // 64 of the background, so the file reaches the far corner of the view.
    EXPECT_EQ(image->rgba[std::size_t((1279 * 720 + 719) * 4) + 2], 64);
    // A folder that does not exist has to give false and a reason. The path itself contains the
    // word looked for, so a message that quotes it is enough.
    EXPECT_FALSE(renderer->screenshot(t.world.scenes(), (t.dir.path() / "no/such/folder/x.png").string(), why));
    EXPECT_NE(why.find("folder"), std::string::npos) << why;
}

TEST(RendererStart, MissingFontIsRefusedWithItsPath) {
    RenderOptions o;
    o.window = false;
    // The regular font keeps its default, so the error has to name the bold one as the file that
    // could not be used.
    o.boldFont = "/nonexistent/Bold.ttf";
    std::string error;
    auto r = SdlRenderer::create(o, error);
    EXPECT_FALSE(r);
    EXPECT_NE(error.find("/nonexistent/Bold.ttf"), std::string::npos) << error;
}
