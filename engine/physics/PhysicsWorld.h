// PhysicsWorld: the Bullet world behind every collider, body, query, trigger and contact of the game.
//
// This layer knows only math types; the components (Collider.h, Rigidbody.h, CharacterController.h) and
// PhysicsSystem drive it from transforms. Records are owned by the world and handed out as pointers.
//
// Event policy (shared by triggers and collisions):
// - Trigger pairs form between an enabled trigger collider and an enabled solid collider whose layers
//   collide in the table, unless both are static (no body, never moved since creation, not a controller).
//   Trigger-trigger pairs are not reported.
// - Enter, Stay and Exit are produced at most once per collider pair per Step, from the poses of that Step,
//   so a teleport shows up as Exit (old volume) and Enter (new volume) on the next Step.
// - Disabling or destroying a collider (or turning it into or out of a trigger) ends its trigger pairs at
//   once; they are listed in droppedTriggerPairs() as Exit events whose gone side reads "not alive", for
//   the caller to tell the live side. Re-enabling it while still overlapping gives a fresh Enter.
// - A trigger without a body is a volume placed in the level: moving it by code does not make it pair
//   with static geometry. A pair starts when the shapes overlap by more than a hair and lasts while they
//   touch, so a trigger resting flush on a surface is steadily out.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/physics/LayerTable.h"

class btCollisionShape;
class btCollisionObject;
class btRigidBody;
class btCompoundShape;
class btCapsuleShape;

namespace bw {

struct PhysCollider;
struct PhysBody;
class PhysicsWorld;

enum class ShapeKind : uint8_t { Box, Sphere, Capsule, Mesh };

struct TriangleMeshData {
    std::vector<Vector3> vertices;
    std::vector<uint32_t> indices;  // three per triangle
};

// Object-local description of a collider's shape; the object's lossy scale is applied on top.
struct ShapeDesc {
    ShapeKind kind = ShapeKind::Box;
    Vector3 center;
    Vector3 size{1, 1, 1};  // box, full size
    float radius = 0.5f;    // sphere, capsule
    float height = 2.0f;    // capsule, tip to tip
    int direction = 1;      // capsule axis: 0 = x, 1 = y, 2 = z
    std::shared_ptr<const TriangleMeshData> mesh;
};

enum class BodyKind : uint8_t { Kinematic, Dynamic };

enum class QueryTriggerInteraction : uint8_t { UseGlobal, Ignore, Collide };

enum class ForceMode : uint8_t { Force, Acceleration, Impulse, VelocityChange };

enum class CollisionFlags : uint8_t { None = 0, Sides = 1, Above = 2, Below = 4 };
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) { return CollisionFlags(uint8_t(a) | uint8_t(b)); }
constexpr CollisionFlags operator&(CollisionFlags a, CollisionFlags b) { return CollisionFlags(uint8_t(a) & uint8_t(b)); }
constexpr CollisionFlags& operator|=(CollisionFlags& a, CollisionFlags b) { return a = a | b; }
constexpr bool Any(CollisionFlags f) { return uint8_t(f) != 0; }

// Per-axis locks; the values combine as bit flags.
enum class RigidbodyConstraints : uint8_t {
    None = 0,
    FreezePositionX = 1,
    FreezePositionY = 2,
    FreezePositionZ = 4,
    FreezeRotationX = 8,
    FreezeRotationY = 16,
    FreezeRotationZ = 32,
    FreezePosition = 7,
    FreezeRotation = 56,
    FreezeAll = 63,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return RigidbodyConstraints(uint8_t(a) | uint8_t(b));
}
constexpr bool HasFlag(RigidbodyConstraints c, RigidbodyConstraints f) { return (uint8_t(c) & uint8_t(f)) == uint8_t(f); }

struct WorldHit {
    PhysCollider* collider = nullptr;
    Vector3 point;
    Vector3 normal;
    float distance = 0;
};

struct ContactData {
    Vector3 point;
    Vector3 normal;  // from b toward a
    float separation = 0;
};

enum class PairPhase : uint8_t { Enter, Stay, Exit };

struct TriggerEvent {
    PairPhase phase;
    PhysCollider* trigger;
    PhysCollider* other;
};

struct CollisionEvent {
    PairPhase phase;
    PhysCollider* a;
    PhysCollider* b;
    uint32_t firstContact;  // into PhysicsWorld::contacts()
    uint32_t contactCount;
    Vector3 relativeVelocity;  // velocity of b minus velocity of a
};

struct ControllerSettings {
    float height = 2.0f;
    float radius = 0.5f;
    Vector3 center;
    float slopeLimit = 45.0f;  // degrees
    float stepOffset = 0.25f;
    float skinWidth = 0.08f;
    float minMoveDistance = 0.0f;
};

struct ControllerHitData {
    PhysCollider* collider = nullptr;
    Vector3 point;
    Vector3 normal;
    Vector3 moveDirection;
    float moveLength = 0;
};

// A controller the last Step carried along with its support or pushed out of what closed into it.
struct CarriedController {
    PhysCollider* controller = nullptr;
    Quaternion yaw;  // its turn about the vertical
};

struct ControllerMoveResult {
    CollisionFlags flags = CollisionFlags::None;
    Vector3 position;  // the object's new position
    // Turn about the vertical the support gave the capsule since the last move (identity when none);
    // the component applies it to its object so a rider turns with a turning bridge.
    Quaternion carriedYaw;
    bool refused = false;
    bool squeezed = false;  // see PhysCollider::squeezed
};

// One collider as the world sees it. Fields are read-only outside the world.
struct PhysCollider {
    uint64_t id = 0;  // stable, creation order; tie-breaker in every sorted result
    ShapeDesc shape;
    int layer = 0;
    bool isTrigger = false;
    bool enabled = true;
    bool isController = false;
    bool moved = false;  // moved by code at least once since creation
    bool valid = false;  // shape built (size > 0, finite)
    bool alive = true;
    bool poseRefused = false;
    bool shapeErrorLogged = false;
    Vector3 position;  // the object's world pose and lossy scale
    Quaternion rotation;
    Vector3 scale{1, 1, 1};
    PhysBody* body = nullptr;  // attached body (own or an ancestor's)
    Vector3 localPosition;     // object pose relative to the body's object
    Quaternion localRotation;
    void* user = nullptr;
    ControllerSettings controller;
    Vector3 controllerVelocity;
    // Controllers: what the last move ended standing on, and that support's pose then, so the next move
    // can carry the capsule along with it.
    bool grounded = false;
    // Controllers: the last recovery found no way out of what overlaps it (a ceiling come down on it with
    // no room left, nothing to slip out past): it stays where it is, overlapped, until there is room.
    bool squeezed = false;
    PhysCollider* support = nullptr;
    Vector3 supportPosition;
    Quaternion supportRotation;

    // Bullet side.
    btCollisionShape* btShape = nullptr;
    btCollisionShape* btOuterShape = nullptr;  // scaled mesh wrapper, else == btShape
    btCollisionObject* standalone = nullptr;   // own object, when not a child of a body compound
    bool inWorld = false;
    bool inCompound = false;
    std::unique_ptr<TriangleMeshData> meshCopy;
    void* meshInterface = nullptr;
    btCapsuleShape* probeShape = nullptr;  // controllers: the capsule grown by the skin, for contacts
    btCollisionObject* probeObject = nullptr;
};

struct PhysBody {
    uint64_t id = 0;
    BodyKind kind = BodyKind::Dynamic;
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool enabled = true;
    bool alive = true;
    bool poseRefused = false;
    RigidbodyConstraints constraints = RigidbodyConstraints::None;
    Vector3 position;
    Quaternion rotation;
    Vector3 kinematicTargetPos;
    Quaternion kinematicTargetRot;
    bool hasKinematicTarget = false;
    Vector3 preStepVelocity;
    Vector3 centerOfMass;  // in the body object's frame
    void* user = nullptr;
    std::vector<PhysCollider*> colliders;

    btRigidBody* rb = nullptr;
    btCompoundShape* compound = nullptr;
    bool inWorld = false;
};

class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    LayerCollisionTable& layers() { return _layers; }
    const LayerCollisionTable& layers() const { return _layers; }
    // Call after changing the table so existing broadphase pairs follow it.
    void RefreshFilters();

    Vector3 gravity() const { return _gravity; }
    void SetGravity(const Vector3& g);

    // Whether queries hit triggers when asked with QueryTriggerInteraction::UseGlobal.
    bool queriesHitTriggers = true;

    // ----- colliders
    // A collider of zero or negative size, or with non-finite values, is kept but never enters the world
    // (logged); fixing its shape later brings it in.
    PhysCollider* CreateCollider(const ShapeDesc& shape, const Vector3& position, const Quaternion& rotation,
                                 const Vector3& scale, int layer, bool isTrigger, void* user = nullptr);
    void DestroyCollider(PhysCollider* c);
    // Puts a collider switched off (SetColliderEnabled false) back into the world at this pose, as a new
    // one would be placed: a pose set while it was out does not count as a move.
    void ResumeCollider(PhysCollider* c, const Vector3& position, const Quaternion& rotation, const Vector3& scale);
    // A pose change by code: the collider counts as moving from now on.
    void SetColliderPose(PhysCollider* c, const Vector3& position, const Quaternion& rotation, const Vector3& scale);
    void SetColliderShape(PhysCollider* c, const ShapeDesc& shape);
    void SetColliderEnabled(PhysCollider* c, bool enabled);
    void SetColliderTrigger(PhysCollider* c, bool isTrigger);
    void SetColliderLayer(PhysCollider* c, int layer);
    // Attach to a body (nullptr detaches); local pose is the collider object's pose in the body object's frame.
    void AttachCollider(PhysCollider* c, PhysBody* body, const Vector3& localPosition, const Quaternion& localRotation);
    // World-space axis-aligned bounds; false when the collider is not in the world.
    bool GetColliderBounds(const PhysCollider* c, Vector3& min, Vector3& max) const;

    // ----- the character capsule
    PhysCollider* CreateController(const ControllerSettings& s, const Vector3& position, const Quaternion& rotation,
                                   const Vector3& scale, int layer, void* user = nullptr);
    void SetControllerSettings(PhysCollider* c, const ControllerSettings& s);
    // Sweep-and-slide; `hits` is cleared and filled with the contacts met on the way. `dt` turns the
    // actual displacement into controllerVelocity.
    ControllerMoveResult MoveController(PhysCollider* c, const Vector3& displacement, float dt,
                                        std::vector<ControllerHitData>& hits);

    // ----- bodies
    PhysBody* CreateBody(BodyKind kind, float mass, const Vector3& position, const Quaternion& rotation, void* user = nullptr);
    void DestroyBody(PhysBody* b);  // colliders stay, detached
    void SetBodyKind(PhysBody* b, BodyKind kind);
    void SetBodyMass(PhysBody* b, float mass);
    void SetBodyDrag(PhysBody* b, float drag, float angularDrag);
    void SetBodyUseGravity(PhysBody* b, bool useGravity);
    void SetBodyConstraints(PhysBody* b, RigidbodyConstraints c);
    void SetBodyEnabled(PhysBody* b, bool enabled);
    void SetBodyCenterOfMass(PhysBody* b, const Vector3& local);
    Vector3 BodyPointVelocity(const PhysBody* b, const Vector3& worldPoint) const;
    // Teleport (dynamic) or immediate placement (kinematic).
    void SetBodyPose(PhysBody* b, const Vector3& position, const Quaternion& rotation);
    // Kinematic: reached during the next Step with the matching velocity. Dynamic: a teleport.
    void MoveBody(PhysBody* b, const Vector3& position, const Quaternion& rotation);
    Vector3 BodyVelocity(const PhysBody* b) const;
    Vector3 BodyAngularVelocity(const PhysBody* b) const;  // radians per second
    bool SetBodyVelocity(PhysBody* b, const Vector3& v);
    bool SetBodyAngularVelocity(PhysBody* b, const Vector3& w);
    bool AddForce(PhysBody* b, const Vector3& f, ForceMode mode);
    bool AddForceAtPosition(PhysBody* b, const Vector3& f, const Vector3& worldPoint, ForceMode mode);
    bool AddTorque(PhysBody* b, const Vector3& t, ForceMode mode);
    bool AddExplosionForce(PhysBody* b, float force, const Vector3& center, float radius, float upwardsModifier,
                           ForceMode mode);
    void Sleep(PhysBody* b);
    void WakeUp(PhysBody* b);
    bool IsSleeping(const PhysBody* b) const;

    // ----- simulation
    // Simulates one fixed step, writes body poses (read them from PhysBody::position/rotation), then
    // computes this step's trigger and collision events.
    void Step(float dt);
    const std::vector<TriggerEvent>& triggerEvents() const { return _triggerEvents; }
    const std::vector<CollisionEvent>& collisionEvents() const { return _collisionEvents; }
    const std::vector<ContactData>& contacts() const { return _contacts; }
    // Trigger pairs ended since the last Step by a collider that was disabled, destroyed or changed its
    // trigger flag (phase Exit). Cleared at each Step; the caller may take them sooner.
    std::vector<TriggerEvent>& droppedTriggerPairs() { return _droppedTriggers; }
    // Narrow-phase tests the last Step ran for trigger pairs (what triggers cost).
    int lastTriggerPairTests() const { return _triggerPairTests; }
    // Controllers the last Step carried with their supports or pushed out of overlaps, so a capsule that is
    // not moved this frame still rides its lift and yields to a closing door.
    const std::vector<CarriedController>& carriedControllers() const { return _carried; }
    // Bodies moved by the last Step (dynamic ones), for writing transforms back.
    const std::vector<PhysBody*>& movedBodies() const { return _movedBodies; }

    // ----- queries. maxDistance may be infinite. Results of the *All forms are sorted by distance, then id.
    bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                 QueryTriggerInteraction qti, WorldHit& hit) const;
    // Buffer forms return the number of hits written (at most buffer.size(), the nearest ones).
    int RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                   QueryTriggerInteraction qti, std::span<WorldHit> buffer) const;
    void RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                    QueryTriggerInteraction qti, std::vector<WorldHit>& out) const;

    // Shape casts. Single forms skip colliders the shape overlaps at its start; *All forms report them at
    // distance 0 with a contact point on the collider and the normal pointing out of it.
    // A distance of 0 makes the *All forms a pure overlap test.
    bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, float maxDistance, uint32_t layerMask,
                    QueryTriggerInteraction qti, WorldHit& hit) const;
    void SphereCastAll(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                       uint32_t layerMask, QueryTriggerInteraction qti, std::vector<WorldHit>& out) const;
    int SphereCastAll(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                      uint32_t layerMask, QueryTriggerInteraction qti, std::span<WorldHit> buffer) const;
    bool BoxCast(const Vector3& center, const Vector3& halfExtents, const Vector3& direction, const Quaternion& orientation,
                 float maxDistance, uint32_t layerMask, QueryTriggerInteraction qti, WorldHit& hit) const;
    void BoxCastAll(const Vector3& center, const Vector3& halfExtents, const Vector3& direction,
                    const Quaternion& orientation, float maxDistance, uint32_t layerMask, QueryTriggerInteraction qti,
                    std::vector<WorldHit>& out) const;
    int BoxCastAll(const Vector3& center, const Vector3& halfExtents, const Vector3& direction,
                   const Quaternion& orientation, float maxDistance, uint32_t layerMask, QueryTriggerInteraction qti,
                   std::span<WorldHit> buffer) const;
    // Capsule between the centres of its two end spheres.
    bool CapsuleCast(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                     float maxDistance, uint32_t layerMask, QueryTriggerInteraction qti, WorldHit& hit) const;
    void CapsuleCastAll(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                        float maxDistance, uint32_t layerMask, QueryTriggerInteraction qti,
                        std::vector<WorldHit>& out) const;
    int CapsuleCastAll(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                       float maxDistance, uint32_t layerMask, QueryTriggerInteraction qti,
                       std::span<WorldHit> buffer) const;

    // Overlaps, sorted by id.
    void OverlapSphere(const Vector3& center, float radius, uint32_t layerMask, QueryTriggerInteraction qti,
                       std::vector<PhysCollider*>& out) const;
    int OverlapSphere(const Vector3& center, float radius, uint32_t layerMask, QueryTriggerInteraction qti,
                      std::span<PhysCollider*> buffer) const;
    void OverlapBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& orientation, uint32_t layerMask,
                    QueryTriggerInteraction qti, std::vector<PhysCollider*>& out) const;
    int OverlapBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& orientation, uint32_t layerMask,
                   QueryTriggerInteraction qti, std::span<PhysCollider*> buffer) const;
    void OverlapCapsule(const Vector3& point1, const Vector3& point2, float radius, uint32_t layerMask,
                        QueryTriggerInteraction qti, std::vector<PhysCollider*>& out) const;
    int OverlapCapsule(const Vector3& point1, const Vector3& point2, float radius, uint32_t layerMask,
                       QueryTriggerInteraction qti, std::span<PhysCollider*> buffer) const;

    // Line list (pairs of points) outlining every collider in the world, for debug drawing.
    void DebugLines(std::vector<Vector3>& lines) const;

    size_t colliderCount() const { return _colliders.size(); }
    // Errors refused by the API since creation (NaN input, bad sizes); tests read it.
    int refusedInputCount() const { return _refused; }

    struct Impl;
    Impl& impl() { return *_impl; }

private:
    friend struct Impl;
    std::unique_ptr<Impl> _impl;
    LayerCollisionTable _layers;
    Vector3 _gravity{0, -9.81f, 0};
    std::vector<std::unique_ptr<PhysCollider>> _colliders;
    std::vector<std::unique_ptr<PhysBody>> _bodies;
    uint64_t _nextId = 1;
    int _refused = 0;
    bool _stepping = false;
    std::vector<TriggerEvent> _triggerEvents;
    std::vector<CollisionEvent> _collisionEvents;
    std::vector<ContactData> _contacts;
    std::vector<PhysBody*> _movedBodies;
    std::vector<TriggerEvent> _droppedTriggers;
    std::vector<CarriedController> _carried;
    int _triggerPairTests = 0;

    bool Refuse(const char* what, const std::string& detail);
    void BuildShape(PhysCollider* c);
    void FreeShape(PhysCollider* c);
    void Place(PhysCollider* c);
    void Unplace(PhysCollider* c);
    void RebuildBody(PhysBody* b);
    void UpdateStandaloneTransform(PhysCollider* c);
    void DropPairs(PhysCollider* c);
    void CarryControllers();
    void ComputeTriggers();
    void ComputeCollisions(float dt);
    void ApplyDrag(float dt);
};

}  // namespace bw
