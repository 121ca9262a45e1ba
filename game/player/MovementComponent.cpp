// The stand-in movement: instant walking through the capsule, and falling.
#include "game/player/MovementComponent.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"
#include "game/core/TimeManager.h"

namespace bw {

Vector3 MovementComponent::CalculateRelativeVelocity(const Vector3& velocity, const Vector3& forward) {
    Vector3 f(forward.x, 0, forward.z);
    if (f.sqrMagnitude() < 1e-12f) return velocity;
    float yaw = std::atan2(f.x, f.z) * 57.29578f;
    return Quaternion::Euler(0, yaw, 0) * velocity;
}

void MovementComponent::AddMovementInput(const Vector3& movementInput) {
    _inputVector += relativeToVRForward ? movementInput : CalculateRelativeVelocity(movementInput, _currentForward);
}

void MovementComponent::SetUseGravity(bool use) {
    _useGravity = use;
    if (!use) _currentVelocity.y = 0;
}

void MovementComponent::Awake() { _characterController = gameObject().GetComponent<CharacterController>(); }

void MovementComponent::Move(const Vector3& displacement) {
    CharacterController* cc = _characterController.get();
    if (cc && cc->enabled()) cc->Move(displacement);
    else transform().SetPosition(transform().position() + displacement);
}

void MovementComponent::Update() {
    float dt = TimeManager::deltaTime();
    CharacterController* cc = _characterController.get();
    bool capsule = cc && cc->enabled();
    _isFalling = _movementType != MovementTypeEnum::None && capsule && !cc->isGrounded();
    if (!_isFalling) {
        _fallingTime = 0;
        Vector3 input = _inputVector;
        _inputVector = Vector3::zero();
        if (_movementType == MovementTypeEnum::None) return;
        float m = input.magnitude();
        if (m > 1) input = input / m;
        Vector3 v = input * (_movementType == MovementTypeEnum::Run ? RunMaxSpeed : WalkMaxSpeed);
        _currentVelocity = v;
        if (relativeToVRForward) v = CalculateRelativeVelocity(v, _currentForward);
        // A touch of gravity keeps the capsule on the ground it walks on, so flat walking never reads as falling.
        Move(v * dt + (capsule && _useGravity ? Vector3(0, -0.01f, 0) : Vector3::zero()));
        return;
    }
    if (!_useGravity) return;
    _fallingTime += dt;
    Vector3 h(_currentVelocity.x, 0, _currentVelocity.z);
    if (relativeToVRForward) h = CalculateRelativeVelocity(h, _currentForward);
    Move(Vector3(h.x, Physics::gravity().y * _fallingTime, h.z) * dt);
}

}  // namespace bw
