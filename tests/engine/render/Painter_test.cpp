// What the painter draws, read from its display list through the recording executor: no
// pixels, so these check the widgets' geometry and the tree walk themselves.
#include "engine/render/recording/RecordingRenderer.h"
#include "engine/scene/Widgets.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

using namespace engine::scene;
using engine::render::PaintClip;
using engine::render::PaintItem;
using engine::render::RecordingRenderer;
using testing_support::TestWorld;
using Kind = PaintItem::Kind;

namespace {

// Anchor and pivot at the top left make x and y offsets from the parent's corner. Returns a bare
// "rect" member without a comma after it, so the caller's JSON has to supply one before the next
// member.
std::string box(float x, float y, float w, float h) {
    return R"("rect": { "anchor": [0, 0], "pivot": [0, 0], "pos": [)" + std::to_string(x) + "," + std::to_string(y) +
           R"(], "size": [)" + std::to_string(w) + "," + std::to_string(h) + "] }";
}

class PainterTest : public ::testing::Test {
protected:
    void SetUp() override { t.world.setRenderer(&recorder); }
    // The recorder is declared after the world and so destroyed before it; detaching it first
    // leaves the world without a dangling pointer.
    void TearDown() override { t.world.setRenderer(nullptr); }
    void scene(const std::string& nodes) {
        // A fatal assertion leaves this helper alone, not the test that called it.
        ASSERT_TRUE(t.world.scenes().loadFromText("P", R"({ "scene": "P", "nodes": [ )" + nodes + "] }"));
    }
    // Renders the current state of the scene anew, so changes made to nodes since the last call
    // show up in the list.
    const engine::render::DisplayList& paint() {
        recorder.render(t.world.scenes());
        return recorder.list();
    }
    // Dereferences the result of the search at once: the name has to exist in the loaded scene.
    Node& node(const std::string& name) { return *t.find(name); }

    TestWorld t;
    RecordingRenderer recorder;
};

} // namespace

TEST_F(PainterTest, TreeOrderHiddenSubtreesAndTheScrollViewsClip) {
    scene(R"({ "name": "A", )" + box(0, 0, 100, 100) + R"(, "panel": {}, "children": [
               { "name": "A1", )" +
          box(10, 10, 20, 20) + R"(, "panel": {} } ] },
             { "name": "Hidden", )" +
          box(0, 200, 50, 50) + R"(, "panel": {}, "children": [
               { "name": "H1", )" +
          box(0, 0, 10, 10) + R"(, "panel": {} } ] },
             { "name": "List", )" +
          box(100, 400, 300, 200) + R"(, "scroll": {}, "children": [
               { "name": "Row", )" +
          box(0, 0, 300, 50) + R"(, "panel": {} } ] })");
    node("Hidden").setShown(false);
    const auto& list = paint();
    // Six nodes give three items. "List" paints nothing itself, but its rectangle becomes the clip
    // of "Row".
    ASSERT_EQ(list.items.size(), 3u) << "A, A1 and Row; nothing of the hidden subtree";
    EXPECT_FLOAT_EQ(list.items[0].rect.width, 100);
    EXPECT_FLOAT_EQ(list.items[1].rect.width, 20);
    EXPECT_EQ(list.items[0].clip, list.view) << "outside a scroll view the view clips";
    EXPECT_EQ(list.items[2].clip, (PaintClip{100, 400, 300, 200})) << "a scroll view clips its content";
}

TEST_F(PainterTest, ToggleBoxAndSliderFill) {
    scene(R"({ "name": "Check", )" + box(100, 100, 300, 50) + R"(, "toggle": { "isOn": true } },
             { "name": "Volume", )" +
          box(100, 400, 400, 40) + R"(, "slider": { "value": 0 } })");
    struct Case {
        bool on;
        std::size_t rects, strokes;
    };
    // When on, there is one filled box and two strokes. When off, the box and its four edges make
    // 1 + 4 = 5 rectangles, with no strokes.
    for (const Case& c : {Case{true, 1, 2}, Case{false, 5, 0}}) {
        node("Check").get<Toggle>()->setIsOnWithoutNotify(c.on);
        // Keeps the slider's rectangles and triangles out of the counts.
        node("Volume").setShown(false);
        paint();
        EXPECT_EQ(recorder.itemsOf(Kind::Rect).size(), c.rects) << "box (and its four edges when off), on " << c.on;
        EXPECT_EQ(recorder.itemsOf(Kind::Triangles).size(), c.strokes) << "the check mark's two strokes, on " << c.on;
    }
    node("Check").setShown(false);
    node("Volume").setShown(true);
    auto* slider = node("Volume").get<Slider>();
    float track = 0;
    for (float value : {0.f, 0.25f, 1.f}) {
        slider->setValueWithoutNotify(value);
        paint();
        auto rects = recorder.itemsOf(Kind::Rect);
        ASSERT_EQ(rects.size(), value > 0 ? 2u : 1u) << "the track, and the fill unless empty; value " << value;
        // Taken from the painted track, which need not be as wide as the node's 400. At 0.25 the
        // fill has to measure a quarter of it; at 0 no fill is painted, so rects[1] exists only
        // for larger values.
        track = rects[0]->rect.width;
        if (value > 0) EXPECT_NEAR(rects[1]->rect.width, track * value, 0.01) << value;
        EXPECT_EQ(recorder.itemsOf(Kind::Triangles).size(), 2u) << "the handle and its shadow";
    }
    EXPECT_GT(track, 300);
    // A slider that only shows progress has nothing to take hold of.
    slider->interactable = false;
    paint();
    // The loop ended with value 1, so the fill is still painted beside the track.
    EXPECT_EQ(recorder.itemsOf(Kind::Rect).size(), 2u) << "its track and fill";
    EXPECT_TRUE(recorder.itemsOf(Kind::Triangles).empty()) << "no handle";
}

TEST_F(PainterTest, TheKeyFocusIsRingedWhileItIsShown) {
    scene(R"({ "name": "Yes", )" + box(100, 100, 200, 80) + R"(, "button": {} },
             { "name": "No", )" +
          box(100, 300, 200, 80) + R"(, "button": {} })");
    paint();
    // Buttons alone paint no triangles, so those counted below belong to the ring.
    EXPECT_TRUE(recorder.itemsOf(Kind::Triangles).empty());
    t.world.input().setKeyFocus(&node("No"));
    paint();
    auto strokes = recorder.itemsOf(Kind::Triangles);
    ASSERT_EQ(strokes.size(), 8u) << "four sides, white under plum";
    const auto& vertices = recorder.list().vertices;
    // An item holds a range into the list's shared vertices. "No" covers y 300 to 380, so the
    // limits leave ten pixels around it, while "Yes" ends at 180 and would fail them.
    for (const PaintItem* stroke : strokes)
        for (std::uint32_t k = stroke->first; k < stroke->first + stroke->count; ++k) {
            // Round the focused control, just outside it, not round the other.
            EXPECT_GT(vertices[k].position.y, 290);
            EXPECT_LT(vertices[k].position.y, 390);
        }
    node("No").setShown(false);
    paint();
    EXPECT_TRUE(recorder.itemsOf(Kind::Triangles).empty()) << "a hidden focus has no ring";
}

TEST_F(PainterTest, TextRunsKeepTheirLayoutUntilTheTextChanges) {
    scene(R"({ "name": "Line", )" + box(0, 0, 600, 100) +
          R"(, "label": { "text": "하나 <b>둘</b>", "rich": true, "size": 30 } })");
    auto runs = [&] {
        paint();
        return recorder.itemsOf(Kind::Text);
    };
    auto first = runs();
    ASSERT_EQ(first.size(), 2u) << "a plain and a bold run";
    EXPECT_EQ(first[0]->font.size, 30);
    EXPECT_FALSE(first[0]->font.bold);
    EXPECT_TRUE(first[1]->font.bold);
    EXPECT_EQ(first[1]->text, "둘");
    // Copied out before the next paint, because the items found so far belong to the list of this
    // one.
    const auto version = first[0]->textVersion;
    EXPECT_EQ(runs()[0]->textVersion, version) << "an unchanged label keeps its layout";
    // The field is assigned directly, with no call to announce the change, so the new text has to
    // be noticed at the next paint. Without tags it gives one run instead of two.
    node("Line").get<Label>()->text = "셋";
    auto changed = runs();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_NE(changed[0]->textVersion, version);
    EXPECT_EQ(changed[0]->text, "셋");
}
