// Hot paths allocate nothing once warm: the fixed step, the capsule's Move and the buffer queries.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Register.h"

#include "support/CountingAllocator.h"

namespace bw {
namespace {

TEST(PhysicsAllocations, StepMoveAndBufferQueriesAllocateNothingOnceWarm) {
    PhysicsWorld world;
    ShapeDesc box;
    box.size = {30, 1, 30};
    // One unit thick and centred at y = -0.5, so the walking surface lies at y = 0.
    world.CreateCollider(box, {0, -0.5f, 0}, Quaternion::identity(), Vector3::one(), 0, false);
    box.size = {10, 3, 0.2f};
    // The wall's near face is at z = 3 - 0.1 = 2.9, in the path of the capsule's steady +z drift.
    world.CreateCollider(box, {0, 1.5f, 3}, Quaternion::identity(), Vector3::one(), 0, false);
    box.size = {2, 2, 2};
    // Centres at x = -4, -2, 0, 2 and 4 with a width of 2, so the volumes touch and cover x from
    // -5 to 5.
    for (int i = 0; i < 5; ++i)
        world.CreateCollider(box, {float(i) * 2 - 4, 1, 0}, Quaternion::identity(), Vector3::one(), 0, true);
    box.size = {0.4f, 0.2f, 0.2f};
    for (int i = 0; i < 20; ++i) {
        // Five columns and four layers: i = 7 gives x = 0, y = 0.8. Layers are 0.3 apart but boxes
        // only 0.2 high, so they start with gaps and have room to fall.
        Vector3 p(float(i % 5) - 2, 0.5f + float(i / 5) * 0.3f, -2);
        PhysBody* b = world.CreateBody(BodyKind::Dynamic, 1, p, Quaternion::identity());
        PhysCollider* c = world.CreateCollider(box, p, Quaternion::identity(), Vector3::one(), 0, false);
        world.AttachCollider(c, b, {}, Quaternion::identity());
    }
    ControllerSettings s;
    s.height = 1.8f;
    s.radius = 0.3f;
    PhysCollider* cc = world.CreateController(s, {0, 0.98f, 0}, Quaternion::identity(), Vector3::one(), 8);
    // Declared outside the frame lambda so that its capacity survives from one frame to the next;
    // a fresh vector per frame could allocate each time it is filled.
    std::vector<ControllerHitData> hits;
    WorldHit hitBuf[8];
    PhysCollider* overBuf[8];
    auto frame = [&](int i) {
        // Back and forth across the triggers and into the wall, so stepping and sliding both run.
        float dir = (i / 40) % 2 ? -1.0f : 1.0f;
        // A leg of 40 frames asks for 40 * 0.1 = 4 units along x, then the sign flips; z always
        // pushes toward the wall and y presses down onto the floor.
        world.MoveController(cc, {0.1f * dir, -0.2f, 0.06f}, 0.02f, hits);
        world.Step(0.02f);
        world.RaycastAll({0, 1, -5}, Vector3::forward(), 20, 0xffffffffu, QueryTriggerInteraction::UseGlobal,
                         std::span<WorldHit>(hitBuf));
        world.SphereCastAll({0, 1, -5}, 0.5f, Vector3::forward(), 20, 0xffffffffu, QueryTriggerInteraction::UseGlobal,
                            std::span<WorldHit>(hitBuf));
        world.BoxCastAll({0, 1, 0}, {1, 1, 1}, Vector3::forward(), Quaternion::identity(), 0, 0xffffffffu,
                         QueryTriggerInteraction::UseGlobal, std::span<WorldHit>(hitBuf));
        world.OverlapSphere({0, 1, 0}, 2, 0xffffffffu, QueryTriggerInteraction::UseGlobal,
                            std::span<PhysCollider*>(overBuf));
        WorldHit h;
        world.Raycast({0, 5, 0}, Vector3::down(), 10, 0xffffffffu, QueryTriggerInteraction::Ignore, h);
    };
    // The counter works: the first frame fills scratch buffers.
    bw::test::gCounting = true;
    frame(0);
    bw::test::gCounting = false;
    ASSERT_GT(bw::test::gAllocations.load(), 0);
    // Frames 0 to 199 make five legs, so both directions have been warmed up before the measured
    // frames begin.
    for (int i = 1; i < 200; ++i) frame(i);  // warm: scratch buffers and Bullet's pools reach their size
    // The counter still holds the first frame's allocations, which would fail the final check.
    bw::test::gAllocations = 0;
    bw::test::gCounting = true;
    for (int i = 200; i < 400; ++i) frame(i);
    bw::test::gCounting = false;
    EXPECT_EQ(bw::test::gAllocations.load(), 0);
}

// A panel of colliders shown and hidden again and again (each time somewhere else) keeps its colliders'
// records: switching them on and off allocates nothing after the first time.
TEST(PhysicsAllocations, CollidersSwitchedOffAndOnAgainAllocateNothingOnceWarm) {
    RegisterPhysicsComponents();
    EngineConfig cfg;
    cfg.virtualClock = true;
    cfg.fixedFrameTime = 0.02;
    auto engine = std::make_unique<Engine>(cfg);
    SceneManager::CreateScene("Main");
    GameObject* floor = GameObject::Create("Floor");
    floor->AddComponent<BoxCollider>()->SetSize({20, 0.2f, 20});
    GameObject* panel = GameObject::Create("Panel");
    for (int i = 0; i < 7; ++i) {
        // Parented to the panel, so one SetActive or SetPosition on it affects all seven slots.
        GameObject* slot = GameObject::Create("Slot", &panel->transform());
        slot->transform().SetLocalPosition({float(i % 3) * 0.5f, float(i / 3) * 0.5f, 0});
        auto* b = slot->AddComponent<BoxCollider>();
        b->SetSize({0.4f, 0.4f, 0.1f});
        b->SetIsTrigger(i == 6);
    }
    auto cycle = [&](int i) {
        panel->SetActive(false);
        // A step while the panel is off lets the engine run a frame in that state, rather than
        // seeing off and on within one frame.
        engine->Step();
        // The x position repeats every five cycles, so the 20 warm-up cycles visit each place four
        // times before counting starts.
        panel->transform().SetPosition({float(i % 5), 1.5f, 4});
        panel->SetActive(true);
        engine->Step();
    };
    for (int i = 0; i < 20; ++i) cycle(i);
    bw::test::gAllocations = 0;
    bw::test::gCounting = true;
    for (int i = 20; i < 60; ++i) cycle(i);
    bw::test::gCounting = false;
    EXPECT_EQ(bw::test::gAllocations.load(), 0);
    engine.reset();
}

}  // namespace
}  // namespace bw
