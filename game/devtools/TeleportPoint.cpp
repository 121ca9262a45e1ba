// Teleport points: a debug command that moves the VR rig to a point of the scene.
#include "game/devtools/TeleportPoint.h"

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "game/vr/VRController.h"

namespace bw {

void TeleportPoint::Start() {
    _commandPath = "Teleports/" + _name;
    Ref<TeleportPoint> self = this;
    _command = [self] {
        if (TeleportPoint* p = self.get()) p->Teleport();
    };
}

void TeleportPoint::Teleport() {
    VRController* rig = VRController::Instance();
    if (!rig) return;
    rig->transform().SetPosition(transform().position());
}

}  // namespace bw
