// Ray, shape-cast and overlap queries against the physics world.
#include <algorithm>
#include <cmath>

#include "engine/physics/BulletUtil.h"
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include "engine/physics/PhysicsLog.h"
#include "engine/physics/PhysicsWorld.h"

namespace bw {

namespace {

// Bullet needs finite ray ends; nothing in a level lies further than this.
constexpr float kFarDistance = 10000.0f;

// Decides what a query may report, at two levels: AcceptObject cheaply rejects whole Bullet
// objects, and Accept then judges the single collider that was hit. Both are needed, because a
// body can pass on the strength of one child while the child actually hit is on another layer,
// disabled or a trigger.
struct QueryFilter {
    uint32_t mask = 0xffffffffu;
    bool triggers = true;
    bool Accept(const PhysCollider* c) const {
        // The null test comes first, so callers can pass a failed lookup straight in. The mask is
        // shifted by the layer and its lowest bit read: with mask 5 (layers 0 and 2), layer 2
        // gives 5 >> 2 = 1 and passes, layer 1 gives 5 >> 1 = 2, whose low bit is 0, and fails.
        // The layer must lie in 0..31 for the shift to be defined.
        return c && c->alive && c->enabled && c->valid && ((mask >> c->layer) & 1u) && (triggers || !c->isTrigger);
    }
    // Broadphase-level test: bodies hold several colliders, so they are checked per child later.
    bool AcceptObject(const btCollisionObject* o) const {
        // The user index tells what the user pointer points to, so it has to be read before the
        // cast. Objects with another tag are refused.
        if (o->getUserIndex() == kTagCollider) return Accept(static_cast<const PhysCollider*>(o->getUserPointer()));
        // A body passes if its layer bits share at least one bit with the mask; triggers and
        // enabled flags are left to the per-child test.
        if (o->getUserIndex() == kTagBody) return (BodyLayerBits(static_cast<const PhysBody*>(o->getUserPointer())) & mask) != 0;
        return false;
    }
};

QueryFilter MakeFilter(const PhysicsWorld& w, uint32_t mask, QueryTriggerInteraction qti) {
    QueryFilter f;
    f.mask = mask;
    // UseGlobal is resolved here, once per query, so the callbacks read a plain bool. A value
    // other than Collide or UseGlobal turns triggers off.
    f.triggers = qti == QueryTriggerInteraction::Collide ||
                 (qti == QueryTriggerInteraction::UseGlobal && w.queriesHitTriggers);
    return f;
}

// Equal distances are common, as start overlaps all have distance 0; the id makes their order
// repeatable instead of depending on Bullet's traversal. The collider is dereferenced, so hits
// without one must not get here; the callbacks store only accepted colliders.
bool HitLess(const WorldHit& a, const WorldHit& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.collider->id < b.collider->id;
}

// One hit per collider (a mesh can be crossed twice), the nearest, then everything in order.
void SortUnique(std::vector<WorldHit>& hits) {
    // Sorting first makes the first entry of each collider its nearest. A at 5, B at 3 and A at 2
    // sort to A2, B3, A5; the last is a duplicate, which leaves A2, B3.
    std::sort(hits.begin(), hits.end(), HitLess);
    size_t w = 0;
    for (size_t i = 0; i < hits.size(); ++i) {
        bool dup = false;
        // Only the kept hits are searched. w does not pass i, so compacting in place overwrites no
        // hit that is still to be read. The cost grows with the square of the hit count, which
        // suits short lists.
        for (size_t k = 0; k < w; ++k)
            if (hits[k].collider == hits[i].collider) {
                dup = true;
                break;
            }
        if (!dup) hits[w++] = hits[i];
    }
    hits.resize(w);
}

// Receives Bullet's ray hits in one of two modes. With all unset it keeps the nearest in best;
// with all set it appends each accepted hit to out, unsorted and possibly with repeats, and the
// caller must run SortUnique. length must equal the distance between from and to, or the reported
// distances are wrong.
struct RayCallback : btCollisionWorld::RayResultCallback {
    QueryFilter filter;
    btVector3 from, to;
    float length = 0;
    bool all = false;
    WorldHit best;
    std::vector<WorldHit>* out = nullptr;

    // Replaces Bullet's own group and mask test, so queries depend on the layer mask and not on
    // the collision filters of the objects.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.AcceptObject(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // For a compound shape Bullet reports the child's index in m_triangleIndex; ColliderOf
        // uses it to find which collider of a body was hit. -1 stands for no shape info.
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        PhysCollider* c = ColliderOf(r.m_collisionObject, child);
        // A ray that starts inside a shape does not hit it.
        if (!filter.Accept(c) || r.m_hitFraction <= 0) return m_closestHitFraction;
        // A local normal needs only the object's rotation; its position must not be applied to a
        // direction.
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        WorldHit h;
        h.collider = c;
        // The fraction runs from 0 at from to 1 at to: 0.25 of a 20-unit ray is a distance of 5.
        h.distance = float(r.m_hitFraction) * length;
        h.point = FromBt(from.lerp(to, r.m_hitFraction));
        h.normal = FromBt(n).normalized();
        // Returning the unchanged fraction leaves the ray at full length, so objects behind this
        // one are still reported.
        if (all) {
            out->push_back(h);
            return m_closestHitFraction;
        }
        // Shortening the ray to this hit makes Bullet discard whatever is farther, so a later
        // accepted hit is a nearer one and may simply replace best.
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        best = h;
        return r.m_hitFraction;
    }
};

// The sweep counterpart of RayCallback, with the same two modes and the same meaning of length. In
// addition it leaves out the colliders in skip, which Cast gathers with an overlap test at the
// start pose.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    QueryFilter filter;
    btVector3 from, to;
    float length = 0;
    bool all = false;
    const std::vector<PhysCollider*>* skip = nullptr;  // colliders overlapping at the start
    WorldHit best;
    std::vector<WorldHit>* out = nullptr;

    // A collider the shape starts inside is already known from the overlap test (a hit at distance 0, or
    // skipped), so it is never swept: the sweep would only rediscover the overlap through Bullet's
    // penetration solver, which for round shapes runs to its face limit (a ground probe inside the body's
    // own capsule cost ~50 us a frame that way).
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!filter.AcceptObject(o)) return false;
        // Only an object that is a single collider can be dropped whole. A body may have one child
        // overlapping the start and another farther along the path, so it goes through and its
        // children are checked in addSingleResult.
        if (skip && o->getUserIndex() == kTagCollider) {
            auto* c = static_cast<const PhysCollider*>(o->getUserPointer());
            if (std::find(skip->begin(), skip->end(), c) != skip->end()) return false;
        }
        return true;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        PhysCollider* c = ColliderOf(r.m_hitCollisionObject, child);
        if (!filter.Accept(c)) return m_closestHitFraction;
        // Catches the skipped children of bodies, which needsCollision had to let through.
        if (skip && std::find(skip->begin(), skip->end(), c) != skip->end()) return m_closestHitFraction;
        // A fraction of 0 is contact at the start that the overlap test did not list. Single casts
        // ignore it like other start contact; the all mode keeps it as a hit at distance 0.
        if (r.m_hitFraction <= 0 && !all) return m_closestHitFraction;
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        WorldHit h;
        h.collider = c;
        h.distance = float(r.m_hitFraction) * length;
        // Despite its name, this point is already in world space for convex sweeps; Bullet's own
        // closest-hit callback also takes it as the world hit point. Transforming it would move it
        // away from the surface.
        h.point = FromBt(r.m_hitPointLocal);
        h.normal = FromBt(n).normalized();
        if (all) {
            out->push_back(h);
            return m_closestHitFraction;
        }
        // As with rays, a shorter sweep means that later hits can only improve on best.
        m_closestHitFraction = r.m_hitFraction;
        best = h;
        return r.m_hitFraction;
    }
};

// Turns the contact points of one query shape against other objects into at most one hit per
// collider. self must be the query object, since it decides which side of a contact is the
// collider.
struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    QueryFilter filter;
    const btCollisionObject* self = nullptr;
    std::vector<WorldHit>* hits = nullptr;  // with contact data
    // Overlap has already run the filter on each candidate before the pair test.
    bool needsCollision(btBroadphaseProxy*) const override { return true; }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        // A positive distance is a gap between the shapes; 0 is exact touch and counts as overlap.
        if (cp.getDistance() > 0) return 0;
        // Bullet may hand over the pair in either order, so the query's side is looked up each
        // time.
        bool selfIs0 = w0->getCollisionObject() == self;
        PhysCollider* c = ColliderOf(selfIs0 ? w1 : w0);
        if (!filter.Accept(c)) return 0;
        // Bullet's normal points from B toward A. When the query is A, that already leads out of
        // the collider toward the shape; otherwise it is negated. The point is likewise taken from
        // the collider's side.
        btVector3 n = selfIs0 ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        btVector3 p = selfIs0 ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA();
        // A pair can give several contact points, and the first one accepted is kept, not
        // necessarily the deepest.
        for (WorldHit& h : *hits)
            if (h.collider == c) return 0;
        WorldHit h;
        h.collider = c;
        h.point = FromBt(p);
        h.normal = FromBt(n).normalized();
        h.distance = 0;
        hits->push_back(h);
        return 0;
    }
};

// Refuses directions shorter than about 1e-6, since the limit is on the squared length: (0, 0,
// 1e-7) squares to 1e-14 and fails. Such a vector has no dependable direction once normalized.
bool BadDirection(const Vector3& d) { return !Finite(d) || d.sqrMagnitude() < 1e-12f; }

}  // namespace

// Internal helpers reached through the Impl (declared here to keep Bullet out of the header).
struct QueryOps {
    // Finds what shape touches at xf in three steps: a broadphase box test gathers candidates, the
    // filter drops whole objects, and Bullet's pair test confirms real contact. Results are
    // appended to out, so callers clear it first when they want only these.
    static void Overlap(const PhysicsWorld& w, const btConvexShape& shape, const btTransform& xf, const QueryFilter& f,
                        std::vector<WorldHit>& out) {
        PhysicsWorld::Impl& m = const_cast<PhysicsWorld&>(w).impl();
        // A temporary object on the stack that is not added to the world, so the query leaves the
        // simulation as it was. Bullet's setter wants a non-const shape, hence the cast.
        btCollisionObject q;
        q.setCollisionShape(const_cast<btConvexShape*>(&shape));
        q.setWorldTransform(xf);
        // With a tag of its own the object is taken for neither a collider nor a body when its
        // user index is read.
        q.setUserIndex(kTagQuery);
        btVector3 mn, mx;
        shape.getAabb(xf, mn, mx);
        m.candidateScratch.clear();
        AabbCollector col;
        col.out = &m.candidateScratch;
        // The bounding boxes only preselect: a sphere's box reaches past the sphere at its
        // corners, so candidates there still have to fail the exact test below.
        m.broadphase.aabbTest(mn, mx, col);
        OverlapCallback cb;
        cb.filter = f;
        cb.self = &q;
        cb.hits = &out;
        for (btCollisionObject* o : m.candidateScratch) {
            if (!f.AcceptObject(o)) continue;
            m.world.contactPairTest(&q, o, cb);
        }
    }

    // Shared by all shape casts. With all set, results go to out and hit may be null; otherwise
    // the nearest goes to hit and out may be null. Arguments must have passed CheckArgs. In the
    // all mode out is left unsorted, so callers finish with SortUnique.
    static bool Cast(const PhysicsWorld& w, const btConvexShape& shape, const Vector3& origin, const Quaternion& rot,
                     const Vector3& dir, float maxDistance, const QueryFilter& f, bool all, std::vector<WorldHit>* out,
                     WorldHit* hit) {
        PhysicsWorld::Impl& m = const_cast<PhysicsWorld&>(w).impl();
        // Infinity becomes 10000 here. The same clamped value has to be used for the end point and
        // for cb.length, as hit fractions refer to it: 0.01 of the sweep is then 100 units.
        float dist = std::min(maxDistance, kFarDistance);
        Vector3 d = dir.normalized();
        btTransform from = ToBt(origin, rot);
        // The sweep callback keeps a pointer to this shared list, so nothing may refill
        // colliderScratch until the sweep is over.
        std::vector<PhysCollider*>& starting = m.colliderScratch;
        starting.clear();
        if (all) {
            // Remembers where the new entries begin, so hits already in out are not taken for
            // start overlaps.
            size_t before = out->size();
            Overlap(w, shape, from, f, *out);
            for (size_t i = before; i < out->size(); ++i) {
                starting.push_back((*out)[i].collider);
                // A zero normal would help nobody; point out of the collider toward the shape when unsure.
                if ((*out)[i].normal.sqrMagnitude() < 0.5f) (*out)[i].normal = -d;
            }
        } else {
            // Single casts skip what the shape already overlaps, so collect it to skip it.
            std::vector<WorldHit>& tmp = m.hitScratch;
            tmp.clear();
            Overlap(w, shape, from, f, tmp);
            for (const WorldHit& h : tmp) starting.push_back(h.collider);
        }
        // Without movement the start overlaps are the whole answer for the all mode, while a
        // single cast, which skips them, has nothing left to find.
        if (dist <= 0) return all ? !out->empty() : false;
        btTransform to = ToBt(origin + d * dist, rot);
        SweepCallback cb;
        cb.filter = f;
        cb.from = from.getOrigin();
        cb.to = to.getOrigin();
        cb.length = dist;
        cb.all = all;
        cb.skip = &starting;
        cb.out = out;
        // The last argument is Bullet's allowed penetration; 0 asks for the first touch. Rotation
        // is the same at both ends, so the shape slides without turning.
        m.world.convexSweepTest(&shape, from, to, cb, 0);
        // Start overlaps count as success too, even if the sweep itself met nothing.
        if (all) return !out->empty();
        if (!cb.best.collider) return false;
        *hit = cb.best;
        return true;
    }
};

// Common gate for rays and shape casts. Infinity is a valid maxDistance and so is 0; NaN and
// negative values are not. Sizes must be finite and above zero, and rays pass none. A refusal logs
// one error naming the call. A second capsule point or an orientation is not covered, so those
// callers test it themselves.
static bool CheckArgs(const char* what, const Vector3& origin, const Vector3& dir, float maxDistance,
                      std::initializer_list<float> sizes = {}) {
    bool ok = Finite(origin) && !BadDirection(dir) && !std::isnan(maxDistance) && maxDistance >= 0;
    for (float s : sizes) ok = ok && Finite(s) && s > 0;
    if (!ok) physics_log::Error(std::string(what) + ": invalid origin, direction, distance or size refused");
    return ok;
}

bool PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                           QueryTriggerInteraction qti, WorldHit& hit) const {
    if (!CheckArgs("Physics.Raycast", origin, direction, maxDistance)) return false;
    float dist = std::min(maxDistance, kFarDistance);
    // A zero-length ray is legal input, so it is a plain miss with no error logged.
    if (dist <= 0) return false;
    RayCallback cb;
    cb.filter = MakeFilter(*this, layerMask, qti);
    cb.from = ToBt(origin);
    // The direction is normalized so that the segment is exactly dist long: (0, 0, 2) with a
    // distance of 5 ends 5 units away, not 10.
    cb.to = ToBt(origin + direction.normalized() * dist);
    cb.length = dist;
    // Triangles are hit only from their front side, so a ray going out through the back of a mesh
    // face passes it.
    cb.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    _impl->world.rayTest(cb.from, cb.to, cb);
    if (!cb.best.collider) return false;
    hit = cb.best;
    return true;
}

void PhysicsWorld::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                              QueryTriggerInteraction qti, std::vector<WorldHit>& out) const {
    // Cleared before the checks, so a refused call leaves an empty list and not the results of an
    // earlier query.
    out.clear();
    if (!CheckArgs("Physics.RaycastAll", origin, direction, maxDistance)) return;
    float dist = std::min(maxDistance, kFarDistance);
    if (dist <= 0) return;
    RayCallback cb;
    cb.filter = MakeFilter(*this, layerMask, qti);
    cb.from = ToBt(origin);
    cb.to = ToBt(origin + direction.normalized() * dist);
    cb.length = dist;
    cb.all = true;
    cb.out = &out;
    cb.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    _impl->world.rayTest(cb.from, cb.to, cb);
    // Bullet reports hits in the order it meets objects, not by distance, and a mesh can add
    // several, so out is not usable before this step.
    SortUnique(out);
}

// Callers pass sorted hits, so cutting the list keeps the nearest: 10 hits into a buffer of 4
// copies the first four and returns 4. A result equal to the buffer size can therefore mean that
// more were found.
static int CopyOut(const std::vector<WorldHit>& hits, std::span<WorldHit> buffer) {
    size_t n = std::min(hits.size(), buffer.size());
    std::copy_n(hits.begin(), n, buffer.begin());
    return int(n);
}

int PhysicsWorld::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                             QueryTriggerInteraction qti, std::span<WorldHit> buffer) const {
    // The ray path does not touch hitScratch itself, so it can be the output directly, without the
    // swap that the shape casts use. Passing a vector selects the vector overload, not this one
    // again.
    RaycastAll(origin, direction, maxDistance, layerMask, qti, _impl->hitScratch);
    return CopyOut(_impl->hitScratch, buffer);
}

// ----- sphere

bool PhysicsWorld::SphereCast(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                              uint32_t layerMask, QueryTriggerInteraction qti, WorldHit& hit) const {
    // The radius is checked before the shape is built from it.
    if (!CheckArgs("Physics.SphereCast", origin, direction, maxDistance, {radius})) return false;
    btSphereShape s(radius);
    // A sphere looks the same however it is turned, so identity rotation will do.
    return QueryOps::Cast(*this, s, origin, Quaternion::identity(), direction, maxDistance,
                          MakeFilter(*this, layerMask, qti), false, nullptr, &hit);
}

void PhysicsWorld::SphereCastAll(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                                 uint32_t layerMask, QueryTriggerInteraction qti, std::vector<WorldHit>& out) const {
    out.clear();
    if (!CheckArgs("Physics.SphereCastAll", origin, direction, maxDistance, {radius})) return;
    btSphereShape s(radius);
    QueryOps::Cast(*this, s, origin, Quaternion::identity(), direction, maxDistance, MakeFilter(*this, layerMask, qti),
                   true, &out, nullptr);
    // Puts the start overlaps, at distance 0, before the swept hits, with ties ordered by id.
    SortUnique(out);
}

int PhysicsWorld::SphereCastAll(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                                uint32_t layerMask, QueryTriggerInteraction qti, std::span<WorldHit> buffer) const {
    std::vector<WorldHit> local;  // swapped with the scratch so the cast may use the scratch itself
    local.swap(_impl->hitScratch);
    SphereCastAll(origin, radius, direction, maxDistance, layerMask, qti, local);
    int n = CopyOut(local, buffer);
    // Hands the storage back so its capacity serves the next query. A return added between the two
    // swaps would lose it.
    local.swap(_impl->hitScratch);
    return n;
}

// ----- box

static btBoxShape MakeBox(const Vector3& halfExtents) {
    btBoxShape b(ToBt(halfExtents));
    // Bullet keeps the margin inside the box, so it must stay smaller than each half extent or the
    // inner core would vanish. Half extents (1, 0.02, 1) give min(0.04, 0.5, 0.01, 0.5) = 0.01,
    // while a box of (1, 1, 1) gets 0.04.
    b.setMargin(std::min({0.04f, halfExtents.x * 0.5f, halfExtents.y * 0.5f, halfExtents.z * 0.5f}));
    return b;
}

bool PhysicsWorld::BoxCast(const Vector3& center, const Vector3& halfExtents, const Vector3& direction,
                           const Quaternion& orientation, float maxDistance, uint32_t layerMask,
                           QueryTriggerInteraction qti, WorldHit& hit) const {
    // Half extents are passed one by one as sizes, so a single zero or negative axis refuses the
    // box.
    if (!CheckArgs("Physics.BoxCast", center, direction, maxDistance, {halfExtents.x, halfExtents.y, halfExtents.z}) ||
        !Finite(orientation))
        return false;
    btBoxShape b = MakeBox(halfExtents);
    // Normalizing lets callers pass a quaternion that is not quite unit length. It could not
    // repair NaN or infinity, which is why Finite is tested first.
    return QueryOps::Cast(*this, b, center, Quaternion::Normalize(orientation), direction, maxDistance,
                          MakeFilter(*this, layerMask, qti), false, nullptr, &hit);
}

void PhysicsWorld::BoxCastAll(const Vector3& center, const Vector3& halfExtents, const Vector3& direction,
                              const Quaternion& orientation, float maxDistance, uint32_t layerMask,
                              QueryTriggerInteraction qti, std::vector<WorldHit>& out) const {
    out.clear();
    if (!CheckArgs("Physics.BoxCastAll", center, direction, maxDistance, {halfExtents.x, halfExtents.y, halfExtents.z}) ||
        !Finite(orientation))
        return;
    btBoxShape b = MakeBox(halfExtents);
    // The box is built once and used both for the overlap at the start and for the sweep, so the
    // two agree on size and margin.
    QueryOps::Cast(*this, b, center, Quaternion::Normalize(orientation), direction, maxDistance,
                   MakeFilter(*this, layerMask, qti), true, &out, nullptr);
    SortUnique(out);
}

int PhysicsWorld::BoxCastAll(const Vector3& center, const Vector3& halfExtents, const Vector3& direction,
                             const Quaternion& orientation, float maxDistance, uint32_t layerMask,
                             QueryTriggerInteraction qti, std::span<WorldHit> buffer) const {
    std::vector<WorldHit> local;
    // Same exchange as in the sphere form: the results are built in local, and hitScratch stays
    // free for the cast.
    local.swap(_impl->hitScratch);
    BoxCastAll(center, halfExtents, direction, orientation, maxDistance, layerMask, qti, local);
    int n = CopyOut(local, buffer);
    local.swap(_impl->hitScratch);
    return n;
}

// ----- capsule

static bool CapsuleFrame(const Vector3& p1, const Vector3& p2, Vector3& mid, Quaternion& rot, float& halfLine) {
    // Bullet's capsule is centred on its origin and runs along local y, so two end points become a
    // midpoint, a rotation from up to the axis, and half the length. (0, 0, 0) and (4, 0, 0) give
    // mid (2, 0, 0), halfLine 2 and a turn from y to x.
    mid = (p1 + p2) * 0.5f;
    Vector3 axis = p2 - p1;
    halfLine = axis.magnitude() * 0.5f;
    // Points that nearly coincide define no axis to turn toward; identity is used, and the capsule
    // is then practically a sphere.
    rot = halfLine > 1e-6f ? Quaternion::FromToRotation(Vector3::up(), axis) : Quaternion::identity();
    return true;
}

bool PhysicsWorld::CapsuleCast(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                               float maxDistance, uint32_t layerMask, QueryTriggerInteraction qti, WorldHit& hit) const {
    // CheckArgs takes a single origin, so the second point is tested here.
    if (!CheckArgs("Physics.CapsuleCast", point1, direction, maxDistance, {radius}) || !Finite(point2)) return false;
    Vector3 mid;
    Quaternion rot;
    float half;
    CapsuleFrame(point1, point2, mid, rot, half);
    // Bullet's height is the distance between the sphere centres, without the caps. Points 4 apart
    // with radius 0.5 give a height of 4 and a total length of 5.
    btCapsuleShape s(radius, 2 * half);
    return QueryOps::Cast(*this, s, mid, rot, direction, maxDistance, MakeFilter(*this, layerMask, qti), false, nullptr,
                          &hit);
}

void PhysicsWorld::CapsuleCastAll(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                                  float maxDistance, uint32_t layerMask, QueryTriggerInteraction qti,
                                  std::vector<WorldHit>& out) const {
    out.clear();
    if (!CheckArgs("Physics.CapsuleCastAll", point1, direction, maxDistance, {radius}) || !Finite(point2)) return;
    Vector3 mid;
    Quaternion rot;
    float half;
    CapsuleFrame(point1, point2, mid, rot, half);
    btCapsuleShape s(radius, 2 * half);
    // The sweep moves the midpoint, so distances measure how far the whole capsule travelled, not
    // the way from point1.
    QueryOps::Cast(*this, s, mid, rot, direction, maxDistance, MakeFilter(*this, layerMask, qti), true, &out, nullptr);
    SortUnique(out);
}

int PhysicsWorld::CapsuleCastAll(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                                 float maxDistance, uint32_t layerMask, QueryTriggerInteraction qti,
                                 std::span<WorldHit> buffer) const {
    std::vector<WorldHit> local;
    // The scratch is swapped out for the duration of the cast, as in the sphere and box forms.
    local.swap(_impl->hitScratch);
    CapsuleCastAll(point1, point2, radius, direction, maxDistance, layerMask, qti, local);
    int n = CopyOut(local, buffer);
    local.swap(_impl->hitScratch);
    return n;
}

// ----- overlaps

static void CollidersSorted(std::vector<WorldHit>& hits, std::vector<PhysCollider*>& out) {
    // Hits come in with one entry per collider, so no duplicates need removing. Distances are all
    // 0 here, which leaves the id as the only useful order.
    out.clear();
    for (const WorldHit& h : hits) out.push_back(h.collider);
    std::sort(out.begin(), out.end(), [](const PhysCollider* a, const PhysCollider* b) { return a->id < b->id; });
}

// Works like CopyOut, but the input is ordered by id, so a short buffer keeps the lowest ids and
// not the closest colliders.
static int CopyColliders(const std::vector<PhysCollider*>& v, std::span<PhysCollider*> buffer) {
    size_t n = std::min(v.size(), buffer.size());
    std::copy_n(v.begin(), n, buffer.begin());
    return int(n);
}

void PhysicsWorld::OverlapSphere(const Vector3& center, float radius, uint32_t layerMask, QueryTriggerInteraction qti,
                                 std::vector<PhysCollider*>& out) const {
    out.clear();
    // Overlaps have no direction or distance, so they check their own input instead of calling
    // CheckArgs.
    if (!Finite(center) || !Finite(radius) || !(radius > 0)) {
        physics_log::Error("Physics.OverlapSphere: invalid centre or radius refused");
        return;
    }
    btSphereShape s(radius);
    std::vector<WorldHit> hits;
    // Borrows the scratch for its capacity. It arrives with the hits of an earlier query, and
    // Overlap appends, so the clear is required.
    hits.swap(_impl->hitScratch);
    hits.clear();
    QueryOps::Overlap(*this, s, ToBt(center, Quaternion::identity()), MakeFilter(*this, layerMask, qti), hits);
    CollidersSorted(hits, out);
    // Gives the capacity back; the colliders have already been copied to out.
    hits.swap(_impl->hitScratch);
}

int PhysicsWorld::OverlapSphere(const Vector3& center, float radius, uint32_t layerMask, QueryTriggerInteraction qti,
                                std::span<PhysCollider*> buffer) const {
    std::vector<PhysCollider*> v;
    // The vector form writes into v while colliderScratch is left empty, and the second swap
    // returns the grown storage.
    v.swap(_impl->colliderScratch);
    OverlapSphere(center, radius, layerMask, qti, v);
    int n = CopyColliders(v, buffer);
    v.swap(_impl->colliderScratch);
    return n;
}

void PhysicsWorld::OverlapBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& orientation,
                              uint32_t layerMask, QueryTriggerInteraction qti, std::vector<PhysCollider*>& out) const {
    out.clear();
    // Written as a negated "greater than zero" on all three axes, so one flat axis is enough to
    // refuse the box.
    if (!Finite(center) || !Finite(halfExtents) || !Finite(orientation) ||
        !(halfExtents.x > 0 && halfExtents.y > 0 && halfExtents.z > 0)) {
        physics_log::Error("Physics.OverlapBox: invalid centre, size or orientation refused");
        return;
    }
    btBoxShape b = MakeBox(halfExtents);
    std::vector<WorldHit> hits;
    hits.swap(_impl->hitScratch);
    hits.clear();
    // Uses the same MakeBox margin and normalized orientation as the box casts, so an overlap and
    // a cast of distance 0 test the same shape.
    QueryOps::Overlap(*this, b, ToBt(center, Quaternion::Normalize(orientation)), MakeFilter(*this, layerMask, qti),
                      hits);
    CollidersSorted(hits, out);
    hits.swap(_impl->hitScratch);
}

int PhysicsWorld::OverlapBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& orientation,
                             uint32_t layerMask, QueryTriggerInteraction qti, std::span<PhysCollider*> buffer) const {
    std::vector<PhysCollider*> v;
    // Borrow, fill, copy, return, in that order, as in the sphere form.
    v.swap(_impl->colliderScratch);
    OverlapBox(center, halfExtents, orientation, layerMask, qti, v);
    int n = CopyColliders(v, buffer);
    v.swap(_impl->colliderScratch);
    return n;
}

void PhysicsWorld::OverlapCapsule(const Vector3& point1, const Vector3& point2, float radius, uint32_t layerMask,
                                  QueryTriggerInteraction qti, std::vector<PhysCollider*>& out) const {
    out.clear();
    // Both end points are checked, because the midpoint, length and rotation are all derived from
    // them.
    if (!Finite(point1) || !Finite(point2) || !Finite(radius) || !(radius > 0)) {
        physics_log::Error("Physics.OverlapCapsule: invalid points or radius refused");
        return;
    }
    Vector3 mid;
    Quaternion rot;
    float half;
    CapsuleFrame(point1, point2, mid, rot, half);
    btCapsuleShape s(radius, 2 * half);
    std::vector<WorldHit> hits;
    hits.swap(_impl->hitScratch);
    hits.clear();
    // The capsule is placed by its midpoint; point1 and point2 have no further use once the frame
    // is built.
    QueryOps::Overlap(*this, s, ToBt(mid, rot), MakeFilter(*this, layerMask, qti), hits);
    CollidersSorted(hits, out);
    hits.swap(_impl->hitScratch);
}

int PhysicsWorld::OverlapCapsule(const Vector3& point1, const Vector3& point2, float radius, uint32_t layerMask,
                                 QueryTriggerInteraction qti, std::span<PhysCollider*> buffer) const {
    std::vector<PhysCollider*> v;
    v.swap(_impl->colliderScratch);
    OverlapCapsule(point1, point2, radius, layerMask, qti, v);
    // Copy before swapping back, since v holds the results only until then.
    int n = CopyColliders(v, buffer);
    v.swap(_impl->colliderScratch);
    return n;
}

}  // namespace bw
