// Stand-in for the VR rig controller, to be replaced by the real one: movement blocking, gravity flag,
// head and camera nodes, and the desktop controls (mouse-look, keyboard walk, hold-to-walk, footsteps).
#pragma once
#include "engine/audio/AudioSource.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "game/core/Singleton.h"

namespace bw {

class VRController : public Singleton<VRController> {
    BW_COMPONENT(VRController, Singleton<VRController>)
public:
    static constexpr int ExecutionOrder = -50;

    void BlockMovement() { _movementBlocked = true; }
    void UnblockMovement() { _movementBlocked = false; }
    bool IsMovementBlocked() const { return _movementBlocked; }
    bool UseGravity() const { return _useGravity; }
    void SetUseGravity(bool use) { _useGravity = use; }

    // The camera's flattened forward in the world.
    Vector3 Forward() const;
    Transform* CameraTransform() const;
    Transform* HeadTransform() const { return _headTransform.get(); }

    static void DescribeFields(FieldTable& t) {
        t.Editor("_headTransform", &VRController::_headTransform);
        t.Editor("_cameraTransform", &VRController::_cameraTransform);
        t.Editor("_walkSpeed", &VRController::_walkSpeed);
        t.Editor("_tapActionThreshold", &VRController::_tapActionThreshold);
        t.Editor("_footsteps", &VRController::_footsteps);
        t.Editor("_stepLength", &VRController::_stepLength);
    }

protected:
    void Update() override;

private:
    void UpdateCursorLock();
    void ApplyHeadPose();
    // Forward input from holding the action button (left mouse or gamepad A) past the tap threshold.
    float HoldToWalk();
    void Walk(const Vector3& step);

    Ref<Transform> _headTransform;
    Ref<Transform> _cameraTransform;
    Ref<AudioSource> _footsteps;
    float _walkSpeed = 2.0f;
    float _tapActionThreshold = 0.3f;
    float _stepLength = 0.7f;
    float _actionHeldFor = -1;  // < 0: not held
    float _walkedSinceStep = 0;
    bool _movementBlocked = false;
    bool _useGravity = true;
};

}  // namespace bw
