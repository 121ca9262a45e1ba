// Object identity, the handle table, and the static destroy/instantiate entry points.
#include "engine/core/Object.h"

#include "engine/base/Log.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Instantiate.h"

namespace bw {

namespace {
int32_t g_nextInstanceId = 1;
}

// Reuses the most recently released index before growing the vector. A reused slot keeps the
// generation Release left in it, while a brand new one starts at 1.
uint32_t ObjectTable::Allocate(Object* obj) {
    ++_live;
    if (!_free.empty()) {
        uint32_t i = _free.back();
        _free.pop_back();
        _slots[i].ptr = obj;
        return i;
    }
    _slots.push_back(ObjectSlot{obj, 1});
    return uint32_t(_slots.size() - 1);
}

void ObjectTable::Release(uint32_t index) {
    // Slot 0 is the permanent null entry: an empty Ref has index 0 and generation 0, finds a match
    // there and reads a null pointer. It must not reach the free list.
    if (index == 0 || index >= _slots.size()) return;
    --_live;
    ObjectSlot& s = _slots[index];
    s.ptr = nullptr;
    // Bumping here is what empties old handles: a Ref taken at generation 1 no longer matches once
    // the slot is at 2, even after another object moves in.
    if (++s.generation == 0) s.generation = 1;  // generation 0 is reserved for empty handles
    _free.push_back(index);
}

Object::Object() : _instanceId(g_nextInstanceId++) { _slot = ObjectTable::Allocate(this); }

Object::~Object() { ObjectTable::Release(_slot); }

void Object::Destroy(Object* obj, float delay) {
    if (!obj) return;
    // With no engine there is no frame to wait for, so `delay` is ignored and the object goes at
    // once.
    if (Engine* e = Engine::Instance()) e->QueueDestroy(obj, delay);
    else DestroyImmediate(obj);
}

void Object::DestroyImmediate(Object* obj) {
    if (!obj) return;
    if (Engine* e = Engine::Instance()) {
        e->DestroyNow(obj);
        return;
    }
    // Without an engine (templates torn down at exit) there are no hooks to run.
    if (auto* go = dynamic_cast<GameObject*>(obj)) {
        while (go->transform().childCount() > 0) DestroyImmediate(&go->transform().GetChild(0)->gameObject());
        go->transform().SetParent(nullptr, false);
        delete go;
    }
}

GameObject* Object::Instantiate(const GameObject& original, Transform* parent) {
    return InstantiateObject(original, parent, nullptr, nullptr);
}

GameObject* Object::Instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                                Transform* parent) {
    return InstantiateObject(original, parent, &position, &rotation);
}

}  // namespace bw
