// Collider components (box, sphere, capsule, static mesh) and the records handed to contact hooks.
//
// Notification policy (what OnTrigger*/OnCollision* hooks receive):
// - Trigger pairs: an enabled trigger collider and an enabled solid collider whose layers collide in
//   content/physics.json, unless both are static (no rigidbody, never moved, not a character controller).
//   A trigger without a rigidbody counts as static here even when code moves it: a volume notices what
//   moves through it, not the walls it was placed among. Trigger-trigger pairs are not reported. A pair
//   begins when the shapes overlap by more than a millimetre and lasts while they touch, so a volume
//   resting flush on a floor is steadily out. Enter, Stay and Exit come at most once per collider pair per
//   physics step; a teleport shows as Exit and Enter on the next step.
// - Collision pairs: dynamic bodies against anything solid; the character controller and kinematic
//   bodies against static and kinematic geometry (within the controller's skin width).
// - Hooks go to every component of the collider's object (whatever its enabled flag, as long as the
//   object is active), and also to the attached rigidbody's object when the collider sits on a child.
//   Triggers are dispatched before collisions.
// - Disabling a collider, deactivating its object or destroying it removes it from queries and contacts at
//   once, and ends its trigger pairs there and then: the other side of each pair (the live side) gets
//   OnTriggerExit with this collider, inside the call that disabled, deactivated or destroyed it (for
//   Object::Destroy, when the object actually goes at the end of the frame). The side that went hears
//   nothing, so a lift that switches off its own volume keeps its rider, and a zone volume counting enters
//   minus exits stays right. Enabling it again while it overlaps gives a fresh Enter on the next step.
//   Collision pairs still end silently.
// - Layer, enabled and pose changes are seen by the next query (see Physics.h).
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/math/Bounds.h"
#include "engine/physics/PhysicsWorld.h"

namespace bw {

class Rigidbody;
class CharacterController;

class Collider : public Behaviour {
    BW_COMPONENT(Collider, Behaviour)
public:
    bool isTrigger() const { return _isTrigger; }
    void SetIsTrigger(bool value);
    // World-space box around the collider; empty (zero size at the object) when not in the world.
    Bounds bounds() const;
    // The rigidbody it moves with: its own object's, else the nearest ancestor's.
    Rigidbody* attachedRigidbody() const;
    // The nearest point of the collider to `position` (the point itself when inside), for convex shapes.
    Vector3 ClosestPoint(const Vector3& position) const;

    static void DescribeFields(FieldTable& t);

    // ---- used by the physics module ----
    // None while switched off, as for a collider that never was in the world.
    PhysCollider* physCollider() const { return _suspended ? nullptr : _rec; }
    static Collider* FromRecord(const PhysCollider* rec);
    virtual ShapeDesc DescribeShape() const = 0;
    // Applies field values written directly (scene loading, JSON overwrite) since the last sync.
    void SyncFromFields();
    ~Collider() override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    // Called after any shape field changed through a setter.
    void ShapeChanged();
    virtual void CreateRecord();
    void DestroyRecord();

    bool _isTrigger = false;
    PhysCollider* _rec = nullptr;
    ShapeDesc _applied;
    bool _appliedTrigger = false;
    int _appliedLayer = 0;
    Ref<Rigidbody> _body;
    // Where the rigidbody was last looked up; the lookup walks the hierarchy, so it is redone only when
    // the parent, the root or the set of rigidbodies changed.
    Transform* _attachParent = nullptr;
    Transform* _attachRoot = nullptr;
    uint64_t _attachGeneration = 0;
    bool _queued = false;    // on the physics system's list of changed colliders
    bool _suspended = false;  // switched off: the record is kept out of the world
    bool _watching = false;  // counted in its transform's watchers

    friend class PhysicsSystem;
};

class BoxCollider final : public Collider {
    BW_COMPONENT(BoxCollider, Collider)
public:
    Vector3 center() const { return _center; }
    void SetCenter(const Vector3& c);
    Vector3 size() const { return _size; }
    void SetSize(const Vector3& s);
    static void DescribeFields(FieldTable& t);
    ShapeDesc DescribeShape() const override;

private:
    Vector3 _center;
    Vector3 _size{1, 1, 1};
};

class SphereCollider final : public Collider {
    BW_COMPONENT(SphereCollider, Collider)
public:
    Vector3 center() const { return _center; }
    void SetCenter(const Vector3& c);
    float radius() const { return _radius; }
    void SetRadius(float r);
    static void DescribeFields(FieldTable& t);
    ShapeDesc DescribeShape() const override;

private:
    Vector3 _center;
    float _radius = 0.5f;
};

class CapsuleCollider final : public Collider {
    BW_COMPONENT(CapsuleCollider, Collider)
public:
    Vector3 center() const { return _center; }
    void SetCenter(const Vector3& c);
    float radius() const { return _radius; }
    void SetRadius(float r);
    float height() const { return _height; }
    void SetHeight(float h);
    // 0 = x, 1 = y, 2 = z.
    int direction() const { return _direction; }
    void SetDirection(int d);
    static void DescribeFields(FieldTable& t);
    ShapeDesc DescribeShape() const override;

private:
    Vector3 _center;
    float _radius = 0.5f;
    float _height = 2.0f;
    int _direction = 1;
};

// Static triangle mesh (floors, walls). Triangles come from code, or from the scene fields `vertices`
// and `triangles` (three indices each, clockwise seen from the side that blocks).
// On a dynamic rigidbody it is not simulated (only convex shapes are); it stays a static collider.
class MeshCollider final : public Collider {
    BW_COMPONENT(MeshCollider, Collider)
public:
    void SetMesh(std::shared_ptr<const TriangleMeshData> mesh);
    void SetTriangles(std::vector<Vector3> vertices, std::vector<int> triangles);
    std::shared_ptr<const TriangleMeshData> mesh() const { return _mesh; }
    static void DescribeFields(FieldTable& t);
    ShapeDesc DescribeShape() const override;

private:
    void RebuildFromFields();
    std::shared_ptr<const TriangleMeshData> _mesh;
    std::vector<Vector3> _vertices;
    std::vector<int> _triangles;
    size_t _builtVertexCount = 0, _builtTriangleCount = 0;
};

struct ContactPoint {
    Vector3 point;
    Vector3 normal;  // points away from the other collider, toward this one
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
    float separation = 0;
};

// What OnCollisionEnter/Stay/Exit receive. Valid for the duration of the call.
class Collision {
public:
    Ref<Collider> collider;      // the other collider
    Ref<Rigidbody> rigidbody;    // its rigidbody, if any
    Ref<GameObject> gameObject;  // its object
    Transform* transform() const;
    std::span<const ContactPoint> contacts;  // empty on Exit
    int contactCount() const { return int(contacts.size()); }
    const ContactPoint& GetContact(int i) const { return contacts[size_t(i)]; }
    Vector3 relativeVelocity;  // the other's velocity minus this one's, before the step's solving
};

// What OnControllerColliderHit receives, during CharacterController::Move.
class ControllerColliderHit {
public:
    Ref<CharacterController> controller;
    Ref<Collider> collider;
    Ref<Rigidbody> rigidbody;
    Ref<GameObject> gameObject;
    Transform* transform() const;
    Vector3 point;
    Vector3 normal;
    Vector3 moveDirection;
    float moveLength = 0;
};

}  // namespace bw
