// The frame's automatic behaviour: look-at toward a target and back, blink, breath and the
// physics of hanging parts.
#include "Fixture.h"

#include <algorithm>
#include <cmath>

using namespace model2d_test;

namespace {

// This is a 60 Hz frame, so frame counts in the tests read as time: 12 frames are 0.2 s, 60 are 1
// s and 300 are 5 s.
constexpr float kFrame = 1.0f / 60;

// Each test gets its own template and model, so no animation state carries over between tests.
// tmpl must stay declared before model, because members are initialised in declaration order and
// model is built from it.
struct AutoTest : ::testing::Test {
    std::shared_ptr<const ModelTemplate> tmpl = loadTemplate();
    Model model{tmpl};
    // The result is dereferenced unchecked, so the id must be one the fixture's model declares.
    float value(const char* id) { return *model.findParameter(id); }
    void run(float seconds) {
        // Rounding keeps the count right when the division lands just below a whole number: 0.45 s
        // gives 27 steps and 0.05 s gives 3.
        for (int i = 0, n = static_cast<int>(std::lround(seconds / kFrame)); i < n; ++i) model.update(kFrame);
    }
};

} // namespace

TEST_F(AutoTest, LookAtTurnsTowardTheTargetSmoothlyAndBack) {
    std::optional<Vec2> target = Vec2{1, 0.5f};
    // The callback captures target by reference, so changing or resetting the variable later
    // reaches the model without setting a new callback. The variable must outlive the updates.
    model.setLookTarget([&] { return target; });

    // Critically damped from rest: no overshoot, about half way in one smoothing time.
    float last = 0;
    for (int i = 0; i < 12; ++i) { // 0.2 s
        model.update(kFrame);
        EXPECT_GE(model.lookPoint().x, last);
        last = model.lookPoint().x;
    }
    EXPECT_GT(last, 0.4f);
    EXPECT_LT(last, 0.8f);
    // Together with the 12 frames above this makes 0.5 s, which is 2.5 times the fixture's 0.2 s.
    run(0.3f); // 2.5 × the smoothing time
    EXPECT_GT(model.lookPoint().x, 0.95f);
    run(1.5f);
    EXPECT_NEAR(model.lookPoint().x, 1, 1e-3f);
    EXPECT_NEAR(model.lookPoint().y, 0.5f, 1e-3f);
    // The look point is multiplied by the fixture's factors: 1 × 30 for the x angle, 0.5 × 30 = 15
    // for the y angle and 1 × 1 for the eyeballs.
    EXPECT_NEAR(value("ParamAngleX"), 30, 0.05f);
    EXPECT_NEAR(value("ParamAngleY"), 15, 0.05f);
    EXPECT_NEAR(value("ParamEyeBallX"), 1, 1e-3f);

    target.reset(); // no target: back to the centre
    run(2);
    EXPECT_NEAR(value("ParamAngleX"), 0, 0.05f);
    EXPECT_NEAR(value("ParamAngleY"), 0, 0.05f);
}

TEST_F(AutoTest, LookAtClampsItsTargetAddsToMotionsAndCanBeTurnedOff) {
    // The x of -5 is held to -1 and the NaN y counts as 0, so a bad axis does not spoil the good
    // one.
    model.setLookTarget([] { return Vec2{-5, std::nanf("")}; });
    ASSERT_TRUE(model.motions().play(clip("1", 1, Json::array({constant("ParamAngleX", 10)})), 1, true));
    run(3);
    EXPECT_NEAR(value("ParamAngleX"), -20, 0.05f); // 10 from the clip, −30 from the look
    EXPECT_NEAR(value("ParamAngleY"), 0, 1e-4f);
    model.setLookAtEnabled(false);
    // One frame is enough here: switching the look off drops its share at once, unlike a lost
    // target, which eases back to the centre.
    model.update(kFrame);
    EXPECT_FLOAT_EQ(value("ParamAngleX"), 10);
}

TEST_F(AutoTest, BlinkClosesAndOpensOnASeededSchedule) {
    // A fresh model for each trace means that two traces can differ only through the seed.
    auto trace = [&](std::uint32_t seed) {
        Model m(tmpl, seed);
        std::vector<float> values;
        for (int i = 0; i < 600; ++i) { // 10 s
            m.update(kFrame);
            values.push_back(*m.findParameter("ParamEyeOpen"));
        }
        return values;
    };
    const std::vector<float> a = trace(7);
    // The eye stays shut for 0.05 s, which is about three frames, so some frame samples the exact
    // 0 wherever the blink starts between frames.
    EXPECT_EQ(*std::min_element(a.begin(), a.end()), 0);
    EXPECT_EQ(a.front(), 1);
    EXPECT_EQ(a.back() > 0, true);
    int blinks = 0;
    // A blink is counted where the value leaves exactly 1, so the many frames of one blink count
    // once.
    for (std::size_t i = 1; i < a.size(); ++i)
        if (a[i - 1] == 1 && a[i] < 1) ++blinks;
    // The longest cycle is 2 s of waiting plus 0.25 s of lid movement, which fits four times into
    // 10 s. The shortest interval of 1 s caps the count at 10.
    EXPECT_GE(blinks, 4); // intervals of 1 … 2 s over 10 s
    EXPECT_LE(blinks, 10);
    // The comparison is exact, float by float: the same seed must repeat the whole schedule, and
    // another seed must not.
    EXPECT_EQ(trace(7), a);
    EXPECT_NE(trace(8), a);
}

TEST_F(AutoTest, BlinkMultipliesTheEyesAMotionLeft) {
    ASSERT_TRUE(model.motions().play(clip("1", 1, Json::array({constant("ParamEyeOpen", 0.5f)})), 1, true));
    float lo = 1, hi = 0;
    // These 5 s are longer than the longest interval of 2 s, so the loop sees at least one whole
    // blink.
    for (int i = 0; i < 300; ++i) {
        model.update(kFrame);
        lo = std::min(lo, value("ParamEyeOpen"));
        hi = std::max(hi, value("ParamEyeOpen"));
    }
    // The blink scales what the motion wrote: 0.5 × 1 when open and 0.5 × 0 when shut. If it
    // replaced the value, the highest would be 1.
    EXPECT_FLOAT_EQ(hi, 0.5f);
    EXPECT_FLOAT_EQ(lo, 0);
    model.setBlinkEnabled(false);
    for (int i = 0; i < 300; ++i) {
        model.update(kFrame);
        ASSERT_FLOAT_EQ(value("ParamEyeOpen"), 0.5f);
    }
}

TEST_F(AutoTest, BreathFollowsItsWave) {
    // offset 0.5 + 0.5 × sin(2π t / 4 s)
    model.update(1);
    // After 1 s the wave is at a quarter of its period, where the sine is 1: 0.5 + 0.5 × 1 = 1.
    EXPECT_NEAR(value("ParamBreath"), 1, 1e-4f);
    model.update(2);
    // At 3 s, three quarters of the period, the sine is -1: 0.5 - 0.5 = 0.
    EXPECT_NEAR(value("ParamBreath"), 0, 1e-4f);
    model.setBreathEnabled(false);
    model.update(1);
    // With breath off the parameter falls back to its default of 0. The wave itself would stand at
    // 0.5 after 4 s.
    EXPECT_FLOAT_EQ(value("ParamBreath"), 0);
}

TEST_F(AutoTest, HangingPartsSwingAgainstTheHeadAndSettle) {
    // The head snaps from 0° to 20° at 0.5 s; the hair lags behind it and comes to rest.
    auto turn = clip("turn", 10, Json::parse(R"([{ "parameter": "ParamAngleX", "interpolation": "step",
                                                "keys": [[0, 0], [0.5, 20]] }])"));
    ASSERT_TRUE(model.motions().play(turn, 1, false));
    // This stops short of the key at 0.5 s, so the head has not moved and the hair must be exactly
    // at rest.
    run(0.45f);
    EXPECT_FLOAT_EQ(value("ParamHair"), 0);
    run(0.05f);
    float lowest = 0, highest = 0, tipLowest = 0;
    for (int i = 0; i < 60; ++i) {
        model.update(kFrame);
        lowest = std::min(lowest, value("ParamHair"));
        highest = std::max(highest, value("ParamHair"));
        tipLowest = std::min(tipLowest, value("ParamHairTip"));
    }
    EXPECT_LT(lowest, -1.0f); // lags behind the turn
    EXPECT_GT(highest, 0.1f); // and swings past it
    EXPECT_LT(tipLowest, -0.5f);
    run(4);
    EXPECT_NEAR(value("ParamAngleX"), 20, 1e-4f);
    // The head is still held at 20°, yet the hair is back at 0: a chain answers to changes of its
    // input, not to the angle itself.
    EXPECT_NEAR(value("ParamHair"), 0, 0.01f);
    EXPECT_NEAR(value("ParamHairTip"), 0, 0.01f);
}

TEST_F(AutoTest, PhysicsStaysSaneThroughAStallAndCanBeTurnedOff) {
    std::optional<Vec2> target = Vec2{1, 0};
    model.setLookTarget([&] { return target; });
    model.update(kFrame);
    model.update(30); // a long stall: one step, bounded
    // A NaN from a simulation that blew up would fail here too, since it compares false with any
    // bound.
    for (const char* id : {"ParamHair", "ParamHairTip"}) EXPECT_LE(std::fabs(value(id)), 10.0f);
    run(5);
    EXPECT_NEAR(value("ParamHair"), 0, 0.01f);

    model.setPhysicsEnabled(false);
    // The target changes sides while physics is off, so a chain that kept its old state would show
    // a jump when it is turned on again.
    target = Vec2{-1, 0};
    for (int i = 0; i < 30; ++i) {
        model.update(kFrame);
        ASSERT_FLOAT_EQ(value("ParamHair"), 0);
    }
    // Turned on again, the chains start at rest where the head is now.
    model.setPhysicsEnabled(true);
    model.update(kFrame);
    EXPECT_NEAR(value("ParamHair"), 0, 1e-4f);
}

TEST_F(AutoTest, BadTimeStepsAreIgnored) {
    model.update(std::nanf(""));
    model.update(-1);
    model.update(std::numeric_limits<float>::infinity());
    for (int i = 0; i < model.parameterCount(); ++i) EXPECT_TRUE(std::isfinite(model.parameter(i)));
    // The eye is still at its default of 1, so none of the three steps left it part way through a
    // blink.
    EXPECT_FLOAT_EQ(value("ParamEyeOpen"), 1);
}
