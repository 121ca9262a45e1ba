// Mathf: angle wrapping, interpolation helpers, smoothing, comparisons, rounding and noise.
#include <cmath>

#include "MathTestUtil.h"

using namespace bw;

// Pins down the scalar helpers with small tables of inputs and expected results, mostly at wraps,
// clamps, ties and zero-length ranges. The smoothing tests instead run a simulated frame loop,
// passing the same velocity variable back in on each call, and check that the value closes in
// without passing its target. The noise test samples a long slanted path and judges range and
// smoothness.
TEST(Mathf, AngleHelpersTable) {
    struct Case { float a, b, delta; };
    const Case cases[] = {
        {0, 190, -170}, {10, 350, -20}, {350, 10, 20}, {0, 180, 180}, {180, 0, 180},
        {0, -180, 180}, {0, 540, 180},  {0, 720, 0},   {-30, 30, 60}, {720, 725, 5},
    };
    // The result is the shortest signed turn from a to b. A half turn comes out as +180 in either
    // direction, so 180 to 0 and 0 to -180 both give 180.
    for (const auto& c : cases) EXPECT_NEAR(Mathf::DeltaAngle(c.a, c.b), c.delta, 1e-4f) << c.a << " -> " << c.b;
    EXPECT_FLOAT_EQ(Mathf::MoveTowardsAngle(350, 10, 5), 355);
    // The gap is 20 degrees through 360, so a step of 30 lands on the target as given.
    EXPECT_FLOAT_EQ(Mathf::MoveTowardsAngle(350, 10, 30), 10);
    // Results are not wrapped back: 350 + 20 * 0.5 is 360. A factor of 2 is clamped to 1 and gives
    // 370.
    EXPECT_FLOAT_EQ(Mathf::LerpAngle(350, 10, 0.5f), 360);
    EXPECT_FLOAT_EQ(Mathf::LerpAngle(350, 10, 2), 370);
    EXPECT_FLOAT_EQ(Mathf::Repeat(-1, 360), 359);
    EXPECT_FLOAT_EQ(Mathf::Repeat(725, 360), 5);
    // With length 2 the value rises to 2 and falls back to 0, repeating every 4.
    EXPECT_FLOAT_EQ(Mathf::PingPong(3, 2), 1);
    EXPECT_FLOAT_EQ(Mathf::PingPong(5, 2), 1);
    // Adding 360 to this tiny negative rounds to exactly 360 in float, but the result must stay
    // below the length.
    EXPECT_LT(Mathf::Repeat(-1e-9f, 360), 360);
}

TEST(Mathf, InterpolationTable) {
    struct Case { float a, b, v, t; };
    // Reversed ends work: (2.5 - 10) / (0 - 10) = 0.75. Values outside clamp to 0 or 1, and equal
    // ends give 0 instead of dividing by zero.
    const Case inv[] = {{0, 10, 5, 0.5f}, {10, 0, 2.5f, 0.75f}, {0, 10, -5, 0}, {0, 10, 20, 1}, {3, 3, 3, 0}};
    for (const auto& c : inv) EXPECT_FLOAT_EQ(Mathf::InverseLerp(c.a, c.b, c.v), c.t);
    EXPECT_FLOAT_EQ(Mathf::Lerp(2, 4, 1.5f), 4);
    EXPECT_FLOAT_EQ(Mathf::Lerp(2, 4, -1), 2);
    EXPECT_FLOAT_EQ(Mathf::LerpUnclamped(2, 4, 1.5f), 5);
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0, 10, 0.5f), 5);
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0, 10, 2), 10);
    // The fields change meaning here: v is the largest step and t the expected result. A step
    // longer than the gap lands exactly on the target, also when moving down.
    const Case mt[] = {{0, 10, 3, 3}, {9, 10, 3, 10}, {10, 0, 4, 6}, {0, 0, 1, 0}, {-1, -5, 10, -5}};
    for (const auto& c : mt) EXPECT_EQ(Mathf::MoveTowards(c.a, c.b, c.v), c.t) << c.a << " -> " << c.b;
    EXPECT_EQ(Mathf::Clamp(5, 0, 3), 3);
    EXPECT_EQ(Mathf::Clamp(-1.5f, 0.0f, 3.0f), 0);
    EXPECT_EQ(Mathf::Clamp01(0.25f), 0.25f);
}

TEST(Mathf, SmoothDampConvergesWithoutOvershoot) {
    for (float maxSpeed : {100.0f, Mathf::Infinity}) {
        float x = 0, vel = 0, prev = 0;
        for (int i = 0; i < 120; ++i) {
            // vel is updated by the call and carries the motion into the next one, so each
            // smoothed value needs its own. A NaN from the infinite limit would fail the
            // comparisons below.
            x = Mathf::SmoothDamp(x, 10, vel, 0.1f, maxSpeed, 1.0f / 60);
            EXPECT_LE(x, 10.0f);
            EXPECT_GE(x, prev);
            prev = x;
        }
        EXPECT_NEAR(x, 10, 1e-3f);
    }
    // The speed limit holds: 1 s at 5 units/s cannot cover 10 units.
    float x = 0, vel = 0;
    for (int i = 0; i < 60; ++i) x = Mathf::SmoothDamp(x, 10, vel, 0.1f, 5, 1.0f / 60);
    EXPECT_LT(x, 5.5f);
    EXPECT_GT(x, 4.0f);
    // From above, with a large step that would overshoot a naive spring.
    x = 10, vel = 0;
    for (int i = 0; i < 10; ++i) {
        // Each step of 0.2 s is four times the smoothing time.
        x = Mathf::SmoothDamp(x, 0, vel, 0.05f, Mathf::Infinity, 0.2f);
        EXPECT_GE(x, 0.0f);
    }
    // No time passing changes nothing and divides by nothing.
    vel = 3;
    EXPECT_EQ(Mathf::SmoothDamp(4, 0, vel, 0.1f, 10, 0), 4);
    EXPECT_EQ(vel, 3);

    Vector3 p(0, 0, 0), v;
    Vector3 target(3, -4, 0);
    for (int i = 0; i < 200; ++i) {
        p = Mathf::SmoothDamp(p, target, v, 0.1f, 100, 1.0f / 60);
        // The motion starts at the origin, so target is also the direction of travel and a
        // positive dot product means it went too far.
        EXPECT_LE(Vector3::Dot(p - target, target), 1e-4f);  // never past the target
        EXPECT_TRUE(Mathf::IsFinite(p));
    }
    EXPECT_TRUE(bw::test::Near(p, target, 1e-3f));
}

TEST(Mathf, ApproximatelyIsRelative) {
    // The tolerance grows with the values: 0.5 apart is equal at a million, but 0.00001 apart is
    // not at 1. Next to 0 even 1e-30 counts as different.
    struct Case { float a, b; bool eq; };
    const Case cases[] = {
        {1, 1 + 1e-7f, true},  {1, 1.00001f, false}, {0, 0, true},          {0, 1e-30f, false},
        {1e6f, 1e6f + 0.5f, true}, {1e6f, 1e6f + 2, false}, {-3, -3, true}, {-1, 1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Mathf::Approximately(c.a, c.b), c.eq) << c.a << " ~ " << c.b;
}

TEST(Mathf, SignRoundingAndLimits) {
    // Zero counts as positive, with either sign bit.
    EXPECT_EQ(Mathf::Sign(0), 1);
    EXPECT_EQ(Mathf::Sign(-0.0f), 1);
    EXPECT_EQ(Mathf::Sign(-2), -1);
    struct Case { float v; int round, floor, ceil; };
    // Ties round to the even neighbour: 2.5 gives 2 and 3.5 gives 4, unlike std::round.
    const Case cases[] = {{2.5f, 2, 2, 3}, {3.5f, 4, 3, 4}, {-2.5f, -2, -3, -2}, {-0.5f, 0, -1, 0}, {1.2f, 1, 1, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(Mathf::RoundToInt(c.v), c.round) << c.v;
        EXPECT_EQ(Mathf::FloorToInt(c.v), c.floor) << c.v;
        EXPECT_EQ(Mathf::CeilToInt(c.v), c.ceil) << c.v;
    }
    EXPECT_GT(Mathf::MaxValue, 3e38f);
    // The most negative float, not the smallest positive one.
    EXPECT_EQ(Mathf::MinValue, -Mathf::MaxValue);
    EXPECT_GT(Mathf::Epsilon, 0);
    EXPECT_FALSE(Mathf::IsFinite(Mathf::Infinity));
    EXPECT_FALSE(Mathf::IsFinite(Vector3(0, std::nanf(""), 0)));
}

TEST(Mathf, PerlinNoiseIsSmoothInUnitRange) {
    // Gradient noise is zero at whole-number points, which maps to the middle of the 0 to 1 range.
    EXPECT_FLOAT_EQ(Mathf::PerlinNoise(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(Mathf::PerlinNoise(3, 7), 0.5f);
    // Started the wrong way round so that the first sample sets both.
    float lo = 1, hi = 0;
    for (int i = 0; i < 2000; ++i) {
        float x = i * 0.0137f, y = i * 0.0071f;
        float n = Mathf::PerlinNoise(x, y);
        lo = std::fmin(lo, n);
        hi = std::fmax(hi, n);
        EXPECT_LT(std::fabs(Mathf::PerlinNoise(x + 0.001f, y) - n), 0.01f);
    }
    EXPECT_GE(lo, 0.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_GT(hi - lo, 0.3f);  // it actually wobbles
}
