// The root of everything the engine owns: a name, an instance id and a slot in the handle table.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace bw {

class GameObject;
class Transform;
class Component;

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // A component answers its object's name.
    virtual const std::string& name() const = 0;
    virtual void SetName(std::string name) = 0;
    int32_t GetInstanceID() const { return _instanceId; }
    // True once Destroy has been asked for (the object still answers until the end of the frame).
    bool destroyRequested() const { return _destroyRequested; }

    // Deferred to the end of the frame (or after `delay` seconds of game time).
    static void Destroy(Object* obj, float delay = 0.0f);
    static void DestroyImmediate(Object* obj);

    static GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
    static GameObject* Instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                                   Transform* parent = nullptr);

    // First live component of T on an active object of the loaded scenes, in scene order.
    template <class T> static T* FindObjectOfType();
    template <class T> static void FindObjectsOfType(std::vector<T*>& out, bool includeInactive = false);

    uint32_t slotIndex() const { return _slot; }
    uint32_t slotGeneration() const;

private:
    friend class Engine;
    friend class GameObject;
    uint32_t _slot = 0;
    int32_t _instanceId = 0;
    bool _destroyRequested = false;
};

// The handle table behind Ref<T>: a slot per live object with a generation that changes on destruction.
struct ObjectSlot {
    Object* ptr = nullptr;
    uint32_t generation = 0;
};

class ObjectTable {
public:
    static std::vector<ObjectSlot>& slots() { return _slots; }
    static uint32_t Allocate(Object* obj);
    static void Release(uint32_t index);
    static size_t liveCount() { return _live; }

private:
    static inline std::vector<ObjectSlot> _slots{ObjectSlot{}};
    static inline std::vector<uint32_t> _free;
    static inline size_t _live = 0;
};

inline uint32_t Object::slotGeneration() const { return ObjectTable::slots()[_slot].generation; }

}  // namespace bw
