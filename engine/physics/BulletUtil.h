// Internal: conversions between engine math and Bullet, and the world's Bullet-side state.
#pragma once

#include <cmath>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>

#include "engine/physics/PhysicsWorld.h"

namespace bw {

inline btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 FromBt(const btVector3& v) { return Vector3(float(v.x()), float(v.y()), float(v.z())); }
inline btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quaternion FromBt(const btQuaternion& q) {
    return Quaternion(float(q.x()), float(q.y()), float(q.z()), float(q.w()));
}
inline btTransform ToBt(const Vector3& p, const Quaternion& q) { return btTransform(ToBt(q), ToBt(p)); }

inline bool Finite(float f) { return std::isfinite(f); }
inline bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool Finite(const Quaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// User index tags on btCollisionObject.
constexpr int kTagCollider = 1;
constexpr int kTagBody = 2;
constexpr int kTagQuery = 3;

// The collider a Bullet object (and, for a body's compound, a child index) stands for.
inline PhysCollider* ColliderOf(const btCollisionObject* o, int childIndex) {
    if (!o) return nullptr;
    if (o->getUserIndex() == kTagCollider) return static_cast<PhysCollider*>(o->getUserPointer());
    if (o->getUserIndex() == kTagBody) {
        auto* b = static_cast<PhysBody*>(o->getUserPointer());
        if (!b || !b->compound || childIndex < 0 || childIndex >= b->compound->getNumChildShapes()) return nullptr;
        return static_cast<PhysCollider*>(b->compound->getChildShape(childIndex)->getUserPointer());
    }
    return nullptr;
}

// Compound children and mesh triangles come as nested wrappers; the first shape that carries a collider wins.
inline PhysCollider* ColliderOf(const btCollisionObjectWrapper* w) {
    for (; w; w = w->m_parent)
        if (void* p = w->getCollisionShape()->getUserPointer()) return static_cast<PhysCollider*>(p);
    return nullptr;
}

struct PairRec {
    uint64_t a, b;  // ids, a < b for collisions; (trigger, other) for triggers
    PhysCollider* ca;
    PhysCollider* cb;
    bool operator<(const PairRec& o) const { return a != o.a ? a < o.a : b < o.b; }
    bool SameKey(const PairRec& o) const { return a == o.a && b == o.b; }
};

struct RawContact {
    PairRec pair;
    ContactData data;
    uint32_t seq = 0;
};

// Broadphase collector for AABB tests.
struct AabbCollector : btBroadphaseAabbCallback {
    std::vector<btCollisionObject*>* out = nullptr;
    bool process(const btBroadphaseProxy* proxy) override {
        out->push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

class DebugLineCollector : public btIDebugDraw {
public:
    std::vector<Vector3>* out = nullptr;
    void drawLine(const btVector3& from, const btVector3& to, const btVector3&) override {
        out->push_back(FromBt(from));
        out->push_back(FromBt(to));
    }
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int) override {}
    int getDebugMode() const override { return DBG_DrawWireframe; }
};

// Broadphase pair filter: the layer table, and no Bullet pairs for triggers (we test those ourselves) or
// between two non-dynamic objects (no response possible; the contact probes report those).
struct LayerPairFilter : btOverlapFilterCallback {
    const LayerCollisionTable* table = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    LayerPairFilter filter;
    btSphereShape emptyShape{0.05f};  // stands in for a body that has no solid collider
    DebugLineCollector debug;

    std::vector<PairRec> prevTriggers, curTriggers;
    std::vector<PairRec> prevCollisions, curCollisions;
    std::vector<RawContact> rawContacts;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    std::vector<ControllerHitData> stepHits, slideHits;
    std::vector<btCollisionObject*> candidates;
    // A controller's overlaps while it recovers: the deepest contact with each thing it overlaps.
    struct Overlap {
        btCollisionObject* object = nullptr;
        PhysCollider* collider = nullptr;
        btVector3 normal;  // out of the other, toward the capsule
        btVector3 point;
        float depth = 0;
    };
    std::vector<Overlap> overlaps;
    std::vector<const btCollisionObject*> sweepIgnored;
    std::vector<PhysCollider*> graveColliders;
    std::vector<PhysCollider*> controllers;  // alive ones, to forget supports that go
    std::vector<PhysBody*> graveBodies;

    // Query scratch, reused so buffer queries do not allocate once warm.
    mutable std::vector<WorldHit> hitScratch;
    mutable std::vector<PhysCollider*> colliderScratch;
    mutable std::vector<btCollisionObject*> candidateScratch;
};

// Body layer mask: every layer its children sit on.
uint32_t BodyLayerBits(const PhysBody* b);
bool ObjectIsTrigger(const btCollisionObject* o);

}  // namespace bw
