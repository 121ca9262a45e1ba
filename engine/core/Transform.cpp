// Transform: cached world poses, hierarchy changes and the point/direction conversions.
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneInternal.h"

namespace bw {

namespace {
// Stores poses in the parent's space and works out world poses only when they are read. Local
// setters store a value and call MarkDirty, which flags the subtree; world getters call
// UpdateWorld, which rebuilds the cache from the ancestors down. World setters convert into the
// parent's space and end in the local setters, so they dirty the subtree the same way. SetParent
// relinks the hierarchy and keeps the scene's root list, the scene handle and the active state in
// step with it.
Transform::ChangeListener g_changeListener = nullptr;
}

void Transform::SetChangeListener(ChangeListener listener) { g_changeListener = listener; }

void Transform::NotifyWatchers() {
    if (_watchers > 0 && g_changeListener) g_changeListener(*this);
}

void Transform::MarkDirty() {
    // A dirty transform always has dirty descendants, so the walk can stop at the first dirty one.
    if (_dirty) return;
    // Set before notifying, so a listener that reads the pose during the call gets a rebuilt one,
    // not the old cache.
    _dirty = true;
    NotifyWatchers();
    for (Transform* c : _children) c->MarkDirty();
}

void Transform::UpdateWorld() const {
    if (!_dirty) return;
    Matrix4x4 local = Matrix4x4::TRS(_localPosition, _localRotation, _localScale);
    if (_parent) {
        // The parent must be current before its matrix is used. The recursion cleans the whole
        // ancestor chain, so a clean transform never sits under a dirty one.
        _parent->UpdateWorld();
        _world = _parent->_world * local;
        // Rotation is cached apart from the matrix, so scale never has to be taken out of it
        // again.
        _worldRotation = _parent->_worldRotation * _localRotation;
    } else {
        _world = local;
        _worldRotation = _localRotation;
    }
    _dirty = false;
}

const Matrix4x4& Transform::localToWorldMatrix() const {
    UpdateWorld();
    return _world;
}

Vector3 Transform::position() const {
    UpdateWorld();
    return Vector3(_world.m[12], _world.m[13], _world.m[14]);
}

void Transform::SetPosition(const Vector3& p) {
    // A root has no parent space, so its world position is its local position.
    SetLocalPosition(_parent ? _parent->InverseTransformPoint(p) : p);
}

Quaternion Transform::rotation() const {
    UpdateWorld();
    return _worldRotation;
}

void Transform::SetRotation(const Quaternion& q) {
    // World rotation is parent * local, so local is Inverse(parent) * world.
    SetLocalRotation(_parent ? Quaternion::Inverse(_parent->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    SetPosition(p);
    SetRotation(q);
}

void Transform::SetLocalPosition(const Vector3& p) {
    _localPosition = p;
    MarkDirty();
}

void Transform::SetLocalRotation(const Quaternion& q) {
    // Normalised on each write, so the products built by repeated Rotate calls do not drift away
    // from unit length.
    _localRotation = Quaternion::Normalize(q);
    MarkDirty();
}

void Transform::SetLocalScale(const Vector3& s) {
    _localScale = s;
    MarkDirty();
}

Vector3 Transform::lossyScale() const {
    Vector3 s = _localScale;
    // Multiplies scales axis by axis and ignores rotation: (1, 2, 1) under (2, 2, 2) gives (2, 4,
    // 2). Under a rotated parent with uneven scale this is only an approximation.
    for (const Transform* p = _parent; p; p = p->_parent) s = Vector3::Scale(s, p->_localScale);
    return s;
}

void Transform::SetForward(const Vector3& v) {
    // The limit is on the squared length, so vectors shorter than about 1e-6 count as having no
    // direction.
    if (v.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(v, Vector3::up()));
}

void Transform::SetUp(const Vector3& v) {
    if (v.sqrMagnitude() < 1e-12f) return;
    // Built from up and v alone, so the former rotation, including any twist about v, is replaced.
    SetRotation(Quaternion::FromToRotation(Vector3::up(), v));
}

void Transform::SetRight(const Vector3& v) {
    if (v.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::FromToRotation(Vector3::right(), v));
}

Vector3 Transform::TransformPoint(const Vector3& p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    return localToWorldMatrix().inverse().MultiplyPoint3x4(p);
}

Vector3 Transform::TransformVector(const Vector3& v) const { return localToWorldMatrix().MultiplyVector(v); }

Vector3 Transform::InverseTransformVector(const Vector3& v) const {
    return localToWorldMatrix().inverse().MultiplyVector(v);
}

void Transform::Rotate(const Vector3& euler, Space relativeTo) {
    Quaternion e = Quaternion::Euler(euler);
    // Multiplying the local rotation on the right does the same to the world rotation, so the
    // parent's pose need not be read.
    if (relativeTo == Space::Self) SetLocalRotation(_localRotation * e);
    else SetRotation(e * rotation());
}

void Transform::Rotate(const Vector3& axis, float angle, Space relativeTo) {
    if (relativeTo == Space::Self) SetLocalRotation(_localRotation * Quaternion::AngleAxis(angle, axis));
    else SetRotation(Quaternion::AngleAxis(angle, axis) * rotation());
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float angle) {
    Quaternion q = Quaternion::AngleAxis(angle, axis);
    Vector3 p = position();
    // Turns the arm from the pivot to the object, then adds the pivot back. With pivot (1, 0, 0),
    // position (2, 0, 0) and 180 degrees about up, the arm (1, 0, 0) becomes (-1, 0, 0) and the
    // object lands on the origin.
    SetPosition(point + q * (p - point));
    SetRotation(q * rotation());
}

void Transform::Translate(const Vector3& v, Space relativeTo) {
    if (relativeTo == Space::Self) SetPosition(position() + rotation() * v);
    else SetPosition(position() + v);
}

void Transform::LookAt(const Vector3& worldPosition, const Vector3& worldUp) {
    Vector3 d = worldPosition - position();
    if (d.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(d, worldUp));
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->_parent) t = t->_parent;
    return *t;
}

bool Transform::IsChildOf(const Transform& other) const {
    // Starts at this transform, so it counts as a child of itself; SetParent relies on that to
    // refuse parenting an object to itself.
    for (const Transform* t = this; t; t = t->_parent)
        if (t == &other) return true;
    return false;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == _parent) return;
    if (parent && parent->IsChildOf(*this)) {
        Debug::LogErrorWithContext(gameObject().path(), "Cannot parent an object under its own descendant");
        return;
    }
    // Read before any link changes, because these getters follow _parent.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    GameObject& go = gameObject();

    if (_parent) {
        auto& siblings = _parent->_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    } else {
        detail::SceneRemoveRoot(go._sceneHandle, &go);
    }
    int formerScene = go._sceneHandle;
    // A child's own handle is 0, so its scene is asked of the old parent, before _parent is
    // overwritten.
    if (_parent) formerScene = _parent->gameObject().scene().handle();

    _parent = parent;
    if (parent) {
        parent->_children.push_back(this);
        go._sceneHandle = 0;
    } else {
        // Detaching keeps the scene of the former root.
        go._sceneHandle = formerScene;
        detail::SceneAddRoot(formerScene, &go);
    }
    // Keeps MarkDirty from returning early: the new parent affects the whole subtree.
    _dirty = false;
    MarkDirty();
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        Vector3 ps = parent ? parent->lossyScale() : Vector3::one();
        // A world scale of 4 under a parent scale of 2 gives a local 2. Where the parent's scale
        // is nearly zero the world value is kept, which avoids a division by zero.
        auto safeDiv = [](float a, float b) { return std::abs(b) > 1e-12f ? a / b : a; };
        SetLocalScale(Vector3(safeDiv(ws.x, ps.x), safeDiv(ws.y, ps.y), safeDiv(ws.z, ps.z)));
    }
    // A root has nothing above it that could switch it off, so it counts as having an active
    // parent.
    bool parentActive = parent ? parent->gameObject().activeInHierarchy() : true;
    go.SetActiveInHierarchyRecursive(parentActive);
}

int Transform::GetSiblingIndex() const {
    if (!_parent) return detail::SceneRootIndex(gameObject()._sceneHandle, &gameObject());
    auto& s = _parent->_children;
    return int(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!_parent) {
        detail::SceneSetRootIndex(gameObject()._sceneHandle, &gameObject(), index);
        return;
    }
    auto& s = _parent->_children;
    // Removed first, so the index counts positions among the other siblings: moving A to 1 in A,
    // B, C gives B, A, C. The clamp turns the huge index of SetAsLastSibling into the end.
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    index = std::clamp(index, 0, int(s.size()));
    s.insert(s.begin() + index, this);
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty() && cur) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        // The first child with the name wins and there is no backtracking: if two children are
        // called A, "A/B" searches only the first.
        for (Transform* c : cur->_children)
            if (c->gameObject().name() == part) {
                next = c;
                break;
            }
        cur = next;
        if (slash == std::string_view::npos) break;
        path = path.substr(slash + 1);
    }
    // cur is still this only when the path was empty, which finds nothing.
    return const_cast<Transform*>(cur == this ? nullptr : cur);
}

// SetParent erases the child from _children, which ends the loop and would invalidate an iterator
// over the list.
void Transform::DetachChildren() {
    while (!_children.empty()) _children.back()->SetParent(nullptr, true);
}

}  // namespace bw
