// Checkpoints: the respawn point, the snapshots of the listed objects, the zones around, and the save itself.
#include "game/flow/CheckpointTrigger.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/flow/GameController.h"
#include "game/core/LayerManager.h"
#include "game/flow/ZoneLoader.h"
#include "game/player/Player.h"
#include "game/vr/MxDebugMenu.h"

namespace bw {

void CheckpointTrigger::OnTriggerEnter(Collider& other) { ColliderEntered(other.gameObject()); }

void CheckpointTrigger::ColliderEntered(GameObject& other) {
    // Other layers and repeat visits drop out here. The flag goes up before the save below, so
    // SaveState() already runs with _wasEverTriggered true.
    if (other.layer() != LayerManager::PlayerLayer() || _wasEverTriggered) return;
    _wasEverTriggered = true;
    Debug::Log("Check point trigger: {0} from scene: {1}", gameObject().name(), gameObject().scene().name());
    SaveGameState(other.GetComponent<Player>());
}

// Sets the respawn point first, then has the listed objects and this checkpoint take their states,
// and ends with the controller's save, so those states exist before it runs. A null or dead player
// stops it before anything changes. It does not look at _wasEverTriggered, so a direct call can
// save again.
void CheckpointTrigger::SaveGameState(Player* player) {
    if (!player || player->IsDead()) return;
    player->SetRespawnDirection(transform().position(), transform().rotation());
    for (auto& item : _objectsToSave)
        if (SaveItem* s = item.get()) s->SaveState();
    SaveState();
    if (GameController* gc = GameController::Instance()) gc->SaveGameState(CastForZones());
}

std::vector<std::string> CheckpointTrigger::CastForZones() const {
    std::vector<std::string> names;
    const BoxCollider* box = GetComponent<BoxCollider>();
    if (!box) {
        Debug::LogError("Checkpoint {0}: no box collider to find the zones around it", gameObject().name());
        return names;
    }
    const int ignoreRaycast = LayerMask::NameToLayer("Ignore Raycast");
    // A missing layer gives a negative index, which must not reach the shift below.
    if (ignoreRaycast < 0) return names;
    // The offset is added unrotated and unscaled, and the collider's size is used as half extents.
    Physics::SyncTransforms();
    // The cast distance is 0, so the box stays in place and works as an overlap test. A collider
    // size of (2, 3, 2) covers 4 x 6 x 4. Collide lets trigger volumes be hit.
    auto hits = Physics::BoxCastAll(transform().position() + box->center(), box->size(), transform().forward(),
                                    transform().rotation(), 0.0f, 1 << ignoreRaycast, QueryTriggerInteraction::Collide);
    for (const RaycastHit& hit : hits) {
        Collider* c = hit.collider.get();
        if (!c) continue;
        const ZoneVolume* volume = c->GetComponent<ZoneVolume>();
        if (!volume) continue;
        // A zone with several volumes is named once, at its first hit.
        bool seen = false;
        for (const auto& n : names) seen = seen || n == volume->ZoneName();
        if (!seen) names.push_back(volume->ZoneName());
    }
    return names;
}

void FinishGameTrigger::Start() {
    // The command holds a Ref and tests it, so it does nothing once this object is gone.
    Ref<FinishGameTrigger> self = this;
    MxDebugMenu::AddCommand("Progression/Set explosives", [self] {
        if (self) self->Finish();
    });
    _registered = true;
}

void FinishGameTrigger::OnDestroy() {
    // An object destroyed before its Start() has added no command and must leave another's alone.
    if (_registered) MxDebugMenu::RemoveCommand("Progression/Set explosives");
}

void FinishGameTrigger::OnTriggerEnter(Collider& other) {
    if (other.gameObject().layer() == LayerManager::PlayerLayer()) Finish();
}

void FinishGameTrigger::Finish() {
    if (_used) return;
    GameController* gc = GameController::Instance();
    // Without a controller _used stays false, so a later entry or command can still finish the
    // game.
    if (!gc) return;
    _used = true;
    Debug::Log("The wall is blown: finishing the game");
    gc->FinishGame();
}

}  // namespace bw
