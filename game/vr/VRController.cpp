// Stand-in rig controller: the tracked (or mouse-emulated) head pose on the camera, and walking by the
// keyboard axes or a held action button while unblocked, through the character capsule when there is one.
#include "game/vr/VRController.h"

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/physics/CharacterController.h"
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

void VRController::UpdateCursorLock() {
    // A click into the window takes the mouse for looking; Escape gives it back.
    if (!Input::cursorLocked() && Input::GetMouseButtonDown(0)) {
        Input::SetCursorLocked(true);
        Input::SetCursorVisible(false);
    } else if (Input::cursorLocked() && Input::GetKeyDown(KeyCode::Escape)) {
        Input::SetCursorLocked(false);
        Input::SetCursorVisible(true);
    }
}

void VRController::ApplyHeadPose() {
    // The head node carries the body's yaw (respawns and placements turn it); the camera under it follows
    // the headset, or the mouse on a desktop.
    Transform* cam = _cameraTransform.get();
    if (!cam || cam == _headTransform.get()) return;
    cam->SetLocalRotation(Input::headRotation());
}

float VRController::HoldToWalk() {
    bool held = Input::GetMouseButton(0) || Input::GetButton("GamepadA");
    if (!held) {
        _actionHeldFor = -1;
        return 0;
    }
    if (_actionHeldFor < 0) _actionHeldFor = 0;
    else _actionHeldFor += TimeManager::deltaTime();
    return _actionHeldFor > _tapActionThreshold ? 1.0f : 0.0f;
}

void VRController::Walk(const Vector3& step) {
    if (CharacterController* cc = gameObject().GetComponent<CharacterController>(); cc && cc->enabled())
        cc->Move(step);
    else
        transform().SetPosition(transform().position() + step);
}

void VRController::Update() {
    UpdateCursorLock();
    ApplyHeadPose();
    float hold = HoldToWalk();
    if (_movementBlocked) {
        _walkedSinceStep = 0;
        return;
    }
    float h = Input::GetAxis("Horizontal"), v = Input::GetAxis("Vertical");
    if (v == 0 && hold > 0) v = hold;
    if (h == 0 && v == 0) return;
    Vector3 f = Forward();
    Vector3 r(f.z, 0, -f.x);
    Vector3 dir = f * v + r * h;
    if (float m = dir.magnitude(); m > 1) dir = dir / m;
    Vector3 step = dir * (_walkSpeed * TimeManager::deltaTime());
    Vector3 before = transform().position();
    Walk(step);
    Vector3 moved = transform().position() - before;
    moved.y = 0;
    _walkedSinceStep += moved.magnitude();
    if (_walkedSinceStep >= _stepLength) {
        _walkedSinceStep = 0;
        if (AudioSource* s = _footsteps.get()) s->Play();
    }
}

}  // namespace bw
