// CharacterController: fields, Move and the synchronous hit notifications.
#include "engine/physics/CharacterController.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsLog.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Rigidbody.h"

namespace bw {

// Keeps a capsule character's tunable fields, mirrors them into a controller record in the physics
// world, and moves it on request. Setters check a value, store it and push the whole set to the
// record. Move first brings the record up to date with fields, transform and layer, lets the world
// resolve the motion, then writes the result back to the transform and calls the hit hooks before
// returning. SimpleMove adds gravity on top of Move. CreateRecord has to run before Move does
// anything but warn.
void CharacterController::DescribeFields(FieldTable& t) {
    t.Public("height", &CharacterController::_height);
    t.Public("radius", &CharacterController::_radius);
    t.Public("center", &CharacterController::_center);
    t.Public("slopeLimit", &CharacterController::_slopeLimit);
    t.Public("stepOffset", &CharacterController::_stepOffset);
    t.Public("skinWidth", &CharacterController::_skinWidth);
    t.Public("minMoveDistance", &CharacterController::_minMoveDistance);
}

// Snapshot of the fields in the form the physics world takes. Move compares this snapshot with the
// record's copy, so a setting added here also needs a term in that comparison, or direct writes to
// its field go unnoticed.
ControllerSettings CharacterController::settings() const {
    ControllerSettings s;
    s.height = _height;
    s.radius = _radius;
    s.center = _center;
    s.slopeLimit = _slopeLimit;
    s.stepOffset = _stepOffset;
    s.skinWidth = _skinWidth;
    s.minMoveDistance = _minMoveDistance;
    return s;
}

ShapeDesc CharacterController::DescribeShape() const {
    ShapeDesc d;
    d.kind = ShapeKind::Capsule;
    d.center = _center;
    d.radius = _radius;
    d.height = _height;
    d.direction = 1;
    return d;
}

// Does nothing without a physics system or when a record already exists, so repeated calls cannot
// create a second one. An invalid size is only logged; the record is kept.
void CharacterController::CreateRecord() {
    PhysicsSystem* s = PhysicsSystem::Instance();
    if (!s || _rec) return;
    _applied = DescribeShape();
    _appliedTrigger = false;
    _isTrigger = false;  // a controller is always solid
    _appliedLayer = gameObject().layer();
    Transform& t = transform();
    _rec = s->world().CreateController(settings(), t.position(), t.rotation(), t.lossyScale(), _appliedLayer, this);
    if (!_rec->valid)
        physics_log::Error("CharacterController on \"" + gameObject().path() + "\" has a zero or negative size");
}

// Without a record the new value simply stays in its field, and CreateRecord picks it up later
// through settings().
void CharacterController::ApplySettings() {
    if (!_rec) return;
    if (PhysicsSystem* s = PhysicsSystem::Instance()) {
        s->world().SetControllerSettings(_rec, settings());
        _applied = DescribeShape();
    }
}

static bool Finite1(float v) { return std::isfinite(v); }

void CharacterController::SetHeight(float h) {
    if (!Finite1(h)) return physics_log::Error("CharacterController.height: non-finite value refused");
    _height = h;
    ApplySettings();
}
void CharacterController::SetRadius(float r) {
    if (!Finite1(r)) return physics_log::Error("CharacterController.radius: non-finite value refused");
    _radius = r;
    ApplySettings();
}
void CharacterController::SetCenter(const Vector3& c) {
    if (!Finite1(c.x) || !Finite1(c.y) || !Finite1(c.z))
        return physics_log::Error("CharacterController.center: non-finite value refused");
    _center = c;
    ApplySettings();
}
void CharacterController::SetSlopeLimit(float d) {
    if (!Finite1(d)) return physics_log::Error("CharacterController.slopeLimit: non-finite value refused");
    _slopeLimit = d;
    ApplySettings();
}
void CharacterController::SetStepOffset(float s) {
    if (!Finite1(s) || s < 0) return physics_log::Error("CharacterController.stepOffset: invalid value refused");
    _stepOffset = s;
    ApplySettings();
}
void CharacterController::SetSkinWidth(float s) {
    if (!Finite1(s) || s < 0) return physics_log::Error("CharacterController.skinWidth: invalid value refused");
    _skinWidth = s;
    ApplySettings();
}
void CharacterController::SetMinMoveDistance(float d) {
    if (!Finite1(d) || d < 0) return physics_log::Error("CharacterController.minMoveDistance: invalid value refused");
    _minMoveDistance = d;
    ApplySettings();
}

// Returns None when there is no record or physics system, but the flags of the last completed move
// when the motion is non-finite or the world refuses it.
CollisionFlags CharacterController::Move(const Vector3& motion) {
    PhysicsSystem* s = PhysicsSystem::Instance();
    if (!s || !_rec) {
        physics_log::Warning("CharacterController.Move on \"" + gameObject().path() + "\" while disabled or inactive");
        return CollisionFlags::None;
    }
    if (!Finite1(motion.x) || !Finite1(motion.y) || !Finite1(motion.z)) {
        physics_log::Error("CharacterController.Move on \"" + gameObject().path() + "\": non-finite motion refused");
        return _flags;
    }
    // Platforms, doors and walls moved by code this frame are where they are now.
    if (s->hasPendingChanges()) s->SyncTransforms();
    PhysicsWorld& w = s->world();
    // Fields written directly, and a teleport by code since the last move.
    ControllerSettings cur = settings();
    // The record holds the settings last pushed. The comparison is exact, so even a tiny direct
    // write to a field reaches the world before this move.
    const ControllerSettings& rs = _rec->controller;
    if (cur.height != rs.height || cur.radius != rs.radius || !Vector3::ExactlyEquals(cur.center, rs.center) ||
        cur.slopeLimit != rs.slopeLimit || cur.stepOffset != rs.stepOffset || cur.skinWidth != rs.skinWidth ||
        cur.minMoveDistance != rs.minMoveDistance)
        ApplySettings();
    Transform& t = transform();
    Vector3 pos = t.position();
    Vector3 scale = t.lossyScale();
    // The previous move left the record on the transform's own reading, so any difference here
    // means other code moved or rescaled the object. The pose is passed with identity rotation, so
    // the transform's rotation is not handed on.
    if (!Vector3::ExactlyEquals(pos, _rec->position) || !Vector3::ExactlyEquals(scale, _rec->scale))
        w.SetColliderPose(_rec, pos, Quaternion::identity(), scale);
    if (gameObject().layer() != _appliedLayer) {
        _appliedLayer = gameObject().layer();
        w.SetColliderLayer(_rec, _appliedLayer);
    }

    ControllerMoveResult r = w.MoveController(_rec, motion, Time::deltaTime(), _hits);
    // Leaves before the transform, flags and velocity are touched, and no hit is delivered.
    if (r.refused) return _flags;
    t.SetPosition(r.position);
    // The carried turn multiplies from the left, so it applies in world space on top of the
    // current rotation. The identity test avoids a needless rotation write.
    if (!Quaternion::ExactlyEquals(r.carriedYaw, Quaternion::identity())) t.SetRotation(r.carriedYaw * t.rotation());
    // A parent's transform can round the position; keep the record on the transform's own reading so the
    // next sync sees no teleport.
    if (Vector3 tp = t.position(); !Vector3::ExactlyEquals(tp, r.position)) w.SetColliderPose(_rec, tp, Quaternion::identity(), scale);
    // Stored before the hooks run, so they see this move's outcome. A hook that calls Move again
    // overwrites both values, and the outer call then returns the newer flags.
    _flags = r.flags;
    _velocity = _rec->controllerVelocity;
    if (_hits.empty()) return _flags;

    // Hooks may move us again (the hits buffer is reused then), so deliver from a copy.
    std::vector<ControllerHitData> hits;
    hits.swap(_hits);
    Ref<CharacterController> self = this;
    // The component list is copied up front because a hook may add or remove components while the
    // loop runs. Swapping it into a local leaves the member free for a nested Move.
    _receivers.clear();
    for (Component* c : gameObject().components()) _receivers.emplace_back(c);
    std::vector<Ref<Component>> receivers;
    receivers.swap(_receivers);
    for (const ControllerHitData& h : hits) {
        if (!self) break;
        Collider* other = Collider::FromRecord(h.collider);
        if (!other) continue;
        ControllerColliderHit hit;
        hit.controller = this;
        hit.collider = other;
        hit.rigidbody = other->attachedRigidbody();
        hit.gameObject = &other->gameObject();
        hit.point = h.point;
        hit.normal = h.normal;
        hit.moveDirection = h.moveDirection;
        hit.moveLength = h.moveLength;
        for (const Ref<Component>& rc : receivers) {
            Component* c = rc.get();
            // Tested again before every call, since an earlier hook may have destroyed a component
            // or deactivated the object.
            if (!c || !hit.collider || !self || !gameObject().activeInHierarchy()) continue;
            c->OnControllerColliderHit(hit);
        }
    }
    if (self) {
        // Hand the buffers back so the next Move reuses their storage.
        if (_hits.empty()) _hits.swap(hits);
        if (_receivers.empty()) _receivers.swap(receivers);
        _hits.clear();
        _receivers.clear();
    }
    return _flags;
}

// Takes a speed per second and ignores its y. Fall speed builds up across calls and resets when
// the previous move ended grounded. Gravity is added after the reset, so a standing character is
// still pushed down: with gravity -9.81 and a 0.02 s step, fall speed becomes -0.1962 and the
// vertical motion -0.003924. If still airborne on the next call, they are -0.3924 and -0.007848.
bool CharacterController::SimpleMove(const Vector3& speed) {
    float dt = Time::deltaTime();
    if (isGrounded()) _fallSpeed = 0;
    PhysicsSystem* s = PhysicsSystem::Instance();
    float g = s ? s->world().gravity().y : -9.81f;
    _fallSpeed += g * dt;
    Move(Vector3(speed.x * dt, _fallSpeed * dt, speed.z * dt));
    return isGrounded();
}

}  // namespace bw
