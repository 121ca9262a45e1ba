// The scenes the frame benchmarks share, built from components in a running engine: the player capsule,
// the busy room (floor and walls, 30 trigger volumes, 200 dynamic bricks), and the furnished room the
// player's own frames walk and drop things in.
#pragma once
#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "engine/core/Core.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Register.h"
#include "engine/physics/Rigidbody.h"

namespace bw::bench {

// An engine on a virtual clock with the physics components registered and one empty scene, made active.
inline std::unique_ptr<Engine> MakeEngine(double frameTime, float fixedStep) {
    Resources::SetContentRoot(std::string(BW_SOURCE_DIR) + "/content");
    RegisterPhysicsComponents();
    EngineConfig cfg;
    cfg.virtualClock = true;
    cfg.fixedFrameTime = frameTime;
    auto engine = std::make_unique<Engine>(cfg);
    Time::SetFixedDeltaTime(fixedStep);
    SceneManager::SetActiveScene(SceneManager::CreateScene("Level"));
    return engine;
}

// An engine on a virtual clock as the game's frames run it: preferences in memory and the one scene "Main" of
// the build list, where the caller puts the game's objects.
inline std::unique_ptr<Engine> MakeGameEngine(double frameTime) {
    EngineConfig cfg;
    cfg.virtualClock = true;
    cfg.fixedFrameTime = frameTime;
    auto engine = std::make_unique<Engine>(cfg);
    PlayerPrefs::OpenInMemory();
    SceneManager::SetBuildList({"Main"});
    SceneManager::CreateScene("Main");
    return engine;
}

inline GameObject* Box(const char* name, Vector3 pos, Vector3 size, bool trigger) {
    GameObject* go = GameObject::Create(name);
    go->transform().SetPosition(pos);
    auto* b = go->AddComponent<BoxCollider>();
    b->SetSize(size);
    b->SetIsTrigger(trigger);
    return go;
}

// The player's capsule, standing on the floor at the origin.
inline CharacterController* MakePlayer() {
    GameObject* player = GameObject::Create("Player");
    player->SetLayer(LayerMask::NameToLayer("Player"));
    player->transform().SetPosition({0, 0.98f, 0});
    auto* cc = player->AddComponent<CharacterController>();
    cc->SetHeight(1.8f);
    cc->SetRadius(0.3f);
    return cc;
}

// Floor and walls of a 40 x 40 m room, 30 trigger volumes and a pile of 200 bricks; returns the floor.
inline GameObject* MakeBusyRoom(std::mt19937& rng) {
    GameObject* floor = Box("Floor", {0, -0.5f, 0}, {40, 1, 40}, false);
    Box("WallN", {0, 2, 20}, {40, 4, 0.2f}, false);
    Box("WallS", {0, 2, -20}, {40, 4, 0.2f}, false);
    std::uniform_real_distribution<float> u(-15, 15);
    for (int i = 0; i < 30; ++i) Box("Trigger", {u(rng), 1.5f, u(rng)}, {3, 3, 3}, true);
    for (int i = 0; i < 200; ++i) {
        GameObject* b = Box("Brick", {u(rng) * 0.5f, 0.5f + float(i % 10) * 0.25f, u(rng) * 0.5f}, {0.4f, 0.2f, 0.2f}, false);
        b->AddComponent<Rigidbody>();
    }
    return floor;
}

// A 20 x 20 m room centred on the origin: floor, walls, a ring of 24 crates 7.2 m out and 8 pillars 3.5 m
// out, all static.
inline void MakeFurnishedRoom() {
    Box("Floor", {0, -0.1f, 0}, {20, 0.2f, 20}, false);
    for (int side = 0; side < 4; ++side) {
        float s = side < 2 ? -10.1f : 10.1f;
        Box("Wall", side % 2 ? Vector3(s, 1.5f, 0) : Vector3(0, 1.5f, s),
            side % 2 ? Vector3(0.2f, 3, 20) : Vector3(20, 3, 0.2f), false);
    }
    for (int i = 0; i < 24; ++i) {
        float a = float(i) * 6.2831853f / 24.0f;
        Box("Crate", {std::cos(a) * 7.2f, 0.4f, std::sin(a) * 7.2f}, {0.8f, 0.8f, 0.8f}, false);
    }
    for (int i = 0; i < 8; ++i) {
        float a = float(i) * 6.2831853f / 8.0f;
        Box("Pillar", {std::cos(a) * 3.5f, 1.5f, std::sin(a) * 3.5f}, {0.4f, 3, 0.4f}, false);
    }
}

// The player walks in a slow circle.
inline void WalkInCircle(CharacterController* cc, int frame) {
    float a = float(frame) * 0.02f;
    cc->Move({std::cos(a) * 0.06f, -0.2f, std::sin(a) * 0.06f});
}

}  // namespace bw::bench
