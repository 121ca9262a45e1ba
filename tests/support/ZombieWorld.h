// The zombies' world as the ai tests and the ai benchmarks both build it: the components registered, walkable
// blocks baked into the navigation mesh, the player's rig, and zombies made from the shipped prefab.
#pragma once

#include "engine/anim/Register.h"
#include "engine/core/Core.h"
#include "engine/core/SceneLoader.h"
#include "engine/nav/Nav.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Register.h"
#include "engine/render/RenderSystem.h"
#include "game/ai/EnemyController.h"
#include "game/ai/Register.h"
#include "game/core/LayerManager.h"
#include "game/core/Register.h"
#include "game/player/Player.h"
#include "game/player/Register.h"
#include "game/presentation/Register.h"
#include "game/vr/Register.h"
#include "game/vr/VRController.h"

namespace bw::test::zombies {

// Every component type a zombie, its prefab and the player's rig are made of.
inline void RegisterComponents() {
    RegisterPhysicsComponents();
    RegisterNavComponents();
    RegisterAnimComponents();
    RegisterRenderComponents();
    RegisterCoreComponents();
    RegisterVrComponents();
    RegisterPresentationComponents();
    RegisterPlayerComponents();
    RegisterAiComponents();
}

// A walkable, solid box: collided with and baked; its top is a floor.
inline GameObject* Block(const char* name, Vector3 center, Vector3 size, int layer = 0) {
    GameObject* go = GameObject::Create(name);
    go->SetLayer(layer);
    go->transform().SetPosition(center);
    go->AddComponent<NavMeshSource>()->size = size;
    go->AddComponent<BoxCollider>()->SetSize(size);
    return go;
}

// The player's rig standing on `floorPoint`: its origin at the capsule's centre, 0.9 above the floor, and its
// saved respawn pose where it stands.
inline Player* Rig(Vector3 floorPoint) {
    GameObject* rig = GameObject::Create("PlayerRig");
    rig->SetLayer(LayerManager::PlayerLayer());
    rig->transform().SetPosition(floorPoint + Vector3(0, 0.9f, 0));
    auto* cc = rig->AddComponent<CharacterController>();
    cc->SetHeight(1.8f);
    cc->SetRadius(0.3f);
    rig->AddComponent<VRController>();
    Player* player = rig->AddComponent<Player>();
    player->SetRespawnDirection(rig->transform().position(), Quaternion::identity());
    return player;
}

// A zombie from the named prefab, or null when the prefab is missing.
inline EnemyController* Zombie(Vector3 at, float yaw = 0, const char* prefab = "Zombie") {
    GameObject* t = PrefabCache::Get(prefab);
    if (!t) return nullptr;
    GameObject* z = Object::Instantiate(*t, at, Quaternion::Euler(0, yaw, 0));
    return z ? z->GetComponent<EnemyController>() : nullptr;
}

}  // namespace bw::test::zombies
