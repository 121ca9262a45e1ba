// The character capsule: sweep-and-slide on Bullet convex sweeps, with steps, slopes and a skin gap.
//
// Why not Bullet's own kinematic controller: it recovers from penetration by nudging the capsule every
// step, which puts float noise into the height while walking on flat ground. Here the height changes only
// when a sweep says it must, so a flat walk keeps y bit-for-bit.
//
// One move, in order: ride the support (the kinematic thing the last move ended on: its position and yaw
// change since then carry the capsule, swept so it is never carried into a wall); recover from overlaps
// with static and kinematic geometry (a door leaf that closed into us, a platform that rose into us), a
// few swept pushes out of every overlap at once, or out of one of them, or, wedged, sideways out past the
// edge of what presses in; the horizontal slide with its step-up; the vertical part;
// then the step-down: a capsule that was grounded, or is moved without a vertical part, follows the
// ground down by up to stepOffset plus what the slope limit allows over the distance moved. Grounded
// means within the skin width of walkable ground, where the capsule rests.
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
// Overlap recovery: at most this many pushes per move, for overlaps deeper than the tolerance.
constexpr int kMaxRecoveries = 4;
constexpr float kPenetrationTolerance = 1e-3f;
// Wedged (a ceiling come down to the floor), a capsule slips sideways out past the edge of what presses
// into it when that edge is at most this far; beyond, it stays and reports itself squeezed.
constexpr float kMaxSqueezeOut = 1.0f;
// The slope limit's tangent, capped so a limit near 90 degrees does not make the step-down reach forever.
constexpr float kMaxSnapSlope = 3.0f;

// Deepest overlap of the capsule with solid, non-dynamic geometry it collides with.
struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self = nullptr;
    const PhysCollider* selfCollider = nullptr;
    const LayerCollisionTable* table = nullptr;
    float deepest = -kPenetrationTolerance;
    bool found = false;
    btVector3 normal;  // out of the other, toward the capsule
    btVector3 point;   // on the other's surface
    PhysCollider* other = nullptr;

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        float d = float(cp.getDistance());
        if (d >= deepest) return 0;
        bool selfIs0 = w0->getCollisionObject() == self;
        PhysCollider* oc = ColliderOf(selfIs0 ? w1 : w0);
        if (!oc || oc == selfCollider || oc->isTrigger || !oc->enabled || !table->Collides(selfCollider->layer, oc->layer))
            return 0;
        btVector3 n = selfIs0 ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;  // B toward A
        if (n.length2() < 1e-12f) return 0;
        deepest = d;
        found = true;
        normal = n.normalized();
        point = selfIs0 ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA();
        other = oc;
        return 0;
    }
};

// The pose a support is carried by: its body's when it rides one, else its own.
void SupportPose(const PhysCollider* s, Vector3& pos, Quaternion& rot) {
    if (s->body && s->body->alive) {
        pos = s->body->position;
        rot = s->body->rotation;
    } else {
        pos = s->position;
        rot = s->rotation;
    }
}

bool CanCarry(const PhysCollider* s) {
    if (!s || !s->alive || !s->enabled || s->isTrigger || s->isController) return false;
    if (s->body && s->body->alive) return true;
    return s->moved;  // moved by code at least once: a door, a platform driven by its transform
}

struct ControllerSweep : btCollisionWorld::ConvexResultCallback {
    const PhysCollider* self = nullptr;
    const LayerCollisionTable* table = nullptr;
    const std::vector<const btCollisionObject*>* ignored = nullptr;  // what a squeeze-out is leaving
    btVector3 dir;
    float length = 0;
    bool hasHit = false;
    WorldHit hit;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == self->standalone) return false;
        if (ignored && std::find(ignored->begin(), ignored->end(), o) != ignored->end()) return false;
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
    bool Sweep(const Vector3& p, const Vector3& dir, float len, WorldHit& out,
               const std::vector<const btCollisionObject*>* ignored = nullptr) {
        ControllerSweep cb;
        cb.self = c;
        cb.table = &table;
        cb.ignored = ignored;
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
    // `surface` gets the normal of the top it lands on.
    bool StepSurface(const WorldHit& landing, const Vector3& horizDir, float groundY, float stepHeight,
                     Vector3& surface) const {
        surface = landing.normal;
        WorldHit top;
        if (TopPast(landing, horizDir, top) && Walkable(top.normal)) {
            surface = top.normal;
            return top.point.y - groundY <= stepHeight + 1e-4f;
        }
        return Walkable(landing.normal) && landing.point.y - groundY <= stepHeight + 1e-4f;
    }

    // The surface just past a contact, seen from above.
    bool TopPast(const WorldHit& contact, const Vector3& horizDir, WorldHit& top) const {
        Vector3 probe = contact.point + horizDir * 0.02f + Vector3(0, 0.05f, 0);
        return world.Raycast(probe, Vector3::down(), 0.1f, table.CollisionMask(c->layer), QueryTriggerInteraction::Ignore,
                             top);
    }

    // The rounded bottom meeting a riser's top edge gets a normal that leans as far back as a slope's: under a
    // generous slope limit it reads as ground, yet the riser blocks like a wall. A real slope has the contact's
    // own normal just past the contact; an edge has the flat top there.
    bool EdgeOfATop(const ControllerHitData& h, const Vector3& horizDir) const {
        if (h.normal.y >= 0.9999f || h.normal.y <= 0 || !Walkable(h.normal)) return false;
        WorldHit at;
        at.point = h.point;
        WorldHit top;
        return TopPast(at, horizDir, top) && top.normal.y > h.normal.y + 0.02f;
    }

    // Fills m.overlaps with the deepest contact of the capsule centred at `p` with each solid, non-dynamic
    // thing it overlaps deeper than the tolerance, deepest first. With `movingOnly`, only what moves
    // (kinematic bodies, colliders moved by code) counts: what closed into us, not the level we were placed in.
    void CollectOverlaps(const Vector3& p, bool movingOnly) {
        btCollisionObject* self = c->standalone;
        self->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(p)));
        btVector3 mn, mx;
        self->getCollisionShape()->getAabb(self->getWorldTransform(), mn, mx);
        m.candidates.clear();
        AabbCollector col;
        col.out = &m.candidates;
        m.broadphase.aabbTest(mn, mx, col);
        m.overlaps.clear();
        for (btCollisionObject* o : m.candidates) {
            if (o == self || o == c->probeObject || ObjectIsTrigger(o)) continue;
            if (o->getUserIndex() == kTagBody) {
                // Dynamic bodies get out of our way themselves (the solver pushes them).
                if (static_cast<const PhysBody*>(o->getUserPointer())->kind == BodyKind::Dynamic) continue;
            } else if (o->getUserIndex() == kTagCollider) {
                auto* oc = static_cast<const PhysCollider*>(o->getUserPointer());
                if (oc->isController || oc->isTrigger || !oc->enabled || !table.Collides(c->layer, oc->layer)) continue;
                if (movingOnly && !oc->body && !oc->moved) continue;
            } else {
                continue;
            }
            PenetrationCallback cb;
            cb.self = self;
            cb.selfCollider = c;
            cb.table = &table;
            m.world.contactPairTest(self, o, cb);
            if (cb.found) m.overlaps.push_back({o, cb.other, cb.normal, cb.point, -cb.deepest});
        }
        std::sort(m.overlaps.begin(), m.overlaps.end(), [](const auto& a, const auto& b) { return a.depth > b.depth; });
    }

    // How far along unit `dir` the capsule must go to clear every overlap that `dir` leads out of.
    float ClearanceAlong(const Vector3& dir) const {
        float need = 0;
        for (const auto& o : m.overlaps) {
            float along = Vector3::Dot(FromBt(o.normal), dir);
            if (along > 0.05f) need = std::max(need, o.depth / along);
        }
        return need;
    }

    // One push out of the overlaps in m.overlaps: the way that clears most of what it must, among the sum of
    // all their pushes and each one's own (so a deepest contact with a wall behind it does not wedge the
    // capsule while another way is open). Swept, so it stops short of any wall. Zero when every way is shut.
    Vector3 PushOut(const Vector3& p) {
        Vector3 best;
        float bestShare = 0;
        auto tryDir = [&](Vector3 dir) {
            float len = dir.magnitude();
            if (len < 1e-6f) return;
            dir = dir / len;
            float want = ClearanceAlong(dir);
            if (want <= 0) return;
            want = std::min(want, kMaxSqueezeOut) + s.skinWidth;
            float go = want;
            WorldHit block;
            if (Sweep(p, dir, want + s.skinWidth, block)) go = std::clamp(block.distance - s.skinWidth, 0.0f, want);
            if (go < kMinMove) return;
            float share = go / want;
            if (share > bestShare + 1e-4f) {
                bestShare = share;
                best = dir * go;
            }
        };
        Vector3 sum;
        for (const auto& o : m.overlaps) sum += FromBt(o.normal) * o.depth;
        tryDir(sum);
        for (const auto& o : m.overlaps)
            if (bestShare < 0.999f) tryDir(FromBt(o.normal));
        return best;
    }

    // Wedged: out sideways past the nearest edge of one of the things pressing in (a descending slab with
    // the floor below), the shortest way that is clear and at most kMaxSqueezeOut long. Zero when none is.
    Vector3 SqueezeOut(const Vector3& p) {
        m.sweepIgnored.clear();
        for (const auto& o : m.overlaps) m.sweepIgnored.push_back(o.object);
        const float reach = s.radius * std::max(std::fabs(c->scale.x), std::fabs(c->scale.z)) + s.skinWidth;
        Vector3 best;
        float bestLen = kMaxSqueezeOut + 1;
        for (const auto& o : m.overlaps) {
            btVector3 mn, mx;
            o.object->getCollisionShape()->getAabb(o.object->getWorldTransform(), mn, mx);
            const Vector3 lo = FromBt(mn), hi = FromBt(mx);
            const struct {
                Vector3 dir;
                float len;
            } ways[] = {{Vector3(1, 0, 0), hi.x - p.x + reach}, {Vector3(-1, 0, 0), p.x - lo.x + reach},
                        {Vector3(0, 0, 1), hi.z - p.z + reach}, {Vector3(0, 0, -1), p.z - lo.z + reach}};
            for (const auto& w : ways) {
                if (w.len <= 0 || w.len > kMaxSqueezeOut || w.len >= bestLen) continue;
                WorldHit block;
                if (Sweep(p, w.dir, w.len + s.skinWidth, block, &m.sweepIgnored) &&
                    block.distance - s.skinWidth < w.len - 1e-4f)
                    continue;  // a wall before the edge
                bestLen = w.len;
                best = w.dir * w.len;
            }
        }
        return best;
    }

    // Pushes the capsule centred at `p` out of what it overlaps, a few rounds at most, each swept so the
    // push never enters another wall. A capsule with no way out at all is left where it is and marked
    // squeezed.
    Vector3 Recover(Vector3 p, Vector3 moveDir, float travelled, std::vector<ControllerHitData>& hits,
                    bool movingOnly = false) {
        btCollisionObject* self = c->standalone;
        c->squeezed = false;
        for (int round = 0; round < kMaxRecoveries; ++round) {
            CollectOverlaps(p, movingOnly);
            if (m.overlaps.empty()) break;
            const auto& deepest = m.overlaps.front();
            hits.push_back({deepest.collider, FromBt(deepest.point), FromBt(deepest.normal), moveDir, travelled});
            Vector3 step = PushOut(p);
            if (step.sqrMagnitude() < kMinMove * kMinMove) step = SqueezeOut(p);
            if (step.sqrMagnitude() < kMinMove * kMinMove) {
                c->squeezed = true;  // pushing any further would enter another wall
                break;
            }
            p += step;
        }
        self->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(c->position + centerOffset)));
        return p;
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

// The support's translation and turn since it was last recorded, applied to the capsule centred at `p`,
// swept so it is never carried into a wall; `yaw` gets the turn about the vertical. Records the support's
// new pose. False when nothing carried it.
bool CarryAlong(Motor& mo, Vector3& p, Quaternion& yaw) {
    PhysCollider* c = mo.c;
    if (!CanCarry(c->support)) return false;
    Vector3 sp;
    Quaternion sr;
    SupportPose(c->support, sp, sr);
    if (Vector3::ExactlyEquals(sp, c->supportPosition) && Quaternion::ExactlyEquals(sr, c->supportRotation)) return false;
    Quaternion turn = Quaternion::Normalize(sr * Quaternion::Inverse(c->supportRotation));
    Vector3 carried = sp + turn * (p - c->supportPosition);
    c->supportPosition = sp;
    c->supportRotation = sr;
    Vector3 f = turn * Vector3::forward();
    if (f.x * f.x + f.z * f.z > 1e-8f) {
        float deg = std::atan2(f.x, f.z) * 180.0f / 3.14159265f;
        if (std::fabs(deg) > 1e-4f) yaw = Quaternion::AngleAxis(deg, Vector3::up()) * yaw;
    }
    Vector3 d = carried - p;
    float len = d.magnitude();
    if (len > kMinMove) {
        WorldHit h;
        Vector3 dir = d / len;
        float go = len;
        if (mo.Sweep(p, dir, len + mo.s.skinWidth, h)) go = std::clamp(h.distance - mo.s.skinWidth, 0.0f, len);
        p += dir * go;
    }
    return true;
}

Motor MakeMotor(const PhysicsWorld& w, PhysicsWorld::Impl& m, PhysCollider* c, const LayerCollisionTable& table) {
    const ControllerSettings& s = c->controller;
    float halfHeight = std::max(s.height * std::fabs(c->scale.y), 2 * s.radius * std::max(std::fabs(c->scale.x), std::fabs(c->scale.z))) * 0.5f;
    return Motor{w, m, c, table, s, std::cos(s.slopeLimit * 3.14159265f / 180.0f), Vector3::Scale(s.center, c->scale),
                 halfHeight};
}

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
    _impl->controllers.push_back(c);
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

    Motor mo = MakeMotor(*this, *_impl, c, _layers);
    const float halfHeight = mo.halfHeight;
    const Vector3 start = c->position + mo.centerOffset;
    Vector3 p = start;
    CollisionFlags flags = CollisionFlags::None;
    Vector3 moveDir = displacement.normalized();
    float travelled = 0;
    const bool wasGrounded = c->grounded;
    float hscale = std::fabs(c->scale.y);
    const float stepUp = s.stepOffset * (hscale > 0 ? hscale : 1.0f);

    // Carried by the support since the last move (or the last physics step, which carries too).
    CarryAlong(mo, p, res.carriedYaw);

    // Out of whatever closed into us or we were placed in.
    p = mo.Recover(p, moveDir, travelled, hits);
    // Being carried or pushed out is not our own motion: velocity() and the step-down measure from here.
    const Vector3 origin = p;

    Vector3 horiz(displacement.x, 0, displacement.z);
    float dy = displacement.y;
    WorldHit ground;
    bool haveGround = false;
    auto noteGround = [&](const WorldHit& h) {
        ground = h;
        haveGround = true;
    };

    // Horizontal part, with a stepping attempt when a wall-like surface blocks the plain slide.
    if (horiz.sqrMagnitude() > kMinMove * kMinMove) {
        std::vector<ControllerHitData>& plainHits = hits;
        size_t firstPlainHit = hits.size();
        CollisionFlags plainFlags = CollisionFlags::None;
        float plainTravel = 0;
        Vector3 plain = mo.Slide(p, horiz, true, moveDir, plainTravel, plainHits, plainFlags);
        bool blocked = Any(plainFlags & CollisionFlags::Sides);
        for (size_t k = firstPlainHit; k < hits.size() && !blocked; ++k)
            blocked = mo.EdgeOfATop(hits[k], horiz.normalized());
        bool accepted = false;
        if (blocked && s.stepOffset > 0) {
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
                Vector3 topNormal;
                float drop = lift + s.skinWidth;
                if (stepProgress > plainProgress + 1e-3f && mo.Sweep(moved, Vector3::down(), drop + s.skinWidth, down) &&
                    mo.StepSurface(down, horiz.normalized(), p.y - mo.halfHeight - s.skinWidth, stepUp, topNormal)) {
                    float fall = std::clamp(down.distance - s.skinWidth, 0.0f, drop);
                    Vector3 landed = moved - Vector3(0, fall, 0);
                    float rise = landed.y - p.y;
                    if (rise <= stepUp + 1e-4f && rise > -1e-4f) {
                        p = landed;
                        hits.resize(firstPlainHit);
                        hits.insert(hits.end(), stepHits.begin(), stepHits.end());
                        // Landed on the top, whatever the edge's contact normal says.
                        down.normal = topNormal;
                        hits.push_back({down.collider, down.point, down.normal, moveDir, stepTravel});
                        flags |= (stepFlags & (CollisionFlags::Sides | CollisionFlags::Above)) | CollisionFlags::Below;
                        noteGround(down);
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
                    noteGround(h);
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

    // Step-down: a grounded capsule (or one moved without a vertical part, which is how the game walks)
    // follows the ground down as far as a step plus the slope limit over the distance moved.
    if (dy <= 0 && (wasGrounded || dy == 0) && !haveGround) {
        float moved = Vector3(p.x - origin.x, 0, p.z - origin.z).magnitude();
        float slope = std::min(std::tan(s.slopeLimit * 3.14159265f / 180.0f), kMaxSnapSlope);
        float reach = stepUp + moved * std::max(slope, 0.0f) + kRestTolerance;
        WorldHit h;
        if (mo.Sweep(p, Vector3::down(), reach + s.skinWidth, h)) {
            bool stand = mo.Walkable(h.normal);
            if (!stand) {
                // Passing over an edge: the capsule's rim touches the corner; what counts is the ground
                // under its middle.
                WorldHit under;
                float feet = origin.y - halfHeight - s.skinWidth;
                float reachRay = halfHeight + reach + s.skinWidth + 0.05f;
                stand = Raycast(p, Vector3::down(), reachRay, _layers.CollisionMask(c->layer),
                                      QueryTriggerInteraction::Ignore, under) &&
                        mo.Walkable(under.normal) && under.point.y >= feet - reach - 1e-3f;
            }
            if (stand) {
                // Down to the skin gap; up to it when the slide left us closer (cresting a ramp).
                float into = h.normal.y;
                float move = into > 1e-4f ? h.distance - s.skinWidth / into : h.distance - s.skinWidth;
                move = std::min(move, reach);
                if (move >= kRestTolerance) {
                    p.y -= move;
                } else if (move <= -kRestTolerance) {
                    WorldHit above;
                    float lift = -move;
                    if (mo.Sweep(p, Vector3::up(), lift + s.skinWidth, above))
                        lift = std::clamp(above.distance - s.skinWidth, 0.0f, lift);
                    p.y += lift;
                }
                hits.push_back({h.collider, h.point, h.normal, moveDir, travelled});
                flags |= CollisionFlags::Below;
                noteGround(h);
            }
        }
    }

    // Grounded means within the skin width of walkable ground (the floor we rest on, usually).
    if (!Any(flags & CollisionFlags::Below) && dy <= 0) {
        WorldHit g;
        if (mo.Sweep(p, Vector3::down(), s.skinWidth + kRestTolerance + s.skinWidth, g) &&
            g.distance <= s.skinWidth + kRestTolerance && mo.Walkable(g.normal)) {
            flags |= CollisionFlags::Below;
            noteGround(g);
        }
    }

    c->grounded = Any(flags & CollisionFlags::Below);
    c->support = c->grounded && haveGround ? ground.collider : nullptr;
    if (c->support) SupportPose(c->support, c->supportPosition, c->supportRotation);

    c->position = c->position + (p - start);
    Vector3 delta = p - origin;
    // Exactly zero vertical motion stays exactly zero.
    if (p.y == origin.y) delta.y = 0;
    c->controllerVelocity = dt > 0 ? delta / dt : Vector3();
    c->moved = true;
    UpdateStandaloneTransform(c);
    res.flags = flags;
    res.squeezed = c->squeezed;
    res.position = c->position;
    return res;
}

void PhysicsWorld::CarryControllers() {
    _carried.clear();
    for (PhysCollider* c : _impl->controllers) {
        if (!c->alive || !c->enabled || !c->inWorld || !c->valid) continue;
        Motor mo = MakeMotor(*this, *_impl, c, _layers);
        const Vector3 start = c->position + mo.centerOffset;
        Vector3 p = start;
        Quaternion yaw = Quaternion::identity();
        bool carried = CarryAlong(mo, p, yaw);
        // A door or a platform may have closed into a capsule nobody moves this frame.
        _impl->stepHits.clear();
        p = mo.Recover(p, Vector3(), 0, _impl->stepHits, true);
        if (!carried && Vector3::ExactlyEquals(p, start)) continue;
        c->position = c->position + (p - start);
        UpdateStandaloneTransform(c);
        _carried.push_back({c, yaw});
    }
}

}  // namespace bw
