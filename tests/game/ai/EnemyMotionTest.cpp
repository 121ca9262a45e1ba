// Root motion along a path: the walk clip's travel moves the zombie through the agent, round a corner, on
// the mesh, at the speed the clip shows, and along the same track in slow motion.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Time.h"
#include "engine/nav/NavMeshAgent.h"
#include "game/ai/ZombieFixture.h"
#include "game/core/MxMath.h"

namespace bw::test {

namespace {
struct Walk {
    std::vector<Vector3> track;  // positions every 0.1 s of game time
    float seconds = -1;          // game time until it stood to attack
    float pathLength = 0;
    bool leftTheFloor = false;
};
}  // namespace

class ZombieCorridorTest : public ZombieTest {
protected:
    void SetUp() override {
        ZombieTest::SetUp();
        // An L: north along x = 0 for ten metres, then east along z = 9.
        Floor({0, 0, 5}, 2, 10);
        Floor({5.5f, 0, 9}, 9, 2);
    }
    static bool OnFloor(const Vector3& p) {
        bool legA = p.x >= -1.01f && p.x <= 1.01f && p.z >= -0.01f && p.z <= 10.01f;
        bool legB = p.x >= 0.99f && p.x <= 10.01f && p.z >= 7.99f && p.z <= 10.01f;
        return legA || legB;
    }
    Walk WalkTheCorner(float timeScale) {
        Walk w;
        Rig({9, 0, 9});
        EnemyController* z = Zombie({0, 0, 1});
        Frames(1);
        Anim(z)->SetBodyScale(1.0f);  // the authored stride, whatever size this body was built at
        Time::SetTimeScale(timeScale);
        float gameTime = 0, nextSample = 0;
        for (int i = 0; i < 60 * 60; ++i) {
            Frames(1);
            gameTime += TimeManager::deltaTime();
            NavMeshAgent* a = z->NavigationAgent();
            if (w.pathLength == 0 && a->hasPath()) w.pathLength = a->remainingDistance();
            Vector3 p = z->transform().position();
            if (!OnFloor(p) || !a->isOnNavMesh()) w.leftTheFloor = true;
            if (gameTime >= nextSample) {
                w.track.push_back(p);
                nextSample += 0.1f;
            }
            if (std::string(State(z)) == "Attack") {
                w.seconds = gameTime;
                break;
            }
        }
        Time::SetTimeScale(1);
        Object::Destroy(&z->gameObject());
        Object::Destroy(rig);
        Frames(1);
        return w;
    }
};

TEST_F(ZombieCorridorTest, TakesTheCornerOnTheMeshAtTheWalksSpeed) {
    Walk w = WalkTheCorner(1.0f);
    ASSERT_GT(w.seconds, 0) << "never came to attack";
    EXPECT_FALSE(w.leftTheFloor);
    ASSERT_GT(w.pathLength, 10.0f);
    // It stops to strike about 1.8 m short (the attack distance is measured to the rig's centre, 0.9 up).
    const float predicted = (w.pathLength - 1.8f) / 1.3f;
    EXPECT_NEAR(w.seconds, predicted, 0.15f * predicted) << "path " << w.pathLength;
    // It went round the corner, not along a straight line through the wall's place.
    bool nearCorner = false;
    for (const Vector3& p : w.track) nearCorner |= MxMath::FlatDistance(p, {0, 0, 9}) < 1.2f;
    EXPECT_TRUE(nearCorner);
}

TEST_F(ZombieCorridorTest, SlowMotionKeepsTheTrack) {
    Walk normal = WalkTheCorner(1.0f);
    Walk slow = WalkTheCorner(0.3f);
    ASSERT_GT(normal.seconds, 0);
    ASSERT_GT(slow.seconds, 0);
    EXPECT_NEAR(slow.seconds, normal.seconds, 0.1f * normal.seconds);
    EXPECT_FALSE(slow.leftTheFloor);
    // Sample for sample (every 0.1 s of game time) the two walks lie within a hand's breadth.
    size_t n = std::min(normal.track.size(), slow.track.size());
    ASSERT_GT(n, 20u);
    float worst = 0;
    for (size_t i = 0; i < n; ++i) worst = std::max(worst, Vector3::Distance(normal.track[i], slow.track[i]));
    EXPECT_LT(worst, 0.15f);
}

// A body built smaller or bigger takes shorter or longer strides, and its planted feet stay planted only if it
// travels that much slower or faster: the walk's 1.3 m/s times its scale, down the straight leg.
TEST_F(ZombieCorridorTest, ABodyBuiltSmallerOrBiggerWalksAtItsOwnStride) {
    for (float scale : {EnemyAnimatorController::minBodyScale, 1.0f, EnemyAnimatorController::maxBodyScale}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        Rig({0, 0, 9.5f});
        EnemyController* z = Zombie({0, 0, 0.5f});
        Frames(1);
        Anim(z)->SetBodyScale(scale);
        Frames(60);  // up to walking speed
        ASSERT_STREQ(State(z), "WalkToTarget");
        const Vector3 from = z->transform().position();
        Frames(120);
        ASSERT_STREQ(State(z), "WalkToTarget");
        const float speed = MxMath::FlatDistance(from, z->transform().position()) / 2.0f;
        EXPECT_NEAR(speed / scale, 1.3f, 0.03f);
        Object::Destroy(&z->gameObject());
        Object::Destroy(rig);
        Frames(1);
    }
}

}  // namespace bw::test

namespace bw::test {

TEST_F(ZombieTest, AControllerlessFigureTurnsInPlaceOnlyWhenFarOffAndStanding) {
    Floor({0, 0, 0}, 10, 10);
    Rig({0, 0, 3});
    struct Case {
        float rigYaw;  // where the player stands, seen from the figure facing +z
        bool rotate;
        bool turns;
    } cases[] = {{30, true, false}, {64, true, false}, {90, true, true}, {150, true, true}, {90, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rigYaw << " degrees off, turning " << (c.rotate ? "on" : "off"));
        GameObject* figure = GameObject::Create("Apparition");
        auto* steps = figure->AddComponent<ZombieSteps>();
        steps->RotateToLookAtPlayer = c.rotate;
        float r = c.rigYaw * 3.14159265f / 180.0f;
        MoveRig({3 * std::sin(r), 0, 3 * std::cos(r)});
        steps->ApplyLookAt(0.5f);
        float turned = Quaternion::Angle(figure->transform().rotation(), Quaternion::identity());
        if (c.turns) {
            EXPECT_GT(turned, 1.0f);
            // Toward the player, not away.
            EXPECT_LT(Vector3::Angle(figure->transform().forward(), rig->transform().position() - Vector3(0, 0.9f, 0)),
                      c.rigYaw);
        } else {
            EXPECT_EQ(turned, 0.0f);
        }
        Object::DestroyImmediate(figure);
    }
}

}  // namespace bw::test
