// Stand-in rig controller: the head yaw from the tracked pose, and walking by the keyboard axes while unblocked.
#include "game/vr/VRController.h"

#include "engine/input/Input.h"
#include "game/core/TimeManager.h"

namespace bw {

Transform* VRController::CameraTransform() const {
    if (Transform* c = _cameraTransform.get()) return c;
    return _headTransform.get();
}

Vector3 VRController::Forward() const {
    const Transform* cam = CameraTransform();
    Vector3 f = cam ? cam->forward() : transform().forward();
    f.y = 0;
    float m = f.magnitude();
    return m > 1e-5f ? f / m : Vector3(0, 0, 1);
}

void VRController::Update() {
    if (_movementBlocked) return;
    float h = Input::GetAxis("Horizontal"), v = Input::GetAxis("Vertical");
    if (h == 0 && v == 0) return;
    Vector3 f = Forward();
    Vector3 r(f.z, 0, -f.x);
    Vector3 step = (f * v + r * h) * (_walkSpeed * TimeManager::deltaTime());
    transform().SetPosition(transform().position() + step);
}

}  // namespace bw
