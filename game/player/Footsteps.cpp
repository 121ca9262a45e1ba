// Footsteps.
#include "game/player/Footsteps.h"

#include "game/vr/VRController.h"

namespace bw {

void Footsteps::Start() { _last = transform().position(); }

void Footsteps::LateUpdate() {
    Vector3 p = transform().position();
    Vector3 moved = p - _last;
    _last = p;
    moved.y = 0;
    VRController* vr = VRController::InstanceExists() ? VRController::Instance() : nullptr;
    // Carried while blocked (a placement, a cut scene) is no walking.
    if (vr && vr->IsMovementBlocked()) {
        _walked = 0;
        return;
    }
    _walked += moved.magnitude();
    if (_walked >= _stepLength) {
        _walked = 0;
        if (AudioSource* s = _source.get()) s->Play();
    }
}

}  // namespace bw
