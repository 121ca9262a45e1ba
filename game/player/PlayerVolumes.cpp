// The view-distance and ladder volumes.
#include "game/player/PlayerVolumes.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "game/core/LayerManager.h"
#include "game/vr/VRController.h"

namespace bw {

void SetCameraFarOnTrigger::OnTriggerEnter(Collider& other) { ColliderEntered(other.gameObject()); }

// Acts on entry only: leaving the volume restores nothing, so the distance stays until something
// else sets it.
void SetCameraFarOnTrigger::ColliderEntered(GameObject& other) {
    if (other.layer() != LayerManager::PlayerLayer()) return;
    if (VRController* vr = VRController::Instance()) vr->SetCamerasFar(_farValue);
}

void Ladder::OnTriggerEnter(Collider& other) { ColliderEntered(other.gameObject()); }
void Ladder::OnTriggerExit(Collider& other) { ColliderLeft(other.gameObject()); }

// A count rather than a flag, since the player may have several colliders: with two inside it
// reads 2, and one leaving brings it to 1, still on the ladder. Enabling the component starts it
// again from 0.
void Ladder::ColliderEntered(GameObject& other) {
    if (enabled() && other.layer() == LayerManager::PlayerLayer()) ++_playerTriggerEnterCount;
}

void Ladder::ColliderLeft(GameObject& other) {
    if (enabled() && other.layer() == LayerManager::PlayerLayer()) --_playerTriggerEnterCount;
}

}  // namespace bw
