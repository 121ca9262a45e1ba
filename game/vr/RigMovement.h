// What the rig asks of the body it walks: the player's movement component (game/player) fills it, so the
// rig drives the body without reaching up into the player's folder.
#pragma once
#include "engine/math/Vector3.h"

namespace bw {

enum class MovementTypeEnum : int { Walk = 0, Run = 1, None = 2 };

class RigMovement {
public:
    virtual void SetForward(const Vector3& forward) = 0;
    virtual void SetMovementType(MovementTypeEnum type) = 0;
    virtual MovementTypeEnum MovementType() const = 0;
    // Head-local terms: x sideways (right positive), z forward; several calls in a frame add up.
    virtual void AddMovementInput(const Vector3& movementInput) = 0;
    virtual bool IsGrounded() const = 0;
    virtual bool UseGravity() const = 0;
    virtual void SetUseGravity(bool use) = 0;
    virtual Vector3 CurrentVelocity() const = 0;
    // How fast a push (a blow's knock-back) carried the body in the last frame, in units a second; zero
    // when nothing pushes.
    virtual Vector3 PushVelocity() const = 0;
    virtual bool IsRelativeToVRForward() const = 0;

protected:
    ~RigMovement() = default;
};

}  // namespace bw
