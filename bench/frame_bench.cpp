// A whole engine frame of physics and navigation together: the player capsule walking, 20 agents
// chasing across a baked zone, 30 trigger volumes and 200 dynamic bricks. Compared with the frame budget.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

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
    Resources::SetContentRoot(std::string(BW_SOURCE_DIR) + "/content");
    RegisterPhysicsComponents();
    RegisterNavComponents();
    EngineConfig cfg;
    cfg.virtualClock = true;
    cfg.fixedFrameTime = 1.0 / 60.0;
    auto engine = std::make_unique<Engine>(cfg);
    Scene level = SceneManager::CreateScene("Level");
    SceneManager::SetActiveScene(level);
    auto box = [](const char* name, Vector3 pos, Vector3 size, bool trigger) {
        GameObject* go = GameObject::Create(name);
        go->transform().SetPosition(pos);
        auto* b = go->AddComponent<BoxCollider>();
        b->SetSize(size);
        b->SetIsTrigger(trigger);
        return go;
    };
    GameObject* floor = box("Floor", {0, -0.5f, 0}, {40, 1, 40}, false);
    floor->AddComponent<NavMeshSource>()->size = {40, 1, 40};
    NavSystem::Get().BakeScene(level);

    GameObject* player = GameObject::Create("Player");
    player->SetLayer(LayerMask::NameToLayer("Player"));
    player->transform().SetPosition({0, 0.98f, 0});
    auto* cc = player->AddComponent<CharacterController>();
    cc->SetHeight(1.8f);
    cc->SetRadius(0.3f);

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-15, 15);
    for (int i = 0; i < 30; ++i) box("Trigger", {u(rng), 1.5f, u(rng)}, {3, 3, 3}, true);
    for (int i = 0; i < 200; ++i) {
        GameObject* b = box("Brick", {u(rng) * 0.5f, 0.5f + float(i % 10) * 0.25f, u(rng) * 0.5f}, {0.4f, 0.2f, 0.2f}, false);
        b->AddComponent<Rigidbody>();
    }
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 20; ++i) {
        GameObject* z = GameObject::Create("Agent");
        z->transform().SetPosition({u(rng), 0, u(rng)});
        agents.push_back(z->AddComponent<NavMeshAgent>());
    }
    for (int i = 0; i < 120; ++i) engine->Step();  // bricks settle, agents start
    int frame = 0;
    for (auto _ : state) {
        float a = float(frame) * 0.02f;
        // Zombie-style: every agent re-targets the player each frame.
        if (frame % 2 == 0)
            for (auto* ag : agents) ag->SetDestination(player->transform().position());
        cc->Move({std::cos(a) * 0.06f, -0.2f, std::sin(a) * 0.06f});
        engine->Step();
        ++frame;
    }
    engine.reset();
}
BENCHMARK(BM_PhysicsAndNavigationFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bw

BENCHMARK_MAIN();
