// Motion layers: priority refusal and replacement, cross-fade values, the end of a
// non-looping clip, looping, speed, events and ids the model lacks.
#include "Fixture.h"

using namespace model2d_test;

namespace {

constexpr int kIdle = MotionController::kPriorityIdle;
constexpr int kNormal = MotionController::kPriorityNormal;

// `motions` is a reference into `model`, and `model` is built from `tmpl`, so the declaration
// order matters.
struct MotionTest : ::testing::Test {
    std::shared_ptr<const ModelTemplate> tmpl = loadTemplate();
    Model model{tmpl};
    MotionController& motions = model.motions();

    // Dereferences the lookup directly, so the id must be one the model has.
    float value(const char* id) { return *model.findParameter(id); }
    // Holds X_1_p at `x` and, when given, X_3_p at `y`.
    std::shared_ptr<const MotionClip> hold(const std::string& name, float x, float fadeIn = 0, float y = -1) {
        Json curves = Json::array({constant("X_1_p", x)});
        // A negative `y` means that no second curve is added. X_3_p ranges from 0 to 1, so no
        // useful value is lost to this marker.
        if (y >= 0) curves.push_back(constant("X_3_p", y));
        return clip(name, 1, curves, fadeIn);
    }
    // X_1_p rises from 0 to 1 over the clip's second.
    std::shared_ptr<const MotionClip> ramp(const std::string& name, float fadeOut = 0) {
        // Value and clip time are equal along the ramp, so a test can read from X_1_p where
        // playback stands, times the fade's weight while one is running.
        return clip(name, 1, Json::parse(R"([{ "parameter": "X_1_p", "keys": [[0, 0], [1, 1]] }])"), 0, fadeOut);
    }
};

} // namespace

TEST_F(MotionTest, PriorityDecidesWhetherARequestReplacesThePlayingClip) {
    struct Case {
        int playing; // 0: the layer is free
        int request;
        bool accepted;
    };
    const Case cases[] = {{0, kIdle, true},       {0, kNormal, true},      {kIdle, kIdle, true},
                          {kIdle, kNormal, true}, {kNormal, kIdle, false}, {kNormal, kNormal, true},
                          {kNormal, 3, true},     {3, kNormal, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.playing << " then " << c.request);
        Model m(tmpl);
        if (c.playing) {
            ASSERT_TRUE(m.motions().play(hold("old", 0.25f), c.playing, true));
        }
        m.update(0.1f);
        EXPECT_EQ(m.motions().play(hold("new", 0.75f), c.request, true), c.accepted);
        m.update(0.1f);
        EXPECT_EQ(m.motions().currentClipName(), c.accepted ? "new" : "old");
        EXPECT_EQ(m.motions().priority(), c.accepted ? c.request : c.playing);
        EXPECT_FLOAT_EQ(*m.findParameter("X_1_p"), c.accepted ? 0.75f : 0.25f);
    }
}

TEST_F(MotionTest, RefusesRequestsThatCannotPlay) {
    EXPECT_FALSE(motions.play(nullptr, kNormal, true));
    // Besides a null clip, these are refused: priority 0, a negative speed, a layer below 0, and
    // kLayers itself, which is one past the last layer. The checks after them show that a refused
    // request leaves the layer free.
    EXPECT_FALSE(motions.play(hold("a", 1), 0, true));
    EXPECT_FALSE(motions.play(hold("a", 1), kNormal, true, -1));
    EXPECT_FALSE(motions.play(hold("a", 1), kNormal, true, 1, -1));
    EXPECT_FALSE(motions.play(hold("a", 1), kNormal, true, 1, MotionController::kLayers));
    EXPECT_FALSE(motions.isPlaying());
    EXPECT_EQ(motions.priority(), MotionController::kPriorityNone);
    EXPECT_EQ(motions.currentClipName(), "");
    EXPECT_EQ(motions.currentClip(), nullptr);
}

TEST_F(MotionTest, ReplacementCrossFadesOverTheNewClipsFadeIn) {
    // "a" holds X_1_p at 0.25 and X_3_p at 0.5; "b" holds X_1_p at 0.75 and fades in over 0.5 s.
    ASSERT_TRUE(motions.play(hold("a", 0.25f, 0, 0.5f), kIdle, true));
    model.update(0.25f);
    ASSERT_FLOAT_EQ(value("X_1_p"), 0.25f);
    ASSERT_TRUE(motions.play(hold("b", 0.75f, 0.5f), kNormal, true));

    struct Step {
        float dt, x1, x3, weight;
    };
    const Step steps[] = {
        {0.125f, 0.25f + 0.5f * 0.15625f, 0.5f * (1 - 0.15625f), 0.15625f}, // smoothstep(0.25)
        {0.125f, 0.5f, 0.25f, 0.5f}, // half way: the mean; a value only "a" drives is half its own
        {0.25f, 0.75f, 0, 1},        // done: "b" alone
        {0.25f, 0.75f, 0, 1},
    };
    for (const Step& s : steps) {
        model.update(s.dt);
        EXPECT_NEAR(value("X_1_p"), s.x1, 1e-5f);
        EXPECT_NEAR(value("X_3_p"), s.x3, 1e-5f);
        EXPECT_NEAR(motions.currentWeight(), s.weight, 1e-5f);
    }
}

TEST_F(MotionTest, AReplacementDuringACrossFadeStaysContinuous) {
    ASSERT_TRUE(motions.play(hold("a", 0), kNormal, true));
    model.update(0.1f);
    ASSERT_TRUE(motions.play(hold("b", 1, 0.5f), kNormal, true));
    model.update(0.25f);
    // Half of the fade from "a" at 0 to "b" at 1 has passed, so the value is 0.5.
    const float before = value("X_1_p");
    ASSERT_NEAR(before, 0.5f, 1e-5f);
    // "c" starts from wherever the fade had got to and goes on from there.
    ASSERT_TRUE(motions.play(hold("c", 0.5f, 0.5f), kNormal, true));
    // So short a step gives "c" next to no weight, and the value must still be the mix of "a" and
    // "b". Starting from "b" alone would make it jump to 1.
    model.update(1e-4f);
    EXPECT_NEAR(value("X_1_p"), before, 1e-3f);
    model.update(0.5f);
    EXPECT_FLOAT_EQ(value("X_1_p"), 0.5f);
}

TEST_F(MotionTest, AClipFadesInFromTheDefaults) {
    ASSERT_TRUE(motions.play(hold("a", 1, 0.5f), kIdle, true));
    // With no earlier clip the fade starts from the default 0. Half of 0.5 s has passed, where the
    // smooth curve's weight is also one half.
    model.update(0.25f);
    EXPECT_NEAR(value("X_1_p"), 0.5f, 1e-5f);
    model.update(0.25f);
    EXPECT_FLOAT_EQ(value("X_1_p"), 1);
}

TEST_F(MotionTest, AFinishedNonLoopingClipFadesOutAndFreesTheLayer) {
    ASSERT_TRUE(motions.play(ramp("once", 0.5f), kNormal, false));
    model.update(0.25f);
    EXPECT_FLOAT_EQ(value("X_1_p"), 0.25f);
    model.update(0.5f); // 0.75 s: half way through the fade-out
    EXPECT_NEAR(value("X_1_p"), 0.75f * 0.5f, 1e-5f);
    EXPECT_TRUE(motions.isPlaying());
    EXPECT_EQ(motions.priority(), kNormal);

    model.update(0.25f);
    EXPECT_FALSE(motions.isPlaying());
    EXPECT_EQ(motions.priority(), MotionController::kPriorityNone);
    EXPECT_EQ(motions.currentClipName(), "");
    EXPECT_FLOAT_EQ(value("X_1_p"), 0);
    // The free layer takes an idle request again.
    EXPECT_TRUE(motions.play(hold("idle", 0.5f), kIdle, true));
}

TEST_F(MotionTest, LoopingWrapsAndSpeedScalesTime) {
    struct Case {
        float speed;
        float dt;
        int frames;
        float expected; // X_1_p = clip time modulo 1 s
    };
    const Case cases[] = {{1, 0.25f, 1, 0.25f}, {1, 0.25f, 5, 0.25f},     {2, 0.25f, 1, 0.5f},
                          {2, 0.25f, 3, 0.5f},  {0.5f, 0.25f, 3, 0.375f}, {0, 0.25f, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "speed " << c.speed << " frames " << c.frames);
        Model m(tmpl);
        ASSERT_TRUE(m.motions().play(ramp("loop", 0.5f), kNormal, true, c.speed));
        for (int i = 0; i < c.frames; ++i) m.update(c.dt);
        EXPECT_TRUE(m.motions().isPlaying());
        EXPECT_NEAR(*m.findParameter("X_1_p"), c.expected, 1e-5f); // loops ignore the fade-out
        EXPECT_NEAR(m.motions().clipTime(), c.expected, 1e-5f);
    }
}

TEST_F(MotionTest, NonLoopingSpeedShortensTheClip) {
    ASSERT_TRUE(motions.play(ramp("once"), kNormal, false, 2));
    model.update(0.25f);
    EXPECT_FLOAT_EQ(value("X_1_p"), 0.5f);
    // Half a second of real time at speed 2 is the clip's whole second.
    model.update(0.25f);
    EXPECT_FALSE(motions.isPlaying());
}

TEST_F(MotionTest, PartOpacityCurvesAndIdsTheModelLacks) {
    // The model has neither a "tail" part nor a "ParamTail" parameter. Those curves are skipped
    // while the others still apply, so a clip may be played on models that lack some of its ids.
    auto c = clip("parts", 1, Json::parse(R"([
        { "part": "body", "keys": [[0, 0.25]] },
        { "part": "tail", "keys": [[0, 0]] },
        { "parameter": "ParamTail", "keys": [[0, 1]] },
        { "parameter": "X_1_p", "keys": [[0, 1]] } ])"));
    ASSERT_TRUE(motions.play(c, kNormal, true));
    model.update(0.1f);
    EXPECT_FLOAT_EQ(model.partOpacity(model.partIndex("body")), 0.25f);
    EXPECT_FLOAT_EQ(value("X_1_p"), 1);
    model.buildDrawList();
    // The front item is "body": "group" has a lower order but no picture, and the outfit is
    // hidden.
    EXPECT_FLOAT_EQ(model.drawList().front().opacity, 0.25f);
}

TEST_F(MotionTest, ClipValuesAreClampedToTheParameterRange) {
    // Both values lie outside their ranges: 90 is cut to 30 and -3 is raised to 0.
    ASSERT_TRUE(motions.play(clip("wild", 1, Json::array({constant("ParamAngleY", 90), constant("X_1_p", -3)})),
                             kNormal, true));
    model.update(0.1f);
    EXPECT_FLOAT_EQ(value("ParamAngleY"), 30);
    EXPECT_FLOAT_EQ(value("X_1_p"), 0);
}

TEST_F(MotionTest, EventsFireWhenPlaybackPassesThem) {
    std::vector<std::string> fired;
    motions.setEventHandler(
        [&](const MotionClip& c, std::string_view e) { fired.push_back(c.name + ":" + std::string(e)); });
    auto c = clip("ev", 1, Json::array(), 0, 0,
                  Json::parse(R"([{ "time": 0, "name": "start" }, { "time": 0.4, "name": "mid" }])"));
    ASSERT_TRUE(motions.play(c, kNormal, true));
    model.update(0.25f);
    EXPECT_EQ(fired, (std::vector<std::string>{"ev:start"}));
    model.update(0.25f);
    EXPECT_EQ(fired, (std::vector<std::string>{"ev:start", "ev:mid"}));
    model.update(0.25f);
    model.update(0.25f); // wraps to 0: "start" again
    model.update(0.25f);
    EXPECT_EQ(fired, (std::vector<std::string>{"ev:start", "ev:mid", "ev:start"}));
    model.update(0.25f);
    EXPECT_EQ(fired.back(), "ev:mid");

    // A handler may start another clip on the same controller.
    motions.setEventHandler(
        [&](const MotionClip&, std::string_view) { motions.play(hold("next", 0.5f), kNormal, true); });
    ASSERT_TRUE(motions.play(c, kNormal, true));
    model.update(0.1f);
    EXPECT_EQ(motions.currentClipName(), "next");
}

TEST_F(MotionTest, LayersApplyInOrderAndStopFreesALayer) {
    // Priorities are compared within one layer, which is why an idle clip can start on layer 1
    // while layer 0 plays at normal priority. Layer 1 is applied after layer 0 and at full weight
    // hides its value.
    ASSERT_TRUE(motions.play(hold("base", 0.25f), kNormal, true, 1, 0));
    ASSERT_TRUE(motions.play(hold("over", 0.75f), kIdle, true, 1, 1));
    model.update(0.1f);
    EXPECT_FLOAT_EQ(value("X_1_p"), 0.75f);
    EXPECT_EQ(motions.priority(1), kIdle);
    // The layer is free at once, but the parameter changes only with the next update, when layer 0
    // is the one left to set it.
    motions.stop(1);
    EXPECT_FALSE(motions.isPlaying(1));
    model.update(0.1f);
    EXPECT_FLOAT_EQ(value("X_1_p"), 0.25f);
    motions.stopAll();
    // With no clip left, the update's reset to the default 0 is all that remains.
    model.update(0.1f);
    EXPECT_FLOAT_EQ(value("X_1_p"), 0);
}
