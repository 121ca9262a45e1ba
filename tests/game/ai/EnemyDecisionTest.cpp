// The zombie's decisions on a baked floor with the player's rig: attack range, the dead player, reach
// points, the closest mesh point, doors in the way, objectives without targets.
#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "game/ai/ZombieFixture.h"
#include "game/core/MxMath.h"

namespace bw::test {

TEST_F(ZombieTest, PrefabBuildsAHuntingZombie) {
    Floor({0, 0, 0}, 20, 20);
    Rig({0, 0, 8});
    LogCapture log;
    EnemyController* z = Zombie({0, 0, 0});
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << (log.lines().empty() ? "" : log.lines()[0]);
    ASSERT_NE(z->NavigationAgent(), nullptr);
    ASSERT_NE(Anim(z), nullptr);
    ASSERT_NE(z->GetCollider(), nullptr);
    EXPECT_EQ(z->CurrentHealth(), 1);
    Frames(2);
    EXPECT_TRUE(z->NavigationAgent()->isOnNavMesh());
    EXPECT_STREQ(State(z), "WalkToTarget") << z->transform().position().ToString() << " player " << player->transform().position().ToString() << " inst " << (Player::Instance()? Player::Instance()->transform().position().ToString() : "none");
    // The armature is found for spears; the bone nearest a point low on the right leg is a right-leg bone.
    GameObject* marker = GameObject::Create("Probe");
    marker->transform().SetPosition(z->transform().position() + Vector3(0.1f, 0.1f, 0));
    Transform* bone = z->FindClosestAnimatedTransformToObject(marker->transform());
    ASSERT_NE(bone, nullptr);
    EXPECT_NE(bone->gameObject().name().find(".R"), std::string::npos) << bone->gameObject().name();
}

}  // namespace bw::test

namespace bw::test {

TEST_F(ZombieTest, AttacksOnlyWithinTwoMetresOfThePlayer) {
    struct Case {
        float rigHeight;  // of the rig's origin above the floor
        float flat;       // ground distance from the zombie
        const char* state;
    } cases[] = {
        // The decision measures in 3D: a rig whose origin is its capsule's centre counts 0.9 m higher.
        {0.0f, 1.9f, "Attack"}, {0.0f, 2.0f, "WalkToTarget"}, {0.0f, 2.1f, "WalkToTarget"},
        {0.9f, 1.7f, "Attack"}, {0.9f, 1.9f, "WalkToTarget"}, {0.9f, 2.1f, "WalkToTarget"},
    };
    Floor({0, 0, 0}, 20, 20);
    Rig({0, 0, 5});
    Frames(1);  // bakes the floor
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.rigHeight << " flat " << c.flat);
        rig->transform().SetPosition({0, c.rigHeight, c.flat});
        player->SetRespawnDirection(rig->transform().position(), Quaternion::identity());
        EnemyController* z = Zombie({0, 0, 0});
        ASSERT_STREQ(State(z), "Idle");
        Frames(1);
        EXPECT_STREQ(State(z), c.state);
        Object::Destroy(&z->gameObject());
        Frames(1);
    }
}

TEST_F(ZombieTest, LeavesAnAttackWhenThePlayerStepsToTwoMetres) {
    Floor({0, 0, 0}, 20, 20);
    Rig({0, 0, 1.5f});
    EnemyController* z = Zombie({0, 0, 0});
    Frames(2);
    ASSERT_STREQ(State(z), "Attack");
    rig->transform().SetPosition({0, 0.9f, 2.0f});
    bool left = false;
    for (int i = 0; i < 40 && !left; ++i) {
        Frames(1);
        left = std::string(State(z)) != "Attack";
    }
    EXPECT_TRUE(left);
}

TEST_F(ZombieTest, ADeadPlayerLeavesTheZombieStandingInIdle) {
    Floor({0, 0, 0}, 20, 20);
    Rig({0, 0, 8});
    EnemyController* z = Zombie({0, 0, 0});
    Frames(10);
    ASSERT_STREQ(State(z), "WalkToTarget");
    ASSERT_EQ(Anim(z)->targetSpeed(), 1.0f);
    player->Die(Vector3::zero(), false);
    // It walks on to the body, and once there it stands: no attack, and no walking on the spot.
    Frames(60 * 8);
    EXPECT_STREQ(State(z), "Idle");
    EXPECT_EQ(Anim(z)->targetSpeed(), 0.0f);
    EXPECT_LT(Anim(z)->Speed(), 0.01f);
    EXPECT_LT(MxMath::FlatDistance(z->transform().position(), rig->transform().position()), 2.0f);
}

class ZombieLedgeTest : public ZombieTest {
protected:
    void SetUp() override {
        ZombieTest::SetUp();
        Floor({0, 0, 0}, 20, 20);
        // A ledge two metres up, too high to climb: its top is mesh, but an island of its own.
        Block("Ledge", {0, 1.0f, 7}, {4, 2, 2});
        Rig({0, 2.0f, 7});
    }
};

TEST_F(ZombieLedgeTest, WithoutReachPointsItWalksToTheMeshPointNearestThePlayer) {
    EnemyController* z = Zombie({0, 0, -5});
    Frames(3);
    EXPECT_STREQ(State(z), "WalkToPoint");
    EXPECT_LT(Vector3::Distance(z->GetEnemyStateMachine().WalkTargetPoint(), {0, 2, 7}), 0.5f);
}

TEST_F(ZombieLedgeTest, ThePoseNearestThePlayerWinsAndReplacesAFartherOne) {
    GameObject* far = ReachPoint("Far", {4, 0, 5.5f}, 0);
    GameObject* near = ReachPoint("Near", {-1, 0, 5.4f}, 0);
    EnemyController* z = Zombie({0, 0, -5});
    Frames(3);
    auto& m = z->GetEnemyStateMachine();
    ASSERT_EQ(m.CurrentHighOrderObjective(), Objective::ReachPose);
    EXPECT_EQ(m.Target(), near);
    EXPECT_EQ(m.objectiveCount(), 1u);
    // The player walks along the ledge: the far point is now nearer him, and the pose is replaced, not stacked.
    MoveRig({3.5f, 2.0f, 7});
    EXPECT_TRUE(m.FindClosestReachPoint());
    EXPECT_EQ(m.Target(), far);
    EXPECT_EQ(m.objectiveCount(), 1u);
    // Walked there, it turns to the point's facing and reaches.
    bool reached = false;
    for (int i = 0; i < 60 * 20 && !reached; ++i) {
        Frames(1);
        reached = std::string(State(z)) == "Reach";
    }
    ASSERT_TRUE(reached);
    EXPECT_LT(MxMath::FlatDistance(z->transform().position(), far->transform().position()), 0.3f);
}

TEST_F(ZombieTest, NoMeshPointMeansStandingInIdle) {
    Rig({0, 0, 8});
    EnemyController* z = Zombie({0, 0, 0});
    Frames(5);
    EXPECT_STREQ(State(z), "Idle");
    EXPECT_EQ(Anim(z)->targetSpeed(), 0.0f);
}

TEST_F(ZombieTest, AWalkObjectiveWithoutATargetIsDropped) {
    Floor({0, 0, 0}, 20, 20);
    Rig({0, 0, 8});
    EnemyController* z = Zombie({0, 0, 0});
    Frames(2);
    auto& m = z->GetEnemyStateMachine();
    m.PushHighOrderObjective(Objective::Walk, Vector3(3, 0, 3));
    EXPECT_STREQ(State(z), "Idle");
    Frames(1);
    EXPECT_EQ(m.objectiveCount(), 0u);
    EXPECT_STREQ(State(z), "Idle");
    Frames(1);
    EXPECT_STREQ(State(z), "WalkToTarget");  // back to hunting the player
}

TEST_F(ZombieTest, DoorsInTheProbePushOneObjectiveEach) {
    Floor({0, 0, 0}, 20, 20);
    Rig({0, 0, 8});
    EnemyController* z = Zombie({0, 0, 0});
    Doors* first = Door("First", {0, 0, 0.9f});
    Doors* second = Door("Second", {0, 0, 1.9f}, 3);  // three leaf colliders
    Doors* open = Door("Open", {0, 0, 1.4f});
    open->Breach(Vector3::forward(), 1, nullptr);
    Frames(2);
    auto& m = z->GetEnemyStateMachine();
    m.ResetEnemyStateMachine();
    m.CheckIfFacingDoor();
    // Both shut doors, each once though the second has three leaves; the later found on top.
    ASSERT_EQ(m.objectiveCount(), 2u);
    EXPECT_EQ(m.CurrentHighOrderObjective(), Objective::AttackPoint);
    EXPECT_EQ(m.Target(), &second->gameObject());
    EXPECT_EQ(m.TargetPoint(), second->GetDoorsCenterPoint());
    // Attacks done: both are remembered, so the probe leaves them alone.
    m.PopHighOrderObjective();
    EXPECT_EQ(m.Target(), &first->gameObject());
    m.PopHighOrderObjective();
    EXPECT_TRUE(m.HasEncountered(first));
    EXPECT_TRUE(m.HasEncountered(second));
    m.CheckIfFacingDoor();
    EXPECT_EQ(m.objectiveCount(), 0u);
    // The first gave way; the second is still shut, so it leaves the list and is targeted again.
    first->Breach(Vector3::forward(), 1, nullptr);
    EXPECT_TRUE(first->AreOpening());
    m.TraverseEncounteredDoors();
    EXPECT_TRUE(m.HasEncountered(first));
    EXPECT_FALSE(m.HasEncountered(second));
    m.CheckIfFacingDoor();
    ASSERT_EQ(m.objectiveCount(), 1u);
    EXPECT_EQ(m.Target(), &second->gameObject());
}

TEST_F(ZombieTest, TurnsOnlyWhenFifteenDegreesOrMoreOff) {
    Floor({0, 0, 0}, 20, 20);
    Rig({0, 0, 8});
    EnemyController* z = Zombie({0, 0, 0});
    auto& m = z->GetEnemyStateMachine();
    struct Case {
        float degrees;
        bool aligned;
        float turn;  // magnitude when not aligned
    } cases[] = {{10, true, 0}, {15, false, 0.35f}, {16, false, 16.0f / 45.0f}, {30, false, 30.0f / 45.0f}, {60, false, 1.0f}};
    for (const Case& c : cases) {
        for (float side : {1.0f, -1.0f}) {
            SCOPED_TRACE(testing::Message() << c.degrees * side << " degrees");
            Anim(z)->SetAnimatorTurn(0.123f);
            float r = c.degrees * side * 3.14159265f / 180.0f;
            Vector3 point = Vector3(std::sin(r), 0, std::cos(r)) * 5.0f;
            EXPECT_EQ(m.CheckIfFacingAndRotate(point), c.aligned);
            if (c.aligned) {
                EXPECT_EQ(Anim(z)->targetTurn(), 0.123f);  // left as it was
            } else {
                EXPECT_NEAR(Anim(z)->targetTurn(), side * c.turn, 1e-4f);
            }
        }
    }
    // Within 0.15 the target counts as faced whatever the angle; beyond, 20 degrees decide.
    MoveRig({0.1f, 0, -0.05f});
    EXPECT_TRUE(m.CheckIfFacingTarget());
    MoveRig({2, 0, -2});
    EXPECT_FALSE(m.CheckIfFacingTarget());
    MoveRig({0.3f, 0, 3});
    EXPECT_TRUE(m.CheckIfFacingTarget());
}

TEST(ZombieMaths, WorldDirectionToRadAndTheHitSide) {
    constexpr float pi = 3.14159265f;
    struct Case {
        Vector3 d;
        float rad;
    } cases[] = {
        {{1, 0, 0}, 0},           {{0, 0, 1}, pi / 2},          {{-1, 0, 0}, pi},       {{0, 0, -1}, 3 * pi / 2},
        {{1, 5, 1}, pi / 4},      {{-1, 0, 1}, 3 * pi / 4},     {{-1, 0, -1}, 5 * pi / 4}, {{1, 0, -1}, 7 * pi / 4},
        {{0, 0, 0}, 3 * pi / 2},  {{0, 3, 0}, 3 * pi / 2},
    };
    for (const Case& c : cases) EXPECT_NEAR(EnemyAnimatorController::WorldDirectionToRad(c.d), c.rad, 1e-5f) << c.d.ToString();
    const Vector3 right{1, 0, 0};
    EXPECT_EQ(EnemyAnimatorController::HitDirectionValue(Vector3::zero(), right), 0.25f);
    // A blow travelling toward -x came from the right: 0; one travelling toward -z came from the front.
    EXPECT_NEAR(EnemyAnimatorController::HitDirectionValue({-1, 0, 0}, right), 0.0f, 1e-5f);
    EXPECT_NEAR(EnemyAnimatorController::HitDirectionValue({0, 0, -1}, right), 0.25f, 1e-5f);
    EXPECT_NEAR(EnemyAnimatorController::HitDirectionValue({1, 0, 0}, right), 0.5f, 1e-5f);
    EXPECT_NEAR(EnemyAnimatorController::HitDirectionValue({0, 0, 1}, right), 0.75f, 1e-5f);
}

}  // namespace bw::test

namespace bw::test {

// Faced at a think, an attacking zombie stops turning: the turn asked for at the think before would otherwise
// carry it past the player until the next one, and its swing would go wide.
TEST_F(ZombieTest, AnAttackingZombieStopsTurningOnceItFacesThePlayer) {
    Floor({0, 0, 0}, 20, 20);
    struct Case {
        float degrees;  // where the player stands, off the zombie's forward
    } cases[] = {{50}, {-50}, {80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees");
        const float r = c.degrees * 3.14159265f / 180.0f;
        Rig(Vector3(std::sin(r), 0, std::cos(r)) * 1.4f);
        player->GodMode = true;
        EnemyController* z = Zombie({0, 0, 0});
        Frames(2);
        ASSERT_STREQ(State(z), "Attack");
        bool faced = false;
        float worst = 0;
        for (int i = 0; i < 60 * 4; ++i) {
            Frames(1);
            Vector3 to = rig->transform().position() - z->GetTransform().position();
            to.y = 0;
            Vector3 f = z->GetTransform().forward();
            f.y = 0;
            const float off = Vector3::Angle(f, to);
            if (off < EnemyController::angleToPerciveAligned) faced = true;
            else if (faced) worst = std::max(worst, off);
        }
        EXPECT_TRUE(faced);
        // It may settle anywhere inside the facing cone, but never swing out of it again.
        EXPECT_LT(worst, 20.0f);
        Object::Destroy(&z->gameObject());
        Object::DestroyImmediate(rig);
        Frames(1);
    }
}

}  // namespace bw::test
