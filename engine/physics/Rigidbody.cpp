// Rigidbody component: fields, forces and the link to its body in the world.
#include "engine/physics/Rigidbody.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsLog.h"
#include "engine/physics/PhysicsSystem.h"

namespace bw {

namespace {
// Mirrors a component's settings and pose into a body record held by the physics world, and
// forwards forces, velocities and moves to it. Enabling the component hands it to PhysicsSystem,
// while CreateRecord and DestroyRecord open and close the link that _rec stands for. Setters
// validate, store the field and call ApplyFields, which compares each field with its last pushed
// copy and sends only differences. Without a world or a record, fields are still stored, pushes
// are skipped, and reads return zero or fall back to the transform.
bool FiniteV(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool FiniteQ(const Quaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
// Null while no PhysicsSystem exists, so callers test the result along with _rec before touching
// the body.
PhysicsWorld* World() {
    PhysicsSystem* s = PhysicsSystem::Instance();
    return s ? &s->world() : nullptr;
}
}  // namespace

// These entries bind straight to the members, so a write through the table skips the setters'
// checks; ApplyFields therefore validates mass, drag and centre of mass again.
void Rigidbody::DescribeFields(FieldTable& t) {
    t.Public("mass", &Rigidbody::_mass);
    t.Public("drag", &Rigidbody::_drag);
    t.Public("angularDrag", &Rigidbody::_angularDrag);
    t.Public("useGravity", &Rigidbody::_useGravity);
    t.Public("isKinematic", &Rigidbody::_isKinematic);
    t.Public("constraints", &Rigidbody::_constraints);
    t.Public("centerOfMass", &Rigidbody::_centerOfMass);
}

// Returns ok unchanged and logs only on failure, which lets a setter test and report in one
// condition.
bool Rigidbody::Check(const char* what, bool ok) const {
    if (!ok) physics_log::Error(std::string("Rigidbody.") + what + " on \"" + gameObject().path() + "\": invalid value refused");
    return ok;
}

// Covers a record still held at destruction; DestroyRecord returns at once when _rec is already
// null.
Rigidbody::~Rigidbody() { DestroyRecord(); }

void Rigidbody::OnEnable() {
    PhysicsSystem::Get().AddBody(this);
}
void Rigidbody::OnDisable() {
    // Uses Instance() and tests it because the physics system may already be gone, in which case
    // there is no list to leave.
    if (PhysicsSystem* s = PhysicsSystem::Instance()) s->RemoveBody(this);
}
void Rigidbody::OnDestroy() {
    if (PhysicsSystem* s = PhysicsSystem::Instance()) s->RemoveBody(this);
}

// Does nothing when a record exists, so a repeated call cannot create a second body. The body must
// start with a finite positive mass, hence the repair of _mass before CreateBody.
void Rigidbody::CreateRecord() {
    PhysicsWorld* w = World();
    if (!w || _rec) return;
    Transform& t = transform();
    if (!(std::isfinite(_mass) && _mass > 0)) {
        physics_log::Error("Rigidbody.mass on \"" + gameObject().path() + "\" must be positive; using 1");
        _mass = 1;
    }
    _rec = w->CreateBody(_isKinematic ? BodyKind::Kinematic : BodyKind::Dynamic, _mass, t.position(), t.rotation(), this);
    // The body was just created at this pose, so recording it as the agreed one keeps the spawn
    // from looking like a move made by code.
    _syncedPosition = t.position();
    _syncedRotation = t.rotation();
    // A negative applied mass can't come from a valid field, so ApplyFields reads it as "first"
    // and enters every branch, even for values equal to those pushed to an earlier record.
    _appliedMass = -1;  // push everything once
    ApplyFields();
}

// The pointer is cleared even when the world is gone, so _rec never outlives this call and
// CreateRecord can run again.
void Rigidbody::DestroyRecord() {
    if (!_rec) return;
    if (PhysicsWorld* w = World()) w->DestroyBody(_rec);
    _rec = nullptr;
}

// Each block follows the same pattern: compare with the applied copy, push or restore, then update
// the copy. NaN compares unequal to everything, so a NaN written directly into a field still
// reaches the finite check.
void Rigidbody::ApplyFields() {
    PhysicsWorld* w = World();
    if (!w || !_rec) return;
    bool first = _appliedMass < 0;
    if (first || _mass != _appliedMass) {
        if (std::isfinite(_mass) && _mass > 0) {
            w->SetBodyMass(_rec, _mass);
        } else {
            Check("mass", false);
            // Falls back to the last accepted mass: with 5 applied, a direct write of -2 is logged
            // and _mass returns to 5. On the first pass the applied value is -1, so 1 is used.
            _mass = _appliedMass > 0 ? _appliedMass : 1.0f;
        }
        _appliedMass = _mass;
    }
    if (first || _drag != _appliedDrag || _angularDrag != _appliedAngularDrag) {
        if (std::isfinite(_drag) && std::isfinite(_angularDrag) && _drag >= 0 && _angularDrag >= 0) {
            w->SetBodyDrag(_rec, _drag, _angularDrag);
        } else {
            Check("drag", false);
            // Both drags travel in one call, so one bad value restores the pair. With 0.1 and 0.05
            // applied, writing drag 0.3 and angular drag NaN brings back 0.1 and 0.05.
            _drag = _appliedDrag >= 0 ? _appliedDrag : 0.0f;
            _angularDrag = _appliedAngularDrag >= 0 ? _appliedAngularDrag : 0.05f;
        }
        _appliedDrag = _drag;
        _appliedAngularDrag = _angularDrag;
    }
    if (first || _useGravity != _appliedGravity) {
        w->SetBodyUseGravity(_rec, _useGravity);
        _appliedGravity = _useGravity;
    }
    if (first || _isKinematic != _appliedKinematic) {
        w->SetBodyKind(_rec, _isKinematic ? BodyKind::Kinematic : BodyKind::Dynamic);
        _appliedKinematic = _isKinematic;
    }
    if (first || _constraints != _appliedConstraints) {
        w->SetBodyConstraints(_rec, _constraints);
        _appliedConstraints = _constraints;
    }
    if (first || !Vector3::ExactlyEquals(_centerOfMass, _appliedCenterOfMass)) {
        if (FiniteV(_centerOfMass)) {
            w->SetBodyCenterOfMass(_rec, _centerOfMass);
        } else {
            Check("centerOfMass", false);
            _centerOfMass = _appliedCenterOfMass;
        }
        _appliedCenterOfMass = _centerOfMass;
    }
}

// A refused value leaves the old mass in place; an accepted one is stored even without a record
// and is pushed when CreateRecord runs.
void Rigidbody::SetMass(float m) {
    if (!Check("mass", std::isfinite(m) && m > 0)) return;
    _mass = m;
    ApplyFields();
}
void Rigidbody::SetDrag(float d) {
    if (!Check("drag", std::isfinite(d) && d >= 0)) return;
    _drag = d;
    ApplyFields();
}
void Rigidbody::SetAngularDrag(float d) {
    if (!Check("angularDrag", std::isfinite(d) && d >= 0)) return;
    _angularDrag = d;
    ApplyFields();
}
void Rigidbody::SetUseGravity(bool g) {
    _useGravity = g;
    ApplyFields();
}
void Rigidbody::SetIsKinematic(bool k) {
    _isKinematic = k;
    ApplyFields();
}
void Rigidbody::SetConstraints(RigidbodyConstraints c) {
    _constraints = c;
    ApplyFields();
}
void Rigidbody::SetCenterOfMass(const Vector3& local) {
    if (!Check("centerOfMass", FiniteV(local))) return;
    _centerOfMass = local;
    ApplyFields();
}

Vector3 Rigidbody::velocity() const {
    PhysicsWorld* w = World();
    return w && _rec ? w->BodyVelocity(_rec) : Vector3();
}
void Rigidbody::SetVelocity(const Vector3& v) {
    if (!Check("velocity", FiniteV(v))) return;
    if (PhysicsWorld* w = World(); w && _rec) w->SetBodyVelocity(_rec, v);
}
Vector3 Rigidbody::angularVelocity() const {
    PhysicsWorld* w = World();
    return w && _rec ? w->BodyAngularVelocity(_rec) : Vector3();
}
void Rigidbody::SetAngularVelocity(const Vector3& v) {
    if (!Check("angularVelocity", FiniteV(v))) return;
    if (PhysicsWorld* w = World(); w && _rec) w->SetBodyAngularVelocity(_rec, v);
}
Vector3 Rigidbody::GetPointVelocity(const Vector3& p) const {
    PhysicsWorld* w = World();
    return w && _rec ? w->BodyPointVelocity(_rec, p) : Vector3();
}
// Reads the record's pose when there is one, which can differ from the transform until the two are
// synchronised.
Vector3 Rigidbody::position() const { return _rec ? _rec->position : transform().position(); }
Quaternion Rigidbody::rotation() const { return _rec ? _rec->rotation : transform().rotation(); }

void Rigidbody::AddForce(const Vector3& f, ForceMode mode) {
    if (!Check("AddForce", FiniteV(f))) return;
    if (PhysicsWorld* w = World(); w && _rec) w->AddForce(_rec, f, mode);
}
// Turns the local force into world space with the current rotation: on a body turned 180 degrees
// about y, (0, 0, 1) is applied as (0, 0, -1).
void Rigidbody::AddRelativeForce(const Vector3& f, ForceMode mode) {
    if (!Check("AddRelativeForce", FiniteV(f))) return;
    AddForce(rotation() * f, mode);
}
void Rigidbody::AddForceAtPosition(const Vector3& f, const Vector3& p, ForceMode mode) {
    if (!Check("AddForceAtPosition", FiniteV(f) && FiniteV(p))) return;
    if (PhysicsWorld* w = World(); w && _rec) w->AddForceAtPosition(_rec, f, p, mode);
}
void Rigidbody::AddTorque(const Vector3& t, ForceMode mode) {
    if (!Check("AddTorque", FiniteV(t))) return;
    if (PhysicsWorld* w = World(); w && _rec) w->AddTorque(_rec, t, mode);
}
void Rigidbody::AddExplosionForce(float force, const Vector3& p, float radius, float up, ForceMode mode) {
    if (!Check("AddExplosionForce", std::isfinite(force) && FiniteV(p) && std::isfinite(radius) && std::isfinite(up)))
        return;
    if (PhysicsWorld* w = World(); w && _rec) w->AddExplosionForce(_rec, force, p, radius, up, mode);
}

// A kinematic body gets a target for the next step, a dynamic one is placed at once, and without a
// record just the transform moves.
void Rigidbody::MovePosition(const Vector3& p) {
    if (!Check("MovePosition", FiniteV(p))) return;
    PhysicsWorld* w = World();
    if (!w || !_rec) {
        transform().SetPosition(p);
        return;
    }
    if (_isKinematic) {
        // MoveBody takes a whole pose, so a rotation already requested by MoveRotation is carried
        // over; taking the transform's rotation here would cancel it.
        Quaternion r = _pendingMove ? _moveRotation : transform().rotation();
        _pendingMove = true;
        _movePosition = p;
        _moveRotation = r;
        w->MoveBody(_rec, p, r);
    } else {
        w->SetBodyPose(_rec, p, _rec->rotation);
        transform().SetPosition(p);
        // Read back from the transform after the write, so the stored value matches exactly what a
        // later comparison will see and the move isn't taken for a second teleport.
        _syncedPosition = transform().position();
    }
}

void Rigidbody::MoveRotation(const Quaternion& q) {
    if (!Check("MoveRotation", FiniteQ(q))) return;
    PhysicsWorld* w = World();
    // Normalized before either path uses it, so the body and the transform receive the same
    // rotation.
    Quaternion n = Quaternion::Normalize(q);
    if (!w || !_rec) {
        transform().SetRotation(n);
        return;
    }
    if (_isKinematic) {
        // Mirror of MovePosition: a pending target position is kept, so the two calls combine in
        // either order.
        Vector3 p = _pendingMove ? _movePosition : transform().position();
        _pendingMove = true;
        _movePosition = p;
        _moveRotation = n;
        w->MoveBody(_rec, p, n);
    } else {
        w->SetBodyPose(_rec, _rec->position, n);
        transform().SetRotation(n);
        _syncedRotation = transform().rotation();
    }
}

void Rigidbody::Sleep() {
    if (PhysicsWorld* w = World(); w && _rec) w->Sleep(_rec);
}
void Rigidbody::WakeUp() {
    if (PhysicsWorld* w = World(); w && _rec) w->WakeUp(_rec);
}
// False, not an error, when there is no world or record.
bool Rigidbody::IsSleeping() const {
    PhysicsWorld* w = World();
    return w && _rec && w->IsSleeping(_rec);
}

}  // namespace bw
