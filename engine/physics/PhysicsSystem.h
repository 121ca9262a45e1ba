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
struct ContactPoint;

class PhysicsSystem final : public EngineSystem {
public:
    // The system of the running engine, created (and added to it) on first use. Null without an engine.
    static PhysicsSystem* Get();
    // Without creating one.
    static PhysicsSystem* Current();

    PhysicsWorld& world() { return _world; }

    // Reads the layer names and the collision table (content/physics.json by default).
    bool LoadSettings(const std::string& contentRelativePath = "physics.json");

    void FixedStep(float dt) override;
    void Shutdown() override;

    // Pushes transform changes into the world: poses of colliders and kinematic bodies, teleports of
    // dynamic ones, rigidbody attachment, layers, and field values written directly.
    void SyncTransforms();

    // ---- used by the components ----
    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c);
    void AddBody(Rigidbody* b);
    void RemoveBody(Rigidbody* b);
    // Re-resolves which rigidbody each collider at or under `root` belongs to.
    void RefreshAttachments(GameObject& root);
    void AttachToBody(Collider* c);

    ~PhysicsSystem() override;

private:
    PhysicsSystem();
    void Dispatch();
    void DeliverTrigger(PairPhase phase, Collider* self, Collider* other);
    void DeliverCollision(PairPhase phase, Collider* self, Collider* other, const CollisionEvent& ev, bool flip);
    template <class Fn>
    void ForReceivers(Collider* self, Fn&& fn);

    PhysicsWorld _world;
    Engine* _engine = nullptr;
    std::vector<Collider*> _colliders;
    std::vector<Rigidbody*> _bodies;
    uint64_t _bodyGeneration = 1;  // bumped whenever a rigidbody appears or goes
    // Dispatch scratch, reused every step.
    std::vector<TriggerEvent> _triggerSnapshot;
    std::vector<CollisionEvent> _collisionSnapshot;
    std::vector<ContactData> _contactSnapshot;
    std::vector<uint64_t> _recordIds;  // ids of the records in the snapshots, to notice replaced records
    std::vector<ContactPoint> _contactPoints;
    std::vector<Ref<Component>> _receivers;
};

}  // namespace bw
