// Physics: the static query API (rays, shape casts, overlaps) and world settings for game code.
//
// Every query takes a layer mask (1 << layer) and a QueryTriggerInteraction; UseGlobal follows
// Physics::queriesHitTriggers(), true by default, so triggers are hit unless asked otherwise.
// Disabled colliders and colliders of inactive objects are never hit. A ray starting inside a collider
// does not hit that collider. maxDistance may be Mathf::Infinity.
// The *All forms return hits sorted by distance, then by a stable per-collider id; the NonAlloc forms
// write into the caller's buffer (the nearest hits when it is too small) and allocate nothing.
// Single shape casts skip colliders the shape overlaps at its start; the *All and NonAlloc forms report
// them at distance 0 with a contact point on the collider, and a cast of distance 0 is a pure overlap.
// Queries see the poses, layers and enabled flags of this moment: each one first pushes the transforms
// and layers that changed since the last sync (a short list, so it costs little). Kinematic rigidbodies
// are the exception: they reach a new pose during the next physics step, with the matching velocity.
#pragma once

#include <limits>
#include <span>
#include <vector>

#include "engine/core/Layers.h"
#include "engine/core/Ref.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"
#include "engine/physics/PhysicsWorld.h"

namespace bw {

class Collider;
class Rigidbody;
class Transform;

struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0;
    Ref<Collider> collider;
    Ref<Rigidbody> rigidbody;
    Transform* transform() const;
};

class Physics {
public:
    static constexpr int IgnoreRaycastLayer = 1 << 2;
    static constexpr int DefaultRaycastLayers = ~IgnoreRaycastLayer;
    static constexpr int AllLayers = -1;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    static Vector3 gravity();
    static void SetGravity(const Vector3& g);
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool value);
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    // Pushes transform and layer changes made since the last sync into the world now (queries do it
    // themselves; this is for code that reads the world another way).
    static void SyncTransforms();

    using QTI = QueryTriggerInteraction;

    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Infinity,
                        int layerMask = DefaultRaycastLayers, QTI qti = QTI::UseGlobal);
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance = Infinity,
                        int layerMask = DefaultRaycastLayers, QTI qti = QTI::UseGlobal);
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Infinity,
                        int layerMask = DefaultRaycastLayers, QTI qti = QTI::UseGlobal);
    static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                              float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                                              QTI qti = QTI::UseGlobal);
    static int RaycastNonAlloc(const Vector3& origin, const Vector3& direction, std::span<RaycastHit> results,
                               float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                               QTI qti = QTI::UseGlobal);

    static bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                           float maxDistance = Infinity, int layerMask = DefaultRaycastLayers, QTI qti = QTI::UseGlobal);
    static std::vector<RaycastHit> SphereCastAll(const Vector3& origin, float radius, const Vector3& direction,
                                                 float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                                                 QTI qti = QTI::UseGlobal);
    static int SphereCastNonAlloc(const Vector3& origin, float radius, const Vector3& direction,
                                  std::span<RaycastHit> results, float maxDistance = Infinity,
                                  int layerMask = DefaultRaycastLayers, QTI qti = QTI::UseGlobal);

    static bool BoxCast(const Vector3& center, const Vector3& halfExtents, const Vector3& direction, RaycastHit& hit,
                        const Quaternion& orientation = Quaternion::identity(), float maxDistance = Infinity,
                        int layerMask = DefaultRaycastLayers, QTI qti = QTI::UseGlobal);
    static std::vector<RaycastHit> BoxCastAll(const Vector3& center, const Vector3& halfExtents, const Vector3& direction,
                                              const Quaternion& orientation = Quaternion::identity(),
                                              float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                                              QTI qti = QTI::UseGlobal);
    static int BoxCastNonAlloc(const Vector3& center, const Vector3& halfExtents, const Vector3& direction,
                               std::span<RaycastHit> results, const Quaternion& orientation = Quaternion::identity(),
                               float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                               QTI qti = QTI::UseGlobal);

    // The capsule between the centres of its end spheres, point1 and point2.
    static bool CapsuleCast(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                            RaycastHit& hit, float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                            QTI qti = QTI::UseGlobal);
    static std::vector<RaycastHit> CapsuleCastAll(const Vector3& point1, const Vector3& point2, float radius,
                                                  const Vector3& direction, float maxDistance = Infinity,
                                                  int layerMask = DefaultRaycastLayers, QTI qti = QTI::UseGlobal);
    static int CapsuleCastNonAlloc(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                                   std::span<RaycastHit> results, float maxDistance = Infinity,
                                   int layerMask = DefaultRaycastLayers, QTI qti = QTI::UseGlobal);

    // Overlaps: sorted by the stable collider id.
    static std::vector<Collider*> OverlapSphere(const Vector3& position, float radius, int layerMask = AllLayers,
                                                QTI qti = QTI::UseGlobal);
    static int OverlapSphereNonAlloc(const Vector3& position, float radius, std::span<Collider*> results,
                                     int layerMask = AllLayers, QTI qti = QTI::UseGlobal);
    static std::vector<Collider*> OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                             const Quaternion& orientation = Quaternion::identity(),
                                             int layerMask = AllLayers, QTI qti = QTI::UseGlobal);
    static int OverlapBoxNonAlloc(const Vector3& center, const Vector3& halfExtents, std::span<Collider*> results,
                                  const Quaternion& orientation = Quaternion::identity(), int layerMask = AllLayers,
                                  QTI qti = QTI::UseGlobal);
    static std::vector<Collider*> OverlapCapsule(const Vector3& point0, const Vector3& point1, float radius,
                                                 int layerMask = AllLayers, QTI qti = QTI::UseGlobal);
    static int OverlapCapsuleNonAlloc(const Vector3& point0, const Vector3& point1, float radius,
                                      std::span<Collider*> results, int layerMask = AllLayers, QTI qti = QTI::UseGlobal);

    // Line pairs outlining every collider, for the renderer's debug view.
    static void DebugLines(std::vector<Vector3>& lines);
};

}  // namespace bw
