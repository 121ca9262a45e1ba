// The math helpers against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/Mathf.h"
#include "engine/math/Random.h"
#include "game/core/MxMath.h"

namespace bw::test {

namespace {
// Checks the components one by one, so a failure shows which of them is off. A tolerance of 0
// demands exact equality, and a NaN fails at any tolerance.
void ExpectVec(const Vector3& a, const Vector3& b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}
}  // namespace

// The expected columns follow sin(t * 90°), 1 - cos(t * 90°) and t * t * (3 - 2t), scaled by 10.
// At 0.25 the last is 0.0625 * 2.5 = 0.15625, hence 1.5625. At 1.5 the sine is that of 135°,
// 0.7071, while the cosine curve gives 1.707 and is cut to 1.
TEST(MxMath, EasingCurvesIncludingOutsideTheUnitRange) {
    struct Case {
        float t, easeOut, easeIn, easeInOut;
    };
    // from 0 to 10; the parameter is clamped only after the curve, so 1.5 folds back (EaseOut) or wraps to 0.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},
        {0.25f, 3.8268343f, 0.7612047f, 1.5625f},
        {0.5f, 7.0710678f, 2.9289322f, 5.0f},
        {0.75f, 9.2387953f, 6.1731657f, 8.4375f},
        {1.0f, 10.0f, 10.0f, 10.0f},
        {1.5f, 7.0710678f, 10.0f, 0.0f},
        {-0.5f, 0.0f, 2.9289322f, 10.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(MxMath::EaseOut(0, 10, c.t), c.easeOut, 1e-4f) << "t " << c.t;
        EXPECT_NEAR(MxMath::EaseIn(0, 10, c.t), c.easeIn, 1e-4f) << "t " << c.t;
        EXPECT_NEAR(MxMath::EaseInEaseOut(0, 10, c.t), c.easeInOut, 1e-4f) << "t " << c.t;
        // The vector forms use the same parameter on every component.
        const Vector3 from(0, 10, -2), to(10, -10, 8);
        // The scalar range is 0 to 10, so a tenth of the expected value is the weight for the
        // vectors. At t 0.5 EaseInEaseOut has weight 0.5 and gives (5, 0, 3); y falls while x and
        // z rise, so both directions are covered.
        const float fo = c.easeOut / 10, fi = c.easeIn / 10, fio = c.easeInOut / 10;
        ExpectVec(MxMath::EaseOut(from, to, c.t), from + (to - from) * fo, 1e-4f, "EaseOut vector");
        ExpectVec(MxMath::EaseIn(from, to, c.t), from + (to - from) * fi, 1e-4f, "EaseIn vector");
        ExpectVec(MxMath::EaseInEaseOut(from, to, c.t), from + (to - from) * fio, 1e-4f, "EaseInEaseOut vector");
    }
}

TEST(MxMath, TransitionTables) {
    struct Case {
        TransitionType type;
        float at25;
    };
    // The value expected a quarter of the way from 0 to 10; the three easing rows repeat the 0.25
    // row of the test above, which ties the table to the right curves.
    const Case cases[] = {{TransitionType::Lerp, 2.5f},
                          {TransitionType::Slerp, 2.5f},  // floats: linear
                          {TransitionType::EaseOut, 3.8268343f},
                          {TransitionType::EaseIn, 0.7612047f},
                          {TransitionType::EaseInEaseOut, 1.5625f}};
    for (const Case& c : cases) {
        auto f = MxMath::GetFloatTransitionFunction(c.type);
        auto v = MxMath::GetVector3TransitionFunction(c.type);
        ASSERT_NE(f, nullptr);
        ASSERT_NE(v, nullptr);
        EXPECT_NEAR(f(0, 10, 0.25f), c.at25, 1e-4f) << int(c.type);
    }
    EXPECT_FLOAT_EQ(MxMath::GetFloatTransitionFunction(TransitionType::Lerp)(0, 10, 1.5f), 10.0f);  // clamped
    // Values past either end of the enum give a null function, not a default curve, so a caller
    // holding an unchecked value has to test the result before calling it.
    EXPECT_EQ(MxMath::GetFloatTransitionFunction(TransitionType(7)), nullptr);
    EXPECT_EQ(MxMath::GetVector3TransitionFunction(TransitionType(-1)), nullptr);

    const Vector3 a(1, 0, 0), b(0, 0, 1);
    // Halfway between two perpendicular unit vectors, Slerp follows the arc and keeps length 1, so
    // both components are sqrt(0.5). Lerp cuts straight across and its result is only 0.707 long.
    const float h = std::sqrt(0.5f);
    ExpectVec(MxMath::GetVector3TransitionFunction(TransitionType::Lerp)(a, b, 0.5f), {0.5f, 0, 0.5f}, 1e-5f, "lerp");
    ExpectVec(MxMath::GetVector3TransitionFunction(TransitionType::Slerp)(a, b, 0.5f), {h, 0, h}, 1e-5f, "slerp");
    ExpectVec(MxMath::GetVector3TransitionFunction(TransitionType::Slerp)(a, b, 2.0f), b, 1e-5f, "slerp clamped");
}

TEST(MxMath, ComponentWiseOperations) {
    ExpectVec(MxMath::Multiply({1, 2, 3}, {4, -5, 0.5f}), {4, -10, 1.5f}, 0, "Multiply");
    // The last argument replaces a component whose divisor is zero, and the others divide as
    // usual: 1/0 gives 7, 2/2 gives 1, 3/0 gives 7.
    ExpectVec(MxMath::Divide({1, 2, 3}, {0, 2, 0}, 7), {7, 1, 7}, 0, "Divide by zero");
    ExpectVec(MxMath::Divide({-4, 9, 1}, {2, -3, -0.0f}, 5), {-2, -3, 5}, 0, "Divide by negative zero");
    // The zero test must be exact, not a small threshold, or the fallback 0 would come back for x.
    // The tolerance is a millionth of 1e30, since neighbouring floats of that size are already
    // more than 1e22 apart.
    ExpectVec(MxMath::Divide({1, 1, 1}, {1e-30f, 4, -8}, 0), {1e30f, 0.25f, -0.125f}, 1e24f, "tiny divisor is no zero");
    ExpectVec(MxMath::Inverted({2, -4, 0.5f}), {0.5f, -0.25f, 2}, 0, "Inverted");
    EXPECT_TRUE(std::isinf(MxMath::Inverted({0, 1, 1}).x));  // no guard
    ExpectVec(MxMath::Abs({-1, 2, -3}), {1, 2, 3}, 0, "Abs");
    ExpectVec(MxMath::Clamp({5, -5, 0.5f}, {0, 0, 0}, {1, 1, 1}), {1, 0, 0.5f}, 0, "Clamp");
    // Every component has its own limits, which need not be symmetric or contain zero: -90 rises
    // to -45, 200 falls to 180, and 10 is already at the lower limit of its range.
    ExpectVec(MxMath::Clamp({-90, 200, 10}, {-45, -180, 0}, {45, 180, 20}), {-45, 180, 10}, 0, "Clamp angles");
}

// Both drop y first. The angle treats the two points as directions from the origin, not as a path
// from one to the other: (1, 5, 0) and (0, -3, 2) become the x and z axes, 90° apart and sqrt(1 +
// 4) = 2.236 away.
TEST(MxMath, FlatDistanceAndAngleIgnoreHeight) {
    struct Case {
        Vector3 a, b;
        float distance, angle;
    };
    const Case cases[] = {
        {{0, 0, 0}, {3, 100, 4}, 5.0f, 0.0f},       // angle of a zero vector: 0
        {{1, 2, 3}, {1, -7, 3}, 0.0f, 0.0f},        // only height differs
        {{1, 5, 0}, {0, -3, 2}, 2.2360680f, 90.0f},
        {{1, 0, 0}, {-1, 0, 0}, 2.0f, 180.0f},
        {{1, 0, 0}, {1, 9, 1}, 1.0f, 45.0f},
        {{1, 0, 1}, {2, 9, 2}, 1.4142136f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(MxMath::FlatDistance(c.a, c.b), c.distance, 1e-5f);
        EXPECT_NEAR(MxMath::FlatAngle(c.a, c.b), c.angle, 1e-3f);
    }
}

// The result is how far along the line the point's projection falls, as a fraction of the line's
// length; sideways offset does not count, and points beyond the ends give values below 0 or above
// 1.
TEST(MxMath, InverseLerpProjectsWithoutClamping) {
    const Vector3 from(0, 0, 0), to(10, 0, 0);
    struct Case {
        Vector3 current;
        float expected;
    };
    const Case cases[] = {{{5, 3, 0}, 0.5f}, {{15, 0, -2}, 1.5f}, {{-5, 0, 0}, -0.5f}, {{10, 7, 7}, 1.0f}};
    for (const Case& c : cases) EXPECT_NEAR(MxMath::InverseLerp(from, to, c.current), c.expected, 1e-6f);
    // A line off the origin and along y: the offset (-1, 1.5, -1) dotted with (0, 2, 0) is 3, over
    // the squared length 4 gives 0.75.
    EXPECT_NEAR(MxMath::InverseLerp({1, 1, 1}, {1, 3, 1}, {0, 2.5f, 0}), 0.75f, 1e-6f);
    EXPECT_TRUE(std::isnan(MxMath::InverseLerp(from, from, from)));  // from == to divides by zero
}

// Angles above 180 come down by a full turn, so 270 becomes -90 and 190 becomes -170. The input
// passes through a quaternion, which is why the comparison needs a tolerance.
TEST(MxMath, EulerFromMinus180To180) {
    struct Case {
        Vector3 euler, expected;
    };
    const Case cases[] = {
        {{0, 270, 0}, {0, -90, 0}},
        {{0, 90, 0}, {0, 90, 0}},
        {{-10, 10, 0}, {-10, 10, 0}},
        {{0, 0, 190}, {0, 0, -170}},
        {{30, 180, 0}, {30, 180, 0}},  // 180 itself stays
    };
    for (const Case& c : cases)
        ExpectVec(MxMath::GetEulerFromMinus180To180(Quaternion::Euler(c.euler)), c.expected, 1e-3f, "euler");
}

TEST(MxMath, SignedAngleAboutAnAxis) {
    struct Case {
        float yawA, yawB, expected;
    };
    // The signed turn from a to b goes the short way round: 100 to -100 is -200, which is the same
    // as 160, and 10 to 200 is 190, which is the same as -170.
    const Case cases[] = {{0, 30, 30}, {0, -30, -30}, {100, -100, 160}, {10, 200, -170}, {45, 45, 0}};
    for (const Case& c : cases) {
        const Quaternion a = Quaternion::Euler(0, c.yawA, 0), b = Quaternion::Euler(0, c.yawB, 0);
        EXPECT_NEAR(MxMath::GetSignedAngle(a, b, Vector3::up()), c.expected, 1e-3f) << c.yawA << " " << c.yawB;
        if (c.expected != 0) {  // the same rotation about the opposite axis has the opposite sign
            EXPECT_NEAR(MxMath::GetSignedAngle(a, b, Vector3::down()), -c.expected, 1e-3f) << c.yawA << " " << c.yawB;
        }
    }
}

TEST(MxMath, OrthonormalsArePerpendicularAndNotNormalised) {
    struct Case {
        Vector3 v, o1, o2;
    };
    // The rows fit o1 = v x up and o2 = o1 x v. Straight up or down, v x up would vanish, so
    // forward takes the place of up; for (0, 1, 0) that gives (1, 0, 0) and then (0, 0, 1).
    const Case cases[] = {
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
        {{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}},  // straight down has a pair too (against forward)
    };
    for (const Case& c : cases) {
        Vector3 o1, o2;
        MxMath::FindOrthonormals(c.v, o1, o2);
        ExpectVec(o1, c.o1, 1e-6f, "o1");
        ExpectVec(o2, c.o2, 1e-6f, "o2");
    }
    const Vector3 v = Vector3(1, 1, 0).normalized();
    Vector3 o1, o2;
    MxMath::FindOrthonormals(v, o1, o2);
    EXPECT_NEAR(Vector3::Dot(o1, v), 0, 1e-6f);
    EXPECT_NEAR(Vector3::Dot(o2, v), 0, 1e-6f);
    EXPECT_NEAR(Vector3::Dot(o1, o2), 0, 1e-6f);
    // The length of v x up is the sine of the angle between them, so a slanted v yields shorter
    // vectors; code that needs unit vectors has to normalise them.
    EXPECT_NEAR(o1.magnitude(), std::sqrt(0.5f), 1e-6f);  // sin 45°
    EXPECT_NEAR(o2.magnitude(), std::sqrt(0.5f), 1e-6f);
}

TEST(MxMath, AngleAboutAxisInRadians) {
    struct Case {
        Quaternion q;
        Vector3 axis;
        float radians;
    };
    // The result lies between 0 and PI whichever way the turn goes: 200° is reported as 160°. The
    // tolerance below is larger than the last row's expected value, so that row mainly guards
    // against NaN.
    const Case cases[] = {
        {Quaternion::Euler(0, 90, 0), {0, 1, 0}, Mathf::PI / 2},
        {Quaternion::AngleAxis(30, {1, 0, 0}), {1, 0, 0}, 30 * Mathf::Deg2Rad},
        {Quaternion::AngleAxis(200, {0, 1, 0}), {0, 1, 0}, 160 * Mathf::Deg2Rad},  // unsigned
        {Quaternion::AngleAxis(90, {1, 0, 0}), {0, 1, 0}, 0},                       // turning about another axis
        {Quaternion::AngleAxis(40, {0, 0, 1}), {0, 0, 5}, 40 * Mathf::Deg2Rad},     // axis of any length
        {Quaternion::identity(), {0, -1, 0}, 0},
        {Quaternion::AngleAxis(60, {0, -1, 0}), {0, -1, 0}, 60 * Mathf::Deg2Rad},
        {Quaternion::AngleAxis(0.001f, {0, 1, 0}), {0, 1, 0}, 0.001f * Mathf::Deg2Rad},  // acos near 1 stays real
    };
    for (const Case& c : cases) EXPECT_NEAR(MxMath::FindAngleAboutAxis(c.q, c.axis), c.radians, 2e-3f);
}

TEST(MxMath, MoveTowardsStepsAtMostDeltaTimesSpeed) {
    struct Case {
        Vector3 from, to;
        float dt, speed;
        Vector3 expected;
    };
    // The longest step is dt * speed. In the fourth row the target is 5 away and the step is 1 *
    // 2.5, so the move ends halfway, at (0, 1.5, 2).
    const Case cases[] = {
        {{0, 0, 0}, {10, 0, 0}, 0.5f, 4, {2, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, 0.5f, 4, {1, 0, 0}},  // within one step: the target itself
        {{1, 2, 3}, {1, 2, 3}, 0.5f, 4, {1, 2, 3}},
        {{0, 0, 0}, {0, 3, 4}, 1, 2.5f, {0, 1.5f, 2}},
        {{5, 5, 5}, {0, 0, 0}, 0, 10, {5, 5, 5}},  // a frame that does not advance
    };
    for (const Case& c : cases) ExpectVec(MxMath::MoveTowards(c.from, c.to, c.dt, c.speed), c.expected, 1e-5f, "step");
    const Vector3 target(0.3f, -0.7f, 0.1f);
    // The target is 0.77 away and the step is 1, so it must come back bit for bit; adding a scaled
    // direction could miss by a rounding error, and a caller comparing positions for arrival would
    // never see them equal.
    EXPECT_TRUE(Vector3::ExactlyEquals(MxMath::MoveTowards({0, 0, 0}, target, 1, 1), target));
}

TEST(RangeFloat, DrawsWithinBothEnds) {
    // A fixed seed makes the draws repeat from run to run, so the spread checks at the end cannot
    // fail now and then.
    Random::InitState(1234);
    const RangeFloat r(2.0f, 3.0f);
    float lo = 10, hi = -10;
    for (int i = 0; i < 2000; ++i) {
        const float v = r.GetRandomValue();
        ASSERT_GE(v, 2.0f);
        ASSERT_LE(v, 3.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // The draws must reach within 0.01 of both ends. With 2000 even draws, the chance of missing
    // one such hundredth of the range is about 2 in a billion.
    EXPECT_LT(lo, 2.01f);
    EXPECT_GT(hi, 2.99f);
    EXPECT_FLOAT_EQ(RangeFloat(4.0f, 4.0f).GetRandomValue(), 4.0f);
}

}  // namespace bw::test
