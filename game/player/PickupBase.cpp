// Pickups: the grab, following the pointer and its twist, the drop and the righting, the throw.
#include "game/player/PickupBase.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/render/Renderers.h"
#include "game/core/MxMath.h"
#include "game/core/TimeManager.h"
#include "game/player/RemotePointer.h"
#include "game/vr/MxRemoteController.h"

namespace bw {

void PickupBase::DescribeFields(FieldTable& t) {
    t.Editor("_material", &PickupBase::_material);
    t.Editor("_rigidbody", &PickupBase::_rigidbody);
}

void PickupBase::Awake() {
    if (!_rigidbody) _rigidbody = GetComponent<Rigidbody>();
    // Both rotations start as authored, so whatever reads them before the first grab sees the real pose.
    _pickedRotation = _droppedRotation = transform().rotation();
}

void PickupBase::Start() {
    if (!_material)
        if (auto* r = GetComponent<MeshRenderer>()) {
            r->material();  // the highlight is this object's own
            _material = r->sharedMaterialPtr();
        }
    // Dark to begin with; not a highlight the player gave (subclasses that watch those see none).
    SetPower(0);
}

void PickupBase::Highlight(float power) { SetPower(power); }

void PickupBase::SetPower(float power) {
    _highlight = std::clamp(power, 0.0f, 1.0f);
    if (_material) _material->SetFloat("_Power", _highlight);
}

Quaternion PickupBase::RemoteOrientation() {
    MxRemoteController* remote = MxRemoteController::Instance();
    return remote ? remote->GetOrientation() : Quaternion::identity();
}

void PickupBase::Pickup(RemotePointer* pointer) {
    if (!pointer) return;
    pointer->LockDistance();
    Grab(pointer, pointer->transform());
}

void PickupBase::Grab(RemotePointer* remote, Transform& pointer) {
    _remote = remote;
    _pointer = &pointer;
    _holding = true;
    _pickedRotation = transform().rotation();
    _rotationDiff = _pickedRotation * Quaternion::Inverse(pointer.rotation());
    _controllerRotationWhenPicked = RemoteOrientation();
    _offset = Vector3::Distance(transform().position(), pointer.position());
    _offsetPosition = transform().position() - (pointer.position() + pointer.forward() * _offset);
    _pickedUpTimer = 0;
    if (Rigidbody* b = _rigidbody.get()) b->SetIsKinematic(true);
    OnPickup();
}

void PickupBase::Drop() {
    if (!_holding) return;
    if (RemotePointer* remote = _remote.get()) remote->UnlockDistance();
    _remote.Reset();
    _pointer.Reset();
    _holding = false;
    _droppedRotation = transform().rotation();
    const Vector3 picked = _pickedRotation.eulerAngles();
    _pickedRotation = Quaternion::Euler(picked.x, _droppedRotation.eulerAngles().y, picked.z);
    _notPickedUpTimer = 0;
    OnDrop();
}

void PickupBase::Update() {
    const float dt = TimeManager::deltaTime();
    // A holder that went away (its object destroyed) lets go.
    if (_holding && !_pointer) Drop();
    if (_holding) {
        _pickedUpTimer += dt;
        UpdateWhenPicked(dt);
    } else {
        _notPickedUpTimer += dt;
        UpdateWhenNotPicked(dt);
    }
}

void PickupBase::UpdateWhenPicked(float) {
    Transform* p = _pointer.get();
    if (!p) return;
    const Vector3 forward = p->forward();
    transform().SetPosition(p->position() + forward * _offset + _offsetPosition);
    const Quaternion q = RemoteOrientation() * Quaternion::Inverse(_controllerRotationWhenPicked);
    // The pointer's own rotation already carries the remote's twist; this angle comes in radians and is
    // applied as degrees, the small extra turn the held objects have always had.
    const float a = MxMath::FindAngleAboutAxis(q, forward);
    transform().SetRotation(Quaternion::AngleAxis(a, forward) * p->rotation() * _rotationDiff);
}

void PickupBase::UpdateWhenNotPicked(float) {
    if (_notPickedUpTimer <= RightingTime) {
        transform().SetRotation(Quaternion::Slerp(_droppedRotation, _pickedRotation, _notPickedUpTimer));
    } else if (Rigidbody* b = _rigidbody.get(); b && b->isKinematic()) {
        b->SetIsKinematic(false);
    }
}

// ---- throwable ----

void ThrowablePickup::DescribeFields(FieldTable& t) { t.Editor("_forceMultiplier", &ThrowablePickup::_forceMultiplier); }

Vector3 ThrowablePickup::ThrowForce(const Vector3& moved, float deltaTime, float multiplier) {
    const float dt = deltaTime > 0 ? deltaTime : TimeManager::targetDeltaTime;
    const float length = moved.magnitude();
    if (length <= 0 || !std::isfinite(length)) return Vector3::zero();
    return moved / length * (length / dt) * multiplier;
}

void ThrowablePickup::UpdateWhenPicked(float deltaTime) {
    _lastPosition = transform().position();
    PickupBase::UpdateWhenPicked(deltaTime);
}

void ThrowablePickup::OnDrop() {
    PickupBase::OnDrop();
    Rigidbody* b = _rigidbody.get();
    if (!b) return;
    b->SetIsKinematic(false);
    b->AddForce(ThrowForce(transform().position() - _lastPosition, TimeManager::deltaTime(), _forceMultiplier),
                ForceMode::Force);
}

}  // namespace bw
