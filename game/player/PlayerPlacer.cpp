// The start pose.
#include "game/player/PlayerPlacer.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/player/Player.h"
#include "game/presentation/Fader.h"
#include "game/vr/VRController.h"

namespace bw {

void PlayerPlacer::Update() {
    Player* player = Player::Instance();
    if (!player) return;
    if ((_placed || Time::time() >= PLACE_WINDOW) && !_placeEveryTime) return;
    _placeEveryTime = false;
    _placed = true;
    player->transform().SetPosition(transform().position());
    if (Transform* head = player->HeadTransform()) head->SetRotation(transform().rotation());
    VRController* vr = VRController::Instance();
    if (!vr) return;
    vr->BlockMovement();
    // Movement comes back with the picture; without a fader, or with one already busy, at once.
    Fader* fader = Fader::Instance();
    if (fader && !fader->IsFading()) {
        Ref<VRController> rig = vr;
        fader->StartFadeFromBlack(
            [rig] {
                if (rig) rig->UnblockMovement();
            },
            nullptr, 1.0f);
    } else {
        vr->UnblockMovement();
    }
}

}  // namespace bw
