// The character capsule: sweep-and-slide on Bullet convex sweeps, with steps, slopes and a skin gap.
//
// Why not Bullet's own kinematic controller: it recovers from penetration by nudging the capsule every
// step, which puts float noise into the height while walking on flat ground. Here the height changes only
// when a sweep says it must, so a flat walk keeps y bit-for-bit.
#include <algorithm>
#include <cmath>

#include "engine/physics/BulletUtil.h"
#include "engine/physics/PhysicsLog.h"
#include "engine/physics/PhysicsWorld.h"

namespace bw {

namespace {

constexpr int kMaxSlides = 4;
// Moves shorter than this are float noise from sweeping against what we already rest on.
constexpr float kMinMove = 1e-4f;
constexpr float kRestTolerance = 2e-3f;

struct ControllerSweep : btCollisionWorld::ConvexResultCallback {
    const PhysCollider* self = nullptr;
    const LayerCollisionTable* table = nullptr;
    btVector3 dir;
    float length = 0;
    bool hasHit = false;
    WorldHit hit;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == self->standalone) return false;
        if (o->getUserIndex() == kTagCollider) {
            auto* c = static_cast<const PhysCollider*>(o->getUserPointer());
            return !c->isTrigger && c->enabled && table->Collides(self->layer, c->layer);
        }
        return o->getUserIndex() == kTagBody;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        PhysCollider* c = ColliderOf(r.m_hitCollisionObject, child);
        if (!c || c == self || c->isTrigger || !c->enabled || !table->Collides(self->layer, c->layer))
            return m_closestHitFraction;
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (n.length2() < 1e-12f) return m_closestHitFraction;
        n.normalize();
        // Surfaces we are leaving (or are stuck in while moving out) do not block.
        if (n.dot(dir) >= 0) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        hasHit = true;
        hit.collider = c;
        hit.distance = float(r.m_hitFraction) * length;
        hit.point = FromBt(r.m_hitPointLocal);
        hit.normal = FromBt(n);
        return r.m_hitFraction;
    }
};

struct Motor {
    const PhysicsWorld& world;
    PhysicsWorld::Impl& m;
    PhysCollider* c;
    const LayerCollisionTable& table;
    const ControllerSettings& s;
    float cosSlope;
    Vector3 centerOffset;  // object position -> capsule centre
    float halfHeight;      // centre to the bottom of the capsule

    // Sweeps the capsule from centre `p` along unit `dir` for `len`; true on a blocking hit.
    bool Sweep(const Vector3& p, const Vector3& dir, float len, WorldHit& out) {
        ControllerSweep cb;
        cb.self = c;
        cb.table = &table;
        cb.dir = ToBt(dir);
        cb.length = len;
        btTransform from(btQuaternion::getIdentity(), ToBt(p));
        btTransform to(btQuaternion::getIdentity(), ToBt(p + dir * len));
        m.world.convexSweepTest(static_cast<btConvexShape*>(c->btShape), from, to, cb, 0);
        if (!cb.hasHit) return false;
        out = cb.hit;
        return true;
    }

    bool Walkable(const Vector3& n) const { return n.y >= cosSlope - 1e-5f; }

    // Landing after a step-up usually touches the step's edge, whose normal says nothing about the step.
    // Look at the surface just past the contact: a walkable top within the step height is a step; a steep
    // face (a ramp too steep to walk) is not.
    bool StepSurface(const WorldHit& landing, const Vector3& horizDir, float groundY, float stepHeight) const {
        if (Walkable(landing.normal)) return landing.point.y - groundY <= stepHeight + 1e-4f;
        Vector3 probe = landing.point + horizDir * 0.02f + Vector3(0, 0.05f, 0);
        WorldHit top;
        if (!world.Raycast(probe, Vector3::down(), 0.1f, table.CollisionMask(c->layer), QueryTriggerInteraction::Ignore,
                           top))
            return false;
        return Walkable(top.normal) && top.point.y - groundY <= stepHeight + 1e-4f;
    }

    // Moves `p` by `disp`, sliding along what it meets. With `horizontal` the motion never gains height
    // from a wall or from a floor it grazes; only walkable slopes lift it.
    Vector3 Slide(Vector3 p, Vector3 disp, bool horizontal, Vector3 moveDir, float& travelled,
                  std::vector<ControllerHitData>& hits, CollisionFlags& flags) {
        Vector3 firstDir = disp.normalized();
        for (int i = 0; i < kMaxSlides; ++i) {
            float len = disp.magnitude();
            if (len < kMinMove) break;
            Vector3 dir = disp / len;
            WorldHit h;
            if (!Sweep(p, dir, len + s.skinWidth, h)) {
                p += disp;
                travelled += len;
                break;
            }
            Vector3 n = h.normal;
            bool walk = Walkable(n);
            bool ceiling = n.y < -0.1f;
            if (walk) flags |= CollisionFlags::Below;
            else if (ceiling) flags |= CollisionFlags::Above;
            else flags |= CollisionFlags::Sides;
            Vector3 plane = n;
            if (horizontal && (!walk || n.y > 0.9999f)) {
                // Walls and near-flat floors do not change the walking height.
                plane = Vector3(n.x, 0, n.z).normalized();
            }
            float into = -Vector3::Dot(dir, n);
            float move = into > 1e-4f ? h.distance - s.skinWidth / into : h.distance - s.skinWidth;
            move = std::clamp(move, 0.0f, len);
            if (move < kMinMove) move = 0;
            p += dir * move;
            travelled += move;
            hits.push_back({h.collider, h.point, n, moveDir, travelled});
            Vector3 rest = disp - dir * move;
            if (plane.sqrMagnitude() < 0.5f) break;  // a flat floor met head-on: nothing left to slide along
            rest = rest - plane * Vector3::Dot(rest, plane);
            // Never slide back against the original direction (corners would make us oscillate).
            if (Vector3::Dot(rest, firstDir) <= 0) break;
            disp = rest;
        }
        return p;
    }
};

}  // namespace

PhysCollider* PhysicsWorld::CreateController(const ControllerSettings& s, const Vector3& position,
                                             const Quaternion& rotation, const Vector3& scale, int layer, void* user) {
    ShapeDesc d;
    d.kind = ShapeKind::Capsule;
    d.center = s.center;
    d.radius = s.radius;
    d.height = s.height;
    d.direction = 1;
    // The capsule stays upright whatever the object's rotation.
    PhysCollider* c = CreateCollider(d, position, Quaternion::identity(), scale, layer, false, user);
    c->isController = true;
    c->controller = s;
    c->rotation = Quaternion::identity();
    (void)rotation;
    Place(c);
    return c;
}

void PhysicsWorld::SetControllerSettings(PhysCollider* c, const ControllerSettings& s) {
    if (!c || !c->alive || !c->isController) return;
    if (!Finite(s.height) || !Finite(s.radius) || !Finite(s.center) || !Finite(s.slopeLimit) || !Finite(s.stepOffset) ||
        !Finite(s.skinWidth) || s.skinWidth < 0 || s.stepOffset < 0) {
        Refuse("CharacterController", "non-finite or negative settings refused");
        return;
    }
    c->controller = s;
    ShapeDesc d = c->shape;
    d.center = s.center;
    d.radius = s.radius;
    d.height = s.height;
    SetColliderShape(c, d);
}

ControllerMoveResult PhysicsWorld::MoveController(PhysCollider* c, const Vector3& displacement, float dt,
                                                  std::vector<ControllerHitData>& hits) {
    hits.clear();
    ControllerMoveResult res;
    if (!c || !c->alive || !c->isController) {
        res.refused = true;
        return res;
    }
    res.position = c->position;
    if (!Finite(displacement) || !Finite(dt)) {
        Refuse("CharacterController.Move", "non-finite displacement refused");
        res.refused = true;
        return res;
    }
    const ControllerSettings& s = c->controller;
    if (!c->valid || !c->enabled || !c->inWorld) {
        // No usable capsule: move freely, like a disabled controller would be teleported by its transform.
        c->position += displacement;
        c->controllerVelocity = dt > 0 ? displacement / dt : Vector3();
        UpdateStandaloneTransform(c);
        res.position = c->position;
        return res;
    }
    if (displacement.magnitude() < s.minMoveDistance) {
        c->controllerVelocity = Vector3();
        return res;
    }

    float halfHeight = std::max(s.height * std::fabs(c->scale.y), 2 * s.radius * std::max(std::fabs(c->scale.x), std::fabs(c->scale.z))) * 0.5f;
    Motor mo{*this, *_impl, c, _layers, s, std::cos(s.slopeLimit * 3.14159265f / 180.0f),
             Vector3::Scale(s.center, c->scale), halfHeight};
    const Vector3 start = c->position + mo.centerOffset;
    Vector3 p = start;
    CollisionFlags flags = CollisionFlags::None;
    Vector3 moveDir = displacement.normalized();
    float travelled = 0;

    Vector3 horiz(displacement.x, 0, displacement.z);
    float dy = displacement.y;

    // Horizontal part, with a stepping attempt when a wall-like surface blocks the plain slide.
    if (horiz.sqrMagnitude() > kMinMove * kMinMove) {
        std::vector<ControllerHitData>& plainHits = hits;
        CollisionFlags plainFlags = CollisionFlags::None;
        float plainTravel = 0;
        Vector3 plain = mo.Slide(p, horiz, true, moveDir, plainTravel, plainHits, plainFlags);
        bool blocked = Any(plainFlags & CollisionFlags::Sides);
        bool accepted = false;
        if (blocked && s.stepOffset > 0) {
            float hscale = std::fabs(c->scale.y);
            float stepUp = s.stepOffset * (hscale > 0 ? hscale : 1.0f);
            WorldHit up;
            float lift = stepUp;
            if (mo.Sweep(p, Vector3::up(), stepUp + s.skinWidth, up)) lift = std::max(0.0f, up.distance - s.skinWidth);
            if (lift > kMinMove) {
                std::vector<ControllerHitData>& stepHits = _impl->stepHits;
                stepHits.clear();
                CollisionFlags stepFlags = CollisionFlags::None;
                float stepTravel = 0;
                Vector3 raised = p + Vector3(0, lift, 0);
                Vector3 moved = mo.Slide(raised, horiz, true, moveDir, stepTravel, stepHits, stepFlags);
                float plainProgress = Vector3(plain.x - p.x, 0, plain.z - p.z).magnitude();
                float stepProgress = Vector3(moved.x - p.x, 0, moved.z - p.z).magnitude();
                WorldHit down;
                float drop = lift + s.skinWidth;
                if (stepProgress > plainProgress + 1e-3f && mo.Sweep(moved, Vector3::down(), drop + s.skinWidth, down) &&
                    mo.StepSurface(down, horiz.normalized(), p.y - mo.halfHeight - s.skinWidth, stepUp)) {
                    float fall = std::clamp(down.distance - s.skinWidth, 0.0f, drop);
                    Vector3 landed = moved - Vector3(0, fall, 0);
                    float rise = landed.y - p.y;
                    if (rise <= stepUp + 1e-4f && rise > -1e-4f) {
                        p = landed;
                        hits.assign(stepHits.begin(), stepHits.end());
                        hits.push_back({down.collider, down.point, down.normal, moveDir, stepTravel});
                        flags |= (stepFlags & (CollisionFlags::Sides | CollisionFlags::Above)) | CollisionFlags::Below;
                        accepted = true;
                    }
                }
            }
        }
        if (!accepted) {
            p = plain;
            flags |= plainFlags;
        }
        travelled = std::max(travelled, plainTravel);
    }

    // Vertical part.
    if (std::fabs(dy) > 0) {
        Vector3 dir = dy > 0 ? Vector3::up() : Vector3::down();
        float len = std::fabs(dy);
        WorldHit h;
        if (!mo.Sweep(p, dir, len + s.skinWidth, h)) {
            p.y += dy;
        } else {
            float into = -Vector3::Dot(dir, h.normal);
            float move = into > 1e-4f ? h.distance - s.skinWidth / into : 0.0f;
            move = std::clamp(move, 0.0f, len);
            // Resting at the skin gap already (give or take sweep noise and hairline dips): stay exactly
            // where we are, so a flat walk keeps its height.
            bool resting = dy < 0 && mo.Walkable(h.normal) && move < kRestTolerance;
            if (move >= kMinMove && !resting) p.y += dir.y * move;
            hits.push_back({h.collider, h.point, h.normal, moveDir, travelled + move});
            if (dy < 0) {
                if (mo.Walkable(h.normal)) {
                    flags |= CollisionFlags::Below;
                } else {
                    // Too steep to stand on: slide down along it.
                    flags |= CollisionFlags::Sides;
                    Vector3 rest = dir * (len - move);
                    rest = rest - h.normal * Vector3::Dot(rest, h.normal);
                    std::vector<ControllerHitData>& slideHits = _impl->slideHits;
                    slideHits.clear();
                    CollisionFlags sf = CollisionFlags::None;
                    p = mo.Slide(p, rest, false, moveDir, travelled, slideHits, sf);
                    hits.insert(hits.end(), slideHits.begin(), slideHits.end());
                    flags |= sf & (CollisionFlags::Sides | CollisionFlags::Below);
                }
            } else {
                flags |= CollisionFlags::Above;
            }
        }
    }

    // Grounded check when nothing below was met: the floor within the skin gap counts.
    if (!Any(flags & CollisionFlags::Below) && dy <= 0) {
        WorldHit g;
        if (mo.Sweep(p, Vector3::down(), s.skinWidth * 2 + 0.01f, g) && mo.Walkable(g.normal))
            flags |= CollisionFlags::Below;
    }

    Vector3 delta = p - start;
    c->position = c->position + delta;
    // Exactly zero vertical motion stays exactly zero.
    if (p.y == start.y) delta.y = 0;
    c->controllerVelocity = dt > 0 ? delta / dt : Vector3();
    c->moved = true;
    UpdateStandaloneTransform(c);
    res.flags = flags;
    res.position = c->position;
    return res;
}

}  // namespace bw
