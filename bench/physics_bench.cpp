// Physics figures: our Raycast against a bare Bullet rayTest, the capsule's Move against the bare Bullet
// sweeps a walking step needs, the sync of a few changed transforms among thousands of colliders, and one
// fixed step of a busy room.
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
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsSystem.h"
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

// The capsule walking through the box field on a floor, as the game walks it: a horizontal move every
// frame (no vertical part), in a circle so it keeps meeting boxes. Ours is the whole Move: riding check,
// overlap recovery, slide with step-up, step-down and the grounded test.
void BM_CapsuleMoveOurs(benchmark::State& state) {
    PhysicsWorld world;
    ShapeDesc box;
    box.size = {1, 1, 1};
    for (const Vector3& c : Field().centers)
        world.CreateCollider(box, c, Quaternion::identity(), Vector3::one(), 0, false);
    box.size = {200, 1, 200};
    world.CreateCollider(box, {0, -0.5f, 0}, Quaternion::identity(), Vector3::one(), 0, false);
    ControllerSettings cs;
    cs.height = 1.8f;
    cs.radius = 0.3f;
    PhysCollider* cc = world.CreateController(cs, {3, 0.98f, 3}, Quaternion::identity(), Vector3::one(), 8);
    std::vector<ControllerHitData> hits;
    world.MoveController(cc, {}, 0.02f, hits);
    int frame = 0;
    for (auto _ : state) {
        float a = float(frame++) * 0.01f;
        world.MoveController(cc, {std::cos(a) * 0.05f, 0, std::sin(a) * 0.05f}, 0.02f, hits);
        benchmark::DoNotOptimize(cc->position);
    }
}
BENCHMARK(BM_CapsuleMoveOurs)->Unit(benchmark::kMicrosecond);

// The floor of what any sweep-and-slide pays per walking step, in a bare Bullet world with the same boxes:
// one capsule sweep along the move and one down to the ground.
void BM_CapsuleSweepsRawBullet(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    btBoxShape shape(btVector3(0.5f, 0.5f, 0.5f));
    btBoxShape floorShape(btVector3(100, 0.5f, 100));
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    auto add = [&](btCollisionShape* sh, const Vector3& c) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(sh);
        o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
        world.addCollisionObject(o.get());
        objects.push_back(std::move(o));
    };
    for (const Vector3& c : Field().centers) add(&shape, c);
    add(&floorShape, {0, -0.5f, 0});
    btCapsuleShape capsule(0.3f, 1.2f);
    btVector3 p(3, 0.98f, 3);
    int frame = 0;
    for (auto _ : state) {
        float a = float(frame++) * 0.01f;
        btVector3 d(std::cos(a) * 0.05f, 0, std::sin(a) * 0.05f);
        btCollisionWorld::ClosestConvexResultCallback along(p, p + d);
        world.convexSweepTest(&capsule, btTransform(btQuaternion::getIdentity(), p),
                              btTransform(btQuaternion::getIdentity(), p + d), along, 0);
        btVector3 q = along.hasHit() ? p : p + d;
        btVector3 down(0, -0.35f, 0);
        btCollisionWorld::ClosestConvexResultCallback ground(q, q + down);
        world.convexSweepTest(&capsule, btTransform(btQuaternion::getIdentity(), q),
                              btTransform(btQuaternion::getIdentity(), q + down), ground, 0);
        p = q;
        benchmark::DoNotOptimize(ground.m_closestHitFraction);
    }
}
BENCHMARK(BM_CapsuleSweepsRawBullet)->Unit(benchmark::kMicrosecond);

// A zone's worth of colliders (5,000 boxes under 50 rooms) of which a few move each frame (a door, a
// button ring): the sync before a query visits only those.
struct SyncScene {
    std::unique_ptr<Engine> engine = bench::MakeEngine(0.02, 0.02f);
    std::vector<Transform*> boxes;
    SyncScene() {
        GameObject* root = GameObject::Create("Level");
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> u(-100, 100);
        for (int g = 0; g < 50; ++g) {
            GameObject* room = GameObject::Create("Room", &root->transform());
            for (int i = 0; i < 100; ++i) {
                GameObject* go = GameObject::Create("Box", &room->transform());
                go->transform().SetPosition({u(rng), 1, u(rng)});
                go->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
                boxes.push_back(&go->transform());
            }
        }
        engine->Step();
    }
};

void BM_SyncFewChangedAmongThousands(benchmark::State& state) {
    SyncScene scene;
    const int moved = int(state.range(0));
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < moved; ++i) {
            Transform* t = scene.boxes[size_t(i * 997 + frame) % scene.boxes.size()];
            Vector3 p = t->position();
            t->SetPosition({p.x, 1 + 0.001f * float(frame & 7), p.z});
        }
        Physics::SyncTransforms();
    }
    state.counters["colliders"] = double(scene.boxes.size());
}
BENCHMARK(BM_SyncFewChangedAmongThousands)->Arg(5)->Arg(50)->Unit(benchmark::kMicrosecond);

// For scale: merely reading back every collider's pose once, the least a sync that compares every collider
// would cost.
void BM_ReadEveryColliderPose(benchmark::State& state) {
    SyncScene scene;
    for (auto _ : state) {
        float sum = 0;
        for (Transform* t : scene.boxes) {
            Vector3 p = t->position();
            Quaternion q = t->rotation();
            sum += p.x + q.w + t->lossyScale().x;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadEveryColliderPose)->Unit(benchmark::kMicrosecond);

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
