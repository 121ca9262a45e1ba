// Component: a piece of behaviour or data on a GameObject, with the engine's lifecycle hooks.
#pragma once
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/ComponentPool.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"

namespace bw {

class GameObject;
class Transform;
class Collider;
class Collision;
class ControllerColliderHit;
class RenderTexture;

template <class T>
struct TypeInfoBuilder;

// Put at the top of every component class: BW_COMPONENT(Doors, Behaviour)
#define BW_COMPONENT(Type, BaseType)                                                        \
public:                                                                                     \
    using Base = BaseType;                                                                  \
    static constexpr const char* kTypeName = #Type;                                         \
    const ::bw::TypeInfo& GetTypeInfo() const override { return ::bw::TypeInfo::Of<Type>(); } \
    template <class>                                                                        \
    friend struct ::bw::TypeInfoBuilder;

class Component : public Object {
public:
    using Base = void;
    static constexpr const char* kTypeName = "Component";
    virtual const TypeInfo& GetTypeInfo() const;
    static void DescribeFields(FieldTable&) {}

    // Components of one size share slabs (see ComponentPool.h). The sized delete receives the size of
    // the most derived type, because the destructor is virtual.
    static void* operator new(std::size_t size) { return detail::AllocateComponent(size); }
    static void operator delete(void* p, std::size_t size) noexcept { detail::FreeComponent(p, size); }

    GameObject& gameObject() const { return *_gameObject; }
    Transform& transform() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view t) const;

    template <class T> T* GetComponent() const;
    template <class T> void GetComponents(std::vector<T*>& out) const;
    template <class T> T* GetComponentInParent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = true) const;
    template <class T> void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = true) const;

    // A component has its object's name.
    const std::string& name() const override;
    void SetName(std::string name) override;

    // Behaviours answer their enabled flag; other components are always enabled.
    virtual bool enabledForHooks() const { return true; }
    bool started() const { return _started; }
    bool awakened() const { return _awakened; }

    // ---- lifecycle hooks (the engine calls per-frame hooks only on types that override them) ----
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnTriggerEnter(Collider& other) {}
    virtual void OnTriggerStay(Collider& other) {}
    virtual void OnTriggerExit(Collider& other) {}
    virtual void OnCollisionEnter(const Collision& collision) {}
    virtual void OnCollisionStay(const Collision& collision) {}
    virtual void OnCollisionExit(const Collision& collision) {}
    virtual void OnControllerColliderHit(const ControllerColliderHit& hit) {}
    virtual void OnAnimatorMove() {}
    virtual void OnAnimatorIK(int layerIndex) {}
    virtual void OnRenderImage(RenderTexture* source, RenderTexture* destination) {}
    virtual void OnParticleCollision(GameObject& other) {}

private:
    friend class GameObject;
    friend class Engine;
    friend class Behaviour;
    // The flags come first: they fill the bytes Object leaves free after its own fields, so the header ends
    // at 44 bytes and a behaviour with a float of its own takes a 48-byte slot, not 64. The frame loop walks
    // one cache line per component; fewer bytes each is fewer lines.
    bool _awakened = false;
    bool _started = false;
    bool _enabledCalled = false;  // OnEnable ran and OnDisable has not yet
    bool _destroyHookRan = false;
    bool _inStartQueue = false;
    bool _behaviourEnabled = true;  // Behaviour's enabled flag, kept among the others for the same reason
    GameObject* _gameObject = nullptr;
    int _listSlot[3] = {-1, -1, -1};  // positions in the update, late update and fixed update lists
};

template <class T>
struct TypeInfoBuilder {
    static TypeInfo Build() {
        TypeInfo t;
        t.name = T::kTypeName;
        t.type = typeid(T);
        if constexpr (!std::is_void_v<typename T::Base>) {
            const TypeInfo& b = TypeInfo::Of<typename T::Base>();
            t.base = &b;
            t.table.Append(b.table);
            t.executionOrder = b.executionOrder;
        }
        t.table.SetCurrentClass(T::kTypeName);
        if constexpr (std::is_void_v<typename T::Base>) {
            T::DescribeFields(t.table);
        } else if (&T::DescribeFields != &T::Base::DescribeFields) {
            T::DescribeFields(t.table);
        }
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
            t.create = []() -> Component* { return new T(); };
        if constexpr (requires { T::ExecutionOrder; }) t.executionOrder = T::ExecutionOrder;
        t.hasUpdate = !std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>;
        t.hasLateUpdate = !std::is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>;
        t.hasFixedUpdate = !std::is_same_v<decltype(&T::FixedUpdate), decltype(&Component::FixedUpdate)>;
        if constexpr (!std::is_abstract_v<T>) {
            if (t.hasUpdate) t.runHook[0] = &RunHook<0>;
            if (t.hasLateUpdate) t.runHook[1] = &RunHook<1>;
            if (t.hasFixedUpdate) t.runHook[2] = &RunHook<2>;
        }
        t.hasAnimatorMove = !std::is_same_v<decltype(&T::OnAnimatorMove), decltype(&Component::OnAnimatorMove)>;
        t.hasAnimatorIK = !std::is_same_v<decltype(&T::OnAnimatorIK), decltype(&Component::OnAnimatorIK)>;
        // Only a check the type declares itself: an inherited one has its base's parameter type.
        if constexpr (requires { &T::CheckContent; }) {
            if constexpr (std::is_same_v<decltype(&T::CheckContent), void (*)(const T&, ContentCheck&)>)
                t.check = [](const Component& c, ContentCheck& k) { T::CheckContent(static_cast<const T&>(c), k); };
        }
        return t;
    }

    // A hook may disable or destroy a later entry of the run (it is then null), so every entry is read afresh.
    // A type derived from T without a BW_COMPONENT of its own shares T's record, so only an object whose dynamic
    // type is T itself gets the direct call.
    template <int Hook>
    static void RunHook(Component* const* first, Component* const* last) {
        for (; first != last; ++first) {
            Component* c = *first;
            if (!c) continue;
            if (typeid(*c) == typeid(T)) [[likely]] {
                T* self = static_cast<T*>(c);
                if constexpr (Hook == 0) self->T::Update();
                else if constexpr (Hook == 1) self->T::LateUpdate();
                else self->T::FixedUpdate();
            } else if constexpr (Hook == 0) {
                c->Update();
            } else if constexpr (Hook == 1) {
                c->LateUpdate();
            } else {
                c->FixedUpdate();
            }
        }
    }
};

template <class T>
const TypeInfo& TypeInfo::Of() {
    static const TypeInfo info = TypeInfoBuilder<T>::Build();
    return info;
}

}  // namespace bw

