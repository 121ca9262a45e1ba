// Transform: the position, rotation and scale of an object in its parent's space, and the hierarchy.
#pragma once
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace bw {

enum class Space { World, Self };

class Transform final : public Component {
    BW_COMPONENT(Transform, Component)
public:
    Vector3 position() const;
    void SetPosition(const Vector3& p);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& q);
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);

    const Vector3& localPosition() const { return _localPosition; }
    void SetLocalPosition(const Vector3& p);
    const Quaternion& localRotation() const { return _localRotation; }
    void SetLocalRotation(const Quaternion& q);
    const Vector3& localScale() const { return _localScale; }
    void SetLocalScale(const Vector3& s);
    Vector3 lossyScale() const;

    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }
    Vector3 localEulerAngles() const { return _localRotation.eulerAngles(); }
    void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Quaternion::Euler(e)); }

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    // rotation = LookRotation(v, up); a zero vector leaves the rotation unchanged.
    void SetForward(const Vector3& v);
    void SetUp(const Vector3& v);
    void SetRight(const Vector3& v);

    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return Quaternion::Inverse(rotation()) * d; }
    Vector3 TransformVector(const Vector3& v) const;
    Vector3 InverseTransformVector(const Vector3& v) const;
    const Matrix4x4& localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

    // Self: rot = rot * Euler(e). World: rot = Euler(e) * rot.
    void Rotate(const Vector3& euler, Space relativeTo = Space::Self);
    void Rotate(const Vector3& axis, float angle, Space relativeTo = Space::Self);
    void RotateAround(const Vector3& point, const Vector3& axis, float angle);
    // Self: position += rotation * v (not scaled).
    void Translate(const Vector3& v, Space relativeTo = Space::Self);
    void LookAt(const Vector3& worldPosition, const Vector3& worldUp = Vector3::up());
    void LookAt(const Transform& target, const Vector3& worldUp = Vector3::up()) { LookAt(target.position(), worldUp); }

    Transform* parent() const { return _parent; }
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform& root();
    int childCount() const { return int(_children.size()); }
    Transform* GetChild(int i) const { return (i >= 0 && i < childCount()) ? _children[i] : nullptr; }
    const std::vector<Transform*>& children() const { return _children; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    // A child by name, or a path "A/B/C" relative to this transform.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& other) const;
    void DetachChildren();

    // One process-wide listener (the physics system) hears when a watched transform's world pose may
    // have changed, and when its object's layer changes, so it can keep a list of what to refresh instead
    // of comparing every pose. It hears the clean-to-dirty edge only: it must read position() or
    // rotation() of a transform it heard before it can hear that transform again.
    using ChangeListener = void (*)(Transform&);
    static void SetChangeListener(ChangeListener listener);
    // Counted: each watcher adds one and removes one.
    void Watch(bool on) { _watchers += on ? 1 : (_watchers > 0 ? -1 : 0); }
    bool watched() const { return _watchers > 0; }
    void NotifyWatchers();

private:
    friend class GameObject;
    friend class Engine;
    void MarkDirty();
    void UpdateWorld() const;

    Vector3 _localPosition;
    Quaternion _localRotation;
    Vector3 _localScale = Vector3::one();
    Transform* _parent = nullptr;
    std::vector<Transform*> _children;

    mutable bool _dirty = true;
    int _watchers = 0;
    mutable Matrix4x4 _world;
    mutable Quaternion _worldRotation;
};

}  // namespace bw

#include "engine/core/GameObject.h"
