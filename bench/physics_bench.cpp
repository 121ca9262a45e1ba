// Physics figures: our Raycast against a bare Bullet rayTest, and one fixed step of a busy room.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <span>
#include <random>
#include <vector>

#include "BusyRoom.h"
#include "engine/core/Core.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Register.h"
#include "engine/physics/Rigidbody.h"

namespace bw {
namespace {

struct BoxField {
    std::vector<Vector3> centers;
    std::vector<Vector3> rayOrigins, rayDirs;
    BoxField() {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-50, 50), h(0, 10);
        for (int i = 0; i < 1000; ++i) centers.push_back({u(rng), h(rng), u(rng)});
        for (int i = 0; i < 256; ++i) {
            rayOrigins.push_back({u(rng), 5, u(rng)});
            Vector3 d(u(rng), u(rng) * 0.2f, u(rng));
            rayDirs.push_back(d.normalized());
        }
    }
};

const BoxField& Field() {
    static BoxField f;
    return f;
}

void BM_RaycastOurs(benchmark::State& state) {
    PhysicsWorld world;
    ShapeDesc box;
    box.size = {1, 1, 1};
    for (const Vector3& c : Field().centers)
        world.CreateCollider(box, c, Quaternion::identity(), Vector3::one(), 0, false);
    size_t i = 0, hits = 0;
    WorldHit hit;
    for (auto _ : state) {
        size_t k = i++ & 255;
        hits += world.Raycast(Field().rayOrigins[k], Field().rayDirs[k], 60, 0xffffffffu,
                              QueryTriggerInteraction::UseGlobal, hit);
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hitRate"] = double(hits) / double(i);
}
BENCHMARK(BM_RaycastOurs);

void BM_RaycastRawBullet(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    btBoxShape shape(btVector3(0.5f, 0.5f, 0.5f));
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    for (const Vector3& c : Field().centers) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(&shape);
        o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
        world.addCollisionObject(o.get());
        objects.push_back(std::move(o));
    }
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        size_t k = i++ & 255;
        const Vector3& o = Field().rayOrigins[k];
        Vector3 e = o + Field().rayDirs[k] * 60;
        btVector3 from(o.x, o.y, o.z), to(e.x, e.y, e.z);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        world.rayTest(from, to, cb);
        hits += cb.hasHit();
        benchmark::DoNotOptimize(cb.m_hitPointWorld);
    }
    for (auto& o : objects) world.removeCollisionObject(o.get());
    state.counters["hitRate"] = double(hits) / double(i);
}
BENCHMARK(BM_RaycastRawBullet);

// The busy room: floor and walls, the player capsule walking, 30 trigger volumes, 200 bricks.
void BM_FixedStepRoom(benchmark::State& state) {
    PhysicsWorld world;
    ShapeDesc box;
    box.size = {40, 1, 40};
    world.CreateCollider(box, {0, -0.5f, 0}, Quaternion::identity(), Vector3::one(), 0, false);
    box.size = {40, 4, 0.2f};
    world.CreateCollider(box, {0, 2, 20}, Quaternion::identity(), Vector3::one(), 0, false);
    world.CreateCollider(box, {0, 2, -20}, Quaternion::identity(), Vector3::one(), 0, false);
    ControllerSettings cs;
    cs.height = 1.8f;
    cs.radius = 0.3f;
    PhysCollider* cc = world.CreateController(cs, {0, 0.98f, 0}, Quaternion::identity(), Vector3::one(), 8);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-15, 15);
    box.size = {3, 3, 3};
    for (int i = 0; i < 30; ++i)
        world.CreateCollider(box, {u(rng), 1.5f, u(rng)}, Quaternion::identity(), Vector3::one(), 0, true);
    box.size = {0.4f, 0.2f, 0.2f};
    for (int i = 0; i < 200; ++i) {
        Vector3 p(u(rng) * 0.5f, 0.5f + float(i % 10) * 0.25f, u(rng) * 0.5f);
        PhysBody* b = world.CreateBody(BodyKind::Dynamic, 1, p, Quaternion::identity());
        PhysCollider* c = world.CreateCollider(box, p, Quaternion::identity(), Vector3::one(), 0, false);
        world.AttachCollider(c, b, {}, Quaternion::identity());
    }
    // Let the pile settle so the figure is the steady state, not the first impacts.
    for (int i = 0; i < 150; ++i) world.Step(0.02f);
    std::vector<ControllerHitData> hits;
    int frame = 0;
    for (auto _ : state) {
        float a = float(frame++) * 0.02f;
        world.MoveController(cc, {std::cos(a) * 0.06f, -0.2f, std::sin(a) * 0.06f}, 0.02f, hits);
        world.Step(0.02f);
        benchmark::DoNotOptimize(world.triggerEvents().size());
    }
}
BENCHMARK(BM_FixedStepRoom)->Unit(benchmark::kMicrosecond);

// The same room built from components in a running engine: one whole frame (one physics step, transform
// sync, hook dispatch, the capsule's Move), which is what the game pays.
void BM_FrameRoomComponents(benchmark::State& state) {
    auto engine = bench::MakeEngine(0.02, 0.02f);
    std::mt19937 rng(3);
    bench::MakeBusyRoom(rng);
    CharacterController* cc = bench::MakePlayer();
    for (int i = 0; i < 150; ++i) engine->Step();
    int frame = 0;
    for (auto _ : state) {
        engine->Step();
        bench::WalkInCircle(cc, frame++);
    }
    engine.reset();
}
BENCHMARK(BM_FrameRoomComponents)->Unit(benchmark::kMicrosecond);

// What a loaded level's static geometry costs per frame when nothing moves: 1,000 box colliders,
// each two levels down a hierarchy, and the player walking.
void BM_FrameStaticLevel(benchmark::State& state) {
    auto engine = bench::MakeEngine(0.02, 0.02f);
    GameObject* root = GameObject::Create("Level");
    for (int g = 0; g < 20; ++g) {
        GameObject* group = GameObject::Create("Room", &root->transform());
        for (const Vector3& c : std::span(Field().centers).subspan(size_t(g) * 50, 50)) {
            GameObject* go = GameObject::Create("Box", &group->transform());
            go->transform().SetPosition(c);
            go->AddComponent<BoxCollider>();
        }
    }
    GameObject* floor = GameObject::Create("Floor");
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
    CharacterController* cc = bench::MakePlayer();
    for (int i = 0; i < 10; ++i) engine->Step();
    int frame = 0;
    for (auto _ : state) {
        engine->Step();
        bench::WalkInCircle(cc, frame++);
    }
    engine.reset();
}
BENCHMARK(BM_FrameStaticLevel)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bw

BENCHMARK_MAIN();
