// The character capsule as the player's movement drives it: horizontal moves while grounded, gravity
// moves while not; step-down at ledges and ramps, resting height, overlap recovery, riding and pushes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/physics/PhysicsWorld.h"

namespace bw {
namespace {

constexpr float kDt = 0.02f;
constexpr float kHalf = 0.9f;  // the capsule: 1.8 tall, radius 0.3
constexpr float kRadius = 0.3f;
constexpr uint32_t kAll = 0xffffffffu;

ShapeDesc Box(Vector3 size, Vector3 center = {}) {
    ShapeDesc d;
    d.kind = ShapeKind::Box;
    d.size = size;
    d.center = center;
    return d;
}

// One small world per case: a capsule and what it walks on.
float kRestTolerance() { return 2e-3f; }

struct Rig {
    PhysicsWorld world;
    std::vector<ControllerHitData> hits;
    ControllerSettings settings;
    PhysCollider* cc = nullptr;
    CollisionFlags flags = CollisionFlags::Below;
    float fallTime = 0;

    Rig() {
        settings.height = 2 * kHalf;
        settings.radius = kRadius;
    }
    PhysCollider* StaticBox(Vector3 pos, Vector3 size) {
        return world.CreateCollider(Box(size), pos, Quaternion::identity(), Vector3::one(), 0, false);
    }
    // A mesh strip along z (x from -3 to 3) through the profile points (z, y), facing up.
    void Profile(std::initializer_list<std::pair<float, float>> zy) {
        auto mesh = std::make_shared<TriangleMeshData>();
        std::vector<std::pair<float, float>> pts(zy);
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            uint32_t b = uint32_t(mesh->vertices.size());
            auto [z0, y0] = pts[i];
            auto [z1, y1] = pts[i + 1];
            mesh->vertices.insert(mesh->vertices.end(), {{-3, y0, z0}, {3, y0, z0}, {3, y1, z1}, {-3, y1, z1}});
            mesh->indices.insert(mesh->indices.end(), {b, b + 2, b + 1, b, b + 3, b + 2});
        }
        ShapeDesc d;
        d.kind = ShapeKind::Mesh;
        d.mesh = mesh;
        world.CreateCollider(d, {}, Quaternion::identity(), Vector3::one(), 0, false);
    }
    void Place(Vector3 feet) {
        cc = world.CreateController(settings, feet + Vector3(0, kHalf + settings.skinWidth, 0), Quaternion::identity(),
                                    Vector3::one(), 8);
    }
    float Feet() const { return cc->position.y - kHalf; }
    // One frame of the player's movement: walk while grounded, fall under gravity (keeping the walk's
    // drift) while not. True when the frame ended grounded.
    bool Walk(Vector3 velocity, float dt = kDt) {
        Vector3 d;
        if (Any(flags & CollisionFlags::Below)) {
            fallTime = 0;
            d = velocity * dt;
        } else {
            fallTime += dt;
            d = Vector3(velocity.x * dt, -9.81f * fallTime * dt, velocity.z * dt);
        }
        flags = world.MoveController(cc, d, dt, hits).flags;
        return Any(flags & CollisionFlags::Below);
    }
    // Overlaps deeper than a centimetre with `other`.
    bool Overlaps(const PhysCollider* other) {
        std::vector<PhysCollider*> out;
        Vector3 up(0, kHalf - kRadius, 0);
        world.OverlapCapsule(cc->position + up, cc->position - up, kRadius - 0.01f, kAll,
                             QueryTriggerInteraction::Ignore, out);
        for (PhysCollider* c : out)
            if (c == other) return true;
        return false;
    }
};

TEST(Capsule, WalksOffLedgesUpToTheStepHeightGroundedAndFallsOffHigherOnes) {
    for (float speed : {1.0f, 2.5f})
        for (float ledge : {0.05f, 0.15f, 0.25f, 0.5f}) {
            SCOPED_TRACE("ledge " + std::to_string(ledge) + " at " + std::to_string(speed) + " m/s");
            Rig r;
            r.StaticBox({0, -0.5f, 0}, {40, 1, 40});
            r.StaticBox({0, ledge * 0.5f, -2}, {10, ledge, 6});  // the upper level ends at z = 1
            r.Place({0, ledge, 0});
            int airborne = 0;
            for (float z = 0; z < 2.5f; z += speed * kDt) airborne += !r.Walk({0, 0, speed});
            for (int i = 0; i < 60; ++i) r.Walk({});  // settle
            bool stepsDown = ledge <= r.settings.stepOffset;
            if (stepsDown) {
                EXPECT_EQ(airborne, 0);
            } else {
                EXPECT_GT(airborne, 0);
            }
            EXPECT_GT(r.cc->position.z, 2.0f);
            // Down on the lower floor, resting at the skin width.
            EXPECT_NEAR(r.Feet(), r.settings.skinWidth, 1e-3f);
        }
}

TEST(Capsule, ClimbsAFlightOfBoxStepsWithinTheStepHeight) {
    // A flight of box steps: the capsule first touches each riser's top edge with its rounded bottom, and
    // that contact's normal leans back as far as a steep slope does. Under a generous slope limit it reads as
    // walkable ground, yet the riser still blocks; the body must step up it all the same.
    for (float slope : {45.0f, 55.0f, 70.0f})
        for (float speed : {1.0f, 2.5f})
            for (float dt : {kDt, 1.0f / 60})
            for (float riser : {0.1f, 0.18f, 0.24f}) {
                SCOPED_TRACE("riser " + std::to_string(riser) + " at " + std::to_string(speed) + " m/s in frames of " +
                             std::to_string(dt) + " s, slope limit " + std::to_string(slope));
                Rig r;
                r.settings.slopeLimit = slope;
                r.StaticBox({0, -0.5f, 0}, {40, 1, 40});
                // Two 0.4 m treads from z = 1.2, then the top from z = 2.
                r.StaticBox({0, riser * 0.5f, 1.4f}, {4, riser, 0.4f});
                r.StaticBox({0, riser, 1.8f}, {4, 2 * riser, 0.4f});
                r.StaticBox({0, riser, 3.0f}, {4, 2 * riser, 2.0f});
                r.Place({0, 0, 0});
                int airborne = 0;
                for (int i = 0; i < int(3.0f / (speed * dt)); ++i) airborne += !r.Walk({0, 0, speed}, dt);
                for (int i = 0; i < 30; ++i) r.Walk({}, dt);
                EXPECT_GT(r.cc->position.z, 2.5f);
                EXPECT_NEAR(r.Feet(), 2 * riser + r.settings.skinWidth, 2e-3f);
                EXPECT_EQ(airborne, 0);
            }
}

TEST(Capsule, WalksUpAndDownRampsWithinTheSlopeLimitWithoutAFallingFrame) {
    for (float speed : {1.0f, 2.5f})
        for (float degrees : {10.0f, 20.0f, 40.0f, 60.0f})
            for (bool up : {true, false}) {
                SCOPED_TRACE(std::string(up ? "up " : "down ") + std::to_string(degrees) + " deg at " +
                             std::to_string(speed) + " m/s");
                Rig r;
                float rad = degrees * 3.14159265f / 180, run = 2.0f, top = run * std::tan(rad);
                // Flat to z = 1, the ramp to z = 3, flat again on top.
                r.Profile({{-6, 0}, {1, 0}, {1 + run, top}, {9, top}});
                r.Place(up ? Vector3(0, 0, 0) : Vector3(0, top, 1 + run + 1.5f));
                int airborne = 0;
                for (int i = 0; i < int(4.5f / (speed * kDt)); ++i) airborne += !r.Walk({0, 0, up ? speed : -speed});
                bool walkable = degrees <= r.settings.slopeLimit;
                if (walkable) {
                    EXPECT_EQ(airborne, 0);
                    // Got to the other end, standing at the skin width.
                    EXPECT_NEAR(r.Feet(), (up ? top : 0) + r.settings.skinWidth, 2e-3f);
                } else if (up) {
                    EXPECT_EQ(airborne, 0);  // stopped at the foot of it, on the floor
                    EXPECT_LT(r.cc->position.z, 1.0f);
                } else {
                    EXPECT_GT(airborne, 0);  // too steep to stand on: it falls down it
                }
            }
}

TEST(Capsule, RestsAtTheSkinWidthAfterLandingAndAfterHovering) {
    for (float skin : {0.01f, 0.08f})
        for (bool mesh : {false, true}) {
            SCOPED_TRACE("skin " + std::to_string(skin) + (mesh ? " on a mesh" : " on a box"));
            Rig r;
            r.settings.skinWidth = skin;
            if (mesh) r.Profile({{-20, 0}, {20, 0}});
            else r.StaticBox({0, -0.5f, 0}, {40, 1, 40});
            r.Place({0, 1.5f, 0});
            r.flags = CollisionFlags::None;
            for (int i = 0; i < 60; ++i) r.Walk({});
            EXPECT_NEAR(r.Feet(), skin, 1e-3f);
            EXPECT_TRUE(Any(r.flags & CollisionFlags::Below));
            // Lifted a little above its rest (a platform that dropped away, a teleport), it is not grounded
            // there, and the first walking move puts it back down.
            for (float hover : {0.005f, 0.02f, 0.05f, 0.085f}) {
                if (hover <= kRestTolerance()) continue;
                Vector3 at(r.cc->position.x, kHalf + skin + hover, 0);
                r.world.SetColliderPose(r.cc, at, Quaternion::identity(), Vector3::one());
                auto still = r.world.MoveController(r.cc, {0, 0, 0}, kDt, r.hits);
                (void)still;
                auto res = r.world.MoveController(r.cc, {0.02f, 0, 0}, kDt, r.hits);
                EXPECT_TRUE(Any(res.flags & CollisionFlags::Below)) << hover;
                EXPECT_NEAR(r.Feet(), skin, 1e-3f) << hover;
            }
            // Walking on, the height does not change at all.
            float y = r.cc->position.y;
            for (int i = 0; i < 50; ++i) {
                r.Walk({1, 0, 0.5f});
                ASSERT_EQ(r.cc->position.y, y);
                ASSERT_EQ(r.cc->controllerVelocity.y, 0.0f);
            }
        }
}

TEST(Capsule, GroundedOnlyWithinTheSkinWidth) {
    for (float gap : {0.0f, 0.03f, 0.085f}) {
        SCOPED_TRACE("gap " + std::to_string(gap));
        Rig r;
        r.StaticBox({0, -0.5f, 0}, {40, 1, 40});
        r.Place({0, gap, 0});
        // A tiny fall move: the capsule moves down by it and asks whether it stands.
        auto res = r.world.MoveController(r.cc, {0, -1e-4f, 0}, kDt, r.hits);
        EXPECT_EQ(Any(res.flags & CollisionFlags::Below), gap < 1e-3f);
    }
}

TEST(Capsule, StartedInsideAPillarItIsPushedOutAndNeverIntoAnotherWall) {
    for (bool wallBehind : {false, true}) {
        SCOPED_TRACE(wallBehind ? "wall behind" : "open floor");
        Rig r;
        r.StaticBox({0, -0.5f, 0}, {40, 1, 40});
        PhysCollider* pillar = r.StaticBox({0, 1.5f, 1}, {0.6f, 3, 0.6f});  // z 0.7 .. 1.3
        PhysCollider* wall = wallBehind ? r.StaticBox({0, 1.5f, 0.45f - 0.2f}, {4, 3, 0.2f}) : nullptr;  // face at 0.45
        r.Place({wallBehind ? 0.2f : 0.0f, 0, 0.9f});
        ASSERT_TRUE(r.Overlaps(pillar));
        float maxZ = -10;
        for (int i = 0; i < 150; ++i) {
            r.Walk({0, 0, 1});
            if (wall) {
                ASSERT_FALSE(r.Overlaps(wall)) << i;
            }
            maxZ = std::max(maxZ, r.cc->position.z);
        }
        EXPECT_FALSE(r.Overlaps(pillar));
        // It went round the pillar or stayed in front of it; it never walked through it.
        if (r.cc->position.z > 1.3f) {
            EXPECT_GT(std::fabs(r.cc->position.x), 0.3f + kRadius);
        }
        EXPECT_NEAR(r.Feet(), r.settings.skinWidth, 1e-3f);
        (void)maxZ;
    }
}

TEST(Capsule, RidesAPlatformThatRisesDescendsSlidesAndTurns) {
    // ScriptedSlide: the platform's own script carries its rider by setting his position (the game's moving
    // platforms do): the capsule must not be carried a second time.
    // Without moves: movement blocked (a cut-scene on a lift), the capsule still rides.
    enum Motion { Rise, Descend, Slide, Turn, ScriptedSlide };
    for (bool moves : {true, false})
    for (Motion m : {Rise, Descend, Slide, Turn, ScriptedSlide}) {
        SCOPED_TRACE("motion " + std::to_string(int(m)) + (moves ? " moving" : " blocked"));
        Rig r;
        r.StaticBox({0, -0.5f, 0}, {40, 1, 40});
        Vector3 start(0, 2, 0);
        PhysBody* body = r.world.CreateBody(BodyKind::Kinematic, 1, start, Quaternion::identity());
        PhysCollider* deck = r.world.CreateCollider(Box({3, 0.2f, 3}), start, Quaternion::identity(), Vector3::one(), 13, false);
        r.world.AttachCollider(deck, body, {}, Quaternion::identity());
        r.world.Step(kDt);
        const Vector3 offset(0.6f, 0, 0.4f);  // where the rider stands, from the deck's centre
        r.Place(start + offset + Vector3(0, 0.1f, 0));
        r.Walk({});
        ASSERT_TRUE(Any(r.flags & CollisionFlags::Below));
        float yawTotal = 0;
        Vector3 pos = start;
        float yaw = 0;
        for (int i = 1; i <= 60; ++i) {
            switch (m) {
                case Rise: pos.y += 1.0f * kDt; break;
                case Descend: pos.y -= 1.0f * kDt; break;
                case Slide:
                case ScriptedSlide: pos.x += 1.0f * kDt; break;
                case Turn: yaw += 60.0f * kDt; break;  // the rider's spot moves at about 0.75 m/s
            }
            Quaternion rot = Quaternion::Euler(0, yaw, 0);
            r.world.MoveBody(body, pos, rot);
            if (m == ScriptedSlide)  // the script moves its rider along with the platform, before the step
                r.world.SetColliderPose(r.cc, r.cc->position + Vector3(1.0f * kDt, 0, 0), Quaternion::identity(),
                                        Vector3::one());
            r.world.Step(kDt);
            // The step carries the capsule (so it rides even when nothing moves it); a move may follow.
            auto addYaw = [&](const Quaternion& q) {
                float turned;
                Vector3 axis;
                q.ToAngleAxis(turned, axis);
                yawTotal += axis.y < 0 ? -turned : turned;
            };
            for (const CarriedController& k : r.world.carriedControllers())
                if (k.controller == r.cc) addYaw(k.yaw);
            if (moves) {
                auto res = r.world.MoveController(r.cc, {}, kDt, r.hits);  // standing still on it
                ASSERT_TRUE(Any(res.flags & CollisionFlags::Below)) << i;
                addYaw(res.carriedYaw);
            }
            // Neither sinking into the deck nor left hovering, and standing on the same spot of it.
            float deckTop = pos.y + 0.1f;
            ASSERT_NEAR(r.Feet() - deckTop, r.settings.skinWidth, 2e-3f) << i;
            Vector3 spot = pos + rot * offset;
            ASSERT_NEAR(r.cc->position.x, spot.x, 2e-3f) << i;
            ASSERT_NEAR(r.cc->position.z, spot.z, 2e-3f) << i;
        }
        EXPECT_NEAR(yawTotal, m == Turn ? 72.0f : 0.0f, 0.05f);
    }
}

TEST(Capsule, AClosingDoorLeafPushesAStandingCapsuleOutOfItsWay) {
    // Standing still (moves of nothing) or blocked (no moves at all: the step pushes it).
    for (bool moves : {true, false}) {
        SCOPED_TRACE(moves ? "moving" : "blocked");
        Rig r;
        r.StaticBox({0, -0.5f, 0}, {40, 1, 40});
        r.Place({0, 0, 0});
        // The leaf: 1.4 m wide, hinged at z = -1, swinging shut about y through the capsule's spot.
        PhysBody* door = r.world.CreateBody(BodyKind::Kinematic, 1, {0, 1.1f, -1}, Quaternion::Euler(0, -90, 0));
        PhysCollider* leaf = r.world.CreateCollider(Box({0.05f, 2, 1.4f}, {0, 0, 0.7f}), {0, 1.1f, -1},
                                                    Quaternion::Euler(0, -90, 0), Vector3::one(), 17, false);
        r.world.AttachCollider(leaf, door, {}, Quaternion::identity());
        for (int i = 0; i <= 30; ++i) {
            r.world.MoveBody(door, {0, 1.1f, -1}, Quaternion::Euler(0, -90 + i * 3.0f, 0));
            r.world.Step(kDt);
            if (moves) {
                r.Walk({});
                ASSERT_TRUE(Any(r.flags & CollisionFlags::Below)) << i;
            }
            ASSERT_FALSE(r.Overlaps(leaf)) << i;
        }
        EXPECT_GT(r.cc->position.x, 0.025f + kRadius - 1e-3f);  // swept aside, to the leaf's closing side
        EXPECT_NEAR(r.Feet(), r.settings.skinWidth, 1e-3f);
    }
}

TEST(Capsule, ADescendingCeilingPushesItDownButNeverThroughTheFloor) {
    Rig r;
    r.StaticBox({0, -0.5f, 0}, {40, 1, 40});
    // In the air above the floor, further than a step: only the ceiling brings it down.
    r.Place({0, 0.6f - r.settings.skinWidth, 0});  // bottom 0.6 above the floor, head at 2.4
    float bottom = 2.45f;
    PhysBody* lid = r.world.CreateBody(BodyKind::Kinematic, 1, {0, bottom + 0.1f, 0}, Quaternion::identity());
    PhysCollider* slab = r.world.CreateCollider(Box({4, 0.2f, 4}), {0, bottom + 0.1f, 0}, Quaternion::identity(),
                                                Vector3::one(), 0, false);
    r.world.AttachCollider(slab, lid, {}, Quaternion::identity());
    // Down at 1 m/s until just enough room is left for the capsule and its skin.
    while (bottom > 2 * kHalf + 2 * r.settings.skinWidth + 0.02f) {
        bottom -= 1.0f * kDt;
        r.world.MoveBody(lid, {0, bottom + 0.1f, 0}, Quaternion::identity());
        r.world.Step(kDt);
        r.world.MoveController(r.cc, {}, kDt, r.hits);
        ASSERT_FALSE(r.Overlaps(slab)) << bottom;
        ASSERT_GE(r.Feet(), r.settings.skinWidth - 1e-3f) << bottom;
    }
    EXPECT_LT(r.cc->position.y + kHalf, bottom);
}

// A slab coming down to 1.0 m, lower than the capsule, with the capsule standing still under it: where
// the slab's edge is near, the capsule slips out sideways past it and is never entered; where it is not (a
// slab over the whole room), it stays on the floor, is reported squeezed, and is never pushed into the floor.
TEST(Capsule, SqueezedUnderADescendingSlabItSlipsOutPastTheNearEdgeOrReportsIt) {
    struct Case {
        const char* what;
        Vector3 slabSize;
        float standAt;  // the capsule's x; the slab is centred at x = 0
        bool escapes;
    } cases[] = {
        {"near the edge", {3, 0.2f, 3}, 1.2f, true},
        {"at the centre of a wide slab", {3, 0.2f, 3}, 0.0f, false},  // 1.5 + 0.3 to go: too far
        {"under a slab over the room", {40, 0.2f, 40}, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool moves : {true, false}) {  // standing still each frame, or not moved at all (the step pushes)
            Rig r;
            r.StaticBox({0, -0.5f, 0}, {40, 1, 40});
            r.Place({c.standAt, 0, 0});
            float bottom = 2.2f;
            PhysBody* lid = r.world.CreateBody(BodyKind::Kinematic, 1, {0, bottom + 0.1f, 0}, Quaternion::identity());
            PhysCollider* slab = r.world.CreateCollider(Box(c.slabSize), {0, bottom + 0.1f, 0}, Quaternion::identity(),
                                                        Vector3::one(), 0, false);
            r.world.AttachCollider(slab, lid, {}, Quaternion::identity());
            bool squeezed = false, everEntered = false;
            while (bottom > 1.0f) {
                bottom -= 1.0f * kDt;
                r.world.MoveBody(lid, {0, bottom + 0.1f, 0}, Quaternion::identity());
                r.world.Step(kDt);
                if (moves) squeezed = r.world.MoveController(r.cc, {}, kDt, r.hits).squeezed;
                else squeezed = r.cc->squeezed;
                everEntered = everEntered || r.Overlaps(slab);
                ASSERT_GE(r.Feet(), r.settings.skinWidth - 1e-3f) << bottom;
            }
            if (c.escapes) {
                EXPECT_FALSE(everEntered) << moves;
                EXPECT_FALSE(squeezed) << moves;
                EXPECT_GE(r.cc->position.x, c.slabSize.x * 0.5f + kRadius - 1e-3f) << moves;
            } else {
                EXPECT_TRUE(squeezed) << moves;
                EXPECT_NEAR(r.cc->position.x, c.standAt, 1e-3f) << moves;
            }
        }
    }
}

// Pressed by a pillar against a wall behind it: the push straight out of the pillar is shut, so the capsule
// leaves along the wall, the short way round the pillar, and ends in neither.
TEST(Capsule, APushOutThatAWallShutsLeavesAlongTheWall) {
    Rig r;
    r.StaticBox({0, -0.5f, 0}, {40, 1, 40});
    PhysCollider* wall = r.StaticBox({-0.35f - 0.1f, 1.5f, 0}, {0.2f, 3, 10});  // face at x = -0.35
    r.Place({0, 0, 0.1f});
    // A pillar 0.6 wide along z (z -0.3 .. 0.3), its face 0.1 into the capsule from +x.
    PhysBody* mover = r.world.CreateBody(BodyKind::Kinematic, 1, {0.6f, 1.5f, 0}, Quaternion::identity());
    PhysCollider* pillar = r.world.CreateCollider(Box({0.8f, 3, 0.6f}), {0.6f, 1.5f, 0}, Quaternion::identity(),
                                                  Vector3::one(), 0, false);
    r.world.AttachCollider(pillar, mover, {}, Quaternion::identity());
    r.world.MoveBody(mover, {0.6f - 0.001f, 1.5f, 0}, Quaternion::identity());  // moved: it closed into us
    r.world.Step(kDt);
    auto res = r.world.MoveController(r.cc, {}, kDt, r.hits);
    EXPECT_FALSE(res.squeezed);
    EXPECT_FALSE(r.Overlaps(pillar));
    EXPECT_FALSE(r.Overlaps(wall));
    EXPECT_GT(r.cc->position.z, 0.3f + kRadius - 1e-3f);  // out past the pillar's near edge (+z)
    EXPECT_NEAR(r.Feet(), r.settings.skinWidth, 1e-3f);
}

}  // namespace
}  // namespace bw
