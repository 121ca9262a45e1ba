// The noticed picture.
#include "game/player/Photo.h"

#include "engine/physics/Physics.h"
#include "game/core/LayerManager.h"
#include "game/player/Player.h"
#include "game/presentation/HintSystem.h"
#include "game/vr/VRController.h"

namespace bw {

void Photo::Update() {
    Player* player = Player::Instance();
    if (!player || player->IsDead()) return;
    VRController* vr = VRController::Instance();
    Transform* camera = vr ? vr->CameraTransform() : nullptr;
    if (!camera) return;
    if (!Physics::Raycast(camera->position(), vr->Forward(), RAY_LENGTH, 1 << LayerManager::WalletLayer())) return;
    if (HintSystem* hints = HintSystem::Instance()) {
        // Twice: the key has two texts, and the second request shows the other one after the first.
        hints->ShowHint(HINT_KEY, true);
        hints->ShowHint(HINT_KEY, true);
    }
    SetEnabled(false);
}

}  // namespace bw
