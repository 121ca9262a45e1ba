// Quaternion conventions: Hamilton order, positive yaw, Euler decomposition, look and from-to, slerp.
#include "MathTestUtil.h"

using namespace bw;
using bw::test::Near;
using bw::test::NearAngles;
using bw::test::SameRotation;

TEST(Quaternion, PositiveAnglesFollowTheConventions) {
    // Yaw turns +z toward +x, pitch turns +z toward -y (looking down), roll turns +x toward +y.
    EXPECT_TRUE(Near(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right()));
    EXPECT_TRUE(Near(Quaternion::AngleAxis(90, Vector3::up()) * Vector3::forward(), Vector3::right()));
    EXPECT_TRUE(Near(Quaternion::Euler(90, 0, 0) * Vector3::forward(), Vector3::down()));
    EXPECT_TRUE(Near(Quaternion::Euler(0, 0, 90) * Vector3::right(), Vector3::up()));
    EXPECT_TRUE(Near(Quaternion::Euler(0, 30, 0) * Vector3::forward(), {0.5f, 0, 0.8660254f}));
}

TEST(Quaternion, ProductAppliesRightOperandFirst) {
    Quaternion yaw = Quaternion::AngleAxis(90, Vector3::up());
    Quaternion pitch = Quaternion::AngleAxis(90, Vector3::right());
    // pitch takes up to forward, then yaw takes forward to right.
    EXPECT_TRUE(Near((yaw * pitch) * Vector3::up(), Vector3::right()));
    // yaw leaves up alone, then pitch takes it to forward.
    EXPECT_TRUE(Near((pitch * yaw) * Vector3::up(), Vector3::forward()));
    Vector3 v(0.3f, -1.2f, 2);
    EXPECT_TRUE(Near((yaw * pitch) * v, yaw * (pitch * v)));
}

TEST(Quaternion, EulerIsYawOfPitchOfRoll) {
    // Roll first: right -> up, then yaw leaves up alone. Yaw-first would give back instead.
    EXPECT_TRUE(Near(Quaternion::Euler(0, 90, 90) * Vector3::right(), Vector3::up()));
    Quaternion q = Quaternion::Euler(20, 30, 40);
    Quaternion composed = Quaternion::AngleAxis(30, Vector3::up()) * Quaternion::AngleAxis(20, Vector3::right()) *
                          Quaternion::AngleAxis(40, Vector3::forward());
    EXPECT_TRUE(SameRotation(q, composed, 1e-3f));
    EXPECT_TRUE(SameRotation(Quaternion::Euler(Vector3(20, 30, 40)), q, 1e-3f));
}

TEST(Quaternion, EulerAnglesReadBackCanonically) {
    struct Case { Vector3 in, out; };
    const Case cases[] = {
        {{30, 45, 60}, {30, 45, 60}},
        {{0, 0, 0}, {0, 0, 0}},
        {{-10, 0, 0}, {350, 0, 0}},          // negative pitch reads back in [0, 360)
        {{0, -90, 0}, {0, 270, 0}},
        {{10, -20, -30}, {10, 340, 330}},
        {{0, 720 + 15, 0}, {0, 15, 0}},
        {{100, 0, 0}, {80, 180, 180}},       // pitch beyond 90 folds into [-90, 90]
        {{-100, 10, 0}, {280, 190, 180}},
        {{89.5f, 30, 20}, {89.5f, 30, 20}},  // near the pole but not on it
        {{-89.5f, 200, 10}, {270.5f, 200, 10}},
        {{90, 30, 20}, {90, 10, 0}},         // gimbal lock: Rx(90)Rz(z) = Ry(-z)Rx(90), roll folds into yaw
        {{-90, 30, 20}, {270, 50, 0}},       // and Rx(-90)Rz(z) = Ry(z)Rx(-90)
        {{90, 0, 0}, {90, 0, 0}},
    };
    for (const auto& c : cases) {
        Vector3 e = Quaternion::Euler(c.in).eulerAngles();
        EXPECT_TRUE(NearAngles(e, c.out, 2e-3f)) << "in " << c.in.ToString();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            EXPECT_LT(e[i], 360.0f);
        }
        // The reading is the same rotation, and reading it again changes nothing.
        EXPECT_TRUE(SameRotation(Quaternion::Euler(e), Quaternion::Euler(c.in), 1e-3f)) << c.in.ToString();
        EXPECT_TRUE(NearAngles(Quaternion::Euler(e).eulerAngles(), e, 1e-3f)) << c.in.ToString();
    }
}

TEST(Quaternion, WholeDegreesSurviveTheRoundTripForTruncation) {
    // Parts truncate read-back angles to whole degrees; 9.999998 would read as 9.
    for (float x : {-80.0f, -45.0f, -1.0f, 0.0f, 1.0f, 10.0f, 33.0f, 89.0f})
        for (float y : {0.0f, 10.0f, 77.0f, 180.0f, 359.0f, -10.0f})
            for (float z : {0.0f, 1.0f, -1.0f, 123.0f}) {
                Vector3 e = Quaternion::Euler(x, y, z).eulerAngles();
                Vector3 want(Mathf::Repeat(x, 360), Mathf::Repeat(y, 360), Mathf::Repeat(z, 360));
                for (int i = 0; i < 3; ++i) EXPECT_EQ(int(e[i]), int(want[i])) << e.ToString() << want.ToString();
            }
}

TEST(Quaternion, NearPoleReadingIsSameRotation) {
    for (float x : {89.9f, 89.99f, 89.999f, -89.99f, 90.001f})
        for (Vector3 yz : {Vector3(30, 20, 0), Vector3(-170, 95, 0), Vector3(0, 359, 0)}) {
            Quaternion q = Quaternion::Euler(x, yz.x, yz.y);
            Vector3 e = q.eulerAngles();
            EXPECT_TRUE(SameRotation(Quaternion::Euler(e), q, 2e-2f)) << x << " " << e.ToString();
            EXPECT_TRUE(SameRotation(Quaternion::Euler(Quaternion::Euler(e).eulerAngles()), q, 2e-2f));
        }
}

TEST(Quaternion, AngleAxisRoundTrip) {
    float angle;
    Vector3 axis;
    Quaternion::AngleAxis(270, Vector3::up()).ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 270, 1e-3f);
    EXPECT_TRUE(Near(axis, Vector3::up()));
    Quaternion::AngleAxis(40, {0, 0, -3}).ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 40, 1e-3f);
    EXPECT_TRUE(Near(axis, Vector3::back()));
    Quaternion::identity().ToAngleAxis(angle, axis);
    EXPECT_EQ(angle, 0);
    EXPECT_NEAR(axis.magnitude(), 1, 1e-6f);
    EXPECT_TRUE(Quaternion::ExactlyEquals(Quaternion::AngleAxis(30, Vector3::zero()), Quaternion::identity()));
}

TEST(Quaternion, LookRotation) {
    struct Case { Vector3 forward; Vector3 euler; };
    const Case cases[] = {
        {Vector3::forward(), {0, 0, 0}},  {Vector3::right(), {0, 90, 0}}, {Vector3::back(), {0, 180, 0}},
        {Vector3::left(), {0, 270, 0}},   {{0, -1, 1}, {45, 0, 0}},       {{1, 1, 0}, {315, 90, 0}},
    };
    for (const auto& c : cases) {
        Quaternion q = Quaternion::LookRotation(c.forward);
        EXPECT_TRUE(Near(q * Vector3::forward(), c.forward.normalized())) << c.forward.ToString();
        EXPECT_TRUE(NearAngles(q.eulerAngles(), c.euler, 1e-3f)) << c.forward.ToString();
    }
    // A custom up rolls the result: up hint +x puts the rotated +y on +x.
    Quaternion rolled = Quaternion::LookRotation(Vector3::forward(), Vector3::right());
    EXPECT_TRUE(Near(rolled * Vector3::up(), Vector3::right()));
    EXPECT_TRUE(NearAngles(rolled.eulerAngles(), {0, 0, 270}));
    // Degenerate inputs stay well defined.
    EXPECT_TRUE(Quaternion::ExactlyEquals(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity()));
    Quaternion up = Quaternion::LookRotation(Vector3::up());
    EXPECT_TRUE(Near(up * Vector3::forward(), Vector3::up()));
    EXPECT_TRUE(NearAngles(up.eulerAngles(), {270, 0, 0}));
    EXPECT_TRUE(NearAngles(Quaternion::LookRotation(Vector3::down() * 3).eulerAngles(), {90, 0, 0}));
}

TEST(Quaternion, FromToRotationIsShortestArc) {
    EXPECT_TRUE(Near(Quaternion::FromToRotation(Vector3::forward(), Vector3::right()) * Vector3::forward(),
                     Vector3::right()));
    Vector3 a(1, 2, 3), b(-2, 0.5f, 1);
    Quaternion q = Quaternion::FromToRotation(a, b);
    EXPECT_TRUE(Near(q * a.normalized(), b.normalized()));
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), q), Vector3::Angle(a, b), 1e-3f);
    // The rotation axis is perpendicular to both, so a vector along the axis is untouched.
    Vector3 axis = Vector3::Cross(a, b).normalized();
    EXPECT_TRUE(Near(q * axis, axis));
    // Opposite horizontal vectors: a yaw half-turn that keeps up up.
    Quaternion half = Quaternion::FromToRotation(Vector3::forward(), Vector3::back());
    EXPECT_TRUE(Near(half * Vector3::forward(), Vector3::back()));
    EXPECT_TRUE(Near(half * Vector3::up(), Vector3::up()));
    Quaternion flip = Quaternion::FromToRotation(Vector3::up(), Vector3::down());
    EXPECT_TRUE(Near(flip * Vector3::up(), Vector3::down()));
    EXPECT_TRUE(Quaternion::ExactlyEquals(Quaternion::FromToRotation(a, a * 2), Quaternion::identity()));
    EXPECT_TRUE(Quaternion::ExactlyEquals(Quaternion::FromToRotation(Vector3::zero(), a), Quaternion::identity()));
}

TEST(Quaternion, SlerpAndLerpTakeTheShortestPath) {
    Quaternion a = Quaternion::identity(), b = Quaternion::AngleAxis(90, Vector3::up());
    for (auto interp : {&Quaternion::Slerp, &Quaternion::Lerp}) {
        EXPECT_TRUE(SameRotation(interp(a, b, 0), a, 1e-3f));
        EXPECT_TRUE(SameRotation(interp(a, b, 1), b, 1e-3f));
        EXPECT_TRUE(SameRotation(interp(a, b, 0.5f), Quaternion::AngleAxis(45, Vector3::up()), 1e-3f));
        EXPECT_TRUE(SameRotation(interp(a, b, 3), b, 1e-3f));  // clamped
        // The same rotation written with the other sign must not send it the long way round.
        Quaternion negB(-b.x, -b.y, -b.z, -b.w);
        EXPECT_TRUE(SameRotation(interp(a, negB, 0.5f), Quaternion::AngleAxis(45, Vector3::up()), 1e-3f));
        // 170 to -170 crosses 180, not 0.
        Quaternion p = Quaternion::AngleAxis(170, Vector3::up()), q = Quaternion::AngleAxis(-170, Vector3::up());
        EXPECT_TRUE(SameRotation(interp(p, q, 0.5f), Quaternion::AngleAxis(180, Vector3::up()), 1e-3f));
    }
    // Slerp is uniform in angle, nlerp is not: at t = 0.25 of 150 degrees they differ.
    Quaternion c = Quaternion::AngleAxis(150, Vector3::right());
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, c, 0.25f)), 37.5f, 1e-2f);
    EXPECT_GT(std::fabs(Quaternion::Angle(a, Quaternion::Lerp(a, c, 0.25f)) - 37.5f), 1.0f);
    EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, 2), Quaternion::AngleAxis(180, Vector3::up()), 1e-2f));
}

TEST(Quaternion, AngleRotateTowardsInverse) {
    Quaternion q = Quaternion::Euler(12, 34, 56);
    EXPECT_EQ(Quaternion::Angle(q, q), 0.0f);
    EXPECT_EQ(Quaternion::Angle(q, Quaternion(-q.x, -q.y, -q.z, -q.w)), 0.0f);
    EXPECT_EQ(Quaternion::Angle(q, Quaternion::Euler(12, 34, 56)), 0.0f);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::AngleAxis(0.1f, Vector3::up())), 0.1f, 1e-4f);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::AngleAxis(270, Vector3::up())), 90, 1e-3f);

    Quaternion to = Quaternion::AngleAxis(90, Vector3::up());
    Quaternion step = Quaternion::RotateTowards(Quaternion::identity(), to, 30);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), step), 30, 1e-3f);
    EXPECT_NEAR(Quaternion::Angle(step, to), 60, 1e-3f);
    EXPECT_TRUE(Quaternion::ExactlyEquals(Quaternion::RotateTowards(Quaternion::identity(), to, 100), to));

    Vector3 v(1, 2, 3);
    EXPECT_TRUE(Near(Quaternion::Inverse(q) * (q * v), v));
    EXPECT_TRUE(SameRotation(q * Quaternion::Inverse(q), Quaternion::identity(), 1e-3f));
    EXPECT_TRUE(Quaternion::ExactlyEquals(Quaternion::Normalize({0, 0, 0, 0}), Quaternion::identity()));
    EXPECT_TRUE(q == Quaternion(-q.x, -q.y, -q.z, -q.w));
    EXPECT_FALSE(q == Quaternion::identity());
}
