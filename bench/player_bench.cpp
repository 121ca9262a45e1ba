// The body's frame: MovementComponent walking a capsule round a furnished room (its ground probe, velocity
// step, limits and the capsule's swept move), against the 16.7 ms frame budget and against the two raw engine
// calls it makes (the ground probe's capsule cast and CharacterController::Move) timed alone, with the
// allocations after warm-up. The ground probe alone is also timed against Bullet's own convex sweep on the
// same world (BM_GroundProbe / BM_RawBulletGroundProbe is the engine's overhead over the library).
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cmath>
#include <memory>

#include "BusyRoom.h"
#include "engine/core/Core.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/BulletUtil.h"
#include "game/core/TimeManager.h"
#include "game/player/MovementComponent.h"
#include "tests/support/CountingAllocator.h"

namespace bw {
namespace {

constexpr float kDt = 1.0f / 60.0f;

// A 20 x 20 m room with walls, a ring of crates and a few pillars the body brushes past, and the body walking
// a circle of 6 m radius through them (the heading turns a little each frame).
struct RoomWorld {
    std::unique_ptr<Engine> engine;
    MovementComponent* movement = nullptr;
    CharacterController* capsule = nullptr;
    float heading = 0;

    RoomWorld() {
        engine = bench::MakeGameEngine(kDt);
        GameObject::Create("Time")->AddComponent<TimeManager>();
        bench::MakeFurnishedRoom();
        GameObject* body = GameObject::Create("Body");
        body->SetActive(false);
        body->transform().SetPosition({6, 0.9f, 0});
        capsule = body->AddComponent<CharacterController>();
        capsule->SetHeight(1.8f);
        capsule->SetRadius(0.3f);
        capsule->SetSlopeLimit(55);
        movement = body->AddComponent<MovementComponent>();
        movement->LimitVelocityType = MovementComponent::LimitVelocityTypeEnum::StrafeAndBackward;
        body->SetActive(true);
        movement->SetEnabled(false);  // driven by hand below, not by the frame loop
        engine->StepWith(kDt);
    }
    ~RoomWorld() {
        engine.reset();
        PlayerPrefs::Close();
    }
    // This frame's walking direction: round the circle, facing along it.
    Vector3 Heading() {
        heading += 1.0f / 6.0f * kDt;  // 1 m/s on a 6 m circle
        return {-std::sin(heading), 0, std::cos(heading)};
    }
    // The body's frame exactly as the game runs it after the rig: forward, input, then the step.
    void MovementFrame() {
        Vector3 h = Heading();
        movement->SetForward(h);
        movement->AddMovementInput({0, 0, 1});
        movement->ProcessMovement(kDt, MovementTypeEnum::Walk);
    }
};

void BM_MovementComponentFrame(benchmark::State& state) {
    RoomWorld w;
    for (int i = 0; i < 600; ++i) w.MovementFrame();  // warm-up: the circle once round a tenth
    long allocations = 0;
    for (auto _ : state) {
        test::AllocationCounter count;
        w.MovementFrame();
        allocations += count.count();
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
    state.counters["frame_budget_%"] =
        benchmark::Counter(double(state.iterations()) / 6000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["grounded"] = w.movement->IsGrounded() ? 1 : 0;
}
BENCHMARK(BM_MovementComponentFrame)->Unit(benchmark::kMicrosecond);

// The same two engine calls, made directly with the same arguments: what the component is measured against.
void BM_RawProbeAndMove(benchmark::State& state) {
    RoomWorld w;
    for (int i = 0; i < 600; ++i) w.MovementFrame();
    std::array<RaycastHit, 16> hits;
    CharacterController* cc = w.capsule;
    const LayerMask mask = w.movement->WalkLayerMask;
    for (auto _ : state) {
        Vector3 h = w.Heading();
        float half = cc->height() * 0.5f - cc->radius();
        Vector3 mid = cc->transform().position() + cc->center();
        int n = Physics::CapsuleCastNonAlloc(mid + Vector3::up() * half, mid - Vector3::up() * half, 0.95f * cc->radius(),
                                             Vector3::down(), hits, 0.5f * cc->height(), mask,
                                             QueryTriggerInteraction::Ignore);
        benchmark::DoNotOptimize(n);
        cc->Move(h * kDt);
    }
    state.counters["frame_budget_%"] =
        benchmark::Counter(double(state.iterations()) / 6000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RawProbeAndMove)->Unit(benchmark::kMicrosecond);

// The ground probe's capsule cast alone, as MovementComponent issues it, the body standing still.
void BM_GroundProbe(benchmark::State& state) {
    RoomWorld w;
    for (int i = 0; i < 600; ++i) w.MovementFrame();
    std::array<RaycastHit, 16> hits;
    CharacterController* cc = w.capsule;
    const LayerMask mask = w.movement->WalkLayerMask;
    float half = cc->height() * 0.5f - cc->radius();
    Vector3 mid = cc->transform().position() + cc->center();
    int n = 0;
    for (auto _ : state) {
        n = Physics::CapsuleCastNonAlloc(mid + Vector3::up() * half, mid - Vector3::up() * half, 0.95f * cc->radius(),
                                         Vector3::down(), hits, 0.5f * cc->height(), mask,
                                         QueryTriggerInteraction::Ignore);
        benchmark::DoNotOptimize(n);
    }
    state.counters["hits"] = n;
}
BENCHMARK(BM_GroundProbe)->Unit(benchmark::kMicrosecond);

// The same sweep made straight on the engine's Bullet world: every hit collected, the body's own capsule left
// out by the broadphase as any caller of Bullet would (the engine finds it by its overlap test instead).
void BM_RawBulletGroundProbe(benchmark::State& state) {
    RoomWorld w;
    for (int i = 0; i < 600; ++i) w.MovementFrame();
    CharacterController* cc = w.capsule;
    const btCollisionObject* self = cc->physCollider()->standalone;
    btCollisionWorld& world = PhysicsSystem::Get().world().impl().world;
    float half = cc->height() * 0.5f - cc->radius();
    Vector3 mid = cc->transform().position() + cc->center();
    btCapsuleShape shape(0.95f * cc->radius(), 2 * half);
    btTransform from(btQuaternion::getIdentity(), ToBt(mid));
    btTransform to(btQuaternion::getIdentity(), ToBt(mid + Vector3::down() * (0.5f * cc->height())));
    struct AllHits : btCollisionWorld::ConvexResultCallback {
        const btCollisionObject* self = nullptr;
        int count = 0;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return proxy->m_clientObject != self && ConvexResultCallback::needsCollision(proxy);
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult&, bool) override {
            ++count;
            return m_closestHitFraction;
        }
    };
    int n = 0;
    for (auto _ : state) {
        AllHits cb;
        cb.self = self;
        world.convexSweepTest(&shape, from, to, cb, 0);
        n = cb.count;
        benchmark::DoNotOptimize(n);
    }
    state.counters["hits"] = n;
}
BENCHMARK(BM_RawBulletGroundProbe)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bw

BENCHMARK_MAIN();
