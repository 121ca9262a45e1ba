// PhysicsWorld: colliders, bodies, the fixed step and the trigger/collision pair bookkeeping.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include "engine/physics/BulletUtil.h"
#include "engine/physics/PhysicsLog.h"

namespace bw {

namespace {

bool IsStaticCollider(const PhysCollider* c) { return !c->body && !c->isController && !c->moved; }

// Contacts further apart than this are Bullet's look-ahead, not touching.
constexpr float kTouchDistance = 0.01f;
constexpr float kKinematicProbeDistance = 0.01f;
// Depth a trigger pair needs to begin, and the gap at which it ends (metres).
constexpr float kTriggerSlop = 1e-3f;

int GroupOf(const PhysCollider* c) { return c->isTrigger ? 4 : 2; }

}  // namespace

uint32_t BodyLayerBits(const PhysBody* b) {
    uint32_t bits = 0;
    for (const PhysCollider* c : b->colliders)
        if (c->inCompound) bits |= 1u << c->layer;
    return bits;
}

bool ObjectIsTrigger(const btCollisionObject* o) {
    if (o->getUserIndex() != kTagCollider) return false;
    return static_cast<const PhysCollider*>(o->getUserPointer())->isTrigger;
}

bool LayerPairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
    if (!o0 || !o1) return false;
    if (o0->isStaticOrKinematicObject() && o1->isStaticOrKinematicObject()) return false;
    if (ObjectIsTrigger(o0) || ObjectIsTrigger(o1)) return false;
    auto bits = [](const btCollisionObject* o) -> uint32_t {
        if (o->getUserIndex() == kTagCollider) return 1u << static_cast<const PhysCollider*>(o->getUserPointer())->layer;
        if (o->getUserIndex() == kTagBody) return BodyLayerBits(static_cast<const PhysBody*>(o->getUserPointer()));
        return 0;
    };
    uint32_t b0 = bits(o0), b1 = bits(o1);
    for (int l = 0; l < 32; ++l)
        if ((b0 >> l) & 1u)
            if (table->CollisionMask(l) & b1) return true;
    return false;
}

PhysicsWorld::PhysicsWorld() : _impl(std::make_unique<Impl>()) {
    _impl->filter.table = &_layers;
    _impl->world.getPairCache()->setOverlapFilterCallback(&_impl->filter);
    _impl->world.setGravity(ToBt(_gravity));
    // Static geometry does not move unless we say so; updating a thousand AABBs every step is waste.
    _impl->world.setForceUpdateAllAabbs(false);
}

PhysicsWorld::~PhysicsWorld() {
    for (auto& b : _bodies) {
        if (b->inWorld) _impl->world.removeRigidBody(b->rb);
    }
    for (auto& c : _colliders) {
        if (c->inWorld && c->standalone) _impl->world.removeCollisionObject(c->standalone);
    }
    for (auto& c : _colliders) {
        FreeShape(c.get());
        delete c->standalone;
    }
    for (auto& b : _bodies) {
        delete b->rb;
        delete b->compound;
    }
}

bool PhysicsWorld::Refuse(const char* what, const std::string& detail) {
    ++_refused;
    physics_log::Error(std::string(what) + ": " + detail);
    return false;
}

void PhysicsWorld::SetGravity(const Vector3& g) {
    if (!Finite(g)) {
        Refuse("SetGravity", "non-finite gravity refused");
        return;
    }
    _gravity = g;
    _impl->world.setGravity(ToBt(g));
    for (auto& b : _bodies)
        if (b->rb) b->rb->setGravity(b->useGravity ? ToBt(g) : btVector3(0, 0, 0));
}

void PhysicsWorld::RefreshFilters() {
    // Re-adding every non-static object rebuilds its broadphase pairs under the current table.
    for (auto& b : _bodies)
        if (b->inWorld) {
            _impl->world.removeRigidBody(b->rb);
            _impl->world.addRigidBody(b->rb, 1, -1);
        }
    for (auto& c : _colliders)
        if (c->inWorld && c->standalone && !IsStaticCollider(c.get())) {
            _impl->world.removeCollisionObject(c->standalone);
            _impl->world.addCollisionObject(c->standalone, GroupOf(c.get()), -1);
        }
}

// ---------------------------------------------------------------- shapes

void PhysicsWorld::FreeShape(PhysCollider* c) {
    delete c->probeObject;
    delete c->probeShape;
    c->probeObject = nullptr;
    c->probeShape = nullptr;
    if (c->btOuterShape && c->btOuterShape != c->btShape) delete c->btOuterShape;
    delete c->btShape;
    delete static_cast<btTriangleIndexVertexArray*>(c->meshInterface);
    c->btShape = c->btOuterShape = nullptr;
    c->meshInterface = nullptr;
    c->meshCopy.reset();
    c->valid = false;
}

void PhysicsWorld::BuildShape(PhysCollider* c) {
    FreeShape(c);
    const ShapeDesc& s = c->shape;
    Vector3 sc(std::fabs(c->scale.x), std::fabs(c->scale.y), std::fabs(c->scale.z));
    std::string where = "collider #" + std::to_string(c->id);
    // A scale animated through zero would otherwise log every step; once per bad spell is enough.
    auto Refuse = [this, c](const char* what, const std::string& detail) {
        if (c->shapeErrorLogged) ++_refused;
        else this->Refuse(what, detail);
        c->shapeErrorLogged = true;
        return false;
    };
    if (!Finite(s.center) || !Finite(c->scale)) {
        Refuse("collider", where + " has a non-finite centre or scale; skipped");
        return;
    }
    btCollisionShape* shape = nullptr;
    switch (s.kind) {
        case ShapeKind::Box: {
            Vector3 half = Vector3::Scale(s.size, sc) * 0.5f;
            if (!Finite(s.size) || !(half.x > 0 && half.y > 0 && half.z > 0)) {
                Refuse("BoxCollider", where + " size " + s.size.ToString() + " is not positive; skipped");
                return;
            }
            auto* box = new btBoxShape(ToBt(half));
            float m = std::min({0.04f, half.x * 0.5f, half.y * 0.5f, half.z * 0.5f});
            box->setMargin(m);
            shape = box;
            break;
        }
        case ShapeKind::Sphere: {
            float r = s.radius * std::max({sc.x, sc.y, sc.z});
            if (!Finite(s.radius) || !(r > 0)) {
                Refuse("SphereCollider", where + " radius " + std::to_string(s.radius) + " is not positive; skipped");
                return;
            }
            shape = new btSphereShape(r);
            break;
        }
        case ShapeKind::Capsule: {
            int a = std::clamp(s.direction, 0, 2);
            float axisScale = sc[a];
            float otherScale = a == 0 ? std::max(sc.y, sc.z) : (a == 1 ? std::max(sc.x, sc.z) : std::max(sc.x, sc.y));
            float r = s.radius * otherScale;
            float h = s.height * axisScale;
            if (!Finite(s.radius) || !Finite(s.height) || !(r > 0) || !(h > 0)) {
                Refuse("CapsuleCollider", where + " radius or height is not positive; skipped");
                return;
            }
            float cyl = std::max(0.0f, h - 2 * r);
            if (a == 0) shape = new btCapsuleShapeX(r, cyl);
            else if (a == 1) shape = new btCapsuleShape(r, cyl);
            else shape = new btCapsuleShapeZ(r, cyl);
            break;
        }
        case ShapeKind::Mesh: {
            const TriangleMeshData* m = s.mesh.get();
            if (!m || m->indices.size() < 3 || m->indices.size() % 3 != 0) {
                Refuse("MeshCollider", where + " has no triangles; skipped");
                return;
            }
            for (uint32_t i : m->indices)
                if (i >= m->vertices.size()) {
                    Refuse("MeshCollider", where + " has a triangle index out of range; skipped");
                    return;
                }
            for (const Vector3& v : m->vertices)
                if (!Finite(v)) {
                    Refuse("MeshCollider", where + " has a non-finite vertex; skipped");
                    return;
                }
            // Scale is baked into our own copy, so the shape can be rebuilt whenever the scale changes.
            auto copy = std::make_unique<TriangleMeshData>();
            copy->vertices.reserve(m->vertices.size());
            for (const Vector3& v : m->vertices) copy->vertices.push_back(Vector3::Scale(v, c->scale));
            copy->indices = m->indices;
            if (c->scale.x * c->scale.y * c->scale.z < 0)
                for (size_t i = 0; i + 2 < copy->indices.size(); i += 3) std::swap(copy->indices[i + 1], copy->indices[i + 2]);
            auto* iface = new btTriangleIndexVertexArray(
                int(copy->indices.size() / 3), reinterpret_cast<int*>(copy->indices.data()), 3 * int(sizeof(uint32_t)),
                int(copy->vertices.size()), reinterpret_cast<btScalar*>(&copy->vertices[0].x), int(sizeof(Vector3)));
            c->meshInterface = iface;
            c->meshCopy = std::move(copy);
            shape = new btBvhTriangleMeshShape(iface, true);
            break;
        }
    }
    shape->setUserPointer(c);
    c->btShape = c->btOuterShape = shape;
    c->valid = true;
    c->shapeErrorLogged = false;
}

// World transform of the collider's shape: the object's pose plus its scaled centre offset.
static btTransform ShapeWorldTransform(const PhysCollider* c) {
    Vector3 local = c->shape.kind == ShapeKind::Mesh ? Vector3() : Vector3::Scale(c->shape.center, c->scale);
    return ToBt(c->position + c->rotation * local, c->rotation);
}

static btTransform ShapeBodyTransform(const PhysCollider* c) {
    Vector3 local = c->shape.kind == ShapeKind::Mesh ? Vector3() : Vector3::Scale(c->shape.center, c->scale);
    return ToBt(c->localPosition + c->localRotation * local, c->localRotation);
}

// The Bullet body sits at the centre of mass; the object origin is offset from it.
static btTransform BodyTransform(const PhysBody* b, const Vector3& pos, const Quaternion& rot) {
    return ToBt(pos + rot * b->centerOfMass, rot);
}
static btTransform ChildTransform(const PhysBody* b, const PhysCollider* c) {
    return btTransform(btQuaternion::getIdentity(), ToBt(-b->centerOfMass)) * ShapeBodyTransform(c);
}

void PhysicsWorld::UpdateStandaloneTransform(PhysCollider* c) {
    if (!c->standalone) return;
    c->standalone->setWorldTransform(ShapeWorldTransform(c));
    c->standalone->setInterpolationWorldTransform(c->standalone->getWorldTransform());
    if (c->inWorld) _impl->world.updateSingleAabb(c->standalone);
}

static void SetBoxMargin(PhysCollider* c, float margin) {
    auto* box = static_cast<btBoxShape*>(c->btShape);
    btVector3 half = box->getHalfExtentsWithMargin();
    box->setMargin(std::min({margin, float(half.x()) * 0.5f, float(half.y()) * 0.5f, float(half.z()) * 0.5f}));
}

// Puts the collider where it belongs: a child of its body's compound (solid, dynamic-capable body),
// or its own collision object.
void PhysicsWorld::Place(PhysCollider* c) {
    Unplace(c);
    if (!c->alive || !c->enabled || !c->valid) return;
    bool child = c->body && c->body->alive && !c->isTrigger && !c->isController && c->shape.kind != ShapeKind::Mesh;
    if (child) {
        if (c->shape.kind == ShapeKind::Box) SetBoxMargin(c, 0.04f);
        c->inCompound = true;
        RebuildBody(c->body);
        return;
    }
    if (!c->standalone) {
        c->standalone = new btCollisionObject();
        c->standalone->setUserIndex(kTagCollider);
        c->standalone->setUserPointer(c);
    }
    // Box margins round the edges: on a floor of several boxes the seams become grooves the capsule dips
    // into. Level geometry gets a hair-thin margin; simulated boxes keep Bullet's usual one for stability.
    if (c->shape.kind == ShapeKind::Box) SetBoxMargin(c, 0.001f);
    c->standalone->setCollisionShape(c->btOuterShape);
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (c->isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (c->isController || (c->body && c->body->kind == BodyKind::Kinematic) || c->moved)
        flags = btCollisionObject::CF_KINEMATIC_OBJECT | (c->isTrigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0);
    c->standalone->setCollisionFlags(flags);
    // Only movers stay active: Bullet refreshes the bounds of every active object each step, and a level's
    // static geometry would cost that for nothing (we refresh it ourselves when code moves it).
    // Triggers never make Bullet pairs (we test them ourselves), so they need no refresh either.
    bool mover = (flags & btCollisionObject::CF_KINEMATIC_OBJECT) != 0 && !c->isTrigger;
    c->standalone->forceActivationState(mover ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    c->standalone->setWorldTransform(ShapeWorldTransform(c));
    c->standalone->setInterpolationWorldTransform(c->standalone->getWorldTransform());
    _impl->world.addCollisionObject(c->standalone, GroupOf(c), -1);
    c->inWorld = true;
}

void PhysicsWorld::Unplace(PhysCollider* c) {
    if (c->inWorld && c->standalone) {
        _impl->world.removeCollisionObject(c->standalone);
    }
    c->inWorld = false;
    if (c->inCompound) {
        c->inCompound = false;
        if (c->body) RebuildBody(c->body);
    }
}

void PhysicsWorld::DropPairs(PhysCollider* c) {
    for (const PairRec& p : _impl->prevTriggers)
        if (p.ca == c || p.cb == c) _droppedTriggers.push_back({PairPhase::Exit, p.ca, p.cb});
    auto drop = [c](std::vector<PairRec>& v) {
        v.erase(std::remove_if(v.begin(), v.end(), [c](const PairRec& p) { return p.ca == c || p.cb == c; }), v.end());
    };
    drop(_impl->prevTriggers);
    drop(_impl->prevCollisions);
}

PhysCollider* PhysicsWorld::CreateCollider(const ShapeDesc& shape, const Vector3& position, const Quaternion& rotation,
                                           const Vector3& scale, int layer, bool isTrigger, void* user) {
    auto rec = std::make_unique<PhysCollider>();
    PhysCollider* c = rec.get();
    c->id = _nextId++;
    c->shape = shape;
    c->layer = std::clamp(layer, 0, 31);
    c->isTrigger = isTrigger;
    c->user = user;
    if (!Finite(position) || !Finite(rotation)) {
        Refuse("CreateCollider", "non-finite pose; placed at the origin");
        c->position = Vector3();
        c->rotation = Quaternion::identity();
    } else {
        c->position = position;
        c->rotation = Quaternion::Normalize(rotation);
    }
    c->scale = Finite(scale) ? scale : Vector3::one();
    _colliders.push_back(std::move(rec));
    BuildShape(c);
    Place(c);
    return c;
}

void PhysicsWorld::DestroyCollider(PhysCollider* c) {
    if (!c || !c->alive) return;
    if (c->body) {
        auto& v = c->body->colliders;
        v.erase(std::remove(v.begin(), v.end(), c), v.end());
    }
    Unplace(c);
    c->alive = false;
    DropPairs(c);
    auto& ctl = _impl->controllers;
    if (c->isController) ctl.erase(std::remove(ctl.begin(), ctl.end(), c), ctl.end());
    for (PhysCollider* k : ctl)
        if (k->support == c) k->support = nullptr;
    if (c->body) {
        PhysBody* b = c->body;
        c->body = nullptr;
        RebuildBody(b);
    }
    // Freed at the next Step: events of this step may still point at it.
    _impl->graveColliders.push_back(c);
}

void PhysicsWorld::ResumeCollider(PhysCollider* c, const Vector3& position, const Quaternion& rotation,
                                   const Vector3& scale) {
    if (!c || !c->alive) return;
    if (Finite(position) && Finite(rotation)) {
        c->position = position;
        c->rotation = Quaternion::Normalize(rotation);
    } else {
        Refuse("ResumeCollider", "non-finite pose; left where it was");
    }
    if (Finite(scale) && !Vector3::ExactlyEquals(scale, c->scale)) {
        c->scale = scale;
        BuildShape(c);
    }
    c->enabled = true;
    Place(c);
}

void PhysicsWorld::SetColliderPose(PhysCollider* c, const Vector3& position, const Quaternion& rotation,
                                   const Vector3& scale) {
    if (!c || !c->alive) return;
    if (!Finite(position) || !Finite(rotation) || !Finite(scale)) {
        // A transform stuck at NaN would otherwise log every step.
        if (c->poseRefused) ++_refused;
        else Refuse("SetColliderPose", "non-finite pose refused for collider #" + std::to_string(c->id));
        c->poseRefused = true;
        return;
    }
    c->poseRefused = false;
    // A controller placed by code (a teleport, or a platform script carrying its rider) starts afresh:
    // no carrying by what it stood on before.
    if (c->isController && (position - c->position).sqrMagnitude() > 1e-10f) {
        c->support = nullptr;
        c->grounded = false;
    }
    bool scaleChanged = !Vector3::ExactlyEquals(scale, c->scale);
    bool wasStatic = IsStaticCollider(c);
    c->position = position;
    c->rotation = Quaternion::Normalize(rotation);
    c->scale = scale;
    c->moved = true;
    if (scaleChanged) {
        BuildShape(c);
        Place(c);
    } else if (wasStatic && c->inWorld) {
        Place(c);  // becomes a kinematic object: it now pairs with triggers and dynamic bodies wake on it
    } else if (c->inCompound) {
        // Pose within the body is set by AttachCollider; a solid child follows its body.
    } else {
        UpdateStandaloneTransform(c);
    }
}

void PhysicsWorld::SetColliderShape(PhysCollider* c, const ShapeDesc& shape) {
    if (!c || !c->alive) return;
    c->shape = shape;
    BuildShape(c);
    Place(c);
}

void PhysicsWorld::SetColliderEnabled(PhysCollider* c, bool enabled) {
    if (!c || !c->alive || c->enabled == enabled) return;
    c->enabled = enabled;
    if (!enabled) {
        Unplace(c);
        DropPairs(c);
        // Nothing stands on, or rides, what is out of the world.
        for (PhysCollider* k : _impl->controllers)
            if (k->support == c) k->support = nullptr;
    } else {
        Place(c);
    }
}

void PhysicsWorld::SetColliderTrigger(PhysCollider* c, bool isTrigger) {
    if (!c || !c->alive || c->isTrigger == isTrigger) return;
    DropPairs(c);
    c->isTrigger = isTrigger;
    Place(c);
}

void PhysicsWorld::SetColliderLayer(PhysCollider* c, int layer) {
    if (!c || !c->alive) return;
    layer = std::clamp(layer, 0, 31);
    if (layer == c->layer) return;
    c->layer = layer;
    if (c->inWorld || c->inCompound) Place(c);  // fresh broadphase pairs under the new layer
}

void PhysicsWorld::AttachCollider(PhysCollider* c, PhysBody* body, const Vector3& localPosition,
                                  const Quaternion& localRotation) {
    if (!c || !c->alive) return;
    if (!Finite(localPosition) || !Finite(localRotation)) {
        Refuse("AttachCollider", "non-finite local pose");
        return;
    }
    if (body && !body->alive) body = nullptr;
    bool same = c->body == body;
    bool poseSame = same && Vector3::ExactlyEquals(localPosition, c->localPosition) &&
                    Quaternion::ExactlyEquals(localRotation, c->localRotation);
    if (poseSame) return;
    if (!same) {
        Unplace(c);
        if (c->body) {
            auto& v = c->body->colliders;
            v.erase(std::remove(v.begin(), v.end(), c), v.end());
            RebuildBody(c->body);
        }
        c->body = body;
        if (body) body->colliders.push_back(c);
    }
    c->localPosition = localPosition;
    c->localRotation = Quaternion::Normalize(localRotation);
    if (!same) {
        Place(c);
    } else if (c->inCompound && body) {
        for (int i = 0; i < body->compound->getNumChildShapes(); ++i)
            if (body->compound->getChildShape(i) == c->btOuterShape) {
                body->compound->updateChildTransform(i, ChildTransform(body, c), true);
                if (body->inWorld) _impl->world.updateSingleAabb(body->rb);
            }
    }
}

bool PhysicsWorld::GetColliderBounds(const PhysCollider* c, Vector3& mn, Vector3& mx) const {
    if (!c || !c->alive || !c->valid || !(c->inWorld || c->inCompound)) return false;
    btTransform t;
    if (c->inCompound) {
        t = c->body->rb->getWorldTransform() * ChildTransform(c->body, c);
    } else {
        t = c->standalone->getWorldTransform();
    }
    btVector3 a, b;
    c->btOuterShape->getAabb(t, a, b);
    mn = FromBt(a);
    mx = FromBt(b);
    return true;
}

// ---------------------------------------------------------------- bodies

PhysBody* PhysicsWorld::CreateBody(BodyKind kind, float mass, const Vector3& position, const Quaternion& rotation,
                                   void* user) {
    auto rec = std::make_unique<PhysBody>();
    PhysBody* b = rec.get();
    b->id = _nextId++;
    b->kind = kind;
    if (!Finite(mass) || !(mass > 0)) {
        if (!Finite(mass)) Refuse("CreateBody", "non-finite mass; using 1");
        mass = Finite(mass) && mass > 0 ? mass : 1.0f;
    }
    b->mass = mass;
    b->user = user;
    if (Finite(position) && Finite(rotation)) {
        b->position = position;
        b->rotation = Quaternion::Normalize(rotation);
    } else {
        Refuse("CreateBody", "non-finite pose; placed at the origin");
    }
    b->kinematicTargetPos = b->position;
    b->kinematicTargetRot = b->rotation;
    b->compound = new btCompoundShape(true, 4);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b->compound, btVector3(0, 0, 0));
    b->rb = new btRigidBody(info);
    b->rb->setUserIndex(kTagBody);
    b->rb->setUserPointer(b);
    b->rb->setWorldTransform(BodyTransform(b, b->position, b->rotation));
    b->rb->setInterpolationWorldTransform(b->rb->getWorldTransform());
    b->rb->setSleepingThresholds(0.05f, 0.05f);
    _bodies.push_back(std::move(rec));
    RebuildBody(b);
    return b;
}

void PhysicsWorld::DestroyBody(PhysBody* b) {
    if (!b || !b->alive) return;
    if (b->inWorld) _impl->world.removeRigidBody(b->rb);
    b->inWorld = false;
    b->alive = false;
    std::vector<PhysCollider*> cs;
    cs.swap(b->colliders);
    for (PhysCollider* c : cs) {
        if (c->inCompound) {
            c->inCompound = false;
        }
        c->body = nullptr;
        Place(c);
    }
    while (b->compound->getNumChildShapes() > 0) b->compound->removeChildShapeByIndex(0);
    _impl->graveBodies.push_back(b);
}

void PhysicsWorld::RebuildBody(PhysBody* b) {
    if (!b || !b->alive) return;
    bool wasIn = b->inWorld;
    if (wasIn) _impl->world.removeRigidBody(b->rb);
    b->inWorld = false;
    while (b->compound->getNumChildShapes() > 0) b->compound->removeChildShapeByIndex(0);
    for (PhysCollider* c : b->colliders)
        if (c->inCompound && c->btOuterShape) b->compound->addChildShape(ChildTransform(b, c), c->btOuterShape);
    b->compound->recalculateLocalAabb();

    int flags = b->rb->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (b->kind == BodyKind::Kinematic) {
        b->rb->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        b->rb->setMassProps(0, btVector3(0, 0, 0));
        b->rb->setActivationState(DISABLE_DEACTIVATION);
    } else {
        b->rb->setCollisionFlags(flags);
        btVector3 inertia(0, 0, 0);
        if (b->compound->getNumChildShapes() > 0) b->compound->calculateLocalInertia(b->mass, inertia);
        else _impl->emptyShape.calculateLocalInertia(b->mass, inertia);
        b->rb->setMassProps(b->mass, inertia);
        if (b->rb->getActivationState() == DISABLE_DEACTIVATION) b->rb->forceActivationState(ACTIVE_TAG);
    }
    b->rb->updateInertiaTensor();
    auto lin = [&](RigidbodyConstraints f) { return HasFlag(b->constraints, f) ? 0.0f : 1.0f; };
    b->rb->setLinearFactor(btVector3(lin(RigidbodyConstraints::FreezePositionX), lin(RigidbodyConstraints::FreezePositionY),
                                     lin(RigidbodyConstraints::FreezePositionZ)));
    b->rb->setAngularFactor(btVector3(lin(RigidbodyConstraints::FreezeRotationX), lin(RigidbodyConstraints::FreezeRotationY),
                                      lin(RigidbodyConstraints::FreezeRotationZ)));
    b->rb->setDamping(0, 0);  // drag is ours (ApplyDrag)
    // A body without solid colliders still moves (and carries its triggers); it just touches nothing.
    bool solid = b->compound->getNumChildShapes() > 0;
    b->rb->setCollisionShape(solid ? static_cast<btCollisionShape*>(b->compound) : &_impl->emptyShape);
    int response = b->rb->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    b->rb->setCollisionFlags(solid ? response : response | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (b->enabled) {
        _impl->world.addRigidBody(b->rb, 1, -1);
        b->rb->setGravity(b->useGravity && b->kind == BodyKind::Dynamic ? ToBt(_gravity) : btVector3(0, 0, 0));
        b->inWorld = true;
        b->rb->activate(true);
    }
}

void PhysicsWorld::SetBodyKind(PhysBody* b, BodyKind kind) {
    if (!b || !b->alive || b->kind == kind) return;
    b->kind = kind;
    // Switching to dynamic starts from rest.
    b->rb->setLinearVelocity(btVector3(0, 0, 0));
    b->rb->setAngularVelocity(btVector3(0, 0, 0));
    b->kinematicTargetPos = b->position;
    b->kinematicTargetRot = b->rotation;
    b->hasKinematicTarget = false;
    b->rb->setInterpolationWorldTransform(b->rb->getWorldTransform());
    RebuildBody(b);
    for (PhysCollider* c : b->colliders)
        if (!c->inCompound) Place(c);
}

void PhysicsWorld::SetBodyMass(PhysBody* b, float mass) {
    if (!b || !b->alive) return;
    if (!Finite(mass) || !(mass > 0)) {
        Refuse("Rigidbody.mass", "mass must be finite and positive, got " + std::to_string(mass));
        return;
    }
    b->mass = mass;
    RebuildBody(b);
}

void PhysicsWorld::SetBodyDrag(PhysBody* b, float drag, float angularDrag) {
    if (!b || !b->alive) return;
    if (!Finite(drag) || !Finite(angularDrag) || drag < 0 || angularDrag < 0) {
        Refuse("Rigidbody.drag", "drag must be finite and not negative");
        return;
    }
    b->drag = drag;
    b->angularDrag = angularDrag;
}

void PhysicsWorld::SetBodyUseGravity(PhysBody* b, bool useGravity) {
    if (!b || !b->alive) return;
    b->useGravity = useGravity;
    b->rb->setGravity(useGravity && b->kind == BodyKind::Dynamic ? ToBt(_gravity) : btVector3(0, 0, 0));
    b->rb->activate(true);
}

void PhysicsWorld::SetBodyConstraints(PhysBody* b, RigidbodyConstraints c) {
    if (!b || !b->alive) return;
    b->constraints = c;
    RebuildBody(b);
    // Bullet's factors only filter new impulses; motion already under way along a frozen axis stops here.
    b->rb->setLinearVelocity(b->rb->getLinearVelocity() * b->rb->getLinearFactor());
    b->rb->setAngularVelocity(b->rb->getAngularVelocity() * b->rb->getAngularFactor());
}

void PhysicsWorld::SetBodyCenterOfMass(PhysBody* b, const Vector3& local) {
    if (!b || !b->alive) return;
    if (!Finite(local)) {
        Refuse("Rigidbody.centerOfMass", "non-finite centre of mass refused");
        return;
    }
    b->centerOfMass = local;
    btTransform t = BodyTransform(b, b->position, b->rotation);
    b->rb->setWorldTransform(t);
    b->rb->setInterpolationWorldTransform(t);
    RebuildBody(b);
}

Vector3 PhysicsWorld::BodyPointVelocity(const PhysBody* b, const Vector3& worldPoint) const {
    if (!b || !b->alive || !Finite(worldPoint)) return Vector3();
    return FromBt(b->rb->getVelocityInLocalPoint(ToBt(worldPoint) - b->rb->getCenterOfMassPosition()));
}

void PhysicsWorld::SetBodyEnabled(PhysBody* b, bool enabled) {
    if (!b || !b->alive || b->enabled == enabled) return;
    b->enabled = enabled;
    RebuildBody(b);
}

void PhysicsWorld::SetBodyPose(PhysBody* b, const Vector3& position, const Quaternion& rotation) {
    if (!b || !b->alive) return;
    if (!Finite(position) || !Finite(rotation)) {
        if (b->poseRefused) ++_refused;
        else Refuse("Rigidbody pose", "non-finite position or rotation refused");
        b->poseRefused = true;
        return;
    }
    b->poseRefused = false;
    b->position = position;
    b->rotation = Quaternion::Normalize(rotation);
    b->kinematicTargetPos = b->position;
    b->kinematicTargetRot = b->rotation;
    b->hasKinematicTarget = false;
    btTransform t = BodyTransform(b, b->position, b->rotation);
    b->rb->setWorldTransform(t);
    b->rb->setInterpolationWorldTransform(t);
    if (b->inWorld) _impl->world.updateSingleAabb(b->rb);
    b->rb->activate(true);
}

void PhysicsWorld::MoveBody(PhysBody* b, const Vector3& position, const Quaternion& rotation) {
    if (!b || !b->alive) return;
    if (!Finite(position) || !Finite(rotation)) {
        if (b->poseRefused) ++_refused;
        else Refuse("Rigidbody.MovePosition", "non-finite target refused");
        b->poseRefused = true;
        return;
    }
    b->poseRefused = false;
    if (b->kind == BodyKind::Dynamic) {
        SetBodyPose(b, position, rotation);
        return;
    }
    b->kinematicTargetPos = position;
    b->kinematicTargetRot = Quaternion::Normalize(rotation);
    b->hasKinematicTarget = true;
}

Vector3 PhysicsWorld::BodyVelocity(const PhysBody* b) const {
    return b && b->alive ? FromBt(b->rb->getLinearVelocity()) : Vector3();
}
Vector3 PhysicsWorld::BodyAngularVelocity(const PhysBody* b) const {
    return b && b->alive ? FromBt(b->rb->getAngularVelocity()) : Vector3();
}

bool PhysicsWorld::SetBodyVelocity(PhysBody* b, const Vector3& v) {
    if (!b || !b->alive) return false;
    if (!Finite(v)) return Refuse("Rigidbody.velocity", "non-finite velocity refused");
    b->rb->setLinearVelocity(ToBt(v) * b->rb->getLinearFactor());
    b->rb->activate(true);
    return true;
}

bool PhysicsWorld::SetBodyAngularVelocity(PhysBody* b, const Vector3& w) {
    if (!b || !b->alive) return false;
    if (!Finite(w)) return Refuse("Rigidbody.angularVelocity", "non-finite angular velocity refused");
    b->rb->setAngularVelocity(ToBt(w) * b->rb->getAngularFactor());
    b->rb->activate(true);
    return true;
}

bool PhysicsWorld::AddForce(PhysBody* b, const Vector3& f, ForceMode mode) {
    if (!b || !b->alive) return false;
    if (!Finite(f)) return Refuse("Rigidbody.AddForce", "non-finite force refused");
    if (b->kind != BodyKind::Dynamic) return false;
    btVector3 v = ToBt(f);
    switch (mode) {
        case ForceMode::Force: b->rb->applyCentralForce(v); break;
        case ForceMode::Acceleration: b->rb->applyCentralForce(v * b->mass); break;
        case ForceMode::Impulse: b->rb->applyCentralImpulse(v); break;
        case ForceMode::VelocityChange:
            b->rb->setLinearVelocity(b->rb->getLinearVelocity() + v * b->rb->getLinearFactor());
            break;
    }
    b->rb->activate(true);
    return true;
}

bool PhysicsWorld::AddForceAtPosition(PhysBody* b, const Vector3& f, const Vector3& worldPoint, ForceMode mode) {
    if (!b || !b->alive) return false;
    if (!Finite(f) || !Finite(worldPoint)) return Refuse("Rigidbody.AddForceAtPosition", "non-finite force or point refused");
    if (b->kind != BodyKind::Dynamic) return false;
    btVector3 v = ToBt(f);
    btVector3 rel = ToBt(worldPoint) - b->rb->getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force: b->rb->applyForce(v, rel); break;
        case ForceMode::Acceleration: b->rb->applyForce(v * b->mass, rel); break;
        case ForceMode::Impulse: b->rb->applyImpulse(v, rel); break;
        case ForceMode::VelocityChange: b->rb->applyImpulse(v * b->mass, rel); break;
    }
    b->rb->activate(true);
    return true;
}

bool PhysicsWorld::AddTorque(PhysBody* b, const Vector3& t, ForceMode mode) {
    if (!b || !b->alive) return false;
    if (!Finite(t)) return Refuse("Rigidbody.AddTorque", "non-finite torque refused");
    if (b->kind != BodyKind::Dynamic) return false;
    btVector3 v = ToBt(t);
    const btMatrix3x3& invI = b->rb->getInvInertiaTensorWorld();
    switch (mode) {
        case ForceMode::Force: b->rb->applyTorque(v); break;
        case ForceMode::Impulse: b->rb->applyTorqueImpulse(v); break;
        case ForceMode::Acceleration: {
            // Torque that gives this angular acceleration whatever the inertia.
            btMatrix3x3 I = invI.determinant() != 0 ? invI.inverse() : btMatrix3x3::getIdentity();
            b->rb->applyTorque(I * v);
            break;
        }
        case ForceMode::VelocityChange:
            b->rb->setAngularVelocity(b->rb->getAngularVelocity() + v * b->rb->getAngularFactor());
            break;
    }
    b->rb->activate(true);
    return true;
}

bool PhysicsWorld::AddExplosionForce(PhysBody* b, float force, const Vector3& center, float radius,
                                     float upwardsModifier, ForceMode mode) {
    if (!b || !b->alive) return false;
    if (!Finite(force) || !Finite(center) || !Finite(radius) || !Finite(upwardsModifier))
        return Refuse("Rigidbody.AddExplosionForce", "non-finite argument refused");
    if (b->kind != BodyKind::Dynamic) return false;
    // The blast point sinks by the upwards modifier, which lifts what it throws.
    Vector3 blast = center - Vector3(0, upwardsModifier, 0);
    Vector3 com = FromBt(b->rb->getCenterOfMassPosition());
    Vector3 d = com - blast;
    float dist = d.magnitude();
    if (radius > 0 && dist > radius) return true;
    float falloff = radius > 0 ? 1.0f - dist / radius : 1.0f;
    Vector3 dir = dist > 1e-5f ? d / dist : Vector3::up();
    return AddForce(b, dir * (force * falloff), mode);
}

void PhysicsWorld::Sleep(PhysBody* b) {
    if (!b || !b->alive || b->kind != BodyKind::Dynamic) return;
    b->rb->setLinearVelocity(btVector3(0, 0, 0));
    b->rb->setAngularVelocity(btVector3(0, 0, 0));
    b->rb->setActivationState(ISLAND_SLEEPING);
}

void PhysicsWorld::WakeUp(PhysBody* b) {
    if (b && b->alive) b->rb->activate(true);
}

bool PhysicsWorld::IsSleeping(const PhysBody* b) const {
    return b && b->alive && b->kind == BodyKind::Dynamic && b->rb->getActivationState() == ISLAND_SLEEPING;
}

void PhysicsWorld::ApplyDrag(float dt) {
    for (auto& bp : _bodies) {
        PhysBody* b = bp.get();
        if (!b->alive || !b->inWorld || b->kind != BodyKind::Dynamic || !b->rb->isActive()) continue;
        if (b->drag > 0) b->rb->setLinearVelocity(b->rb->getLinearVelocity() * (1.0f / (1.0f + b->drag * dt)));
        if (b->angularDrag > 0)
            b->rb->setAngularVelocity(b->rb->getAngularVelocity() * (1.0f / (1.0f + b->angularDrag * dt)));
    }
}

// ---------------------------------------------------------------- step

void PhysicsWorld::Step(float dt) {
    if (!Finite(dt) || !(dt > 0)) {
        Refuse("PhysicsWorld::Step", "step must be finite and positive");
        return;
    }
    // Records destroyed during the previous step's dispatch can go now.
    for (PhysCollider* c : _impl->graveColliders) {
        FreeShape(c);
        delete c->standalone;
        c->standalone = nullptr;
        _colliders.erase(std::find_if(_colliders.begin(), _colliders.end(), [c](auto& p) { return p.get() == c; }));
    }
    _impl->graveColliders.clear();
    for (PhysBody* b : _impl->graveBodies) {
        delete b->rb;
        delete b->compound;
        _bodies.erase(std::find_if(_bodies.begin(), _bodies.end(), [b](auto& p) { return p.get() == b; }));
    }
    _impl->graveBodies.clear();
    _droppedTriggers.clear();

    _stepping = true;
    ApplyDrag(dt);
    for (auto& bp : _bodies) {
        PhysBody* b = bp.get();
        if (!b->alive || b->kind != BodyKind::Kinematic) continue;
        // Bullet derives the kinematic velocity from the last pose to this one, so contacts see the motion.
        if (b->hasKinematicTarget) {
            b->rb->setWorldTransform(BodyTransform(b, b->kinematicTargetPos, b->kinematicTargetRot));
            b->position = b->kinematicTargetPos;
            b->rotation = b->kinematicTargetRot;
            b->hasKinematicTarget = false;
            if (b->inWorld) _impl->world.updateSingleAabb(b->rb);
        } else {
            b->rb->setInterpolationWorldTransform(b->rb->getWorldTransform());
        }
    }
    // Contacts report the approach velocity, not what is left after the solver.
    for (auto& bp : _bodies)
        if (bp->alive && bp->inWorld) bp->preStepVelocity = FromBt(bp->rb->getLinearVelocity()) + (bp->useGravity ? _gravity * dt : Vector3());
    _impl->world.stepSimulation(dt, 0, dt);

    _movedBodies.clear();
    for (auto& bp : _bodies) {
        PhysBody* b = bp.get();
        if (!b->alive || !b->inWorld || b->kind != BodyKind::Dynamic) continue;
        const btTransform& t = b->rb->getWorldTransform();
        Quaternion q = FromBt(t.getRotation());
        Vector3 p = FromBt(t.getOrigin()) - q * b->centerOfMass;
        if (!Vector3::ExactlyEquals(p, b->position) || !Quaternion::ExactlyEquals(q, b->rotation)) {
            b->position = p;
            b->rotation = q;
            _movedBodies.push_back(b);
        }
    }
    // Triggers and other standalone colliders riding a body follow it now, so this step's overlaps use the
    // body's new pose.
    for (auto& bp : _bodies) {
        PhysBody* b = bp.get();
        if (!b->alive) continue;
        for (PhysCollider* c : b->colliders) {
            c->position = b->position + b->rotation * c->localPosition;
            c->rotation = b->rotation * c->localRotation;
            if (c->standalone && c->inWorld) UpdateStandaloneTransform(c);
        }
    }
    CarryControllers();
    ComputeTriggers();
    ComputeCollisions(dt);
    _stepping = false;
}

namespace {

// Collects the colliders of `other` that touch the query object (distance <= threshold).
struct PairContactCallback : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self = nullptr;
    PhysCollider* selfCollider = nullptr;  // fixed side, or null to resolve per wrapper
    float threshold = 0;
    std::vector<RawContact>* out = nullptr;
    const LayerCollisionTable* table = nullptr;
    bool selfStatic = false;  // trigger mode: skip static partners of a static trigger

    bool accept(const PhysCollider* a, const PhysCollider* b) const {
        if (!a->alive || !a->enabled || !b->alive || !b->enabled || b->isTrigger) return false;
        if (!table->Collides(a->layer, b->layer)) return false;
        return !(selfStatic && IsStaticCollider(b));
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        if (cp.getDistance() > threshold) return 0;
        bool selfIs0 = w0->getCollisionObject() == self;
        const btCollisionObjectWrapper* ws = selfIs0 ? w0 : w1;
        const btCollisionObjectWrapper* wo = selfIs0 ? w1 : w0;
        PhysCollider* sc = selfCollider ? selfCollider : ColliderOf(ws);
        PhysCollider* oc = ColliderOf(wo);
        if (!sc || !oc || sc == oc || !accept(sc, oc)) return 0;
        RawContact rc;
        rc.pair = {sc->id, oc->id, sc, oc};
        // Normal from the other toward self; point on the other's surface.
        btVector3 n = cp.m_normalWorldOnB;
        btVector3 pOther = selfIs0 ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA();
        if (!selfIs0) n = -n;
        rc.data.point = FromBt(pOther);
        rc.data.normal = FromBt(n).normalized();
        rc.data.separation = float(cp.getDistance());
        out->push_back(rc);
        return 0;
    }
};

template <class Fn>
void MergePairs(std::vector<PairRec>& prev, std::vector<PairRec>& cur, Fn&& emit) {
    size_t i = 0, j = 0;
    while (i < prev.size() || j < cur.size()) {
        if (j >= cur.size() || (i < prev.size() && prev[i] < cur[j])) {
            emit(PairPhase::Exit, prev[i], size_t(-1));
            ++i;
        } else if (i >= prev.size() || cur[j] < prev[i]) {
            emit(PairPhase::Enter, cur[j], j);
            ++j;
        } else {
            emit(PairPhase::Stay, cur[j], j);
            ++i;
            ++j;
        }
    }
}

}  // namespace

void PhysicsWorld::ComputeTriggers() {
    Impl& m = *_impl;
    m.curTriggers.clear();
    m.rawContacts.clear();
    PairContactCallback cb;
    // Only the callback's own cut: a closest-distance threshold above 0 would send box pairs through
    // GJK/EPA instead of the box-box test, which made the busy room's step 2.5 times slower.
    cb.threshold = kTriggerSlop;
    cb.out = &m.rawContacts;
    cb.table = &_layers;
    const LayerCollisionTable& table = _layers;
    _triggerPairTests = 0;
    for (auto& cp : _colliders) {
        PhysCollider* t = cp.get();
        if (!t->alive || !t->enabled || !t->isTrigger || !t->inWorld) continue;
        btVector3 mn, mx;
        t->standalone->getCollisionShape()->getAabb(t->standalone->getWorldTransform(), mn, mx);
        m.candidates.clear();
        AabbCollector col;
        col.out = &m.candidates;
        m.broadphase.aabbTest(mn, mx, col);
        // A volume without a body notices what moves through it, not the level it was placed in, even
        // when code moved it.
        bool tStatic = !t->body;
        cb.self = t->standalone;
        cb.selfCollider = t;
        cb.selfStatic = tStatic;
        for (btCollisionObject* o : m.candidates) {
            if (o == t->standalone || ObjectIsTrigger(o)) continue;
            if (o->getUserIndex() == kTagCollider) {
                auto* oc = static_cast<PhysCollider*>(o->getUserPointer());
                if (!table.Collides(t->layer, oc->layer) || (tStatic && IsStaticCollider(oc))) continue;
            }
            size_t before = m.rawContacts.size();
            ++_triggerPairTests;
            m.world.contactPairTest(t->standalone, o, cb);
            // Entering takes a real overlap; staying only touching, so float noise at a shared face
            // cannot make a pair flicker.
            for (size_t k = before; k < m.rawContacts.size(); ++k) {
                const RawContact& rc = m.rawContacts[k];
                bool in = rc.data.separation < -kTriggerSlop ||
                          std::binary_search(m.prevTriggers.begin(), m.prevTriggers.end(), rc.pair);
                if (in) m.curTriggers.push_back(rc.pair);
            }
            m.rawContacts.resize(before);
        }
    }
    std::sort(m.curTriggers.begin(), m.curTriggers.end());
    m.curTriggers.erase(std::unique(m.curTriggers.begin(), m.curTriggers.end(),
                                    [](const PairRec& a, const PairRec& b) { return a.SameKey(b); }),
                        m.curTriggers.end());
    _triggerEvents.clear();
    MergePairs(m.prevTriggers, m.curTriggers, [this](PairPhase ph, const PairRec& p, size_t) {
        _triggerEvents.push_back({ph, p.ca, p.cb});
    });
    m.prevTriggers.swap(m.curTriggers);
}

static Vector3 ColliderVelocity(const PhysCollider* c) {
    if (c->isController) return c->controllerVelocity;
    if (c->body && c->body->alive && c->body->inWorld) {
        if (c->body->kind == BodyKind::Dynamic) return c->body->preStepVelocity;
        return FromBt(c->body->rb->getLinearVelocity());
    }
    return Vector3();
}

void PhysicsWorld::ComputeCollisions(float dt) {
    (void)dt;
    Impl& m = *_impl;
    m.rawContacts.clear();
    const LayerCollisionTable& table = _layers;
    auto usable = [](const PhysCollider* c) { return c && c->alive && c->enabled && !c->isTrigger; };

    // Dynamic bodies: Bullet's own manifolds.
    int nm = m.dispatcher.getNumManifolds();
    for (int i = 0; i < nm; ++i) {
        btPersistentManifold* man = m.dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = man->getBody0();
        const btCollisionObject* o1 = man->getBody1();
        for (int k = 0; k < man->getNumContacts(); ++k) {
            const btManifoldPoint& pt = man->getContactPoint(k);
            if (pt.getDistance() > kTouchDistance) continue;
            PhysCollider* c0 = ColliderOf(o0, pt.m_index0);
            PhysCollider* c1 = ColliderOf(o1, pt.m_index1);
            if (!usable(c0) || !usable(c1) || c0 == c1 || !table.Collides(c0->layer, c1->layer)) continue;
            RawContact rc;
            btVector3 n = pt.m_normalWorldOnB;  // from 1 toward 0
            if (c0->id < c1->id) {
                rc.pair = {c0->id, c1->id, c0, c1};
                rc.data.point = FromBt(pt.getPositionWorldOnB());
                rc.data.normal = FromBt(n);
            } else {
                rc.pair = {c1->id, c0->id, c1, c0};
                rc.data.point = FromBt(pt.getPositionWorldOnA());
                rc.data.normal = FromBt(-n);
            }
            rc.data.separation = float(pt.getDistance());
            m.rawContacts.push_back(rc);
        }
    }

    // Non-dynamic movers (the capsule, kinematic bodies) against non-dynamic geometry: Bullet makes no
    // manifolds there, so probe them.
    PairContactCallback cb;
    cb.out = &m.rawContacts;
    cb.table = &_layers;
    auto isProbe = [](const btCollisionObject* o) {
        if (o->getUserIndex() == kTagCollider) {
            auto* c = static_cast<const PhysCollider*>(o->getUserPointer());
            return c->isController && !c->isTrigger;
        }
        if (o->getUserIndex() == kTagBody) return static_cast<const PhysBody*>(o->getUserPointer())->kind == BodyKind::Kinematic;
        return false;
    };
    auto probeKey = [](const btCollisionObject* o) -> uint64_t {
        if (o->getUserIndex() == kTagCollider) return static_cast<const PhysCollider*>(o->getUserPointer())->id;
        return static_cast<const PhysBody*>(o->getUserPointer())->id;
    };
    auto probe = [&](btCollisionObject* self, const btCollisionObject* selfInWorld, float threshold, bool withStatic) {
        btVector3 mn, mx;
        self->getCollisionShape()->getAabb(self->getWorldTransform(), mn, mx);
        btVector3 pad(threshold, threshold, threshold);
        m.candidates.clear();
        AabbCollector col;
        col.out = &m.candidates;
        m.broadphase.aabbTest(mn - pad, mx + pad, col);
        cb.self = self;
        cb.selfCollider = nullptr;
        cb.threshold = threshold;
        for (btCollisionObject* o : m.candidates) {
            if (o == self || o == selfInWorld || ObjectIsTrigger(o)) continue;
            if (!o->isStaticOrKinematicObject()) continue;  // dynamic: the manifolds above have it
            if (!withStatic && o->getUserIndex() == kTagCollider &&
                IsStaticCollider(static_cast<const PhysCollider*>(o->getUserPointer())))
                continue;
            if (isProbe(o) && probeKey(o) < probeKey(self)) continue;  // the pair is probed from the other side
            size_t before = m.rawContacts.size();
            m.world.contactPairTest(self, o, cb);
            // Order each contact's pair by id, flipping the normal so it still points toward pair.a.
            for (size_t k = before; k < m.rawContacts.size(); ++k) {
                RawContact& rc = m.rawContacts[k];
                if (rc.pair.a > rc.pair.b) {
                    rc.data.normal = -rc.data.normal;
                    rc.pair = {rc.pair.b, rc.pair.a, rc.pair.cb, rc.pair.ca};
                }
            }
        }
    };
    for (auto& cp : _colliders) {
        PhysCollider* c = cp.get();
        if (!c->alive || !c->enabled || !c->isController || !c->inWorld) continue;
        // The capsule reports what it rests on and brushes (slope handling reads those normals). It hovers a
        // skin width away from them, further than Bullet looks for mesh triangles, so probe with a copy of
        // the capsule grown by the skin.
        float skin = c->controller.skinWidth;
        auto* cap = static_cast<btCapsuleShape*>(c->btShape);
        float r = float(cap->getRadius()) + skin, half = float(cap->getHalfHeight());
        if (!c->probeShape || std::fabs(float(c->probeShape->getRadius()) - r) > 1e-6f ||
            std::fabs(float(c->probeShape->getHalfHeight()) - half) > 1e-6f) {
            delete c->probeShape;
            c->probeShape = new btCapsuleShape(r, 2 * half);
            c->probeShape->setUserPointer(c);
        }
        if (!c->probeObject) {
            c->probeObject = new btCollisionObject();
            c->probeObject->setUserIndex(kTagCollider);
            c->probeObject->setUserPointer(c);
        }
        c->probeObject->setCollisionShape(c->probeShape);
        c->probeObject->setWorldTransform(c->standalone->getWorldTransform());
        size_t before = m.rawContacts.size();
        probe(c->probeObject, c->standalone, 0.01f, true);
        for (size_t k = before; k < m.rawContacts.size(); ++k) m.rawContacts[k].data.separation += skin;
    }
    for (auto& bp : _bodies) {
        PhysBody* b = bp.get();
        if (!b->alive || !b->inWorld || b->kind != BodyKind::Kinematic || b->compound->getNumChildShapes() == 0) continue;
        // Kinematic bodies (zombies, door leaves) meet each other and things moved by code, not the level.
        probe(b->rb, nullptr, kKinematicProbeDistance, false);
    }

    // Sorted by pair, then in the order found (std::stable_sort would allocate every step).
    for (size_t k = 0; k < m.rawContacts.size(); ++k) m.rawContacts[k].seq = uint32_t(k);
    std::sort(m.rawContacts.begin(), m.rawContacts.end(), [](const RawContact& x, const RawContact& y) {
        if (!x.pair.SameKey(y.pair)) return x.pair < y.pair;
        return x.seq < y.seq;
    });
    m.curCollisions.clear();
    _contacts.clear();
    // Contact ranges per current pair, parallel to curCollisions.
    auto& ranges = m.ranges;
    ranges.clear();
    for (size_t k = 0; k < m.rawContacts.size();) {
        size_t e = k;
        while (e < m.rawContacts.size() && m.rawContacts[e].pair.SameKey(m.rawContacts[k].pair)) ++e;
        m.curCollisions.push_back(m.rawContacts[k].pair);
        ranges.emplace_back(uint32_t(_contacts.size()), uint32_t(e - k));
        for (size_t q = k; q < e; ++q) _contacts.push_back(m.rawContacts[q].data);
        k = e;
    }
    _collisionEvents.clear();
    MergePairs(m.prevCollisions, m.curCollisions, [this, &ranges](PairPhase ph, const PairRec& p, size_t idx) {
        CollisionEvent ev{ph, p.ca, p.cb, 0, 0, Vector3()};
        if (idx != size_t(-1)) {
            ev.firstContact = ranges[idx].first;
            ev.contactCount = ranges[idx].second;
        }
        ev.relativeVelocity = ColliderVelocity(p.cb) - ColliderVelocity(p.ca);
        _collisionEvents.push_back(ev);
    });
    m.prevCollisions.swap(m.curCollisions);
}

void PhysicsWorld::DebugLines(std::vector<Vector3>& lines) const {
    _impl->debug.out = &lines;
    _impl->world.setDebugDrawer(&_impl->debug);
    _impl->world.debugDrawWorld();
    _impl->world.setDebugDrawer(nullptr);
}

}  // namespace bw
