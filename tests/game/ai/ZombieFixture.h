// A baked floor, the player's rig and zombies made from the shipped prefab (as the benchmarks make them,
// tests/support/ZombieWorld.h), on the game's clock.
#pragma once

#include <string>

#include "engine/anim/Animator.h"
#include "engine/anim/Register.h"
#include "engine/core/SceneLoader.h"
#include "engine/nav/Nav.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Register.h"
#include "engine/render/RenderSystem.h"
#include "game/ai/EnemyAnimatorController.h"
#include "game/ai/EnemyController.h"
#include "game/ai/EnemyParts.h"
#include "game/ai/EnemyStandIns.h"
#include "game/ai/Register.h"
#include "game/core/LayerManager.h"
#include "game/core/Register.h"
#include "game/core/Waypoint.h"
#include "game/player/Player.h"
#include "game/player/Register.h"
#include "game/presentation/Register.h"
#include "game/support/ClockFixture.h"
#include "game/vr/Register.h"
#include "game/vr/VRController.h"
#include "tests/support/ZombieWorld.h"

namespace bw::test {

using Objective = EnemyStateMachine::HighOrderObjectiveType;

// Base for the zombie tests: a test lays a floor, calls Rig and Zombie, then steps time with
// Frames. Nothing is spawned by SetUp, so the order of those calls is the test's own.
class ZombieTest : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        zombies::RegisterComponents();
    }

    GameObject* Block(const char* name, Vector3 center, Vector3 size, int layer = 0) {
        return zombies::Block(name, center, size, layer);
    }
    // The centre given is the top of the floor, not the middle of its box: the box is 0.2 thick
    // and sinks by half of that, so a centre at y 0 fills -0.2 to 0 and feet stand at 0.
    GameObject* Floor(Vector3 center, float sx, float sz) {
        return Block("Floor", center - Vector3(0, 0.1f, 0), {sx, 0.2f, sz});
    }
    GameObject* Rig(Vector3 floorPoint) {
        player = zombies::Rig(floorPoint);
        rig = &player->gameObject();
        return rig;
    }
    // A failed spawn is recorded but null is still returned, because ASSERT_NE cannot be used in a
    // function that returns a value; a test has to assert on the result before using it.
    EnemyController* Zombie(Vector3 at, float yaw = 0, const char* prefab = "Zombie") {
        EnemyController* z = zombies::Zombie(at, yaw, prefab);
        EXPECT_NE(z, nullptr) << prefab;
        return z;
    }
    GameObject* ReachPoint(const char* name, Vector3 at, float yaw) {
        GameObject* go = GameObject::Create(name);
        go->SetLayer(LayerManager::EnemyInteractionLayer());
        go->transform().SetPosition(at);
        go->transform().SetEulerAngles({0, yaw, 0});
        go->AddComponent<Waypoint>();
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize({0.3f, 0.3f, 0.3f});
        box->SetIsTrigger(true);
        return go;
    }
    // A door across a corridor: a leaf on the door layer, the stand-in on its object.
    Doors* Door(const char* name, Vector3 at, int leaves = 1) {
        GameObject* go = GameObject::Create(name);
        go->transform().SetPosition(at);
        auto* d = go->AddComponent<Doors>();
        for (int i = 0; i < leaves; ++i) {
            GameObject* leaf = GameObject::Create("Leaf", &go->transform());
            leaf->SetLayer(LayerManager::DoorLayer());
            // Leaves are 0.5 wide and 0.5 apart, so they touch without overlapping: leaf 0 covers
            // x -0.75 to -0.25, leaf 1 covers -0.25 to 0.25. Centred at height 1 and 2 tall, they
            // stand on the door's origin.
            leaf->transform().SetLocalPosition({-0.5f + float(i) * 0.5f, 1.0f, 0});
            leaf->AddComponent<BoxCollider>()->SetSize({0.5f, 2.0f, 0.1f});
        }
        return d;
    }
    static const char* State(const EnemyController* z) { return z->CurrentStateName(); }
    static EnemyAnimatorController* Anim(EnemyController* z) { return z->GetEnemyAnimatorController(); }
    void Frames(int n) { ClockTest::Frames(n); }
    // Needs Rig first, since it goes through both pointers. The point is on the floor and the
    // transform goes 0.9 above it: {0, 0, 3} becomes (0, 0.9, 3), and the player is given that
    // raised position too.
    void MoveRig(Vector3 floorPoint) {
        rig->transform().SetPosition(floorPoint + Vector3(0, 0.9f, 0));
        player->SetRespawnDirection(rig->transform().position(), Quaternion::identity());
    }

    // Both are null until Rig sets them together; calling Rig again points them at the new player.
    GameObject* rig = nullptr;
    Player* player = nullptr;
};

}  // namespace bw::test
