// Vector2/3/4 behaviour the game leans on: handedness, zero-safe normalising, slerp, angles, equality.
#include <cmath>

#include "MathTestUtil.h"

using namespace bw;
using bw::test::Near;

TEST(Vector3, CrossFollowsTheLeftHandedFrame) {
    // Exact comparison works here because the products involve just 0 and 1, so nothing rounds.
    // Swapping the operands would flip the sign.
    EXPECT_TRUE(Vector3::ExactlyEquals(Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right()));
    EXPECT_TRUE(Vector3::ExactlyEquals(Vector3::Cross(Vector3::forward(), Vector3::right()), Vector3::up()));
    EXPECT_TRUE(Vector3::ExactlyEquals(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward()));
    EXPECT_TRUE(Near(Vector3::Cross({1, 2, 3}, {4, 5, 6}), {-3, 6, -3}));
}

TEST(Vector3, NormalizingNearZeroGivesZeroNotNaN) {
    // The longest of these has length about 3.2e-6, so the cutoff for treating a vector as zero
    // must lie above that.
    for (Vector3 v : {Vector3::zero(), Vector3(1e-7f, 0, 0), Vector3(0, -3e-6f, 1e-6f)}) {
        Vector3 n = v.normalized();
        EXPECT_TRUE(Vector3::ExactlyEquals(n, Vector3::zero())) << v.ToString();
        // The in-place form must apply the same cutoff as the copy returned by normalized().
        v.Normalize();
        EXPECT_TRUE(Vector3::ExactlyEquals(v, Vector3::zero()));
    }
    EXPECT_TRUE(Near(Vector3(3, 0, 4).normalized(), {0.6f, 0, 0.8f}, 1e-6f));
    EXPECT_TRUE(Vector2::ExactlyEquals(Vector2(1e-8f, 0).normalized(), Vector2::zero()));
    EXPECT_TRUE(Vector4::ExactlyEquals(Vector4().normalized(), Vector4::zero()));
}

TEST(Vector3, EqualityIsApproximateUnlessExact) {
    // The 2e-6 offset is many float steps away from 1, so a and b really differ, yet it falls
    // inside the tolerance of ==. The 1e-3 offset in c falls outside it.
    Vector3 a(1, 2, 3), b(1 + 2e-6f, 2, 3), c(1.001f, 2, 3);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(Vector3::ExactlyEquals(a, b));
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(a != c);
    EXPECT_TRUE(Vector3::ExactlyEquals(a, a));
}

TEST(Vector3, AnglesTable) {
    struct Case { Vector3 a, b; float deg; };
    const Case cases[] = {
        {Vector3::right(), Vector3::up(), 90},      {Vector3::forward(), Vector3::back(), 180},
        {{1, 1, 0}, {1, 0, 0}, 45},                 {{2, 0, 0}, {5, 0, 0}, 0},
        {Vector3::zero(), Vector3::up(), 0},        {{1, 0, 0}, Vector3::zero(), 0},
        {{1, 0, 0}, {-1, 1e-4f, 0}, 179.99427f},
    };
    // The last row guards precision near 180 degrees. Its cosine differs from -1 by about 5e-9,
    // which a float can't hold, so a single-precision arccosine would return 180 and miss by
    // 0.0057, more than the tolerance. Rows with a zero vector expect 0, not NaN.
    for (const auto& c : cases) EXPECT_NEAR(Vector3::Angle(c.a, c.b), c.deg, 1e-3f) << c.a.ToString() << c.b.ToString();
    // Positive about +y turns +z toward +x.
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), Vector3::right(), Vector3::up()), 90, 1e-4f);
    // The sign tells whether the cross product of the two vectors points along the axis or against
    // it, so reversing either the turn or the axis negates the result.
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), Vector3::left(), Vector3::up()), -90, 1e-4f);
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), Vector3::right(), Vector3::down()), -90, 1e-4f);
    EXPECT_NEAR(Vector2::Angle({1, 0}, {0, 2}), 90, 1e-4f);
    EXPECT_EQ(Vector2::Angle({0, 0}, {0, 2}), 0);
}

TEST(Vector3, SlerpTurnsAlongTheArcAndLerpsLength) {
    Vector3 a = Vector3::right() * 2, b = Vector3::forward() * 4;
    EXPECT_TRUE(Near(Vector3::Slerp(a, b, 0), a));
    EXPECT_TRUE(Near(Vector3::Slerp(a, b, 1), b));
    // Halfway, the length is (2 + 4) / 2 = 3 and the direction is 45 degrees between the axes, so
    // x and z are each 3 / sqrt(2), about 2.12. A plain lerp would give (1, 0, 2).
    float h = 3 / std::sqrt(2.0f);
    EXPECT_TRUE(Near(Vector3::Slerp(a, b, 0.5f), {h, 0, h}));
    EXPECT_TRUE(Near(Vector3::Slerp(a, b, 2), b));   // clamped
    EXPECT_TRUE(Near(Vector3::Slerp(a, b, -1), a));
    // Opposite directions: still a unit-length great arc, not a collapse through zero.
    Vector3 mid = Vector3::Slerp(Vector3::forward(), Vector3::back(), 0.5f);
    EXPECT_NEAR(mid.magnitude(), 1, 1e-5f);
    // Many arcs join opposite vectors, so the test asks just for a midpoint at right angles to the
    // start and leaves the choice of arc open.
    EXPECT_NEAR(Vector3::Dot(mid, Vector3::forward()), 0, 1e-5f);
    // Zero-length input falls back to lerp.
    EXPECT_TRUE(Near(Vector3::Slerp(Vector3::zero(), {0, 0, 2}, 0.5f), {0, 0, 1}));
}

TEST(Vector3, MoveTowardsAndFriends) {
    EXPECT_TRUE(Near(Vector3::MoveTowards({0, 0, 0}, {1, 0, 0}, 0.25f), {0.25f, 0, 0}));
    Vector3 target(1, 2, 3);
    // The gap of 0.1 is shorter than the step of 0.5, so the result must be the target itself, bit
    // for bit, with no overshoot or rounding residue.
    EXPECT_TRUE(Vector3::ExactlyEquals(Vector3::MoveTowards({0.9f, 2, 3}, target, 0.5f), target));
    // Distance and step are both zero here; dividing by that distance would produce NaN.
    EXPECT_TRUE(Vector3::ExactlyEquals(Vector3::MoveTowards(target, target, 0), target));
    EXPECT_TRUE(Near(Vector3::ClampMagnitude({3, 4, 0}, 2.5f), {1.5f, 2, 0}));
    EXPECT_TRUE(Near(Vector3::ClampMagnitude({3, 4, 0}, 10), {3, 4, 0}));
    EXPECT_TRUE(Near(Vector3::Reflect({1, -1, 0}, Vector3::up()), {1, 1, 0}));
    // The vector projected onto needn't be unit length: dot 2 over squared length 4 gives 0.5, and
    // 0.5 * (2, 0, 0) = (1, 0, 0). With a zero vector that divisor vanishes, so zero is expected.
    EXPECT_TRUE(Near(Vector3::Project({1, 1, 0}, {2, 0, 0}), {1, 0, 0}));
    EXPECT_TRUE(Near(Vector3::Project({1, 1, 0}, Vector3::zero()), Vector3::zero()));
    EXPECT_TRUE(Near(Vector3::ProjectOnPlane({1, 1, 0}, Vector3::up()), {1, 0, 0}));
    EXPECT_TRUE(Near(Vector3::Lerp({0, 0, 0}, {2, 4, 6}, 1.5f), {2, 4, 6}));
    // Unclamped, t = 1.5 extrapolates past the end, while the clamped form above stops at it.
    EXPECT_TRUE(Near(Vector3::LerpUnclamped({0, 0, 0}, {2, 4, 6}, 1.5f), {3, 6, 9}));
    EXPECT_TRUE(Near(Vector3::Scale({1, 2, 3}, {2, 3, 4}), {2, 6, 12}));
    EXPECT_TRUE(Near(Vector3::Min({1, 5, 3}, {2, 4, 6}), {1, 4, 3}));
    EXPECT_TRUE(Near(Vector3::Max({1, 5, 3}, {2, 4, 6}), {2, 5, 6}));
    EXPECT_FLOAT_EQ(Vector3::Distance({1, 1, 1}, {1, 4, 5}), 5);
    Vector3 v(1, 2, 3);
    v[1] = 7;
    EXPECT_EQ(v[1], 7);
    EXPECT_TRUE(Near(-v + 2 * v - v / 1, Vector3::zero()));
}

TEST(Vector4, HomogeneousHelpers) {
    Vector4 p(Vector3(1, 2, 3), 1);
    EXPECT_TRUE(Near(p.xyz(), {1, 2, 3}));
    // The w components count too: 1 + 2 + 3 + 1 = 7.
    EXPECT_FLOAT_EQ(Vector4::Dot(p, {1, 1, 1, 1}), 7);
    // t = 3 is clamped to 1, so the end value comes back instead of (6, 6, 6, 6).
    EXPECT_TRUE(Vector4::Lerp({0, 0, 0, 0}, {2, 2, 2, 2}, 3) == Vector4(2, 2, 2, 2));
}
