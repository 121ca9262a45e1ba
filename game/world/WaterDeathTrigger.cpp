// The drowning volume.
#include "game/world/WaterDeathTrigger.h"

#include "engine/core/GameObject.h"
#include "engine/core/Instantiate.h"
#include "engine/physics/Collider.h"
#include "engine/render/ParticleSystem.h"
#include "game/core/LayerManager.h"
#include "game/player/Player.h"
#include "game/presentation/SoundManager.h"
#include "game/vr/VRController.h"
#include "game/world/Water.h"

namespace bw {

namespace {
// Without a rig the world's +Z stands in, so Kill has a direction to work with.
Vector3 RigForward() { return VRController::Instance() ? VRController::Instance()->Forward() : Vector3(0, 0, 1); }
}  // namespace

// Creates the splash once under the trigger and keeps it stopped until a death. With no prefab _ps
// stays null, and Kill leaves out the particles only.
void WaterDeathTrigger::Awake() {
    GameObject* prefab = _splashParticleSystemPrefab.get();
    if (!prefab) return;
    GameObject* splash = InstantiateObject(*prefab, &transform(), nullptr, nullptr);
    if (!splash) return;
    _ps = splash->GetComponentInChildren<ParticleSystem>();
    if (ParticleSystem* ps = _ps.get()) ps->Stop(true);
}

void WaterDeathTrigger::OnTriggerEnter(Collider& other) { ColliderEntered(other.gameObject()); }
void WaterDeathTrigger::OnTriggerExit(Collider& other) { ColliderLeft(other.gameObject()); }

// Only an object on the player layer that itself carries the Player component starts the watch.
// Entering doesn't kill by itself; Update compares heights each frame.
void WaterDeathTrigger::ColliderEntered(GameObject& other) {
    if (other.layer() != LayerManager::PlayerLayer()) return;
    Player* p = other.GetComponent<Player>();
    if (!p) return;
    _player = p;
    _checkForWaterDeath = true;
}

void WaterDeathTrigger::ColliderLeft(GameObject& other) {
    // Only the body that was being watched ends the watch; a head or a hand leaving changes nothing.
    if (_player && &_player->gameObject() == &other) _checkForWaterDeath = false;
}

void WaterDeathTrigger::Update() {
    if (!_checkForWaterDeath) return;
    Player* p = _player.get();
    Boat* boat = _boat.get();
    // Without a boat there is no water height to compare with, so being in the volume is enough to
    // die. If the player is gone, Kill just ends the watch.
    if (!p || !boat) {
        Kill();
        return;
    }
    const Vector3 at = p->transform().position();
    const float offset = _water ? _water->HeightOffset : 0.0f;
    // With water at 2 and an offset of 0.5, a body at 2.4 dies and one at exactly 2.5 does not.
    if (at.y < boat->GetWaterHeightAtLocation(at.x, at.z) + offset) Kill();
}

void WaterDeathTrigger::Kill() {
    // Cleared before anything else, so one entry brings at most one death.
    _checkForWaterDeath = false;
    Player* p = _player.get();
    if (!p) return;
    const Vector3 forward = RigForward();
    // The cross product gives a horizontal direction to the side of the view: forward (0, 0, 1)
    // gives (-1, 0, 0).
    p->Die(Vector3::Cross(forward, Vector3::up()), false);
    if (ParticleSystem* ps = _ps.get()) {
        Vector3 at = p->transform().position() + forward * _particleSystemOffset;
        // Height comes from the body alone, so looking up or down doesn't raise or sink the
        // splash.
        at.y = p->transform().position().y + 0.3f;
        ps->transform().SetPosition(at);
        ps->Play();
    }
    SpawnSound(SoundManager::SFX::WaterSplash, &p->transform());
}

}  // namespace bw
