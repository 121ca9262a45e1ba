// Stand-in for the VR rig controller, to be replaced by the real one: movement blocking, gravity flag,
// head and camera nodes, and a plain keyboard walk so that scenarios can move the player by input.
#pragma once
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
    }

protected:
    void Update() override;

private:
    Ref<Transform> _headTransform;
    Ref<Transform> _cameraTransform;
    float _walkSpeed = 2.0f;
    bool _movementBlocked = false;
    bool _useGravity = true;
};

}  // namespace bw
