// The Bullet-backed world on its own: capsule motion, trigger and contact pairs, queries, refused input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/physics/PhysicsLog.h"
#include "engine/physics/PhysicsWorld.h"

namespace bw {
namespace {

// The time step given to both Step and MoveController. Speeds follow from it: a move of 0.03 per
// call is 1.5 m/s.
constexpr float kDt = 0.02f;
// A mask with the bits of all 32 layers set.
constexpr uint32_t kAll = 0xffffffffu;

// The size is the full extent, and the centre is an offset from the collider's own position.
// Fields not set here keep the defaults of ShapeDesc.
ShapeDesc Box(Vector3 size, Vector3 center = {}) {
    ShapeDesc d;
    d.kind = ShapeKind::Box;
    d.size = size;
    d.center = center;
    return d;
}

ShapeDesc Sphere(float r) {
    ShapeDesc d;
    d.kind = ShapeKind::Sphere;
    d.radius = r;
    return d;
}

// gtest builds a new fixture for each test, so each starts with an empty world. Tests that loop
// over cases create a further world per case and use only hits from here.
struct WorldFixture : ::testing::Test {
    PhysicsWorld world;
    // Filled by MoveController. It is a member so that tests which do not look at the hits need no
    // buffer of their own.
    std::vector<ControllerHitData> hits;

    PhysCollider* StaticBox(Vector3 pos, Vector3 size, int layer = 0) {
        // No body is attached, and the last argument makes it a solid collider, not a trigger.
        return world.CreateCollider(Box(size), pos, Quaternion::identity(), Vector3::one(), layer, false);
    }
    PhysCollider* Floor() { return StaticBox({0, -0.5f, 0}, {40, 1, 40}); }
    // Height and radius are overwritten whatever the caller passes; other settings, such as the
    // skin width, are kept. The position is the capsule's centre, which is also what RestY gives:
    // 0.9 above the floor plus the skin.
    PhysCollider* Capsule(Vector3 pos, ControllerSettings s = {}) {
        s.height = 1.8f;
        s.radius = 0.3f;
        return world.CreateController(s, pos, Quaternion::identity(), Vector3::one(), 8);
    }
    // Feet of a 1.8 capsule resting at the skin gap.
    static float RestY(const ControllerSettings& s = {}) { return 0.9f + s.skinWidth; }

    // Counts the events of one phase. Leaving out the trigger, or passing null, counts them for
    // all triggers together.
    int Count(const std::vector<TriggerEvent>& ev, PairPhase ph, PhysCollider* trigger = nullptr) {
        int n = 0;
        for (auto& e : ev)
            if (e.phase == ph && (!trigger || e.trigger == trigger)) ++n;
        return n;
    }
};

// ---------------------------------------------------------------- character capsule

TEST_F(WorldFixture, CapsuleClimbsLowStepsAndStopsAtHighOnes) {
    struct Case {
        float step;
        bool climbs;
    };
    // Neither case sets a step offset, so the two heights bracket the default limit: 0.2 is still
    // climbed, 0.3 is not.
    for (Case k : {Case{0.2f, true}, Case{0.3f, false}}) {
        SCOPED_TRACE("step " + std::to_string(k.step));
        PhysicsWorld w;
        w.CreateCollider(Box({40, 1, 40}), {0, -0.5f, 0}, Quaternion::identity(), Vector3::one(), 0, false);
        // The step's face is at z = 1.
        w.CreateCollider(Box({4, k.step, 4}), {0, k.step * 0.5f, 3}, Quaternion::identity(), Vector3::one(), 0, false);
        ControllerSettings s;
        s.height = 1.8f;
        s.radius = 0.3f;
        PhysCollider* cc = w.CreateController(s, {0, RestY(s), 0}, Quaternion::identity(), Vector3::one(), 8);
        // 60 moves of 0.05 ask for 3 m. The step runs from z 1 to 5, so a capsule that gets up is
        // still standing on it at the end.
        for (int i = 0; i < 60; ++i) w.MoveController(cc, {0, -0.05f, 0.05f}, kDt, hits);
        if (k.climbs) {
            // Well past the face at z 1, so the whole capsule is on the step and not caught on its
            // edge.
            EXPECT_GT(cc->position.z, 2.0f);
            // Standing on the step: the feet within the skin gap above its top.
            float feet = cc->position.y - 0.9f;
            // For the step of 0.2 the feet must lie between 0.2 and 0.2 plus the skin, with 1 mm
            // of tolerance on both sides.
            EXPECT_GE(feet, k.step - 1e-3f);
            EXPECT_LE(feet, k.step + s.skinWidth + 1e-3f);
        } else {
            // The front of the capsule may not pass the face: 1.0 minus the radius of 0.3, with 1
            // cm to spare. The unchanged height below shows that it did not ride up either.
            EXPECT_LT(cc->position.z, 1.0f - 0.3f + 0.01f);
            EXPECT_NEAR(cc->position.y, RestY(s), 1e-4f);
        }
    }
}

// Only the part of the move that points into the wall may be lost. The sideways part must be kept
// in full, and the height must not change at all.
TEST_F(WorldFixture, CapsuleSlidesAlongAWallItWalksInto) {
    Floor();
    PhysCollider* wall = StaticBox({0, 1, 2}, {20, 2, 0.2f});  // face at z = 1.9
    PhysCollider* cc = Capsule({0, RestY(), 0});
    CollisionFlags flags = CollisionFlags::None;
    bool sawWall = false;
    for (int i = 0; i < 40; ++i) {
        // 45 degrees into the wall.
        flags = world.MoveController(cc, {0.05f, 0, 0.05f}, kDt, hits).flags;
        for (auto& h : hits)
            if (h.collider == wall) {
                sawWall = true;
                EXPECT_NEAR(h.normal.z, -1.0f, 1e-3f);
                // The direction at 45 degrees has a z of about 0.71, which leaves room above the
                // bound.
                EXPECT_GT(h.moveDirection.z, 0.5f);
            }
    }
    EXPECT_TRUE(sawWall);
    EXPECT_TRUE(Any(flags & CollisionFlags::Sides));
    // Held off the wall by radius + skin, and still travelling sideways at full speed along it.
    EXPECT_NEAR(cc->position.z, 1.9f - 0.3f - 0.08f, 0.01f);
    // 40 moves of 0.05 along x make 2.0 m at most, so hardly anything may be lost to the wall.
    EXPECT_GT(cc->position.x, 1.9f);
    EXPECT_EQ(cc->position.y, RestY());
}

// Landing, walking and standing are repeated on three kinds of floor. Seams between boxes and
// edges between triangles must feel like one flat surface, so after landing the height is compared
// exactly.
TEST_F(WorldFixture, CapsuleOnFlatFloorIsGroundedWithExactlyZeroVerticalVelocity) {
    // Floors as the levels build them: one box, a row of boxes with seams, a triangle mesh.
    enum Kind { OneBox, BoxSeams, Mesh };
    for (Kind kind : {OneBox, BoxSeams, Mesh}) {
        SCOPED_TRACE("floor kind " + std::to_string(int(kind)));
        PhysicsWorld w;
        if (kind == OneBox) {
            w.CreateCollider(Box({40, 1, 40}), {0, -0.5f, 0}, Quaternion::identity(), Vector3::one(), 0, false);
        } else if (kind == BoxSeams) {
            // Twenty boxes, each 1 m wide, with centres from -9.5 to 9.5. They cover x from -10 to
            // 10 with a seam at each whole metre.
            for (int i = 0; i < 20; ++i)
                w.CreateCollider(Box({1, 1, 40}), {-10 + float(i) + 0.5f, -0.5f, 0}, Quaternion::identity(),
                                 Vector3::one(), 0, false);
        } else {
            // Ten by ten squares of 2 m, covering -10 to 10 on both axes. Each square brings its
            // own four corners, so neighbours share positions but no indices.
            auto mesh = std::make_shared<TriangleMeshData>();
            for (int i = 0; i < 10; ++i)
                for (int j = 0; j < 10; ++j) {
                    // Index of this square's first corner. It must be read before the four new
                    // vertices are added.
                    uint32_t b = uint32_t(mesh->vertices.size());
                    float x = -10 + float(i) * 2, z = -10 + float(j) * 2;
                    mesh->vertices.insert(mesh->vertices.end(), {{x, 0, z}, {x + 2, 0, z}, {x + 2, 0, z + 2}, {x, 0, z + 2}});
                    // Two triangles per square, wound so that they face up, in the same order as
                    // the ground mesh in RaysHitStaticTriangleMeshes.
                    mesh->indices.insert(mesh->indices.end(), {b, b + 2, b + 1, b, b + 3, b + 2});
                }
            ShapeDesc d;
            d.kind = ShapeKind::Mesh;
            d.mesh = mesh;
            w.CreateCollider(d, {}, Quaternion::identity(), Vector3::one(), 0, false);
        }
        ControllerSettings s;
        s.height = 1.8f;
        s.radius = 0.3f;
        PhysCollider* cc = w.CreateController(s, {0.1f, RestY() + 0.5f, 0.1f}, Quaternion::identity(), Vector3::one(), 8);
        // The capsule starts 0.5 above its resting height, and these moves ask for 5 m downward.
        for (int i = 0; i < 50; ++i) w.MoveController(cc, {0, -0.1f, 0}, kDt, hits);  // land first
        // The height after landing may differ slightly from the computed one. What counts from
        // here on is that it does not change again.
        float y = cc->position.y;
        EXPECT_NEAR(y, RestY(), 2e-3f);
        // The first half walks to about (3.1, 4.1), the second to about (-1.9, 5.1). That crosses
        // several seams in both directions and stays on each of the floors.
        for (int i = 0; i < 200; ++i) {
            // Walking with the game's constant fall displacement, then without it.
            Vector3 d = i < 100 ? Vector3(0.03f, -0.2f, 0.04f) : Vector3(-0.05f, 0, 0.01f);
            auto r = w.MoveController(cc, d, kDt, hits);
            // Must hold in the second half too, where the move has no downward part: the floor is
            // found by being near it, not only by running into it.
            ASSERT_TRUE(Any(r.flags & CollisionFlags::Below)) << i;
            ASSERT_EQ(cc->controllerVelocity.y, 0.0f) << i;
            ASSERT_EQ(cc->position.y, y) << i;
            // The two speeds along x are 1.5 and 2.5 m/s. Falling below 0.5 would mean that the
            // capsule had caught on a seam.
            ASSERT_GT(std::fabs(cc->controllerVelocity.x), 0.5f);
        }
        // Standing still, the capsule keeps reporting the floor under it, normal up toward the capsule.
        w.Step(kDt);
        // The first step begins the pair with an Enter. A second one is needed for the Stay that
        // the loop below looks for.
        w.Step(kDt);
        bool floorContact = false;
        for (const CollisionEvent& e : w.collisionEvents()) {
            // The capsule can be on either side of the pair, and pairs without contact points have
            // no normal to read.
            if (e.phase != PairPhase::Stay || (e.a != cc && e.b != cc) || e.contactCount == 0) continue;
            // An event does not carry its contacts itself: firstContact and contactCount mark its
            // range in the list shared by the step.
            Vector3 n = w.contacts()[e.firstContact].normal;  // toward e.a
            // Turned round when the capsule is the other side, so that up always means toward the
            // capsule.
            if (e.a != cc) n = -n;
            floorContact |= n.y > 0.99f;
        }
        EXPECT_TRUE(floorContact);
    }
}

TEST_F(WorldFixture, CapsuleWalksUpRampsWithinTheSlopeLimitOnly) {
    struct Case {
        float degrees;
        bool climbs;
    };
    // The slope limit is left at its default, which must lie between 40 and 50 degrees for these
    // cases to pass.
    for (Case k : {Case{20, true}, Case{40, true}, Case{50, false}, Case{60, false}}) {
        SCOPED_TRACE("ramp " + std::to_string(k.degrees));
        PhysicsWorld w;
        w.CreateCollider(Box({40, 1, 40}), {0, -0.5f, 0}, Quaternion::identity(), Vector3::one(), 0, false);
        // A 6 m slab rising toward +z from z = 1.
        float rad = k.degrees * 3.14159265f / 180, len = 6;
        // The centre is half a length up the slope from z 1, lowered by half the thickness so that
        // the top surface starts near floor level. For 20 degrees that gives about y 0.98 and z
        // 3.82.
        Vector3 c(0, std::sin(rad) * len / 2 - 0.05f, 1 + std::cos(rad) * len / 2);
        // The negative angle about x lifts the end toward +z.
        w.CreateCollider(Box({4, 0.1f, len}), c, Quaternion::Euler(-k.degrees, 0, 0), Vector3::one(), 0, false);
        ControllerSettings s;
        s.height = 1.8f;
        s.radius = 0.3f;
        PhysCollider* cc = w.CreateController(s, {0, RestY(), 0}, Quaternion::identity(), Vector3::one(), 8);
        // 3 m of forward motion in total, starting 1 m before the ramp. The constant push down
        // must neither stop the climb nor let a steep ramp be crept up.
        for (int i = 0; i < 60; ++i) w.MoveController(cc, {0, -0.2f, 0.05f}, kDt, hits);
        if (k.climbs) {
            EXPECT_GT(cc->position.z, 2.0f);
            EXPECT_GT(cc->position.y, RestY() + 0.5f);
        } else {
            EXPECT_LT(cc->position.z, 1.0f);
            // Exactly the starting height: on a ramp that is too steep the capsule may not gain
            // even a fraction.
            EXPECT_EQ(cc->position.y, RestY());
        }
    }
}

// Two walls and the floor hold the capsule at the same time, then a ceiling stops it from above.
// The flags must name just the sides that were touched.
TEST_F(WorldFixture, CapsuleStopsInCornersAndUnderCeilingsWithTheRightFlags) {
    Floor();
    // Both walls are 0.2 thick and centred at 2, so their inner faces are at 1.9 on z and on x.
    StaticBox({0, 2, 2}, {10, 4, 0.2f});
    StaticBox({2, 2, 0}, {0.2f, 4, 10});
    StaticBox({-6, 2.2f, 0}, {10, 0.2f, 10});  // ceiling underside at 2.1
    PhysCollider* cc = Capsule({0, RestY(), 0});
    CollisionFlags f = CollisionFlags::None;
    // 5 m are asked for on each axis but only 1.52 are free, so most of the moves are made with
    // the capsule already in the corner.
    for (int i = 0; i < 100; ++i) f = world.MoveController(cc, {0.05f, -0.2f, 0.05f}, kDt, hits).flags;
    // Compared for equality, so a stray Above would fail as well.
    EXPECT_EQ(f, CollisionFlags::Sides | CollisionFlags::Below);
    // 0.38 is the radius of 0.3 plus the skin of 0.08.
    EXPECT_NEAR(cc->position.x, 1.9f - 0.38f, 0.01f);
    EXPECT_NEAR(cc->position.z, 1.9f - 0.38f, 0.01f);
    EXPECT_EQ(cc->controllerVelocity.sqrMagnitude(), 0.0f);  // no jitter in the corner
    // Set down under the ceiling, away from both walls. The top of the capsule is then at 1.88,
    // which leaves 0.14 to rise before the skin gap is reached.
    world.SetColliderPose(cc, {-6, RestY(), 0}, Quaternion::identity(), Vector3::one());
    f = world.MoveController(cc, {0, 0.5f, 0}, kDt, hits).flags;
    EXPECT_TRUE(Any(f & CollisionFlags::Above));
    // The top stops one skin width below the ceiling's underside: 2.1 - 0.08 = 2.02.
    EXPECT_NEAR(cc->position.y + 0.9f, 2.1f - 0.08f, 0.01f);
}

// ---------------------------------------------------------------- triggers

TEST_F(WorldFixture, TwoCollidersEnterATriggerAndOneLeaves) {
    PhysCollider* trig =
        world.CreateCollider(Box({2, 2, 2}), {0, 0, 0}, Quaternion::identity(), Vector3::one(), 0, true);
    // Both spheres start 5 m out, while the trigger reaches only 1 m from its centre.
    PhysCollider* a = world.CreateCollider(Sphere(0.25f), {-5, 0, 0}, Quaternion::identity(), Vector3::one(), 8, false);
    PhysCollider* b = world.CreateCollider(Sphere(0.25f), {5, 0, 0}, Quaternion::identity(), Vector3::one(), 8, false);
    // Totals over the whole test. The world's event list is read after each step and added up
    // here.
    int enters = 0, exits = 0, stays = 0;
    auto step = [&] {
        world.Step(kDt);
        for (auto& e : world.triggerEvents()) {
            EXPECT_EQ(e.trigger, trig);
            if (e.phase == PairPhase::Enter) ++enters;
            if (e.phase == PairPhase::Exit) ++exits;
            if (e.phase == PairPhase::Stay) ++stays;
        }
    };
    step();
    EXPECT_EQ(enters, 0);  // static partners far away
    // The spheres are 1 m apart with a radius of 0.25, so they are in the trigger together without
    // touching each other.
    world.SetColliderPose(a, {0.5f, 0, 0}, Quaternion::identity(), Vector3::one());
    world.SetColliderPose(b, {-0.5f, 0, 0}, Quaternion::identity(), Vector3::one());
    step();
    EXPECT_EQ(enters, 2);
    // The step that reports an Enter does not report a Stay for the same pair.
    EXPECT_EQ(stays, 0);
    for (int i = 0; i < 3; ++i) step();
    EXPECT_EQ(enters, 2);
    EXPECT_EQ(stays, 6);  // once per pair per step
    world.SetColliderPose(b, {-5, 0, 0}, Quaternion::identity(), Vector3::one());
    step();
    EXPECT_EQ(exits, 1);
    // Six from before plus one from a. The pair that ends gives its Exit and no Stay in that step.
    EXPECT_EQ(stays, 7);  // a stays
    step();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(enters, 2);
    EXPECT_EQ(stays, 8);
}

TEST_F(WorldFixture, TeleportGivesExitAndEnterOnTheNextStep) {
    Floor();
    // Zone A covers x from -2 to 2 and zone B from 18 to 22, so no position is inside both.
    PhysCollider* zoneA = world.CreateCollider(Box({4, 4, 4}), {0, 2, 0}, Quaternion::identity(), Vector3::one(), 2, true);
    PhysCollider* zoneB = world.CreateCollider(Box({4, 4, 4}), {20, 2, 0}, Quaternion::identity(), Vector3::one(), 2, true);
    PhysCollider* cc = Capsule({0, RestY(), 0});
    world.Step(kDt);
    EXPECT_EQ(Count(world.triggerEvents(), PairPhase::Enter, zoneA), 1);
    world.SetColliderPose(cc, {20, RestY(), 0}, Quaternion::identity(), Vector3::one());
    world.Step(kDt);
    EXPECT_EQ(Count(world.triggerEvents(), PairPhase::Exit, zoneA), 1);
    EXPECT_EQ(Count(world.triggerEvents(), PairPhase::Enter, zoneB), 1);
    // Exactly one Exit and one Enter: no Stay for the old zone, and nothing for the stretch
    // between the two.
    EXPECT_EQ(world.triggerEvents().size(), 2u);
}

// A pair can also end without a step, when one side is disabled or destroyed. Such endings go to
// droppedTriggerPairs at once and must not appear again in the next step's events.
TEST_F(WorldFixture, DisabledOrDestroyedCollidersEndTheirPairsAtOnceAndReenter) {
    PhysCollider* trig = world.CreateCollider(Box({2, 2, 2}), {}, Quaternion::identity(), Vector3::one(), 0, true);
    PhysCollider* a = world.CreateCollider(Sphere(0.25f), {5, 0, 0}, Quaternion::identity(), Vector3::one(), 8, false);
    // Created outside and then moved in by code. Level colliders that were never moved give a
    // trigger no Enter, as the test with the 50 boxes shows.
    world.SetColliderPose(a, {0, 0, 0}, Quaternion::identity(), Vector3::one());
    world.Step(kDt);
    ASSERT_EQ(Count(world.triggerEvents(), PairPhase::Enter), 1);
    // True if the list holds exactly one Exit for this trigger and this partner. It also empties
    // the list, so each call sees only what was dropped since the last one. The pointers are
    // compared and not followed, which makes it usable after DestroyCollider.
    auto ended = [&](PhysCollider* t, PhysCollider* o) {
        auto& d = world.droppedTriggerPairs();
        bool ok = d.size() == 1 && d[0].phase == PairPhase::Exit && d[0].trigger == t && d[0].other == o;
        d.clear();
        return ok;
    };
    world.SetColliderEnabled(a, false);
    // Checked before the next Step, so the entry must come from the SetColliderEnabled call
    // itself.
    EXPECT_TRUE(ended(trig, a));
    world.Step(kDt);
    EXPECT_TRUE(world.triggerEvents().empty());  // ended once, not again at the step
    world.SetColliderEnabled(a, true);
    world.Step(kDt);
    // Nothing has moved since; being enabled again is enough to make the overlap count as new.
    EXPECT_EQ(Count(world.triggerEvents(), PairPhase::Enter), 1);
    // The same from the other side: switching off the trigger also drops the pair, with trigger
    // and partner in the same roles.
    world.SetColliderEnabled(trig, false);
    EXPECT_TRUE(ended(trig, a));
    world.Step(kDt);
    EXPECT_TRUE(world.triggerEvents().empty());
    world.SetColliderEnabled(trig, true);
    world.Step(kDt);
    EXPECT_EQ(Count(world.triggerEvents(), PairPhase::Enter), 1);
    world.DestroyCollider(a);
    EXPECT_TRUE(ended(trig, a));
    world.Step(kDt);
    EXPECT_TRUE(world.triggerEvents().empty());
    // No late entry may arrive after the list was emptied above.
    EXPECT_TRUE(world.droppedTriggerPairs().empty());
}

// A volume placed by code must behave like one that was there from the start: no events for the
// level around it, and no extra pair tests. The cost is checked as a count, so the result does not
// depend on the machine's speed.
TEST_F(WorldFixture, AVolumeMovedByCodeIgnoresTheLevelAndCostsNoMoreThanOneNeverMoved) {
    // Ten columns with x from -9 to 9 and five rows with z from -4 to 4, all within the 30 m
    // volume.
    for (int i = 0; i < 50; ++i)
        StaticBox({float(i % 10) * 2 - 9, 1, float(i / 10) * 2 - 4}, {0.2f, 2, 1.5f});
    PhysCollider* placed = world.CreateCollider(Box({30, 4, 30}), {0, 2, 0}, Quaternion::identity(), Vector3::one(), 2, true);
    world.Step(kDt);
    // The cost of a volume created in place, kept as the measure for the one that is moved there.
    int costNeverMoved = world.lastTriggerPairTests();
    world.DestroyCollider(placed);
    // Starts 100 m away and goes through one step there, so moving it in is a real change of pose
    // for the world.
    PhysCollider* moved = world.CreateCollider(Box({30, 4, 30}), {100, 2, 0}, Quaternion::identity(), Vector3::one(), 2, true);
    world.Step(kDt);
    world.SetColliderPose(moved, {0, 2, 0}, Quaternion::identity(), Vector3::one());
    int enters = 0;
    // Several steps, because boxes wrongly taken as partners might be reported only later, and the
    // cost must also have settled.
    for (int i = 0; i < 5; ++i) {
        world.Step(kDt);
        enters += Count(world.triggerEvents(), PairPhase::Enter);
    }
    EXPECT_EQ(enters, 0);
    EXPECT_EQ(world.lastTriggerPairTests(), costNeverMoved);
    // It still notices the player walking in.
    PhysCollider* cc = Capsule({0, 1, 0.9f});
    world.Step(kDt);
    EXPECT_EQ(Count(world.triggerEvents(), PairPhase::Enter, moved), 1);
    // One visitor adds one pair test, whatever the number of boxes in the volume.
    EXPECT_EQ(world.lastTriggerPairTests(), costNeverMoved + 1);
    (void)cc;
}

// Two spheres that differ only in layer are moved into the same spot in a zone. The table must let
// just one of them through.
TEST_F(WorldFixture, LayerTableFiltersTriggerPairs) {
    std::string err;
    // Replaces the world's layer table with the shipped one. On failure err says why and is
    // printed with the check.
    ASSERT_TRUE(world.layers().LoadFile(std::string(BW_SOURCE_DIR) + "/content/physics.json", err)) << err;
    int ignoreRaycast = world.layers().NameToLayer("Ignore Raycast");
    int player = world.layers().NameToLayer("Player");
    int zombie = world.layers().NameToLayer("Zombie");
    ASSERT_GE(ignoreRaycast, 0);
    world.CreateCollider(Box({4, 4, 4}), {}, Quaternion::identity(), Vector3::one(), ignoreRaycast, true);
    PhysCollider* p = world.CreateCollider(Sphere(0.3f), {9, 0, 0}, Quaternion::identity(), Vector3::one(), player, false);
    PhysCollider* z = world.CreateCollider(Sphere(0.3f), {9, 0, 0}, Quaternion::identity(), Vector3::one(), zombie, false);
    // Both start at x 9, outside the zone, and are moved in by code so that they count as
    // visitors.
    world.SetColliderPose(p, {}, Quaternion::identity(), Vector3::one());
    world.SetColliderPose(z, {}, Quaternion::identity(), Vector3::one());
    world.Step(kDt);
    // A size of one also rules out an event between the two spheres, which are in the same place
    // but are not triggers.
    ASSERT_EQ(world.triggerEvents().size(), 1u);  // zone volumes count only the player
    EXPECT_EQ(world.triggerEvents()[0].other, p);
}

// Each bad text must be refused with a message that helps to find the mistake, and the table
// loaded before must go on working.
TEST(LayerTable, MalformedFilesAreRejectedWithTheFileNamedAndTheTableKept) {
    struct Case {
        const char* text;
        // A part of the expected message: the missing key, the offending name, or the name
        // together with the value and its permitted range.
        const char* mentions;
    };
    const Case cases[] = {
        {"not json", "physics.json"},
        {R"({"collide": {}})", "layers"},
        {R"({"layers": {"A": 0, "B": 0}, "collide": {}})", "share an index"},
        {R"({"layers": {"A": 40}, "collide": {}})", "A: 40 is outside [0, 31]"},
        {R"({"layers": {"A": 0}, "collide": {"A": ["Nope"]}})", "Nope"},
        {R"({"layers": {"A": 0}, "collide": {"Ghost": []}})", "Ghost"},
    };
    // One table for all cases. A failed load that changed it would also upset the cases after it.
    LayerCollisionTable t;
    std::string err;
    // A small valid table with layer A at 0 and B at 3, where A collides with B. The checks in the
    // loop look for just these entries.
    ASSERT_TRUE(t.LoadJson(R"({"layers": {"A": 0, "B": 3}, "collide": {"A": ["B"]}})", "physics.json", err)) << err;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_FALSE(t.LoadJson(k.text, "physics.json", err));
        EXPECT_NE(err.find("physics.json"), std::string::npos) << err;
        EXPECT_NE(err.find(k.mentions), std::string::npos) << err;
        // The good table is untouched.
        EXPECT_TRUE(t.Collides(0, 3));
        // A lists only B, so A does not collide with itself: a layer has to be named to be met.
        EXPECT_FALSE(t.Collides(0, 0));
        EXPECT_EQ(t.NameToLayer("B"), 3);
    }
    // The shipped table: the player walks into doors but not into interaction targets; triggers on the
    // zone layer meet only the player.
    ASSERT_TRUE(t.LoadFile(std::string(BW_SOURCE_DIR) + "/content/physics.json", err)) << err;
    // Looked up again after the load, since the index comes from the new table.
    int player = t.NameToLayer("Player");
    EXPECT_TRUE(t.Collides(player, t.NameToLayer("Door")));
    EXPECT_TRUE(t.Collides(player, t.NameToLayer("Default")));
    EXPECT_FALSE(t.Collides(player, t.NameToLayer("InteractionPoint")));
    EXPECT_FALSE(t.Collides(player, t.NameToLayer("Head")));
    EXPECT_FALSE(t.Collides(t.NameToLayer("Ignore Raycast"), t.NameToLayer("Zombie")));
    EXPECT_TRUE(t.Collides(t.NameToLayer("Zombie"), t.NameToLayer("Door")));
}

// ---------------------------------------------------------------- collisions

TEST_F(WorldFixture, KinematicDoorLeafClosingOnTheCapsuleGivesEnterThenStay) {
    Floor();
    PhysCollider* cc = Capsule({0, RestY(), 0});
    // The leaf: 1.4 m wide, hinged at z = -1, swinging shut about y through the capsule's spot.
    PhysBody* door = world.CreateBody(BodyKind::Kinematic, 1, {0, 1, -1}, Quaternion::Euler(0, -90, 0));
    // The shape is offset by 0.7 along z, so the collider's origin is at the hinge and the 1.4 m
    // leaf extends from there. It is created in the same pose as the body.
    PhysCollider* leaf = world.CreateCollider(Box({0.05f, 2, 1.4f}, {0, 0, 0.7f}), {0, 1, -1},
                                              Quaternion::Euler(0, -90, 0), Vector3::one(), 17, false);
    // Attached without an offset, so the leaf takes the body's pose and turns about the hinge.
    world.AttachCollider(leaf, door, {}, Quaternion::identity());
    std::vector<PairPhase> phases;
    for (int i = 0; i <= 30; ++i) {
        float yaw = -90 + i * 3.0f;  // ends at 0: the leaf along +z, right through the capsule
        // The new pose is given before the step, and the pair events of that step then belong to
        // this angle.
        world.MoveBody(door, {0, 1, -1}, Quaternion::Euler(0, yaw, 0));
        world.Step(kDt);
        for (auto& e : world.collisionEvents())
            if ((e.a == leaf && e.b == cc) || (e.a == cc && e.b == leaf)) {
                phases.push_back(e.phase);
                // An Exit comes without contacts, so only Enter and Stay are checked for them.
                if (e.phase != PairPhase::Exit) {
                    EXPECT_GT(e.contactCount, 0u);
                }
            }
    }
    // Must be fatal: the two lines below read the first and second entries.
    ASSERT_GE(phases.size(), 2u);
    EXPECT_EQ(phases[0], PairPhase::Enter);
    EXPECT_EQ(phases[1], PairPhase::Stay);
}

// Checks the sign conventions of a raw collision event, which differ from those of the hooks: here
// one event describes both sides, with an order fixed by id.
TEST_F(WorldFixture, DynamicBrickLandsWithUpwardNormalAndImpactVelocity) {
    // Must be created before the brick, because the lower id makes it side a.
    PhysCollider* floor = Floor();
    PhysBody* brick = world.CreateBody(BodyKind::Dynamic, 2, {0, 2, 0}, Quaternion::identity());
    PhysCollider* bc = world.CreateCollider(Box({0.4f, 0.2f, 0.2f}), {0, 2, 0}, Quaternion::identity(), Vector3::one(), 0, false);
    world.AttachCollider(bc, brick, {}, Quaternion::identity());
    bool entered = false;
    // Stops at the first Enter. The limit of 100 steps, or 2 seconds, keeps a brick that misses
    // the floor from looping on.
    for (int i = 0; i < 100 && !entered; ++i) {
        world.Step(kDt);
        for (auto& e : world.collisionEvents()) {
            if (e.phase != PairPhase::Enter) continue;
            entered = true;
            ASSERT_GT(e.contactCount, 0u);
            // Pair is ordered by id: the floor first, so normals point toward the floor.
            ASSERT_EQ(e.a, floor);
            EXPECT_LT(world.contacts()[e.firstContact].normal.y, -0.9f);
            // A free fall of 1.9 m at 9.81 m/s² gives about 6 m/s, so 3 leaves a wide margin. The
            // velocity must be the one before the impact, since after it the brick is nearly at
            // rest.
            EXPECT_LT(e.relativeVelocity.y, -3.0f);  // brick minus floor: falling
        }
    }
    EXPECT_TRUE(entered);
    // Half the brick's height of 0.2. The tolerance is wider than for a resting body, as the loop
    // ends in the very step of the impact.
    EXPECT_NEAR(brick->position.y, 0.1f, 0.05f);
}

// Force and Impulse are divided by the mass, Acceleration and VelocityChange are not. Force and
// Acceleration act over the time step, while the other two act in full.
TEST_F(WorldFixture, ForceModesChangeVelocityByTheirOwnRules) {
    // Mass 2, no gravity, one 0.02 s step after applying (0, 0, 4).
    struct Case {
        ForceMode mode;
        float dv;
    };
    // In numbers: Force gives 4 / 2 * 0.02 = 0.04, Acceleration 4 * 0.02 = 0.08, Impulse 4 / 2 = 2
    // and VelocityChange 4.
    for (Case k : {Case{ForceMode::Force, 4.0f / 2 * kDt}, Case{ForceMode::Acceleration, 4 * kDt},
                   Case{ForceMode::Impulse, 4.0f / 2}, Case{ForceMode::VelocityChange, 4}}) {
        SCOPED_TRACE(int(k.mode));
        PhysicsWorld w;
        // Without gravity, the force is the only thing that can change the velocity.
        w.SetGravity({});
        PhysBody* b = w.CreateBody(BodyKind::Dynamic, 2, {0, 5, 0}, Quaternion::identity());
        PhysCollider* c = w.CreateCollider(Box({1, 1, 1}), {0, 5, 0}, Quaternion::identity(), Vector3::one(), 0, false);
        w.AttachCollider(c, b, {}, Quaternion::identity());
        // Put to sleep on purpose, because a force on a sleeping body must not be lost.
        w.Sleep(b);
        ASSERT_TRUE(w.IsSleeping(b));
        ASSERT_TRUE(w.AddForce(b, {0, 0, 4}, k.mode));
        EXPECT_FALSE(w.IsSleeping(b));  // forces wake the body
        w.Step(kDt);
        EXPECT_NEAR(w.BodyVelocity(b).z, k.dv, 1e-4f);
        // Continuous modes act for one step only.
        w.Step(kDt);
        // Unchanged after a second step: a Force that was kept would have doubled to 0.08 here. A
        // body without contacts must not lose speed either.
        EXPECT_NEAR(w.BodyVelocity(b).z, k.dv, 1e-4f);
    }
    // Off-centre pushes spin the body; kinematic bodies ignore forces.
    PhysBody* b = world.CreateBody(BodyKind::Dynamic, 1, {0, 5, 0}, Quaternion::identity());
    PhysCollider* c = world.CreateCollider(Box({1, 1, 1}), {0, 5, 0}, Quaternion::identity(), Vector3::one(), 0, false);
    world.AttachCollider(c, b, {}, Quaternion::identity());
    // The push acts 0.5 m to the +x side of the centre of mass. The lever (0.5, 0, 0) crossed with
    // (0, 0, 1) gives (0, -0.5, 0), a turn about -y.
    world.AddForceAtPosition(b, {0, 0, 1}, {0.5f, 5, 0}, ForceMode::Impulse);
    EXPECT_LT(world.BodyAngularVelocity(b).y, -0.1f);  // +z at +x turns +x toward +z: negative about +y
    world.SetBodyKind(b, BodyKind::Kinematic);
    // The return value tells the caller that the force was not applied.
    EXPECT_FALSE(world.AddForce(b, {0, 0, 1}, ForceMode::Impulse));
    // The impulse above had set the body moving; becoming kinematic must clear that speed as well.
    EXPECT_EQ(world.BodyVelocity(b).sqrMagnitude(), 0.0f);
}

// ---------------------------------------------------------------- queries

TEST_F(WorldFixture, BoxCastOfDistanceZeroReportsEveryOverlap) {
    PhysCollider* z1 = world.CreateCollider(Box({10, 10, 10}), {}, Quaternion::identity(), Vector3::one(), 2, true);
    PhysCollider* z2 = world.CreateCollider(Box({2, 2, 2}), {1.5f, 0, 0}, Quaternion::identity(), Vector3::one(), 2, true);
    world.CreateCollider(Box({2, 2, 2}), {30, 0, 0}, Quaternion::identity(), Vector3::one(), 2, true);  // far
    world.CreateCollider(Box({2, 2, 2}), {0.5f, 0, 0}, Quaternion::identity(), Vector3::one(), 0, false);  // other layer
    // Hides the fixture's member of the same name, which holds controller hits and not query hits.
    std::vector<WorldHit> hits;
    // The mask lets through only layer 2, which leaves out the solid box on layer 0 although it
    // overlaps too.
    world.BoxCastAll({0.5f, 0, 0}, {1, 1, 1}, Vector3::forward(), Quaternion::Euler(0, 30, 0), 0, 1u << 2,
                     QueryTriggerInteraction::UseGlobal, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, z1);  // equal distance 0: by id
    EXPECT_EQ(hits[1].collider, z2);
    for (auto& h : hits) {
        EXPECT_EQ(h.distance, 0.0f);
        // An overlap at distance 0 must still come with a point or a normal that was really worked
        // out, not with both left at zero.
        EXPECT_GT(h.point.sqrMagnitude() + h.normal.sqrMagnitude(), 0.0f);
    }
    // Caller-owned buffer: same order, truncated to its size.
    WorldHit buf[1];
    EXPECT_EQ(world.BoxCastAll({0.5f, 0, 0}, {1, 1, 1}, Vector3::forward(), Quaternion::identity(), 0, 1u << 2,
                               QueryTriggerInteraction::UseGlobal, std::span<WorldHit>(buf)),
              1);
    EXPECT_EQ(buf[0].collider, z1);
    // Triggers can be excluded.
    world.BoxCastAll({0.5f, 0, 0}, {1, 1, 1}, Vector3::forward(), Quaternion::identity(), 0, 1u << 2,
                     QueryTriggerInteraction::Ignore, hits);
    // The vector still held two hits from the first query, so this also shows that a query empties
    // the list it is given.
    EXPECT_TRUE(hits.empty());
}

// Three boxes in a line along z, each different in layer or trigger state, so that each filter
// changes which one is hit first.
TEST_F(WorldFixture, RaysAndCastsHonourMaskTriggersAndOrder) {
    // Created before the trigger although it stands further away. That way, ordering by id and
    // ordering by distance give different results.
    PhysCollider* near = StaticBox({0, 0, 5}, {1, 1, 1}, 0);
    PhysCollider* trig = world.CreateCollider(Box({1, 1, 1}), {0, 0, 3}, Quaternion::identity(), Vector3::one(), 0, true);
    PhysCollider* far = StaticBox({0, 0, 9}, {1, 1, 1}, 17);
    WorldHit h;
    ASSERT_TRUE(world.Raycast({}, Vector3::forward(), std::numeric_limits<float>::infinity(), kAll,
                              QueryTriggerInteraction::UseGlobal, h));
    EXPECT_EQ(h.collider, trig);  // triggers are hit by default
    // The trigger is centred at z 3 with a half depth of 0.5.
    EXPECT_NEAR(h.distance, 2.5f, 1e-3f);
    EXPECT_NEAR(h.normal.z, -1, 1e-3f);
    ASSERT_TRUE(world.Raycast({}, Vector3::forward(), 100, kAll, QueryTriggerInteraction::Ignore, h));
    EXPECT_EQ(h.collider, near);
    ASSERT_TRUE(world.Raycast({}, Vector3::forward(), 100, 1u << 17, QueryTriggerInteraction::Ignore, h));
    EXPECT_EQ(h.collider, far);
    // The only box on layer 17 begins at z 8.5, beyond the maximum distance of 4.
    EXPECT_FALSE(world.Raycast({}, Vector3::forward(), 4, 1u << 17, QueryTriggerInteraction::Ignore, h));
    // Starting inside a collider does not hit it.
    ASSERT_TRUE(world.Raycast({0, 0, 5}, Vector3::forward(), 100, kAll, QueryTriggerInteraction::Ignore, h));
    EXPECT_EQ(h.collider, far);

    std::vector<WorldHit> all;
    world.RaycastAll({}, Vector3::forward(), 100, kAll, QueryTriggerInteraction::UseGlobal, all);
    // The list is sorted by distance and not by id: the trigger was created second but comes
    // first.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].collider, trig);
    EXPECT_EQ(all[1].collider, near);
    EXPECT_EQ(all[2].collider, far);

    // A sphere cast reaches what the ray passes beside; the all-hits form keeps starting overlaps at 0.
    ASSERT_TRUE(world.SphereCast({0.3f, 0, 0}, 0.4f, Vector3::forward(), 100, 1u, QueryTriggerInteraction::Ignore, h));
    EXPECT_EQ(h.collider, near);
    // The distance is how far the sphere's centre travels, so it stops one radius short of the
    // face at 4.5.
    EXPECT_NEAR(h.distance, 4.5f - 0.4f, 0.05f);
    // The sphere starts at 4.8, inside the near box that spans 4.5 to 5.5. This form reports such
    // an overlap as a hit at distance 0.
    world.SphereCastAll({0, 0, 4.8f}, 0.5f, Vector3::forward(), 10, kAll, QueryTriggerInteraction::Ignore, all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].collider, near);
    EXPECT_EQ(all[0].distance, 0.0f);
    EXPECT_GT(all[0].point.z, 4.0f);  // a real contact point, not the origin
    EXPECT_EQ(all[1].collider, far);

    std::vector<PhysCollider*> over;
    // Covers z from 2.8 to 5.2 and so reaches the trigger, which ends at 3.5, and the near box,
    // which begins at 4.5. The far one is out of reach.
    world.OverlapSphere({0, 0, 4}, 1.2f, kAll, QueryTriggerInteraction::UseGlobal, over);
    ASSERT_EQ(over.size(), 2u);
    EXPECT_EQ(over[0], near);  // by id
    EXPECT_EQ(over[1], trig);
    // The two points are the ends of the capsule's axis. It passes upright through the middle of
    // the far box.
    world.OverlapCapsule({0, -1, 9}, {0, 1, 9}, 0.2f, kAll, QueryTriggerInteraction::UseGlobal, over);
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0], far);

    // Disabled colliders vanish from queries at once.
    world.SetColliderEnabled(near, false);
    // The same ray as the one that hit near above, with no Step since the collider was disabled.
    ASSERT_TRUE(world.Raycast({}, Vector3::forward(), 100, kAll, QueryTriggerInteraction::Ignore, h));
    EXPECT_EQ(h.collider, far);
}

// The ray comes down where the mesh is hit only if its scale is applied, and the point and normal
// must come back in world space.
TEST_F(WorldFixture, RaysHitStaticTriangleMeshes) {
    auto mesh = std::make_shared<TriangleMeshData>();
    mesh->vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    mesh->indices = {0, 2, 1, 0, 3, 2};  // facing up in this left-handed frame
    ShapeDesc d;
    d.kind = ShapeKind::Mesh;
    d.mesh = mesh;
    // The scale of 2 stretches the square from 5 to 10 on each side of the centre. The ray at x 8
    // would miss it unscaled.
    PhysCollider* ground = world.CreateCollider(d, {0, 1, 0}, Quaternion::identity(), {2, 1, 2}, 0, false);
    // A collider is returned even for a shape that is refused, so valid has to be checked before
    // relying on it.
    ASSERT_TRUE(ground->valid);
    WorldHit h;
    ASSERT_TRUE(world.Raycast({8, 5, 0}, Vector3::down(), 10, kAll, QueryTriggerInteraction::UseGlobal, h));
    EXPECT_EQ(h.collider, ground);
    EXPECT_NEAR(h.point.y, 1, 1e-4f);
    EXPECT_NEAR(h.normal.y, 1, 1e-4f);
}

// ---------------------------------------------------------------- refused input

TEST_F(WorldFixture, NonFiniteInputAndBadSizesAreRefusedAndLogged) {
    int errors = 0;
    // The observer refers to a local variable, so it has to be taken off again before the test
    // ends.
    physics_log::SetObserver([&](bool isError, const std::string&) { errors += isError; });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Floor();
    PhysBody* b = world.CreateBody(BodyKind::Dynamic, 1, {0, 2, 0}, Quaternion::identity());
    PhysCollider* bc = world.CreateCollider(Box({1, 1, 1}), {0, 2, 0}, Quaternion::identity(), Vector3::one(), 0, false);
    world.AttachCollider(bc, b, {}, Quaternion::identity());
    PhysCollider* cc = Capsule({5, RestY(), 0});

    // Six bad calls start here: a force, a velocity, two poses, a move and a mass. Setters with a
    // result also report the refusal to the caller.
    EXPECT_FALSE(world.AddForce(b, {nan, 0, 0}, ForceMode::Impulse));
    EXPECT_FALSE(world.SetBodyVelocity(b, {0, inf, 0}));
    world.SetBodyPose(b, {nan, 0, 0}, Quaternion::identity());
    world.SetColliderPose(cc, {0, inf, 0}, Quaternion::identity(), Vector3::one());
    EXPECT_TRUE(world.MoveController(cc, {nan, 0, 0}, kDt, hits).refused);
    world.SetBodyMass(b, -3);
    EXPECT_EQ(errors, 6);
    // The world keeps its own count, which must agree with the number of errors logged.
    EXPECT_EQ(world.refusedInputCount(), 6);
    // A bad number that had slipped in would spread through the simulation within a few steps and
    // show up in the positions below.
    for (int i = 0; i < 10; ++i) world.Step(kDt);
    EXPECT_TRUE(std::isfinite(b->position.x) && std::isfinite(b->position.y));
    // Exactly the starting value: neither the refused pose nor the refused move may have shifted
    // the capsule.
    EXPECT_EQ(cc->position.x, 5.0f);

    // Zero or negative sizes: logged, kept out of the world, and ignored by queries.
    PhysCollider* flat = world.CreateCollider(Box({1, 0, 1}), {0, 5, 0}, Quaternion::identity(), Vector3::one(), 0, false);
    PhysCollider* neg = world.CreateCollider(Sphere(-1), {0, 5, 0}, Quaternion::identity(), Vector3::one(), 0, false);
    // Both calls still return an object, marked as not valid, so the caller gets no null pointer.
    EXPECT_FALSE(flat->valid);
    EXPECT_FALSE(neg->valid);
    // The six from before plus one for each of the two bad shapes.
    EXPECT_EQ(errors, 8);
    WorldHit h;
    // The ray passes through (0, 5, 0), where both refused shapes were placed, and must reach the
    // falling box below them.
    ASSERT_TRUE(world.Raycast({0, 10, 0}, Vector3::down(), 20, kAll, QueryTriggerInteraction::UseGlobal, h));
    EXPECT_EQ(h.collider, bc);
    // Queries with bad input return nothing rather than reaching Bullet.
    EXPECT_FALSE(world.Raycast({nan, 0, 0}, Vector3::down(), 20, kAll, QueryTriggerInteraction::UseGlobal, h));
    // A direction of zero length cannot be normalised, so it is refused just like a number that is
    // not finite.
    EXPECT_FALSE(world.Raycast({0, 10, 0}, Vector3::zero(), 20, kAll, QueryTriggerInteraction::UseGlobal, h));
    // An empty function removes the observer, so later log messages do not reach the errors
    // variable after it is gone.
    physics_log::SetObserver({});
}

}  // namespace
}  // namespace bw
