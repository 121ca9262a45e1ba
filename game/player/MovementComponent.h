// Stand-in for the player's movement component, until the full one (acceleration, braking, direction
// limits, pushes) lands. It offers exactly what the rig calls: the movement type, input added per frame,
// the forward, gravity, grounding and the velocity; and it walks instantly (input of length 1 is the full
// walk or run speed) through the character capsule, falling with gravity when off the ground.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/physics/CharacterController.h"
#include "game/vr/RigMovement.h"
#include "game/vr/VRController.h"

namespace bw {

class MovementComponent : public Behaviour, public RigMovement {
    BW_COMPONENT(MovementComponent, Behaviour)
public:
    // After the rig, which sets the type and adds this frame's input.
    static constexpr int ExecutionOrder = VRController::ExecutionOrder + 10;

    bool relativeToVRForward = false;
    float WalkMaxSpeed = 1.0f;
    float RunMaxSpeed = 2.5f;

    void SetForward(const Vector3& forward) override { _currentForward = forward; }
    void SetMovementType(MovementTypeEnum type) override { _movementType = type; }
    MovementTypeEnum MovementType() const override { return _movementType; }
    void AddMovementInput(const Vector3& movementInput) override;
    bool IsGrounded() const override { return !_isFalling; }
    bool UseGravity() const override { return _useGravity; }
    void SetUseGravity(bool use) override;
    Vector3 CurrentVelocity() const override { return _currentVelocity; }
    bool IsRelativeToVRForward() const override { return relativeToVRForward; }
    void ZeroVelocity() { _currentVelocity = Vector3::zero(); }

    // The head-local vector turned onto the horizontal plane the way `forward` faces.
    static Vector3 CalculateRelativeVelocity(const Vector3& velocity, const Vector3& forward);

    static void DescribeFields(FieldTable& t) {
        t.Public("IsRelativeToVRForward", &MovementComponent::relativeToVRForward);
        t.Public("WalkMaxSpeed", &MovementComponent::WalkMaxSpeed);
        t.Public("RunMaxSpeed", &MovementComponent::RunMaxSpeed);
    }

protected:
    void Awake() override;
    void Update() override;

private:
    void Move(const Vector3& displacement);

    bool _useGravity = true;
    Ref<CharacterController> _characterController;
    Vector3 _inputVector;
    Vector3 _currentVelocity;
    Vector3 _currentForward{0, 0, 1};
    MovementTypeEnum _movementType = MovementTypeEnum::Walk;
    float _fallingTime = 0;
    bool _isFalling = false;
};

}  // namespace bw
