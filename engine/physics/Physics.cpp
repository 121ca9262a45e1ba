// The static query API: converts between game-facing hits and the world's records.
#include "engine/physics/Physics.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Rigidbody.h"

namespace bw {

namespace {

// Every query first pushes what changed since the last sync, so it sees this frame's poses and layers.
PhysicsWorld* World() {
    // Getters and setters go through here too, so even reading gravity() can run a pending sync.
    // The check skips the sync when nothing has changed since the last one.
    PhysicsSystem& s = PhysicsSystem::Get();
    if (s.hasPendingChanges()) s.SyncTransforms();
    return &s.world();
}

// The geometry is copied as it is, and the two references are looked up from the record. A record
// with no game-side Collider still yields point, normal and distance, with collider and rigidbody
// left empty, so game code has to test collider before using it.
RaycastHit ToHit(const WorldHit& h) {
    RaycastHit r;
    r.point = h.point;
    r.normal = h.normal;
    r.distance = h.distance;
    Collider* c = Collider::FromRecord(h.collider);
    r.collider = c;
    r.rigidbody = c ? c->attachedRigidbody() : nullptr;
    return r;
}

// Scratch for the NonAlloc forms; grows to the largest buffer ever passed, then stays.
std::vector<WorldHit>& HitScratch(size_t n) {
    // One vector serves the ray, sphere, box and capsule NonAlloc forms, so its contents hold only
    // until the next such call. It may be longer than n: after a call with 32 and then one with 8
    // it still has 32 elements. Callers therefore pass the world a span of exactly results.size()
    // instead of the whole vector.
    static std::vector<WorldHit> v;
    if (v.size() < n) v.resize(n);
    return v;
}
// The overlap counterpart of HitScratch, with the same rule: use only the first n elements, and
// only until the next call.
std::vector<PhysCollider*>& ColliderScratch(size_t n) {
    static std::vector<PhysCollider*> v;
    if (v.size() < n) v.resize(n);
    return v;
}

// Order and count are kept, so the sorting done by the world carries over to the game-facing list.
std::vector<RaycastHit> Convert(const std::vector<WorldHit>& hits) {
    std::vector<RaycastHit> out;
    out.reserve(hits.size());
    for (const WorldHit& h : hits) out.push_back(ToHit(h));
    return out;
}

// n comes from a world call that was given a span of results.size(), so it cannot run past either
// buffer. Elements of results from n on keep their old values.
int Convert(int n, const std::vector<WorldHit>& hits, std::span<RaycastHit> results) {
    for (int i = 0; i < n; ++i) results[size_t(i)] = ToHit(hits[size_t(i)]);
    return n;
}

// Unlike Convert, this drops records that have no game-side Collider, so the list can be shorter
// than the input but holds no null pointers.
std::vector<Collider*> ConvertColliders(const std::vector<PhysCollider*>& v) {
    std::vector<Collider*> out;
    out.reserve(v.size());
    for (PhysCollider* c : v)
        if (Collider* col = Collider::FromRecord(c)) out.push_back(col);
    return out;
}

// Reads at i and writes at w, so dropped records leave no gaps. With records A, one without a
// Collider, and B, n is 3, results[0] is A, results[1] is B and the return value is 2. Callers
// must loop to the returned count, not to the count the world reported.
int ConvertColliders(int n, const std::vector<PhysCollider*>& v, std::span<Collider*> results) {
    int w = 0;
    for (int i = 0; i < n; ++i)
        if (Collider* col = Collider::FromRecord(v[size_t(i)])) results[size_t(w++)] = col;
    return w;
}

}  // namespace

Transform* RaycastHit::transform() const {
    // Gives null when the hit holds no collider, as in a default-constructed RaycastHit.
    Collider* c = collider.get();
    return c ? &c->transform() : nullptr;
}

Vector3 Physics::gravity() {
    PhysicsWorld* w = World();
    return w ? w->gravity() : Vector3(0, -9.81f, 0);
}
void Physics::SetGravity(const Vector3& g) {
    if (PhysicsWorld* w = World()) w->SetGravity(g);
}
bool Physics::queriesHitTriggers() {
    PhysicsWorld* w = World();
    return w ? w->queriesHitTriggers : true;
}
void Physics::SetQueriesHitTriggers(bool value) {
    if (PhysicsWorld* w = World()) w->queriesHitTriggers = value;
}
// Changes which layers collide with each other. Queries are not affected, since their filter looks
// at the layer mask and not at this matrix.
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (PhysicsWorld* w = World()) {
        // The matrix stores "collides", the opposite of "ignore", hence the negation here and
        // again in GetIgnoreLayerCollision. RefreshFilters has to follow the Set so that it works
        // from the new value.
        w->layers().Set(a, b, !ignore);
        w->RefreshFilters();
    }
}
bool Physics::GetIgnoreLayerCollision(int a, int b) {
    PhysicsWorld* w = World();
    return w ? !w->layers().Collides(a, b) : false;
}
void Physics::SyncTransforms() {
    // Runs the sync without asking hasPendingChanges() first, unlike World().
    PhysicsSystem::Get().SyncTransforms();
}

// ----- rays

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask, QTI qti) {
    // The hit is computed and thrown away; this form exists for callers that need only yes or no.
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask, qti);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      int layerMask, QTI qti) {
    PhysicsWorld* w = World();
    WorldHit h;
    // The signed mask is reinterpreted bit for bit: AllLayers (-1) becomes 0xffffffff, and
    // DefaultRaycastLayers becomes 0xfffffffb, which leaves out layer 2. On a miss the function
    // returns before hit is written, so the caller's old value stays in place; test the return
    // value, not the hit.
    if (!w || !w->Raycast(origin, direction, maxDistance, uint32_t(layerMask), qti, h)) return false;
    hit = ToHit(h);
    return true;
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask, QTI qti) {
    // The ray's direction need not be unit length, because the world normalizes it; distances come
    // out in world units either way.
    return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, qti);
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                            int layerMask, QTI qti) {
    PhysicsWorld* w = World();
    if (!w) return {};
    // A fresh vector for each call, so the result stays valid whatever queries follow, at the
    // price of allocation. RaycastNonAlloc avoids that through the shared scratch.
    std::vector<WorldHit> hits;
    w->RaycastAll(origin, direction, maxDistance, uint32_t(layerMask), qti, hits);
    return Convert(hits);
}

int Physics::RaycastNonAlloc(const Vector3& origin, const Vector3& direction, std::span<RaycastHit> results,
                             float maxDistance, int layerMask, QTI qti) {
    PhysicsWorld* w = World();
    // With an empty buffer nothing is cast, so bad arguments are not reported in that case either.
    if (!w || results.empty()) return 0;
    auto& s = HitScratch(results.size());
    // The span is cut to the caller's size, so the world does the truncation after sorting and the
    // nearest hits are the ones that survive.
    int n = w->RaycastAll(origin, direction, maxDistance, uint32_t(layerMask), qti,
                          std::span<WorldHit>(s.data(), results.size()));
    return Convert(n, s, results);
}

// ----- sphere

bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance, int layerMask, QTI qti) {
    PhysicsWorld* w = World();
    WorldHit h;
    // Same contract as Raycast: hit is assigned only on success. Colliders the sphere already
    // overlaps at origin are passed over, so a probe started inside one can still find what lies
    // beyond it.
    if (!w || !w->SphereCast(origin, radius, direction, maxDistance, uint32_t(layerMask), qti, h)) return false;
    hit = ToHit(h);
    return true;
}

std::vector<RaycastHit> Physics::SphereCastAll(const Vector3& origin, float radius, const Vector3& direction,
                                               float maxDistance, int layerMask, QTI qti) {
    PhysicsWorld* w = World();
    if (!w) return {};
    std::vector<WorldHit> hits;
    // The world puts start overlaps into this list at distance 0, ahead of the swept hits.
    w->SphereCastAll(origin, radius, direction, maxDistance, uint32_t(layerMask), qti, hits);
    return Convert(hits);
}

int Physics::SphereCastNonAlloc(const Vector3& origin, float radius, const Vector3& direction,
                                std::span<RaycastHit> results, float maxDistance, int layerMask, QTI qti) {
    PhysicsWorld* w = World();
    if (!w || results.empty()) return 0;
    auto& s = HitScratch(results.size());
    // Start overlaps count toward the buffer and come first, so a small buffer can be filled by
    // them alone.
    int n = w->SphereCastAll(origin, radius, direction, maxDistance, uint32_t(layerMask), qti,
                             std::span<WorldHit>(s.data(), results.size()));
    return Convert(n, s, results);
}

// ----- box

bool Physics::BoxCast(const Vector3& center, const Vector3& halfExtents, const Vector3& direction, RaycastHit& hit,
                      const Quaternion& orientation, float maxDistance, int layerMask, QTI qti) {
    PhysicsWorld* w = World();
    WorldHit h;
    // The world takes orientation right after direction, while the public form has it after the
    // output argument so that it can default to identity. Keep the two orders apart when editing
    // these calls.
    if (!w || !w->BoxCast(center, halfExtents, direction, orientation, maxDistance, uint32_t(layerMask), qti, h))
        return false;
    hit = ToHit(h);
    return true;
}

std::vector<RaycastHit> Physics::BoxCastAll(const Vector3& center, const Vector3& halfExtents, const Vector3& direction,
                                            const Quaternion& orientation, float maxDistance, int layerMask, QTI qti) {
    PhysicsWorld* w = World();
    if (!w) return {};
    std::vector<WorldHit> hits;
    w->BoxCastAll(center, halfExtents, direction, orientation, maxDistance, uint32_t(layerMask), qti, hits);
    return Convert(hits);
}

int Physics::BoxCastNonAlloc(const Vector3& center, const Vector3& halfExtents, const Vector3& direction,
                             std::span<RaycastHit> results, const Quaternion& orientation, float maxDistance,
                             int layerMask, QTI qti) {
    PhysicsWorld* w = World();
    if (!w || results.empty()) return 0;
    auto& s = HitScratch(results.size());
    // Same scratch and truncation scheme as RaycastNonAlloc, with orientation moved to the world's
    // position for it.
    int n = w->BoxCastAll(center, halfExtents, direction, orientation, maxDistance, uint32_t(layerMask), qti,
                          std::span<WorldHit>(s.data(), results.size()));
    return Convert(n, s, results);
}

// ----- capsule

bool Physics::CapsuleCast(const Vector3& p1, const Vector3& p2, float radius, const Vector3& direction, RaycastHit& hit,
                          float maxDistance, int layerMask, QTI qti) {
    PhysicsWorld* w = World();
    WorldHit h;
    // p1 and p2 are the centres of the end spheres, so the capsule reaches a further radius beyond
    // each of them.
    if (!w || !w->CapsuleCast(p1, p2, radius, direction, maxDistance, uint32_t(layerMask), qti, h)) return false;
    hit = ToHit(h);
    return true;
}

std::vector<RaycastHit> Physics::CapsuleCastAll(const Vector3& p1, const Vector3& p2, float radius,
                                                const Vector3& direction, float maxDistance, int layerMask, QTI qti) {
    PhysicsWorld* w = World();
    if (!w) return {};
    std::vector<WorldHit> hits;
    w->CapsuleCastAll(p1, p2, radius, direction, maxDistance, uint32_t(layerMask), qti, hits);
    return Convert(hits);
}

int Physics::CapsuleCastNonAlloc(const Vector3& p1, const Vector3& p2, float radius, const Vector3& direction,
                                 std::span<RaycastHit> results, float maxDistance, int layerMask, QTI qti) {
    PhysicsWorld* w = World();
    if (!w || results.empty()) return 0;
    auto& s = HitScratch(results.size());
    // If p1 equals p2 the world builds a capsule of zero length, which behaves as a sphere.
    int n = w->CapsuleCastAll(p1, p2, radius, direction, maxDistance, uint32_t(layerMask), qti,
                              std::span<WorldHit>(s.data(), results.size()));
    return Convert(n, s, results);
}

// ----- overlaps

std::vector<Collider*> Physics::OverlapSphere(const Vector3& position, float radius, int layerMask, QTI qti) {
    PhysicsWorld* w = World();
    if (!w) return {};
    std::vector<PhysCollider*> v;
    // The overlap forms default to AllLayers, so layer 2, which casts leave out by default, is
    // included here.
    w->OverlapSphere(position, radius, uint32_t(layerMask), qti, v);
    return ConvertColliders(v);
}

int Physics::OverlapSphereNonAlloc(const Vector3& position, float radius, std::span<Collider*> results, int layerMask,
                                   QTI qti) {
    PhysicsWorld* w = World();
    if (!w || results.empty()) return 0;
    auto& s = ColliderScratch(results.size());
    // When the buffer is too small the world keeps the colliders with the lowest ids, since
    // overlaps have no distance to rank by.
    int n = w->OverlapSphere(position, radius, uint32_t(layerMask), qti,
                             std::span<PhysCollider*>(s.data(), results.size()));
    return ConvertColliders(n, s, results);
}

std::vector<Collider*> Physics::OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                           const Quaternion& orientation, int layerMask, QTI qti) {
    PhysicsWorld* w = World();
    if (!w) return {};
    std::vector<PhysCollider*> v;
    // Half extents are measured from the centre: (1, 1, 1) tests a box two units wide.
    w->OverlapBox(center, halfExtents, orientation, uint32_t(layerMask), qti, v);
    return ConvertColliders(v);
}

int Physics::OverlapBoxNonAlloc(const Vector3& center, const Vector3& halfExtents, std::span<Collider*> results,
                                const Quaternion& orientation, int layerMask, QTI qti) {
    PhysicsWorld* w = World();
    if (!w || results.empty()) return 0;
    auto& s = ColliderScratch(results.size());
    // The returned n counts records; ConvertColliders may lower it when a record has no Collider.
    int n = w->OverlapBox(center, halfExtents, orientation, uint32_t(layerMask), qti,
                          std::span<PhysCollider*>(s.data(), results.size()));
    return ConvertColliders(n, s, results);
}

std::vector<Collider*> Physics::OverlapCapsule(const Vector3& p0, const Vector3& p1, float radius, int layerMask,
                                               QTI qti) {
    PhysicsWorld* w = World();
    if (!w) return {};
    std::vector<PhysCollider*> v;
    w->OverlapCapsule(p0, p1, radius, uint32_t(layerMask), qti, v);
    return ConvertColliders(v);
}

int Physics::OverlapCapsuleNonAlloc(const Vector3& p0, const Vector3& p1, float radius, std::span<Collider*> results,
                                    int layerMask, QTI qti) {
    PhysicsWorld* w = World();
    if (!w || results.empty()) return 0;
    auto& s = ColliderScratch(results.size());
    // Follows the other overlap NonAlloc forms: the world fills the scratch, then the conversion
    // packs it into results.
    int n = w->OverlapCapsule(p0, p1, radius, uint32_t(layerMask), qti,
                              std::span<PhysCollider*>(s.data(), results.size()));
    return ConvertColliders(n, s, results);
}

void Physics::DebugLines(std::vector<Vector3>& lines) {
    // Emptied first, so a vector reused from frame to frame does not keep old lines.
    lines.clear();
    if (PhysicsWorld* w = World()) w->DebugLines(lines);
}

}  // namespace bw
