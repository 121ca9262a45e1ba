// Where the player stands, for presentation code below the player's folder: the player is the rig's
// body (Player sits on the VRController's object), so the rig's node is the player's position.
#pragma once

#include "engine/core/Transform.h"
#include "game/vr/VRController.h"

namespace bw {

inline Transform* PlayerBody() {
    return VRController::InstanceExists() ? &VRController::Instance()->transform() : nullptr;
}

}  // namespace bw
