// Reusable inactive objects: the component pool the game uses, the general object pool, and a list of positions.
#pragma once
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector3.h"

namespace bw {

// Copies of one template component, made inactive up front. The pool never activates what it hands out: the
// caller does, and an object is free again as soon as it is inactive. Grows by one when all are busy.
template <class T>
class ComponentObjectPool {
public:
    ComponentObjectPool() = default;
    ComponentObjectPool(T* templateObject, Transform* parent, int initialSize)
        : _template(templateObject), _parent(parent) {
        if (!templateObject) {
            Debug::LogError("ComponentObjectPool<{0}>: no template; the pool stays empty", T::kTypeName);
            return;
        }
        _size = initialSize > 0 ? initialSize : 0;
        _pool.reserve(size_t(_size));
        for (int i = 0; i < _size; ++i) _pool.push_back(MakeCopy());
    }

    // The first inactive entry from the last one handed out on, or a new copy when every entry is active.
    T* GetPooledObject() {
        if (!_template) return nullptr;
        for (int i = 0; i < _size; ++i) {
            Ref<T>& entry = _pool[size_t(_nextIndexToTry)];
            // A copy destroyed by someone else (its scene went away) is replaced instead of handed out dead.
            if (!entry) entry = MakeCopy();
            if (T* t = entry.get(); t && !t->gameObject().activeSelf()) return t;
            _nextIndexToTry = (_nextIndexToTry + 1) % _size;
        }
        Ref<T> grown = MakeCopy();
        if (!grown) return nullptr;
        _pool.push_back(grown);
        ++_size;
        return grown.get();
    }

    void DisableAllObjects() {
        for (Ref<T>& entry : _pool)
            if (T* t = entry.get(); t && t->gameObject().activeSelf()) t->gameObject().SetActive(false);
    }

    const std::vector<Ref<T>>& Pool() const { return _pool; }
    int Size() const { return _size; }

private:
    Ref<T> MakeCopy() {
        T* original = _template.get();
        if (!original) return {};
        GameObject* copy = Object::Instantiate(original->gameObject(), _parent.get());
        if (!copy) return {};
        copy->SetActive(false);
        return Ref<T>(copy->GetComponent<T>());
    }

    Ref<T> _template;
    Ref<Transform> _parent;
    std::vector<Ref<T>> _pool;
    int _size = 0;
    int _nextIndexToTry = 0;
};

// A pool over several templates, copied round-robin; it can double its capacity when allowed to grow.
class ObjectPool {
public:
    // A null template is ignored.
    void AddObjectToPool(GameObject* object);
    // Ignored when size <= 0 or there is no parent, or when no live template is left.
    void Init(int initialPoolSizeIn, bool canGrowIn, Transform* parentIn);
    // An inactive copy, searched from just after the last one found; a new copy when allowed to grow; else null.
    GameObject* GetPooledObject();
    void DisableAllObjects();

    // The created copies, in order.
    const std::vector<Ref<GameObject>>& Pool() const { return _pool; }
    int Capacity() const { return int(_pool.capacity()); }

private:
    GameObject* CreateCopy(int templateIndex);

    int _initialPoolSize = 16;
    bool _canGrow = false;
    std::vector<Ref<GameObject>> _pooledObjects;
    Ref<Transform> _parent;
    int _lastFoundIndex = 0;
    int _lastGrowIndex = 0;
    int _lastFreeIndex = 0;
    std::vector<Ref<GameObject>> _pool;
};

// The way points of a scripted walk, editable as a list.
class ReorderablePositionList {
public:
    std::vector<Vector3> positions;

    int Length() const { return int(positions.size()); }
    // Out of range: an authoring error, logged; reading gives the zero vector and writing does nothing.
    Vector3 operator[](int index) const;
    void Set(int index, const Vector3& position);
    void Add(const Vector3& position) { positions.push_back(position); }
    void RemoveAt(int index);
    void Clear() { positions.clear(); }

    static void DescribeFields(FieldTable& t) { t.Public("positions", &ReorderablePositionList::positions); }
};

}  // namespace bw
