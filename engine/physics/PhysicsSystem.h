// PhysicsSystem: the engine system that owns the world, runs the fixed step and dispatches contact hooks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/PhysicsWorld.h"

namespace bw {

class Collider;
class Rigidbody;
class Component;
class GameObject;
class Transform;
struct ContactPoint;

class PhysicsSystem final : public EngineSystem {
public:
    SystemOrder order() const override { return SystemOrder::Physics; }
    // The system of the running engine, created (and added to it) on first use; without an engine, one
    // that steps nothing (queries then see an empty world).
    static PhysicsSystem& Get();
    // The system if there is one, without creating it (teardown paths).
    static PhysicsSystem* Instance();

    PhysicsWorld& world() { return _world; }

    // Reads the layer names and the collision table (content/physics.json by default).
    bool LoadSettings(const std::string& contentRelativePath = "physics.json");

    void FixedStep(float dt) override;
    void Shutdown() override;

    // Pushes changes into the world: poses of colliders and kinematic bodies, teleports of dynamic ones,
    // rigidbody attachment, layers, and field values written directly. Only what changed since the last
    // sync is visited (transforms and layers report their changes), so it is cheap to call before a query;
    // every query and every CharacterController::Move calls it first.
    void SyncTransforms();
    // Whether anything waits for SyncTransforms.
    bool hasPendingChanges() const { return !_dirtyColliders.empty() || !_dirtyBodies.empty(); }
    // Heard from Transform: a watched object moved or changed its layer.
    static void OnTransformChanged(Transform& t);

    // ---- used by the components ----
    // A collider switched on gets its world record; one switched off keeps it, out of the world, until it
    // comes back or is destroyed (a panel or a button shown again and again allocates nothing after the
    // first time). Character controllers give theirs up: they start afresh.
    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c);
    void SuspendCollider(Collider* c);
    // The collider's record is going: it is no longer on the suspended list.
    void ForgetSuspended(Collider* c);
    void AddBody(Rigidbody* b);
    void RemoveBody(Rigidbody* b);
    // Re-resolves which rigidbody each collider at or under `root` belongs to.
    void RefreshAttachments(GameObject& root);
    void AttachToBody(Collider* c);

    ~PhysicsSystem() override;

private:
    PhysicsSystem();
    void Dispatch();
    void QueueCollider(Collider* c);
    // Takes the collider off the lists a live collider is on (the system's, the changed ones, its
    // transform's watchers).
    void Unlist(Collider* c);
    void QueueBody(Rigidbody* b);
    void SyncCollider(Collider* c);
    void SyncBody(Rigidbody* b);
    // Tells the colliders still in the world that their trigger pairs with `gone` ended.
    void DeliverDroppedPairs(Collider* gone);
    void DeliverTrigger(PairPhase phase, Collider* self, Collider* other);
    void DeliverCollision(PairPhase phase, Collider* self, Collider* other, const CollisionEvent& ev, bool flip);
    template <class Fn>
    void ForReceivers(Collider* self, Fn&& fn);

    PhysicsWorld _world;
    Engine* _engine = nullptr;
    std::vector<Collider*> _colliders;
    std::vector<Collider*> _suspended;  // switched off, their records kept out of the world
    std::vector<Rigidbody*> _bodies;
    uint64_t _bodyGeneration = 1;  // bumped whenever a rigidbody appears or goes
    // Dispatch scratch, reused every step.
    std::vector<TriggerEvent> _triggerSnapshot;
    std::vector<CollisionEvent> _collisionSnapshot;
    std::vector<ContactData> _contactSnapshot;
    std::vector<uint64_t> _recordIds;  // ids of the records in the snapshots, to notice replaced records
    std::vector<ContactPoint> _contactPoints;
    std::vector<Ref<Component>> _receivers;
    // Changed since the last sync; each entry carries a queued flag so it is listed once.
    std::vector<Collider*> _dirtyColliders;
    std::vector<Rigidbody*> _dirtyBodies;
    std::vector<TriggerEvent> _droppedScratch;
};

}  // namespace bw
