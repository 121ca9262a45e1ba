// A whole engine frame of physics and navigation together: the player capsule walking, 20 agents
// chasing across a baked zone, 30 trigger volumes and 200 dynamic bricks. Compared with the frame budget.
// Left alone most bricks fall asleep within a few seconds and cost almost nothing, so the frame is timed
// both ways: /awake:0 lets them sleep (a settled room), /awake:1 wakes every brick each frame (a room
// just knocked over, the costly case).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "BusyRoom.h"
#include "engine/core/Core.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshSource.h"
#include "engine/nav/Nav.h"
#include "engine/nav/NavSystem.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Register.h"
#include "engine/physics/Rigidbody.h"

namespace bw {
namespace {

void BM_PhysicsAndNavigationFrame(benchmark::State& state) {
    auto engine = bench::MakeEngine(1.0 / 60.0, 0.02f);
    RegisterNavComponents();
    std::mt19937 rng(7);
    GameObject* floor = bench::MakeBusyRoom(rng);
    floor->AddComponent<NavMeshSource>()->size = {40, 1, 40};
    NavSystem::Get().BakeScene(SceneManager::GetActiveScene());
    CharacterController* cc = bench::MakePlayer();
    GameObject* player = &cc->gameObject();
    std::uniform_real_distribution<float> u(-15, 15);
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 20; ++i) {
        GameObject* z = GameObject::Create("Agent");
        z->transform().SetPosition({u(rng), 0, u(rng)});
        agents.push_back(z->AddComponent<NavMeshAgent>());
    }
    const bool keepAwake = state.range(0) != 0;
    std::vector<Rigidbody*> bricks;
    Object::FindObjectsOfType<Rigidbody>(bricks);
    for (int i = 0; i < 120; ++i) engine->Step();  // bricks settle, agents start
    int frame = 0;
    int64_t asleep = 0;
    for (auto _ : state) {
        if (keepAwake)
            for (Rigidbody* b : bricks) b->WakeUp();
        // Zombie-style: every agent re-targets the player every other frame.
        if (frame % 2 == 0)
            for (auto* ag : agents) ag->SetDestination(player->transform().position());
        bench::WalkInCircle(cc, frame);
        engine->Step();
        ++frame;
        for (Rigidbody* b : bricks) asleep += b->IsSleeping() ? 1 : 0;
    }
    state.counters["bricks_asleep"] = benchmark::Counter(double(asleep) / double(std::max(1, frame)));
    engine.reset();
}
BENCHMARK(BM_PhysicsAndNavigationFrame)->ArgName("awake")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bw

BENCHMARK_MAIN();
