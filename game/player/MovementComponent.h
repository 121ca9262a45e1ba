// The player's body movement: the frame's input becomes a velocity (instantly or with acceleration and
// braking), optionally turned by the head's forward, limited sideways and backward, plus pushes (forces)
// that run down with drag, and gravity while the ground probe finds nothing under the feet. The capsule is
// moved once per frame. The rig drives it through RigMovement; the player pushes it and zeroes it.
#pragma once
#include <array>

#include "engine/core/Behaviour.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Layers.h"
#include "engine/core/Ref.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Physics.h"
#include "game/vr/RigMovement.h"
#include "game/vr/VRController.h"

namespace bw {

class MovementComponent : public Behaviour, public RigMovement {
    BW_COMPONENT(MovementComponent, Behaviour)
public:
    using MovementTypeEnum = bw::MovementTypeEnum;
    enum class LimitVelocityTypeEnum : int { None = 0, Strafe = 1, Backward = 2, StrafeAndBackward = 3 };
    enum class AccelerationTypeEnum : int { Instant = 0, Linear = 1 };

    // The preference the acceleration type is read from when the component is created.
    static constexpr const char* _accelerationTypeKey = "AccelerationTypeKey";
    // After the rig, which sets the type and adds this frame's input.
    static constexpr int ExecutionOrder = VRController::ExecutionOrder + 10;

    AccelerationTypeEnum AccelerationType = AccelerationTypeEnum::Instant;
    bool relativeToVRForward = false;  // "IsRelativeToVRForward" in content
    float WalkMaxSpeed = 1.0f;
    float WalkAcceleration = 0.5f;
    float WalkBreaking = 0.3f;
    // Scenes name their ground layers; this default lets a body stand on anything a ray would hit.
    LayerMask WalkLayerMask = Physics::DefaultRaycastLayers;
    float RunMaxSpeed = 2.5f;
    float RunAcceleration = 1.25f;
    float RunBreaking = 0.5f;
    LimitVelocityTypeEnum LimitVelocityType = LimitVelocityTypeEnum::None;
    float StrafeMultiplier = 0.5f;
    float BackwardMultiplier = 0.3f;
    float Mass = 75.0f;
    float Drag = 10.0f;

    // RigMovement
    void SetForward(const Vector3& forward) override { _currentForward = forward; }
    void SetMovementType(MovementTypeEnum type) override { _movementType = type; }
    MovementTypeEnum MovementType() const override { return _movementType; }
    void AddMovementInput(const Vector3& movementInput) override;
    bool IsGrounded() const override { return !_isFalling; }
    bool UseGravity() const override { return _useGravity; }
    void SetUseGravity(bool use) override;
    Vector3 CurrentVelocity() const override { return _currentVelocity; }
    Vector3 PushVelocity() const override { return _pushVelocity; }
    bool IsRelativeToVRForward() const override { return relativeToVRForward; }

    void AddForce(const Vector3& force) { _force += force; }
    void ZeroVelocity();
    float FallingTime() const { return _fallingTime; }
    Vector3 Force() const { return _force; }

    // The steps of a frame, open to tools and tests that drive them one at a time.
    void ProcessMovement(float deltaTime, MovementTypeEnum movementType);
    Vector3 ConsumeInput();
    Vector3 ProcessMovement(const Vector3& currentVelocity, const Vector3& input, float deltaTime, float breakingFactor,
                            float accelerationFactor, float maxSpeed, AccelerationTypeEnum accelerationType) const;
    Vector3 CalcVelocity(const Vector3& currentVelocity, float deltaTime, const Vector3& acceleration,
                         float breakingFactor, float maxSpeed) const;
    Vector3 ApplyAccelerationToVelocity(const Vector3& velocity, const Vector3& acceleration, float deltaTime,
                                        float breaking) const;
    Vector3 CalcVelocityFromForce(const Vector3& force, float deltaTime) const;
    Vector3 CalcForce(const Vector3& force, float deltaTime) const;
    Vector3 LimitVelocity(LimitVelocityTypeEnum limitVelocityType, const Vector3& currentForward,
                          const Vector3& currentVelocity) const;
    Vector3 LimitStrafeVelocity(const Vector3& currentForward, const Vector3& inputVelocity) const;
    Vector3 LimitBackwardVelocity(const Vector3& currentForward, const Vector3& inputVelocity) const;
    Vector3 LimitBackwardAndStrafeVelocity(const Vector3& currentForward, const Vector3& inputVelocity) const;
    // The head-local vector turned onto the horizontal plane the way `forward` faces.
    static Vector3 CalculateRelativeVelocity(const Vector3& velocity, const Vector3& forward);
    float GetFeetLevel() const;
    bool IsFalling();

    static void DescribeFields(FieldTable& t) {
        t.Public("AccelerationType", &MovementComponent::AccelerationType);
        t.Public("IsRelativeToVRForward", &MovementComponent::relativeToVRForward);
        t.Public("WalkMaxSpeed", &MovementComponent::WalkMaxSpeed);
        t.Public("WalkAcceleration", &MovementComponent::WalkAcceleration);
        t.Public("WalkBreaking", &MovementComponent::WalkBreaking);
        t.Public("WalkLayerMask", &MovementComponent::WalkLayerMask);
        t.Public("RunMaxSpeed", &MovementComponent::RunMaxSpeed);
        t.Public("RunAcceleration", &MovementComponent::RunAcceleration);
        t.Public("RunBreaking", &MovementComponent::RunBreaking);
        t.Public("LimitVelocityType", &MovementComponent::LimitVelocityType);
        t.Public("StrafeMultiplier", &MovementComponent::StrafeMultiplier);
        t.Public("BackwardMultiplier", &MovementComponent::BackwardMultiplier);
        t.Public("Mass", &MovementComponent::Mass);
        t.Public("Drag", &MovementComponent::Drag);
    }

protected:
    void Awake() override;
    void Update() override;

private:
    CharacterController* Capsule() const;
    void Move(const Vector3& displacement);

    bool _useGravity = true;
    Ref<CharacterController> _characterController;
    Vector3 _inputVector;
    Vector3 _currentVelocity;
    Vector3 _force;
    Vector3 _pushVelocity;
    Vector3 _currentForward{0, 0, 1};
    MovementTypeEnum _movementType = MovementTypeEnum::Walk;
    float _fallingTime = 0;
    bool _isFalling = false;
    std::array<RaycastHit, 16> _groundHits;  // the probe's buffer, so a frame allocates nothing
};

BW_ENUM_NAMES(MovementComponent::LimitVelocityTypeEnum, "None", "Strafe", "Backward", "StrafeAndBackward")
BW_ENUM_NAMES(MovementComponent::AccelerationTypeEnum, "Instant", "Linear")

}  // namespace bw
