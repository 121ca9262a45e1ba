// Rigidbody: makes an object (and the colliders under it) simulated, or kinematic when driven by code.
//
// Colliders on the object and on children without a rigidbody of their own move with it. Trigger
// colliders ride along but take no part in the simulation. A dynamic body writes its transform after each
// physics step; a kinematic one follows its transform (or MovePosition/MoveRotation) with the matching
// velocity, so what it pushes or closes on sees it move. Setting the transform of a dynamic body by code
// teleports it. NaN or infinite values are refused with a logged error.
#pragma once

#include "engine/core/Component.h"
#include "engine/physics/PhysicsWorld.h"

namespace bw {

class Rigidbody final : public Component {
    BW_COMPONENT(Rigidbody, Component)
public:
    float mass() const { return _mass; }
    void SetMass(float m);
    float drag() const { return _drag; }
    void SetDrag(float d);
    float angularDrag() const { return _angularDrag; }
    void SetAngularDrag(float d);
    bool useGravity() const { return _useGravity; }
    void SetUseGravity(bool g);
    bool isKinematic() const { return _isKinematic; }
    // Kinematic to dynamic starts from rest unless a velocity is set afterwards.
    void SetIsKinematic(bool k);
    RigidbodyConstraints constraints() const { return _constraints; }
    void SetConstraints(RigidbodyConstraints c);
    Vector3 centerOfMass() const { return _centerOfMass; }
    void SetCenterOfMass(const Vector3& local);

    Vector3 velocity() const;
    void SetVelocity(const Vector3& v);
    // Radians per second.
    Vector3 angularVelocity() const;
    void SetAngularVelocity(const Vector3& w);
    Vector3 GetPointVelocity(const Vector3& worldPoint) const;
    Vector3 position() const;
    Quaternion rotation() const;

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddExplosionForce(float force, const Vector3& position, float radius, float upwardsModifier = 0,
                           ForceMode mode = ForceMode::Force);
    // Kinematic: reached at the next physics step with the matching velocity. Dynamic: placed at once.
    void MovePosition(const Vector3& position);
    void MoveRotation(const Quaternion& rotation);

    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    static void DescribeFields(FieldTable& t);

    // ---- used by the physics module ----
    PhysBody* physBody() const { return _rec; }
    ~Rigidbody() override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class PhysicsSystem;
    void CreateRecord();
    void DestroyRecord();
    void ApplyFields();
    bool Check(const char* what, bool ok) const;

    float _mass = 1.0f;
    float _drag = 0.0f;
    float _angularDrag = 0.05f;
    bool _useGravity = true;
    bool _isKinematic = false;
    RigidbodyConstraints _constraints = RigidbodyConstraints::None;
    Vector3 _centerOfMass;
    PhysBody* _rec = nullptr;
    // Last pose the body and the transform agreed on; a different transform pose means code moved it.
    Vector3 _syncedPosition;
    Quaternion _syncedRotation;
    bool _pendingMove = false;
    bool _queued = false;    // on the physics system's list of changed bodies
    bool _watching = false;  // counted in its transform's watchers
    Vector3 _movePosition;
    Quaternion _moveRotation;
    // Field values last pushed to the world, so direct field writes are noticed.
    float _appliedMass = -1, _appliedDrag = -1, _appliedAngularDrag = -1;
    bool _appliedGravity = true, _appliedKinematic = false;
    RigidbodyConstraints _appliedConstraints = RigidbodyConstraints::None;
    Vector3 _appliedCenterOfMass;
};

}  // namespace bw
