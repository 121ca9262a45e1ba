// Reusable inactive objects: the general object pool and the list of positions.
#include "game/core/ObjectPool.h"

#include <algorithm>

namespace bw {

// Keeps inactive copies of template objects for reuse, and holds a bounds-checked list of
// positions. Templates must be added before Init, which drops the dead ones and copies the rest in
// turn until the pool has its starting size. GetPooledObject then looks for an inactive copy and,
// if growth is allowed, makes one more when none is free. Being inactive is the only mark of a
// free copy, so the caller has to activate what it gets.
void ObjectPool::AddObjectToPool(GameObject* object) {
    if (object) _pooledObjects.push_back(object);
}

// The index must lie within _pooledObjects; it is not checked here. Null means that the template
// is gone or the instantiation failed, and callers then add nothing to the pool.
GameObject* ObjectPool::CreateCopy(int templateIndex) {
    GameObject* original = _pooledObjects[size_t(templateIndex)].get();
    if (!original) return nullptr;
    GameObject* copy = Object::Instantiate(*original, _parent.get());
    if (!copy) return nullptr;
    // A copy left active would count as busy from the start.
    copy->SetActive(false);
    copy->transform().SetLocalPosition(Vector3::zero());
    return copy;
}

void ObjectPool::Init(int initialPoolSizeIn, bool canGrowIn, Transform* parentIn) {
    if (initialPoolSizeIn <= 0 || !parentIn) return;
    _initialPoolSize = initialPoolSizeIn;
    _canGrow = canGrowIn;
    _parent = parentIn;
    _pooledObjects.erase(std::remove_if(_pooledObjects.begin(), _pooledObjects.end(),
                                        [](const Ref<GameObject>& t) { return !t; }),
                         _pooledObjects.end());
    if (_pooledObjects.empty()) return;
    const int templates = int(_pooledObjects.size());
    _pool.reserve(size_t(_canGrow ? 2 * _initialPoolSize : _initialPoolSize));
    // With 3 templates and a size of 5 the copies come from templates 0, 1, 2, 0, 1.
    for (int i = 0; i < _initialPoolSize; ++i) {
        if (GameObject* copy = CreateCopy(i % templates)) {
            _pool.push_back(copy);
            ++_lastFreeIndex;
        }
    }
    // Growth carries on the rotation: 5 % 3 = 2, the template that would have come next.
    _lastGrowIndex = _initialPoolSize % templates;
}

GameObject* ObjectPool::GetPooledObject() {
    auto freeAt = [this](int i) {
        GameObject* go = _pool[size_t(i)].get();
        return go && !go->activeInHierarchy() ? go : nullptr;
    };
    // The search runs from start to the end, then wraps to the entries before start, so each entry
    // is tested at most once per call.
    const int start = std::min(_lastFoundIndex, _lastFreeIndex);
    for (int i = start; i < _lastFreeIndex; ++i)
        if (GameObject* go = freeAt(i)) {
            _lastFoundIndex = i + 1;
            return go;
        }
    for (int i = 0; i < start; ++i)
        if (GameObject* go = freeAt(i)) {
            _lastFoundIndex = i + 1;
            return go;
        }
    if (!_canGrow || _pooledObjects.empty()) return nullptr;
    // Doubles the capacity explicitly, with 1 as the floor for an empty pool.
    if (_pool.size() == _pool.capacity()) _pool.reserve(std::max<size_t>(1, _pool.capacity() * 2));
    // A template destroyed since Init is passed over for the next one.
    const int templates = int(_pooledObjects.size());
    for (int tries = 0; tries < templates; ++tries) {
        const int index = _lastGrowIndex;
        _lastGrowIndex = (_lastGrowIndex + 1) % templates;
        if (GameObject* copy = CreateCopy(index)) {
            _pool.push_back(copy);
            ++_lastFreeIndex;
            return copy;
        }
    }
    Debug::LogError("ObjectPool: every template is gone; nothing to grow from");
    return nullptr;
}

void ObjectPool::DisableAllObjects() {
    for (Ref<GameObject>& entry : _pool)
        if (GameObject* go = entry.get()) go->SetActive(false);
}

Vector3 ReorderablePositionList::operator[](int index) const {
    if (index < 0 || index >= Length()) {
        Debug::LogError("ReorderablePositionList: index {0} outside 0..{1}", index, Length() - 1);
        return Vector3::zero();
    }
    return positions[size_t(index)];
}

void ReorderablePositionList::Set(int index, const Vector3& position) {
    if (index < 0 || index >= Length()) {
        Debug::LogError("ReorderablePositionList: index {0} outside 0..{1}", index, Length() - 1);
        return;
    }
    positions[size_t(index)] = position;
}

// Later positions move down by one: removing index 1 from a, b, c leaves c at index 1.
void ReorderablePositionList::RemoveAt(int index) {
    if (index < 0 || index >= Length()) {
        Debug::LogError("ReorderablePositionList: index {0} outside 0..{1}", index, Length() - 1);
        return;
    }
    positions.erase(positions.begin() + index);
}

}  // namespace bw
