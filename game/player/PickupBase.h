// Loose objects the pointer remote can grab with its trigger: held at the end of the pointer's line (with the
// offset they had from it at the grab), turned with the remote's twist, and let go on release. A dropped
// pickup rights itself for a second, keeping its new heading, before it falls; a throwable one flies off with
// the speed of its last move.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "game/player/RemotePointer.h"

namespace bw {


class PickupBase : public Behaviour {
    BW_COMPONENT(PickupBase, Behaviour)
public:
    static constexpr float RightingTime = 1.0f;

    // The material's "_Power", clamped to [0, 1]: 1 lit, 0 dark.
    virtual void Highlight(float power);
    // Grabbed by the remote's pointer: its line is locked at its length while this is held.
    void Pickup(RemotePointer* pointer);
    // Grabbed by something that only has a pose (a tool, a test's hand): no line to lock.
    void PickupWith(Transform& holder) { Grab(nullptr, holder); }
    void Drop();
    bool IsPickedUp() const { return _holding; }
    float highlight() const { return _highlight; }
    // The holding pointer, or null.
    RemotePointer* holder() const { return _remote.get(); }
    float pickedUpTimer() const { return _pickedUpTimer; }
    float notPickedUpTimer() const { return _notPickedUpTimer; }
    Rigidbody* body() const { return _rigidbody.get(); }

    static void DescribeFields(FieldTable& t);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

    virtual void UpdateWhenPicked(float deltaTime);
    virtual void UpdateWhenNotPicked(float deltaTime);
    virtual void OnPickup() {}
    virtual void OnDrop() {}

    std::shared_ptr<Material> _material;
    Ref<Rigidbody> _rigidbody;
    Ref<Transform> _pointer;
    Quaternion _controllerRotationWhenPicked = Quaternion::identity();
    Quaternion _pickedRotation = Quaternion::identity();
    Quaternion _rotationDiff = Quaternion::identity();
    Quaternion _droppedRotation = Quaternion::identity();
    Vector3 _offsetPosition;
    float _offset = 0;
    float _pickedUpTimer = 0;
    // Starts past the righting: a pickup never dropped has nothing to right.
    float _notPickedUpTimer = 2;

private:
    void Grab(RemotePointer* remote, Transform& pointer);
    void SetPower(float power);
    static Quaternion RemoteOrientation();

    Ref<RemotePointer> _remote;
    bool _holding = false;
    float _highlight = 0;
};

// A pickup that is thrown: let go, it is dynamic at once and pushed along its last move.
class ThrowablePickup : public PickupBase {
    BW_COMPONENT(ThrowablePickup, PickupBase)
public:
    // The push of a drop after moving `moved` in a frame of `deltaTime` (the target frame step when that is
    // not positive): along the move, its speed times the multiplier.
    static Vector3 ThrowForce(const Vector3& moved, float deltaTime, float multiplier);

    static void DescribeFields(FieldTable& t);

protected:
    void UpdateWhenPicked(float deltaTime) override;
    void UpdateWhenNotPicked(float deltaTime) override {}
    void OnPickup() override { PickupBase::OnPickup(); }
    void OnDrop() override;

    float _forceMultiplier = 1;
    Vector3 _lastPosition;
};

}  // namespace bw
