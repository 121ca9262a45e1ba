// PhysicsSystem: transform sync, the fixed step, writing bodies back and dispatching contact hooks.
#include "engine/physics/PhysicsSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Resources.h"
#include "engine/core/Transform.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsLog.h"
#include "engine/physics/Rigidbody.h"

#include <nlohmann/json.hpp>

#include "engine/core/JsonRead.h"

namespace bw {

namespace {

// The slot owns the one live system for the process. A function-local static is built on first
// call, so no static initialisation order in other files can reach it too early.
std::unique_ptr<PhysicsSystem>& Slot() {
    static std::unique_ptr<PhysicsSystem> s;
    return s;
}
struct SystemState {
    // Only compared in Get(), never dereferenced, so it may outlast the engine it points to.
    Engine* owner = nullptr;
    // Needed besides the owner pointer: an engine that was shut down still compares equal to
    // itself, and without this flag Get() would go on returning its stopped system.
    bool shutdown = false;
};
SystemState& State() {
    static SystemState st;
    return st;
}

// Compares squared length, so 1e-12 means the points lie within 1e-6 of each other.
bool Near(const Vector3& a, const Vector3& b) { return (a - b).sqrMagnitude() <= 1e-12f; }
// q and -q are the same rotation, with dot products of opposite sign, hence the fabs. Both inputs
// must be unit length for the dot product to measure the angle.
bool Near(const Quaternion& a, const Quaternion& b) { return std::fabs(Quaternion::Dot(a, b)) >= 1.0f - 1e-7f; }

}  // namespace

PhysicsSystem* PhysicsSystem::Instance() { return Slot().get(); }

// With an engine running, the stored system is reused only if it belongs to that engine and has
// not been shut down; otherwise it is replaced, and that includes one made earlier without an
// engine. With no engine, whatever is in the slot is returned, and one is created only if the slot
// is empty. References kept from an earlier call dangle after a replacement.
PhysicsSystem& PhysicsSystem::Get() {
    Engine* e = Engine::Instance();
    SystemState& st = State();
    if (!e) {
        if (!Slot()) {
            Slot().reset(new PhysicsSystem());
            st.owner = nullptr;
            Slot()->LoadSettings();
        }
        return *Slot();
    }
    if (Slot() && st.owner == e && !st.shutdown) return *Slot();
    if (Slot()) e->RemoveSystem(Slot().get());  // harmless when it was another engine's
    Slot().reset(new PhysicsSystem());
    st.owner = e;
    st.shutdown = false;
    e->AddSystem(Slot().get());
    Slot()->LoadSettings();
    return *Slot();
}

// The listener is a static function that looks the system up through Instance() on every call, so
// replacing the system leaves no stale pointer in Transform.
PhysicsSystem::PhysicsSystem() { Transform::SetChangeListener(&PhysicsSystem::OnTransformChanged); }

void PhysicsSystem::OnTransformChanged(Transform& t) {
    // Instance() rather than Get(): a moving transform must not bring a system into being.
    PhysicsSystem* s = Instance();
    if (!s) return;
    // Every move of every object with a collider lands here: the type records answer the kind by pointer,
    // where a dynamic_cast across the libraries compared type names.
    static const TypeInfo& colliderType = TypeInfo::Of<Collider>();
    static const TypeInfo& bodyType = TypeInfo::Of<Rigidbody>();
    for (Component* c : t.gameObject().components()) {
        const TypeInfo& type = c->GetTypeInfo();
        if (type.IsA(colliderType)) {
            auto* col = static_cast<Collider*>(c);
            // Suspended colliders are passed over because AddCollider reads their fields and pose
            // afresh when they return.
            if (col->_rec && !col->_suspended) s->QueueCollider(col);
        } else if (type.IsA(bodyType)) {
            auto* rb = static_cast<Rigidbody*>(c);
            if (rb->_rec) s->QueueBody(rb);
        }
    }
}

void PhysicsSystem::QueueCollider(Collider* c) {
    // The flag mirrors membership of the dirty list, so ten moves between two syncs cost one
    // entry, and Unlist knows without searching whether there is an entry to erase.
    if (c->_queued) return;
    c->_queued = true;
    _dirtyColliders.push_back(c);
}

void PhysicsSystem::QueueBody(Rigidbody* b) {
    if (b->_queued) return;
    b->_queued = true;
    _dirtyBodies.push_back(b);
}

PhysicsSystem::~PhysicsSystem() {
    // Components that outlive us (objects of a torn-down engine) must not reach into a dead world.
    for (Collider* c : _colliders) c->_rec = nullptr;
    // Suspended colliders were unlisted from _colliders, so the loop above does not reach them,
    // yet they still hold records of this world.
    for (Collider* c : _suspended) {
        c->_rec = nullptr;
        c->_suspended = false;
    }
    for (Rigidbody* b : _bodies) b->_rec = nullptr;
}

// Only raises the flag. The world stays readable, DeliverDroppedPairs stops calling hooks, and the
// next Get() with an engine builds a new system.
void PhysicsSystem::Shutdown() { State().shutdown = true; }

// Returns false when the file can't be read or the layer table is rejected, and gravity is then
// left untouched. A missing gravity entry keeps the current value; a malformed one is logged, also
// keeps it, and still returns true.
bool PhysicsSystem::LoadSettings(const std::string& path) {
    auto text = Resources::LoadText(path);
    if (!text) {
        physics_log::Warning(path + ": not found; every layer collides with every layer");
        return false;
    }
    std::string err;
    if (!_world.layers().LoadJson(text->text, path, err)) {
        physics_log::Error(err);
        return false;
    }
    // Copies the names into the global LayerMask table. Unnamed layers are skipped so they don't
    // wipe a name set elsewhere.
    for (int i = 0; i < 32; ++i) {
        const std::string& n = _world.layers().names()[size_t(i)];
        if (!n.empty() && LayerMask::LayerToName(i) != n) LayerMask::SetLayerName(i, n);
    }
    nlohmann::json doc;
    std::string parseError;
    jsonread::Parse(text->text, doc, parseError);  // LoadJson above has already reported a bad file
    if (doc.is_object() && doc.contains("gravity")) {
        const auto& g = doc["gravity"];
        // Filled one component at a time, so it reaches the world only once all three have been
        // read.
        Vector3 v;
        const jsonread::Place quiet;
        if (g.is_array() && g.size() == 3 && jsonread::Number(g[0], v.x, quiet, "") && jsonread::Number(g[1], v.y, quiet, "") &&
            jsonread::Number(g[2], v.z, quiet, ""))
            _world.SetGravity(v);
        else
            physics_log::Error(path + ": \"gravity\" must be [x, y, z]");
    }
    _world.RefreshFilters();
    return true;
}

// ---------------------------------------------------------------- registration

void PhysicsSystem::AddCollider(Collider* c) {
    // Adding twice is harmless: the list keeps one entry per collider.
    if (std::find(_colliders.begin(), _colliders.end(), c) == _colliders.end()) _colliders.push_back(c);
    if (c->_suspended) {
        // Clears the flag first, so changes from here on are queued by OnTransformChanged again.
        ForgetSuspended(c);
        // Whatever changed while it was off (fields, layer, pose, parent) is applied before it goes back in.
        c->SyncFromFields();
        Transform& t = c->transform();
        _world.ResumeCollider(c->_rec, t.position(), t.rotation(), t.lossyScale());
        AttachToBody(c);
    } else {
        c->CreateRecord();
    }
    // The flag pairs each Watch(true) with exactly one Watch(false) in Unlist, however often the
    // collider is added.
    if (!c->_watching) {
        c->transform().Watch(true);
        c->_watching = true;
    }
}

void PhysicsSystem::SuspendCollider(Collider* c) {
    // Controllers are removed outright, and so is a collider that has no record or is already
    // suspended.
    if (!c->_rec || c->_suspended || c->_rec->isController) return RemoveCollider(c);
    // Loose from its body, so the body may go (or another appear) while the collider is off.
    if (c->_rec->body) _world.AttachCollider(c->_rec, nullptr, Vector3(), Quaternion::identity());
    _world.SetColliderEnabled(c->_rec, false);
    c->_body = nullptr;
    // _bodyGeneration starts at 1 and only grows, so 0 never matches and the next AttachToBody has
    // to search the hierarchy again.
    c->_attachGeneration = 0;
    c->_suspended = true;
    _suspended.push_back(c);
    Unlist(c);
    // Comes last because it runs hooks, which may switch this very collider back on; by now its
    // flags and lists agree.
    DeliverDroppedPairs(c);
}

void PhysicsSystem::ForgetSuspended(Collider* c) {
    if (!c->_suspended) return;
    c->_suspended = false;
    // Swap with the last entry and pop: removing B from [A, B, C] leaves [A, C], and from [A, B,
    // C, D] leaves [A, D, C]. Order in this list carries no meaning.
    if (auto it = std::find(_suspended.begin(), _suspended.end(), c); it != _suspended.end()) {
        *it = _suspended.back();
        _suspended.pop_back();
    }
}

void PhysicsSystem::RemoveCollider(Collider* c) {
    // Read before DestroyRecord clears it. A suspended collider had its pairs ended when it was
    // suspended, so nothing is delivered a second time.
    bool hadRecord = c->_rec != nullptr && !c->_suspended;
    c->DestroyRecord();
    Unlist(c);
    if (hadRecord) DeliverDroppedPairs(c);
}

void PhysicsSystem::Unlist(Collider* c) {
    auto it = std::find(_colliders.begin(), _colliders.end(), c);
    if (it != _colliders.end()) {
        *it = _colliders.back();
        _colliders.pop_back();
    }
    if (c->_queued) {
        c->_queued = false;
        // A set _queued flag means the collider is in the list, so find does not return end()
        // here.
        _dirtyColliders.erase(std::find(_dirtyColliders.begin(), _dirtyColliders.end(), c));
    }
    if (c->_watching) {
        c->transform().Watch(false);
        c->_watching = false;
    }
}

void PhysicsSystem::DeliverDroppedPairs(Collider* gone) {
    std::vector<TriggerEvent>& dropped = _world.droppedTriggerPairs();
    if (dropped.empty()) return;
    // Hooks may end more pairs (and come back here), so deliver from a list of our own.
    std::vector<TriggerEvent> ended;
    // Swapped out before the shutdown test, so during shutdown the pairs are discarded rather than
    // left for later.
    ended.swap(dropped);
    if (State().shutdown) return;
    Ref<Collider> goneRef = gone;
    for (const TriggerEvent& e : ended) {
        // A hook may destroy the collider that is leaving; there is then nothing left to pass to
        // the remaining receivers.
        if (!goneRef) break;
        // The record that went is no longer alive; the live side hears that the pair ended.
        Collider* t = Collider::FromRecord(e.trigger);
        Collider* o = Collider::FromRecord(e.other);
        Collider* live = t ? t : o;
        // Exactly one side must be alive. If trigger A leaves while B is inside, t is null and o
        // is B, so B gets the exit with A as the other. If a hook has since removed B too, both
        // are null and the pair is skipped.
        if (!live || (t && o)) continue;
        DeliverTrigger(PairPhase::Exit, live, gone);
    }
}

void PhysicsSystem::AddBody(Rigidbody* b) {
    // Invalidates the body cached in every collider, since a new body may now be nearer than the
    // one they found before.
    ++_bodyGeneration;
    if (std::find(_bodies.begin(), _bodies.end(), b) == _bodies.end()) _bodies.push_back(b);
    b->CreateRecord();
    if (!b->_watching) {
        b->transform().Watch(true);
        b->_watching = true;
    }
    // Must follow CreateRecord: AttachToBody passes over bodies without a record.
    RefreshAttachments(b->gameObject());
}

void PhysicsSystem::RemoveBody(Rigidbody* b) {
    ++_bodyGeneration;
    // The record goes before RefreshAttachments runs, so the search there no longer finds this
    // body even though the component is still on its object.
    b->DestroyRecord();
    auto it = std::find(_bodies.begin(), _bodies.end(), b);
    if (it != _bodies.end()) {
        *it = _bodies.back();
        _bodies.pop_back();
    }
    if (b->_queued) {
        b->_queued = false;
        _dirtyBodies.erase(std::find(_dirtyBodies.begin(), _dirtyBodies.end(), b));
    }
    if (b->_watching) {
        b->transform().Watch(false);
        b->_watching = false;
    }
    // Its colliders fall back to an ancestor's body, or become static.
    RefreshAttachments(b->gameObject());
}

// Walks the listed colliders rather than the hierarchy. Suspended ones are not listed and find
// their body when they resume.
void PhysicsSystem::RefreshAttachments(GameObject& root) {
    for (Collider* c : _colliders)
        if (c->_rec && (&c->gameObject() == &root || c->transform().IsChildOf(root.transform()))) AttachToBody(c);
}

// Finds the nearest body at or above the collider and stores the collider's pose relative to it.
// The search result is cached against the body generation, the direct parent and the root, so a
// collider that merely moved skips the climb and only has its offset recomputed.
void PhysicsSystem::AttachToBody(Collider* c) {
    if (!c->_rec) return;
    Transform& ct = c->transform();
    Transform* parent = ct.parent();
    Transform* root = &ct.root();
    Rigidbody* body = c->_body.get();
    if (c->_attachGeneration != _bodyGeneration || c->_attachParent != parent || c->_attachRoot != root ||
        (body && !body->_rec)) {
        body = nullptr;
        // Controllers never ride a body; theirs stays null.
        if (!c->_rec->isController) {
            for (Transform* t = &ct; t; t = t->parent()) {
                Rigidbody* rb = t->gameObject().GetComponent<Rigidbody>();
                if (rb && rb->_rec) {
                    body = rb;
                    break;
                }
            }
        }
        c->_body = body;
        c->_attachGeneration = _bodyGeneration;
        c->_attachParent = parent;
        c->_attachRoot = root;
    }
    if (!body) {
        if (c->_rec->body) _world.AttachCollider(c->_rec, nullptr, Vector3(), Quaternion::identity());
        return;
    }
    Vector3 lp;
    Quaternion lr = Quaternion::identity();
    // A collider on the body's own object keeps a zero offset and identity rotation.
    if (&body->gameObject() != &c->gameObject()) {
        Transform& bt = body->transform();
        Quaternion inv = Quaternion::Inverse(bt.rotation());
        // Only the body's rotation is undone, not its scale, so the offset is in world units along
        // the body's axes. With an unrotated body at (10, 0, 0) and the collider at (12, 1, 0) it
        // is (2, 1, 0).
        lp = inv * (ct.position() - bt.position());
        lr = Quaternion::Normalize(inv * ct.rotation());
    }
    PhysCollider* r = c->_rec;
    // The offset is recomputed from world poses and picks up rounding noise; the tolerance keeps
    // that from re-attaching the collider on every sync.
    if (r->body == body->_rec && Near(lp, r->localPosition) && Near(lr, r->localRotation)) return;
    _world.AttachCollider(r, body->_rec, lp, lr);
}

// ---------------------------------------------------------------- step

void PhysicsSystem::SyncBody(Rigidbody* b) {
    PhysBody* rec = b->_rec;
    if (!rec) return;
    b->ApplyFields();
    Transform& t = b->transform();
    Vector3 p = t.position();
    Quaternion q = t.rotation();
    if (b->_isKinematic) {
        // Reading the transform here would overwrite that target with the old pose. FixedStep
        // clears the flag after the step.
        if (b->_pendingMove) return;  // MovePosition/MoveRotation set the target already
        if (!Near(p, rec->position) || !Near(q, rec->rotation)) _world.MoveBody(rec, p, q);
    } else if (!Vector3::ExactlyEquals(p, b->_syncedPosition) || !Quaternion::ExactlyEquals(q, b->_syncedRotation)) {
        _world.SetBodyPose(rec, p, q);  // moved by code: a teleport
        b->_syncedPosition = p;
        b->_syncedRotation = q;
    }
}

void PhysicsSystem::SyncCollider(Collider* c) {
    PhysCollider* r = c->_rec;
    if (!r) return;
    c->SyncFromFields();
    Transform& t = c->transform();
    if (r->isController) {
        // A controller's rotation is ignored: its record always gets identity, so turning the
        // character never counts as a change.
        Vector3 p = t.position(), s = t.lossyScale();
        if (!Vector3::ExactlyEquals(p, r->position) || !Vector3::ExactlyEquals(s, r->scale))
            _world.SetColliderPose(r, p, Quaternion::identity(), s);
        return;
    }
    // Done before the tests below, because it may change r->body, which the rider test reads.
    AttachToBody(c);
    if (r->inCompound) {
        Vector3 s = t.lossyScale();
        (void)t.position();  // read, so the transform reports its next change
        // For a collider in a compound only a change of scale is pushed from here; its placement
        // follows from the offset AttachToBody has just stored.
        if (!Vector3::ExactlyEquals(s, r->scale)) _world.SetColliderPose(r, t.position(), t.rotation(), s);
        return;
    }
    Vector3 p = t.position(), s = t.lossyScale();
    Quaternion q = t.rotation();
    if (!Vector3::ExactlyEquals(p, r->position) || !Quaternion::ExactlyEquals(q, r->rotation) ||
        !Vector3::ExactlyEquals(s, r->scale)) {
        // Riders of a body are placed from the body each step; only a real change counts as a move.
        if (r->body && Near(p, r->position) && Near(q, r->rotation) && Vector3::ExactlyEquals(s, r->scale)) return;
        _world.SetColliderPose(r, p, q, s);
    }
}

void PhysicsSystem::SyncTransforms() {
    // Bodies first: colliders riding them read the body pose. Index loops: a sync never queues more, but
    // keep it safe if it ever does.
    for (size_t i = 0; i < _dirtyBodies.size(); ++i) {
        Rigidbody* b = _dirtyBodies[i];
        // Cleared before the sync, so a change made during it appends the body again and this
        // loop, which rereads the size, still reaches it.
        b->_queued = false;
        SyncBody(b);
    }
    _dirtyBodies.clear();
    for (size_t i = 0; i < _dirtyColliders.size(); ++i) {
        Collider* c = _dirtyColliders[i];
        c->_queued = false;
        SyncCollider(c);
    }
    _dirtyColliders.clear();
}

void PhysicsSystem::FixedStep(float dt) {
    // Body fields written directly (scene loading) have no setter to report them; bodies are few.
    for (Rigidbody* b : _bodies) b->ApplyFields();
    SyncTransforms();
    // Everything queued must be in the world by now, or the step would simulate old poses.
    _world.Step(dt);
    // Dynamic bodies write their transforms; kinematic ones moved by MovePosition too.
    for (PhysBody* rec : _world.movedBodies()) {
        auto* b = static_cast<Rigidbody*>(rec->user);
        // Skips a record whose component is gone or has since been given another record.
        if (!b || b->_rec != rec) continue;
        Transform& t = b->transform();
        t.SetPositionAndRotation(rec->position, rec->rotation);
        // Read back from the transform rather than copied from the record, so the exact comparison
        // in SyncBody finds no difference and does not teleport the body to where it already is.
        b->_syncedPosition = t.position();
        b->_syncedRotation = t.rotation();
    }
    for (Rigidbody* b : _bodies) {
        if (!b->_rec || !b->_pendingMove) continue;
        b->_pendingMove = false;
        // The transform now matches the record, so the next SyncBody sees no further move to make.
        b->transform().SetPositionAndRotation(b->_rec->position, b->_rec->rotation);
    }
    // Capsules carried by their lifts or pushed by closing doors during the step.
    for (const CarriedController& k : _world.carriedControllers()) {
        auto* cc = dynamic_cast<CharacterController*>(Collider::FromRecord(k.controller));
        if (!cc) continue;
        Transform& t = cc->transform();
        t.SetPosition(k.controller->position);
        // Multiplied on the left, so the turn is about the world's axes, not the character's own.
        if (!Quaternion::ExactlyEquals(k.yaw, Quaternion::identity())) t.SetRotation(k.yaw * t.rotation());
        // Keep the record on the transform's own reading, so the next Move sees no teleport.
        if (Vector3 tp = t.position(); !Vector3::ExactlyEquals(tp, k.controller->position))
            _world.SetColliderPose(k.controller, tp, Quaternion::identity(), k.controller->scale);
    }
    // Runs after all transforms are written, so hooks see the poses this step produced.
    Dispatch();
}

// ---------------------------------------------------------------- dispatch

template <class Fn>
void PhysicsSystem::ForReceivers(Collider* self, Fn&& fn) {
    // Snapshot first: hooks may add, remove or destroy components and objects.
    size_t base = _receivers.size();
    GameObject& go = self->gameObject();
    if (go.activeInHierarchy())
        for (Component* c : go.components()) _receivers.emplace_back(c);
    Rigidbody* rb = self->attachedRigidbody();
    // The body's object hears the event too, unless the collider sits on that same object, whose
    // components would then be called twice.
    if (rb && &rb->gameObject() != &go && rb->gameObject().activeInHierarchy())
        for (Component* c : rb->gameObject().components()) _receivers.emplace_back(c);
    for (size_t i = base; i < _receivers.size(); ++i) {
        // Copied out before the call: a nested delivery may grow the vector and move its storage.
        Component* c = _receivers[i].get();
        if (!c || !c->gameObject().activeInHierarchy()) continue;
        if (!fn(c)) break;
    }
    _receivers.resize(base);
}

void PhysicsSystem::DeliverTrigger(PairPhase phase, Collider* self, Collider* other) {
    // Checked again before each receiver, as any earlier hook may have destroyed the other
    // collider.
    Ref<Collider> otherRef = other;
    ForReceivers(self, [&](Component* c) {
        Collider* o = otherRef.get();
        if (!o) return false;
        switch (phase) {
            case PairPhase::Enter: c->OnTriggerEnter(*o); break;
            case PairPhase::Stay: c->OnTriggerStay(*o); break;
            case PairPhase::Exit: c->OnTriggerExit(*o); break;
        }
        return true;
    });
}

void PhysicsSystem::DeliverCollision(PairPhase phase, Collider* self, Collider* other, const CollisionEvent& ev,
                                     bool flip) {
    Collision col;
    col.collider = other;
    col.rigidbody = other->attachedRigidbody();
    col.gameObject = &other->gameObject();
    // Events are stored from a's point of view. For b the signs turn: a normal of (0, 1, 0) toward
    // a reaches b as (0, -1, 0), again pointing toward the receiver.
    col.relativeVelocity = flip ? -ev.relativeVelocity : ev.relativeVelocity;
    _contactPoints.clear();
    if (phase != PairPhase::Exit) {
        for (uint32_t i = 0; i < ev.contactCount; ++i) {
            // Each event owns a run of the shared contact list: firstContact 5 with contactCount 2
            // reads entries 5 and 6.
            const ContactData& d = _contactSnapshot[ev.firstContact + i];
            ContactPoint p;
            p.point = d.point;
            p.normal = flip ? -d.normal : d.normal;
            p.separation = d.separation;
            p.thisCollider = self;
            p.otherCollider = other;
            _contactPoints.push_back(p);
        }
    }
    // A view into _contactPoints, which the next delivery refills, so a hook must copy any
    // contacts it wants to keep.
    col.contacts = std::span<const ContactPoint>(_contactPoints.data(), _contactPoints.size());
    ForReceivers(self, [&](Component* c) {
        if (!col.collider) return false;
        switch (phase) {
            case PairPhase::Enter: c->OnCollisionEnter(col); break;
            case PairPhase::Stay: c->OnCollisionStay(col); break;
            case PairPhase::Exit: c->OnCollisionExit(col); break;
        }
        return true;
    });
}

void PhysicsSystem::Dispatch() {
    // Copies, because hooks may change the world and its event lists while these loops are
    // running.
    _triggerSnapshot = _world.triggerEvents();
    _collisionSnapshot = _world.collisionEvents();
    _contactSnapshot = _world.contacts();
    // Records stay readable until the next step, so a destroyed one reads "not alive" here.
    for (const TriggerEvent& e : _triggerSnapshot) {
        Collider* t = Collider::FromRecord(e.trigger);
        Collider* o = Collider::FromRecord(e.other);
        if (!t || !o) continue;
        DeliverTrigger(e.phase, t, o);
        // Looked up again, since the hooks just run may have destroyed either side; the second
        // delivery then drops out.
        t = Collider::FromRecord(e.trigger);
        o = Collider::FromRecord(e.other);
        if (!t || !o) continue;
        DeliverTrigger(e.phase, o, t);
    }
    for (const CollisionEvent& e : _collisionSnapshot) {
        Collider* a = Collider::FromRecord(e.a);
        Collider* b = Collider::FromRecord(e.b);
        if (!a || !b) continue;
        // Stored normals point toward a.
        DeliverCollision(e.phase, a, b, e, false);
        a = Collider::FromRecord(e.a);
        b = Collider::FromRecord(e.b);
        if (!a || !b) continue;
        DeliverCollision(e.phase, b, a, e, true);
    }
}

}  // namespace bw
