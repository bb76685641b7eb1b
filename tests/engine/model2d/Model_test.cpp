// Model instances: parameter blending and clamping, the frame's reset, the game's writes
// after animation, part opacity and transforms in the draw list.
#include "Fixture.h"

#include <cmath>
#include <limits>

using namespace model2d_test;

namespace {

// The model and the tests share one template, so the part index of a draw item can be looked up in
// tmpl. tmpl has to be declared first, as model is built from it.
struct ModelTest : ::testing::Test {
    std::shared_ptr<const ModelTemplate> tmpl = loadTemplate();
    Model model{tmpl};

    // This searches the list as last built, so a test must call buildDrawList after a change and
    // before asking. Null means that the part is not drawn. The pointer refers into the model's
    // own list and should not be kept across a rebuild.
    const DrawItem* item(const std::string& part) {
        for (const DrawItem& d : model.drawList())
            if (tmpl->parts()[d.part].id == part) return &d;
        return nullptr;
    }
};

// The tolerance is in model units: at 100 px per unit, 1e-4 is a hundredth of a pixel.
void expectNear(Vec2 got, float x, float y) {
    EXPECT_NEAR(got.x, x, 1e-4f);
    EXPECT_NEAR(got.y, y, 1e-4f);
}

} // namespace

TEST_F(ModelTest, BlendModesAndClamping) {
    // "Scale": 0 … 4, default 2.
    struct Case {
        BlendMode mode;
        float value, weight, expected;
    };
    // The weight goes part of the way from the current 2 to the full result. Override with 3 at
    // 0.5 gives 2 + (3 - 2) × 0.5 = 2.5, and Multiply by 0.5 at 0.5 gives 2 + (1 - 2) × 0.5 = 1.5.
    // The result is then held to the range: Add 5 would give 7 and ends at 4.
    const Case cases[] = {
        {BlendMode::Override, 3, 1, 3},  {BlendMode::Override, 3, 0.5f, 2.5f},
        {BlendMode::Override, 10, 1, 4}, {BlendMode::Override, -1, 1, 0},
        {BlendMode::Override, 3, 0, 2},  {BlendMode::Add, 1, 1, 3},
        {BlendMode::Add, 1, 0.5f, 2.5f}, {BlendMode::Add, 5, 1, 4},
        {BlendMode::Add, -5, 1, 0},      {BlendMode::Multiply, 1.5f, 1, 3},
        {BlendMode::Multiply, 3, 1, 4},  {BlendMode::Multiply, 0.5f, 0.5f, 1.5f},
        {BlendMode::Multiply, 0, 1, 0},
    };
    const int index = model.paramIndex("Scale");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.mode) << " " << c.value << " w" << c.weight);
        // An update of 0 s puts the parameters back to their defaults without moving time, so each
        // case starts from 2 and not from the last result.
        model.update(0);
        ASSERT_FLOAT_EQ(model.parameter(index), 2);
        EXPECT_TRUE(model.setParameter(index, c.value, c.mode, c.weight));
        EXPECT_FLOAT_EQ(model.parameter(index), c.expected);
        EXPECT_FLOAT_EQ(*model.findParameter("Scale"), c.expected);
    }
}

TEST_F(ModelTest, RefusedWritesChangeNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(model.setParameter("Nope", 1));
    EXPECT_FALSE(model.setParameter(-1, 1));
    // The count is one past the last index, the nearest index that must be refused.
    EXPECT_FALSE(model.setParameter(model.parameterCount(), 1));
    EXPECT_FALSE(model.setParameter("Scale", nan));
    EXPECT_FALSE(model.setParameter("Scale", inf, BlendMode::Add));
    EXPECT_FALSE(model.setParameter("Scale", 1, BlendMode::Override, nan));
    EXPECT_FALSE(model.setPartOpacity("nope", 1));
    EXPECT_FALSE(model.setPartOpacity("body", nan));
    // The check comes after all the refused writes, so a NaN or infinity that slipped through any
    // of them would show here.
    EXPECT_FLOAT_EQ(*model.findParameter("Scale"), 2);
    EXPECT_FLOAT_EQ(model.partOpacity(model.partIndex("body")), 1);
    EXPECT_FALSE(model.findParameter("Nope"));
    // Reading by an index out of range gives 0, while a search by an unknown name gives nothing to
    // dereference.
    EXPECT_FLOAT_EQ(model.parameter(999), 0);
    EXPECT_TRUE(model.hasParameter("X_1_p"));
    EXPECT_FALSE(model.hasParameter("X_9_p"));
}

TEST_F(ModelTest, TheGamesWritesAfterAnimationWinAndLastUntilTheNextFrame) {
    model.motions().play(clip("1", 1, Json::array({constant("X_1_p", 0.25f)})), MotionController::kPriorityIdle, true);
    model.update(1.0f / 60);
    EXPECT_FLOAT_EQ(*model.findParameter("X_1_p"), 0.25f);

    // Later writes in the frame: what is applied last is the frame's result.
    model.setParameter("X_1_p", 1);
    model.setParameter("X_1_p", 0, BlendMode::Override);
    // The calls apply in order: 1, then 0 by override, then 0 + 0.5. The motion's 0.25 is gone
    // after the first write.
    model.setParameter("X_1_p", 0.5f, BlendMode::Add);
    EXPECT_FLOAT_EQ(*model.findParameter("X_1_p"), 0.5f);
    // This parameter drives the opacity of "outfit" in steps, so 1 shows the part and the default
    // of 0 hides it.
    model.setParameter("X_3_p", 1);
    model.buildDrawList();
    EXPECT_TRUE(item("outfit"));

    // Next frame: defaults and the motion again, so a costume must be set every frame.
    model.update(1.0f / 60);
    EXPECT_FLOAT_EQ(*model.findParameter("X_1_p"), 0.25f);
    EXPECT_FLOAT_EQ(*model.findParameter("X_3_p"), 0);
    model.buildDrawList();
    EXPECT_FALSE(item("outfit"));
}

TEST_F(ModelTest, PartOpacityFollowsAnItemParameter) {
    struct Case {
        float value;
        bool shown;
    };
    // The binding has step keys at 0 and 0.5, so the part appears exactly at 0.5 and 0.4999 is
    // still hidden.
    const Case cases[] = {{0, false}, {0.25f, false}, {0.4999f, false}, {0.5f, true}, {1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        model.update(1.0f / 60);
        model.setParameter("X_3_p", c.value);
        model.buildDrawList();
        // A part with opacity 0 is left out of the list altogether, so a missing item is the sign
        // that it is hidden.
        const DrawItem* outfit = item("outfit");
        EXPECT_EQ(outfit != nullptr, c.shown);
        if (outfit) {
            EXPECT_FLOAT_EQ(outfit->opacity, 1);
        }
    }
}

TEST_F(ModelTest, OpacityMultipliesThroughPartsParentsAndTheModel) {
    model.update(0);
    // "outfit" is hidden by default and has to be shown before its opacity can be checked.
    model.setParameter("X_3_p", 1);
    model.setPartOpacity("body", 0.5f);
    model.setOpacity(0.5f);
    model.buildDrawList();
    ASSERT_TRUE(item("body") && item("outfit") && item("head"));
    // Body: its own 0.5 × the model's 0.5 = 0.25.
    EXPECT_FLOAT_EQ(item("body")->opacity, 0.25f);
    // Outfit: its own 1 × the body's 0.5 × the model's 0.5 = 0.25.
    EXPECT_FLOAT_EQ(item("outfit")->opacity, 0.25f);

    model.setPartOpacity("head", 0);
    model.buildDrawList();
    EXPECT_FALSE(item("head"));
    model.setOpacity(0);
    EXPECT_TRUE(model.buildDrawList().empty());

    // The model opacity stays; part opacities return to the file's values next frame.
    model.setOpacity(2);
    // The 2 is held to 1.
    EXPECT_FLOAT_EQ(model.opacity(), 1);
    model.update(0);
    EXPECT_FLOAT_EQ(model.partOpacity(model.partIndex("body")), 1);
}

TEST_F(ModelTest, DrawListIsInDrawOrderWithSpriteToModelTransforms) {
    model.update(0);
    model.setParameter("X_3_p", 1);
    const auto& list = model.buildDrawList();
    ASSERT_EQ(list.size(), 3u); // the group has no picture
    EXPECT_EQ(list[0].sprite->name, "body");
    EXPECT_EQ(list[1].sprite->name, "outfit");
    EXPECT_EQ(list[2].sprite->name, "head");
    EXPECT_EQ(list[2].order, 20);

    // Body: pivot at its bottom centre, at canvas (100, 0) = the model origin; 100 px per unit.
    expectNear(item("body")->transform.apply({0, 0}), -0.4f, 0);
    // The picture is 80 × 100 px with its pivot at (40, 0), so its top right corner lies 40 px
    // right of and 100 px above the origin.
    expectNear(item("body")->transform.apply({80, 100}), 0.4f, 1);
    // Head: 100 px above the body's pivot.
    expectNear(item("head")->transform.apply({0, 0}), -0.2f, 1);
    // The head's pivot is at canvas (100, 100) and its picture is 40 × 60 px. The top right corner
    // is therefore 20 px right of and 160 px above the origin, or (0.2, 1.6).
    expectNear(item("head")->transform.apply({40, 60}), 0.2f, 1.6f);
}

TEST_F(ModelTest, BindingsMoveAndTurnPartsAndTheirChildren) {
    model.update(0);
    model.setParameter("ParamAngleX", 30); // head turns 30° counter-clockwise about its pivot
    model.setParameter("ParamBodyX", 50);  // body moves 50 px right, carrying the head
    model.buildDrawList();
    // Turning counter-clockwise takes the offset (0, 60) to (-60 s, 60 c), about (-30, 52). The
    // head's top centre goes from canvas (150, 160) to about (120, 152), which is (0.2, 1.52) in
    // model units.
    const float s = std::sin(30 * 3.14159265f / 180), c = std::cos(30 * 3.14159265f / 180);
    expectNear(item("body")->transform.apply({40, 0}), 0.5f, 0);
    // The head's top centre is 60 px above the pivot (canvas (150, 100)) before turning.
    expectNear(item("head")->transform.apply({20, 60}), (150 - 60 * s - 100) / 100, (100 + 60 * c) / 100);
    // The pivot does not move when the head turns, so this point shows the body's shift alone:
    // canvas (150, 100) is (0.5, 1).
    expectNear(item("head")->transform.apply({20, 0}), 0.5f, 1);
}

TEST(ModelCanvas, OriginDefaultsToTheBottomCentre) {
    Json doc = modelJson();
    doc["canvas"].erase("origin");
    // The new width moves the bottom centre to (200, 0), so an origin still at the fixture's 100
    // would be noticed.
    doc["canvas"]["width"] = 400;
    auto t = loadTemplate(doc);
    ASSERT_TRUE(t);
    expectNear(t->canvasToModel().apply({200, 0}), 0, 0);
    // 100 px right of and above the origin is one unit on each axis, with y pointing up.
    expectNear(t->canvasToModel().apply({300, 100}), 1, 1);
}
