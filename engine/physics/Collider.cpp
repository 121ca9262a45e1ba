// Collider components: their fields, and keeping their world records in step with them.
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsLog.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Rigidbody.h"

namespace bw {

namespace {

// Keeps each collider's fields in agreement with its record in the physics world. Setters, and
// syncs after direct field writes, build a fresh ShapeDesc, compare it with the copy last sent and
// push it only when it differs; trigger flag and layer are compared the same way. Until
// CreateRecord sets _rec, changes stay in the fields and are picked up when the record is made.
// Disabling suspends the collider, while DestroyRecord drops the record and clears what hung on
// it. ClosestPoint works from the shape last applied, whereas bounds asks the world.
bool SameShape(const ShapeDesc& a, const ShapeDesc& b) {
    return a.kind == b.kind && Vector3::ExactlyEquals(a.center, b.center) && Vector3::ExactlyEquals(a.size, b.size) &&
           a.radius == b.radius && a.height == b.height && a.direction == b.direction && a.mesh == b.mesh;
}

bool FiniteV(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Setters refuse what Bullet must never see; the error names the object.
bool CheckFinite(const Component& c, const char* what, bool ok) {
    // Only NaN and infinity are refused here. A finite but unusable size, such as a radius of -1,
    // passes and is reported once the record turns out not to be valid.
    if (!ok) physics_log::Error(std::string(what) + " on \"" + c.gameObject().path() + "\": non-finite value refused");
    return ok;
}

}  // namespace

// ---------------------------------------------------------------- Collider

void Collider::DescribeFields(FieldTable& t) { t.Public("isTrigger", &Collider::_isTrigger); }

Collider* Collider::FromRecord(const PhysCollider* rec) {
    // A record switched off stands for no collider, as one destroyed does: its pairs have ended.
    return rec && rec->alive && rec->enabled ? static_cast<Collider*>(rec->user) : nullptr;
}

// DestroyRecord returns at once when _rec is null, so this is harmless if the record has already
// been released.
Collider::~Collider() { DestroyRecord(); }

void Collider::OnEnable() {
    PhysicsSystem::Get().AddCollider(this);
}

void Collider::OnDisable() {
    // Instance may be null, so teardown must cope with having no physics system to tell.
    if (PhysicsSystem* s = PhysicsSystem::Instance()) s->SuspendCollider(this);
}

void Collider::OnDestroy() {
    if (PhysicsSystem* s = PhysicsSystem::Instance()) s->RemoveCollider(this);
}

void Collider::CreateRecord() {
    PhysicsSystem* s = PhysicsSystem::Instance();
    // The _rec test makes a second call a no-op, so one collider never owns two records.
    if (!s || _rec) return;
    Transform& t = transform();
    // The _applied copies hold the same values that are passed to the world below, so the next
    // sync finds nothing to push.
    _applied = DescribeShape();
    _appliedTrigger = _isTrigger;
    _appliedLayer = gameObject().layer();
    _rec = s->world().CreateCollider(_applied, t.position(), t.rotation(), t.lossyScale(), _appliedLayer, _isTrigger, this);
    // An invalid record is kept rather than dropped, because ShapeChanged needs it to try again
    // when the size is corrected.
    if (!_rec->valid) {
        // The world logged the bad size; say which object it was.
        physics_log::Error(std::string(GetTypeInfo().name) + " on \"" + gameObject().path() +
                           "\" has a zero, negative or invalid size and takes no part in physics");
    }
    s->AttachToBody(this);
}

void Collider::DestroyRecord() {
    if (!_rec) return;
    if (PhysicsSystem* s = PhysicsSystem::Instance()) {
        // The system forgets the collider while its record still exists; after the next call _rec
        // must not be used, and it is cleared below.
        s->ForgetSuspended(this);
        s->world().DestroyCollider(_rec);
    }
    _suspended = false;
    _rec = nullptr;
    _body = nullptr;
    _attachGeneration = 0;
}

void Collider::ShapeChanged() {
    if (!_rec) return;
    PhysicsSystem* s = PhysicsSystem::Instance();
    if (!s) return;
    ShapeDesc d = DescribeShape();
    // Comparison is exact, so setting a sphere's radius to 0.5 when 0.5 was already applied stops
    // here. Meshes compare by pointer: a new mesh object counts as a change even if its triangles
    // are the same.
    if (SameShape(d, _applied)) return;
    _applied = d;
    s->world().SetColliderShape(_rec, d);
    if (!_rec->valid)
        physics_log::Error(std::string(GetTypeInfo().name) + " on \"" + gameObject().path() +
                           "\" has a zero, negative or invalid size and takes no part in physics");
}

void Collider::SyncFromFields() {
    if (!_rec) return;
    PhysicsSystem* s = PhysicsSystem::Instance();
    if (!s) return;
    ShapeChanged();
    if (_isTrigger != _appliedTrigger) {
        _appliedTrigger = _isTrigger;
        s->world().SetColliderTrigger(_rec, _isTrigger);
        s->AttachToBody(this);
    }
    // The layer belongs to the game object, so no setter here sees it change; it has to be
    // compared on each sync.
    int layer = gameObject().layer();
    if (layer != _appliedLayer) {
        _appliedLayer = layer;
        s->world().SetColliderLayer(_rec, layer);
    }
}

void Collider::SetIsTrigger(bool value) {
    _isTrigger = value;
    // The full sync also pushes shape fields and a layer that were changed directly since the last
    // one.
    SyncFromFields();
}

Bounds Collider::bounds() const {
    Vector3 mn, mx;
    PhysicsSystem* s = PhysicsSystem::Instance();
    if (_rec && !_suspended && s && s->world().GetColliderBounds(_rec, mn, mx)) return Bounds::FromMinMax(mn, mx);
    return Bounds{transform().position(), Vector3()};
}

Rigidbody* Collider::attachedRigidbody() const { return _body.get(); }

Vector3 Collider::ClosestPoint(const Vector3& position) const {
    // Outside the world the query point comes back unchanged, which looks the same as the answer
    // for a point inside the collider.
    if (!_rec || _suspended) return position;
    const ShapeDesc& d = _applied;
    Transform& t = transform();
    Vector3 scale = t.lossyScale();
    // Undoes position and rotation but not scale, so the rest is worked out in world units along
    // the object's own axes.
    Vector3 local = Quaternion::Inverse(t.rotation()) * (position - t.position());
    // The centre takes the signed scale, so a mirrored object mirrors its offset, while extents
    // below use absolute values to stay positive.
    Vector3 c = Vector3::Scale(d.center, scale);
    Vector3 ab(std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z));
    Vector3 result = local;
    switch (d.kind) {
        case ShapeKind::Box: {
            // With size (1, 1, 1) and scale (2, 1, 1) the half extents are (1, 0.5, 0.5). For an
            // unrotated box centred at the origin, the point (3, 0, 0) clamps to (1, 0, 0).
            Vector3 h = Vector3::Scale(d.size, ab) * 0.5f;
            Vector3 q = local - c;
            result = c + Vector3(std::clamp(q.x, -h.x, h.x), std::clamp(q.y, -h.y, h.y), std::clamp(q.z, -h.z, h.z));
            break;
        }
        case ShapeKind::Sphere: {
            // A sphere stays round under uneven scale by taking the largest axis: radius 0.5 at
            // scale (1, 3, 2) gives 1.5.
            float r = d.radius * std::max({ab.x, ab.y, ab.z});
            Vector3 q = local - c;
            // Points within the radius keep the initial result, the point itself; this also avoids
            // normalizing a zero vector at the centre.
            if (q.magnitude() > r) result = c + q.normalized() * r;
            break;
        }
        case ShapeKind::Capsule: {
            int a = std::clamp(d.direction, 0, 2);
            // The radius scales with the larger of the two axes across the capsule, the height
            // with the axis along it. For direction 1, radius 0.5, height 2 and scale (1, 2, 3), r
            // is 1.5 and half is 2 * 2 * 0.5 - 1.5 = 0.5.
            float other = a == 0 ? std::max(ab.y, ab.z) : (a == 1 ? std::max(ab.x, ab.z) : std::max(ab.x, ab.y));
            float r = d.radius * other;
            // half is the distance from the centre to either end of the inner segment. When the
            // height is less than twice the radius it becomes 0 and the capsule acts as a sphere.
            float half = std::max(0.0f, d.height * ab[a] * 0.5f - r);
            Vector3 q = local - c;
            Vector3 axisPoint;
            // Finds the nearest point on the inner segment; what remains is the sphere case around
            // that point.
            axisPoint[a] = std::clamp(q[a], -half, half);
            Vector3 off = q - axisPoint;
            if (off.magnitude() > r) result = c + axisPoint + off.normalized() * r;
            break;
        }
        case ShapeKind::Mesh: return position;  // concave: no single answer worth computing here
    }
    // Scale was never removed, so only rotation and position are put back.
    return t.position() + t.rotation() * result;
}

// ---------------------------------------------------------------- shapes

void BoxCollider::DescribeFields(FieldTable& t) {
    t.Public("center", &BoxCollider::_center);
    t.Public("size", &BoxCollider::_size).Range(0, std::numeric_limits<double>::infinity());
}
ShapeDesc BoxCollider::DescribeShape() const {
    // Members that a box does not use keep their defaults, so SameShape can compare them all
    // without seeing false changes.
    ShapeDesc d;
    d.kind = ShapeKind::Box;
    d.center = _center;
    d.size = _size;
    return d;
}
void BoxCollider::SetCenter(const Vector3& c) {
    // Refusing before the assignment leaves the old value in both the field and the world; the
    // other checked setters follow the same order.
    if (!CheckFinite(*this, "BoxCollider.center", FiniteV(c))) return;
    _center = c;
    ShapeChanged();
}
void BoxCollider::SetSize(const Vector3& s) {
    if (!CheckFinite(*this, "BoxCollider.size", FiniteV(s))) return;
    _size = s;
    ShapeChanged();
}

void SphereCollider::DescribeFields(FieldTable& t) {
    t.Public("center", &SphereCollider::_center);
    t.Public("radius", &SphereCollider::_radius).Range(0, std::numeric_limits<double>::infinity());
}
ShapeDesc SphereCollider::DescribeShape() const {
    ShapeDesc d;
    d.kind = ShapeKind::Sphere;
    d.center = _center;
    d.radius = _radius;
    return d;
}
void SphereCollider::SetCenter(const Vector3& c) {
    if (!CheckFinite(*this, "SphereCollider.center", FiniteV(c))) return;
    _center = c;
    ShapeChanged();
}
void SphereCollider::SetRadius(float r) {
    if (!CheckFinite(*this, "SphereCollider.radius", std::isfinite(r))) return;
    _radius = r;
    ShapeChanged();
}

void CapsuleCollider::DescribeFields(FieldTable& t) {
    t.Public("center", &CapsuleCollider::_center);
    t.Public("radius", &CapsuleCollider::_radius).Range(0, std::numeric_limits<double>::infinity());
    t.Public("height", &CapsuleCollider::_height).Range(0, std::numeric_limits<double>::infinity());
    t.Public("direction", &CapsuleCollider::_direction);
}
ShapeDesc CapsuleCollider::DescribeShape() const {
    ShapeDesc d;
    d.kind = ShapeKind::Capsule;
    d.center = _center;
    d.radius = _radius;
    d.height = _height;
    // Clamped again here because the field table can write _direction without passing through
    // SetDirection.
    d.direction = std::clamp(_direction, 0, 2);
    return d;
}
void CapsuleCollider::SetCenter(const Vector3& c) {
    if (!CheckFinite(*this, "CapsuleCollider.center", FiniteV(c))) return;
    _center = c;
    ShapeChanged();
}
void CapsuleCollider::SetRadius(float r) {
    if (!CheckFinite(*this, "CapsuleCollider.radius", std::isfinite(r))) return;
    _radius = r;
    ShapeChanged();
}
void CapsuleCollider::SetHeight(float h) {
    if (!CheckFinite(*this, "CapsuleCollider.height", std::isfinite(h))) return;
    _height = h;
    ShapeChanged();
}
void CapsuleCollider::SetDirection(int d) {
    _direction = std::clamp(d, 0, 2);
    ShapeChanged();
}

void MeshCollider::DescribeFields(FieldTable& t) {
    t.Public("vertices", &MeshCollider::_vertices);
    t.Public("triangles", &MeshCollider::_triangles);
}

void MeshCollider::SetMesh(std::shared_ptr<const TriangleMeshData> mesh) {
    _mesh = std::move(mesh);
    _vertices.clear();
    _triangles.clear();
    // Zero counts match the emptied arrays, so DescribeShape does not rebuild and the mesh given
    // here stays in place.
    _builtVertexCount = _builtTriangleCount = 0;
    ShapeChanged();
}

void MeshCollider::SetTriangles(std::vector<Vector3> vertices, std::vector<int> triangles) {
    _vertices = std::move(vertices);
    _triangles = std::move(triangles);
    // Called directly because DescribeShape notices only changed counts: swapping 4 vertices and 6
    // indices for another 4 and 6 would otherwise go unseen.
    RebuildFromFields();
    ShapeChanged();
}

void MeshCollider::RebuildFromFields() {
    _builtVertexCount = _vertices.size();
    _builtTriangleCount = _triangles.size();
    if (_vertices.empty() && _triangles.empty()) return;
    // A new object each time gives ShapeChanged a different pointer to notice, and leaves the old
    // mesh untouched for whoever still shares it.
    auto m = std::make_shared<TriangleMeshData>();
    m->vertices = _vertices;
    m->indices.reserve(_triangles.size());
    for (int i : _triangles) m->indices.push_back(i < 0 ? uint32_t(0xffffffffu) : uint32_t(i));  // refused later
    _mesh = std::move(m);
}

// Although const, this may replace _mesh and the built counts when the array sizes have changed.
ShapeDesc MeshCollider::DescribeShape() const {
    // Scene files fill the arrays directly; build the mesh the first time they are seen.
    if ((_vertices.size() != _builtVertexCount || _triangles.size() != _builtTriangleCount))
        const_cast<MeshCollider*>(this)->RebuildFromFields();
    ShapeDesc d;
    d.kind = ShapeKind::Mesh;
    d.mesh = _mesh;
    return d;
}

// ---------------------------------------------------------------- records

Transform* Collision::transform() const {
    // The reference may yield no object, so callers must be ready for a null transform.
    GameObject* go = gameObject.get();
    return go ? &go->transform() : nullptr;
}

Transform* ControllerColliderHit::transform() const {
    GameObject* go = gameObject.get();
    return go ? &go->transform() : nullptr;
}

}  // namespace bw
