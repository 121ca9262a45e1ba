// The body's movement: how input becomes velocity and how direction limits scale it (driven step by step),
// and the body on a real capsule over real colliders (ground probe, falls, gravity, blocking, pushes).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/player/MovementComponent.h"
#include "game/support/BodyFixture.h"

namespace bw::test {
namespace {

using Accel = MovementComponent::AccelerationTypeEnum;
using Limit = MovementComponent::LimitVelocityTypeEnum;
constexpr float kDt = 1.0f / 60.0f;

class MovementTest : public BodyTest {
protected:
    MovementComponent* Body(Vector3 at, bool capsule = true) { return MakeBody<MovementComponent>(at, capsule); }
    // A slab whose top face is at `top`, spanning x and z in [-half, half] around `centre`.
    Collider* Floor(float top, Vector3 centre = {}, float half = 10, bool trigger = false) {
        BoxCollider* box = Box({centre.x, top - 0.05f, centre.z}, {2 * half, 0.1f, 2 * half});
        box->SetIsTrigger(trigger);
        return box;
    }
    Vector3 Pos(MovementComponent* m) { return m->transform().position(); }
    // Holds `input` for n frames.
    void Walk(MovementComponent* m, Vector3 input, int n) {
        for (int i = 0; i < n; ++i) {
            m->AddMovementInput(input);
            Frames(1);
        }
    }
};

// ---- velocity and limits ------------------------------------------------------------------------------

TEST_F(MovementTest, InstantTakesTheClampedInputAtOnceAndStopsAtOnce) {
    MovementComponent* m = Body({}, false);
    // Stick plus held action button: length 2, still only the (slope-reduced) maximum.
    struct Case { Vector3 input; float maxSpeed; Vector3 expected; };
    for (const Case& c : {Case{{0, 0, 2}, 1.0f, {0, 0, 1}}, Case{{0, 0, 2}, 0.75f, {0, 0, 0.75f}},
                          Case{{0.3f, 0, 0.4f}, 2.5f, {0.75f, 0, 1.0f}}, Case{{}, 1.0f, {}}}) {
        Vector3 v = m->ProcessMovement({5, 0, 5}, c.input, kDt, 0.3f, 0.5f, c.maxSpeed, Accel::Instant);
        EXPECT_NEAR((v - c.expected).magnitude(), 0, 1e-5f) << c.input.z << " " << c.maxSpeed;
    }
    EXPECT_EQ(m->ProcessMovement({1, 0, 0}, {0, 0, 1}, kDt, 0.3f, 0.5f, 1, static_cast<Accel>(5)), Vector3::zero());
}

TEST_F(MovementTest, LinearGainsHalfAUnitASecondToTheLimitAndBrakesToExactlyZero) {
    MovementComponent* m = Body({}, false);
    Vector3 v;
    auto run = [&](Vector3 input, float seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds / 0.01f)); ++i)
            v = m->ProcessMovement(v, input, 0.01f, m->WalkBreaking, m->WalkAcceleration, m->WalkMaxSpeed, Accel::Linear);
    };
    run({0, 0, 1}, 1);
    EXPECT_NEAR(v.z, 0.5f, 1e-4f);
    run({0, 0, 1}, 1);
    EXPECT_NEAR(v.z, 1.0f, 1e-4f);
    run({0, 0, 3}, 1);  // held past the limit, and more than full input
    EXPECT_NEAR(v.z, 1.0f, 1e-6f);
    run({}, 1);
    EXPECT_NEAR(v.z, 0.7f, 1e-4f);
    run({}, 2.5f);
    EXPECT_EQ(v, Vector3::zero());  // not a creep that never ends
}

TEST_F(MovementTest, LinearTurnsTowardsTheNewDirectionByTheBrakingFractionKeepingTheSpeed) {
    MovementComponent* m = Body({}, false);
    struct Case { float dt, breaking; Vector3 expected; };
    // From (0, 0, 1) with a sideways acceleration of 0.5: k = min(dt * breaking, 1), then + a * dt, at most 1.
    for (const Case& c : {Case{0.1f, 0.3f, {0.03f + 0.05f, 0, 0.97f}}, Case{1.0f, 5.0f, {1, 0, 0}}}) {
        Vector3 w = m->ApplyAccelerationToVelocity({0, 0, 1}, {0.5f, 0, 0}, c.dt, c.breaking);
        Vector3 v = m->CalcVelocity({0, 0, 1}, c.dt, {0.5f, 0, 0}, c.breaking, 1.0f);
        EXPECT_NEAR((v - c.expected).magnitude(), 0, 1e-5f) << c.dt;
        if (c.dt < 1) { EXPECT_NEAR(w.magnitude(), std::sqrt(0.03f * 0.03f + 0.97f * 0.97f), 1e-5f); }
    }
}

TEST_F(MovementTest, StrafeAndBackwardScalesByHowForwardTheVelocityIs) {
    MovementComponent* m = Body({}, false);
    struct Case { float c, factor; };
    for (const Case& k : {Case{1, 1}, Case{0.65f, 0.75f}, Case{0.3f, 0.5f}, Case{0.1f, 0.5f}, Case{-0.1f, 0.5f},
                          Case{-0.3f, 0.5f}, Case{-0.6f, 0.4f}, Case{-0.9f, 0.3f}, Case{-1, 0.3f}}) {
        // Speed 2 at forwardness c, the facing turned 30° off the axes.
        Vector3 fwd = Quaternion::Euler(0, 30, 0) * Vector3(0, 0, 1);
        Vector3 side = Quaternion::Euler(0, 30, 0) * Vector3(1, 0, 0);
        Vector3 v = (fwd * k.c + side * std::sqrt(std::max(0.0f, 1 - k.c * k.c))) * 2.0f;
        Vector3 out = m->LimitVelocity(Limit::StrafeAndBackward, fwd * 3 + Vector3(0, 1, 0), v);
        EXPECT_NEAR(out.magnitude(), 2 * k.factor, 1e-4f) << "c " << k.c;
        EXPECT_NEAR(Vector3::Dot(out.normalized(), v.normalized()), 1, 1e-5f) << "c " << k.c;
    }
    // The vertical part stays with this limit and goes with the others.
    Vector3 up = m->LimitVelocity(Limit::StrafeAndBackward, {0, 0, 1}, {0, 1, 1});
    EXPECT_GT(up.y, 0);
    struct Flat { Limit type; Vector3 v; Vector3 expected; };
    for (const Flat& f : {Flat{Limit::Strafe, {1, 2, 0}, {0.5f, 0, 0}}, Flat{Limit::Strafe, {0, 2, 1}, {0, 0, 1}},
                          Flat{Limit::Backward, {0, 2, -1}, {0, 0, -0.3f}}, Flat{Limit::Backward, {1, 2, -1}, {1, 0, -1}},
                          Flat{Limit::None, {1, 2, -1}, {1, 2, -1}}}) {
        Vector3 out = m->LimitVelocity(f.type, {0, 0, 1}, f.v);
        EXPECT_NEAR((out - f.expected).magnitude(), 0, 1e-5f) << static_cast<int>(f.type);
    }
}

TEST_F(MovementTest, TheAccelerationTypeComesFromThePreferenceAndAnUnknownOneIsInstant) {
    struct Case { int pref; Accel expected; int warnings; };
    for (const Case& c : {Case{0, Accel::Instant, 0}, Case{1, Accel::Linear, 0}, Case{7, Accel::Instant, 1},
                          Case{-1, Accel::Instant, 1}}) {
        PlayerPrefs::SetInt("AccelerationTypeKey", c.pref);
        LogCapture log;
        MovementComponent* m = Body({}, false);
        EXPECT_EQ(m->AccelerationType, c.expected) << c.pref;
        EXPECT_EQ(log.Count(LogLevel::Warning), c.warnings) << c.pref;
        Walk(m, {0, 0, 1}, 30);  // the body still walks
        EXPECT_GT(Pos(m).z, 0.0f) << c.pref;
        Object::DestroyImmediate(&m->gameObject());
    }
}

// ---- the body on a capsule --------------------------------------------------------------------------

TEST_F(MovementTest, OnFlatGroundTheBodyWalksAtFullSpeedAndStaysOnIt) {
    Floor(0);
    MovementComponent* m = Body({0, 0.98f, 0});
    Frames(2);
    Walk(m, {0, 0, 1}, 60);
    EXPECT_TRUE(m->IsGrounded());
    EXPECT_NEAR(Pos(m).z, 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(Pos(m).y, 0.98f);
    m->SetMovementType(MovementTypeEnum::Run);
    Walk(m, {0, 0, 1}, 60);
    EXPECT_NEAR(Pos(m).z, 3.5f, 1e-3f);
}

TEST_F(MovementTest, OnlySolidWalkableGroundNearTheFeetHoldsTheBodyUp) {
    struct Case { const char* what; float gapBelowFeet; bool trigger; bool ownCollider; bool grounded; };
    for (const Case& c : {Case{"0.15 below", 0.15f, false, false, true}, Case{"0.25 below", 0.25f, false, false, false},
                          Case{"a trigger", 0.0f, true, false, false}, Case{"own collider", 0.0f, false, true, false}}) {
        Collider* floor = c.ownCollider ? nullptr : Floor(-c.gapBelowFeet, {}, 10, c.trigger);
        MovementComponent* m = Body({0, 0.9f, 0});
        if (c.ownCollider) {
            auto* own = m->gameObject().AddComponent<BoxCollider>();
            own->SetCenter({0, -0.95f, 0});
            own->SetSize({1, 0.1f, 1});
        }
        Frames(1);
        EXPECT_EQ(m->IsGrounded(), c.grounded) << c.what;
        EXPECT_EQ(m->FallingTime() > 0, !c.grounded) << c.what;
        Object::DestroyImmediate(&m->gameObject());
        if (floor) Object::DestroyImmediate(&floor->gameObject());
        Frames(1);
    }
}

TEST_F(MovementTest, AFallFollowsGravityWithTheReducedDriftAndLandsWithTheClampedInput) {
    Floor(0, {0, 0, -9.5f}, 10);  // the ledge's edge at z = 0.5
    Floor(-3, {}, 20);
    MovementComponent* m = Body({0, 0.98f, 0});
    Frames(2);
    float g = Physics::gravity().y;
    // Walk off the edge; the first frame without ground under the probe starts the fall.
    int guard = 0;
    while (m->IsGrounded() && guard++ < 120) Walk(m, {0, 0, 1}, 1);
    ASSERT_FALSE(m->IsGrounded());
    Vector3 start = Pos(m);  // after the first falling frame
    float drift = (1.0f - 10.0f * kDt) * kDt;
    const int n = 20;
    Walk(m, {0, 0, 1}, n);  // input during the fall accumulates
    ASSERT_FALSE(m->IsGrounded());
    Vector3 p = Pos(m);
    float expectedDrop = 0;
    for (int i = 2; i <= n + 1; ++i) expectedDrop += g * (i * kDt) * kDt;
    EXPECT_NEAR(p.y - start.y, expectedDrop, 1e-3f);
    EXPECT_NEAR(p.z - start.z, drift * n, 1e-4f);
    EXPECT_NEAR(m->FallingTime(), (n + 1) * kDt, 1e-4f);
    guard = 0;
    while (!m->IsGrounded() && guard++ < 120) Frames(1);
    ASSERT_TRUE(m->IsGrounded());
    EXPECT_EQ(m->FallingTime(), 0.0f);
    // The input of the whole fall, over 20 units of it, lands as one clamped full step.
    // (The capsule's last move was the fall's, so the landing frame counts as on a slope.)
    EXPECT_NEAR(m->CurrentVelocity().magnitude(), m->WalkMaxSpeed * 0.75f, 1e-4f);
}

TEST_F(MovementTest, WithoutGravityAFallingBodyHangsAndKeepsItsFallingTime) {
    MovementComponent* m = Body({0, 5, 0});
    Frames(10);
    float t = m->FallingTime();
    ASSERT_GT(t, 0);
    m->SetUseGravity(false);
    Vector3 hang = Pos(m);
    Walk(m, {0, 0, 1}, 30);
    EXPECT_EQ(Pos(m), hang);
    EXPECT_EQ(m->FallingTime(), t);
    m->SetUseGravity(true);
    Frames(1);
    EXPECT_NEAR(m->FallingTime(), t + kDt, 1e-6f);
    EXPECT_NEAR(Pos(m).y - hang.y, Physics::gravity().y * (t + kDt) * kDt, 1e-4f);
}

TEST_F(MovementTest, BlockedTheBodyMovesNotEvenPushedOrInTheAirButThePushRunsDown) {
    MovementComponent* m = Body({0, 5, 0});
    m->SetMovementType(MovementTypeEnum::None);
    Frames(1);  // the body's first frame starts it
    m->AddForce({7.5f, 0, 0});
    Walk(m, {0, 0, 1}, 30);
    EXPECT_EQ(Pos(m), Vector3(0, 5, 0));
    EXPECT_EQ(m->FallingTime(), 0.0f);
    EXPECT_NEAR(m->Force().x, 7.5f - 30 * 10 * kDt, 1e-4f);
    // Input given while blocked was dropped frame by frame, not saved up for the unblocking.
    Floor(4.02f);
    m->SetMovementType(MovementTypeEnum::Walk);
    Frames(1);
    EXPECT_EQ(m->CurrentVelocity(), Vector3::zero());
}

TEST_F(MovementTest, APushMovesForceOverMassInTheFirstFrameAndRunsDownAtTheDrag) {
    Floor(0);
    MovementComponent* m = Body({0, 0.98f, 0});
    Frames(2);
    m->AddForce({7.5f, 0, 0});
    Frames(1);
    EXPECT_NEAR(Pos(m).x, 7.5f / 75, 1e-5f);
    EXPECT_NEAR(m->Force().x, 7.5f - 10 * kDt, 1e-4f);
    Frames(44);
    EXPECT_EQ(m->Force(), Vector3::zero());
    float total = 0;
    for (int k = 0; k < 45; ++k) total += std::max(0.0f, 7.5f - k * 10 * kDt) / 75;
    EXPECT_NEAR(Pos(m).x, total, 1e-3f);
    EXPECT_FLOAT_EQ(Pos(m).y, 0.98f);
}

}  // namespace
}  // namespace bw::test
