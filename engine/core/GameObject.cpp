// GameObject: creation, activation, components and messages.
#include "engine/core/GameObject.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneInternal.h"

namespace bw {

// Builds, switches on and off, searches and messages the nodes of the scene tree. Create hangs an
// object under a parent or registers it as a root of the active scene, while a template keeps
// scene handle 0 and stays outside. SetActive and the root case of Create lead into
// SetActiveInHierarchyRecursive, which works out the effective state, tells the Engine about the
// object's components and then descends to the children. Components added later go through
// AttachComponent, which activates them at once if the object is already active.
GameObject::GameObject() {
    _transform = new Transform();
    _transform->_gameObject = this;
    _components.push_back(_transform);
}

// The object owns its components. The transform sits at index 0 and is deleted first, so the
// destructors of the others cannot use it.
GameObject::~GameObject() {
    for (Component* c : _components) delete c;
    _components.clear();
}

GameObject* GameObject::Create(std::string name, Transform* parent) {
    auto* go = new GameObject();
    go->_name = std::move(name);
    if (parent) {
        go->_transform->SetParent(parent, false);
    } else {
        // The handle has to be set before the activation below, which turns an object on only if
        // the scene found through its root is live.
        go->_sceneHandle = detail::ActiveSceneHandle();
        detail::SceneAddRoot(go->_sceneHandle, go);
        go->SetActiveInHierarchyRecursive(true);
    }
    return go;
}

GameObject* GameObject::CreateTemplate(std::string name) {
    auto* go = new GameObject();
    go->_name = std::move(name);
    go->_sceneHandle = 0;
    return go;
}

void GameObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Debug::LogErrorWithContext(path(), "Layer {0} is out of range 0..31", layer);
        return;
    }
    if (_layer == layer) return;
    _layer = layer;
    // Physics filters by layer: the next query must see the new one.
    if (_transform) _transform->NotifyWatchers();
}

// Only the root's handle counts, so this climbs to it on each call; the cost grows with the depth
// of the object.
Scene GameObject::scene() const {
    const Transform* t = _transform;
    while (t->parent()) t = t->parent();
    return Scene(t->gameObject()._sceneHandle);
}

bool GameObject::isTemplate() const { return scene().handle() == 0; }

void GameObject::SetActive(bool value) {
    if (_activeSelf == value) return;
    // Under an inactive parent the effective state stays false and no hook runs, but the flag is
    // kept and takes effect when the parent turns on.
    _activeSelf = value;
    Transform* p = _transform->parent();
    bool parentActive = p ? p->gameObject()._activeInHierarchy : true;
    SetActiveInHierarchyRecursive(parentActive);
}

void GameObject::SetActiveInHierarchyRecursive(bool parentActive) {
    bool now = parentActive && _activeSelf && !_destroyRequested && detail::SceneIsLive(scene().handle());
    // An unchanged state ends the descent here, which is also what makes the restarted walks below
    // cheap and free of repeated work.
    if (now == _activeInHierarchy) return;
    // Stored before any hook runs, so hooks read the new state and a nested call asking for the
    // same state returns at once.
    _activeInHierarchy = now;
    Engine* engine = Engine::Instance();
    // Hooks may add, remove or destroy components and children. Walking by index and starting over
    // whenever the list changed is safe because activation and deactivation are idempotent per component.
    if (engine) {
        for (size_t i = 0; i < _components.size(); ++i) {
            Component* c = _components[i];
            const size_t before = _components.size();
            if (now) engine->OnComponentActivated(c);
            else {
                engine->OnComponentDeactivated(c);
                if (auto* b = dynamic_cast<Behaviour*>(c)) engine->StopRoutinesOf(b);
            }
            if (_activeInHierarchy != now) return;  // a hook changed our state; that call already propagated
            // The size test comes first so that index i is still in range for the second.
            // size_t(-1) wraps to 0 on the loop's ++i, which starts the walk over.
            if (_components.size() != before || _components[i] != c) i = size_t(-1);
        }
    }
    // Children follow the object's own components, so a parent's hooks run before those of its
    // descendants.
    auto& children = _transform->_children;
    for (size_t i = 0; i < children.size(); ++i) {
        Transform* child = children[i];
        const size_t before = children.size();
        child->gameObject().SetActiveInHierarchyRecursive(_activeInHierarchy);
        if (_activeInHierarchy != now) return;
        if (children.size() != before || children[i] != child) i = size_t(-1);
    }
}

Component* GameObject::GetComponent(const TypeInfo& type) const {
    for (Component* c : _components)
        if (c->GetTypeInfo().IsA(type)) return c;
    return nullptr;
}

// Climbs each component's base chain, so the name of a base type also finds a component derived
// from it.
Component* GameObject::GetComponent(std::string_view typeName) const {
    for (Component* c : _components)
        for (const TypeInfo* t = &c->GetTypeInfo(); t; t = t->base)
            if (t->name == typeName) return c;
    return nullptr;
}

void GameObject::AttachComponent(Component* c) {
    // The owner is set before activation because hooks may already ask for the transform or for
    // sibling components.
    c->_gameObject = this;
    _components.push_back(c);
    if (_activeInHierarchy)
        if (Engine* e = Engine::Instance()) e->OnComponentActivated(c);
}

Component* GameObject::AddComponent(const TypeInfo& type) {
    if (type.type == typeid(Transform)) {
        Debug::LogErrorWithContext(path(), "An object has exactly one Transform");
        return _transform;
    }
    if (!type.create) {
        Debug::LogErrorWithContext(path(), "Component type {0} cannot be created", type.name);
        return nullptr;
    }
    Component* c = type.create();
    AttachComponent(c);
    return c;
}

Component* GameObject::AddComponent(std::string_view typeName) {
    const TypeInfo* t = ComponentRegistry::Find(typeName);
    if (!t) {
        Debug::LogErrorWithContext(path(), "Unknown component type '{0}'", std::string(typeName));
        return nullptr;
    }
    return AddComponent(*t);
}

// Returns whether at least one method was called. The active state is not looked at, so components
// of an inactive object receive messages too.
bool GameObject::SendMessage(std::string_view method, const Variant& arg) {
    // The receivers are chosen before the first call: a handler may add, remove or destroy components, and
    // only those there at the start that are still alive are called. Animation events send messages every
    // step, so the usual handful of receivers is kept on the stack; only a crowd spills to the heap.
    struct Receiver {
        Ref<Component> ref;
        const MethodInfo* method;
    };
    constexpr size_t kOnStack = 8;
    Receiver onStack[kOnStack];
    std::vector<Receiver> spilled;
    size_t count = 0;
    for (Component* c : _components) {
        const MethodInfo* m = c->GetTypeInfo().FindMethod(method);
        if (!m) continue;
        if (count < kOnStack) {
            onStack[count] = {c, m};
        } else {
            // At the ninth receiver the eight on the stack are copied over first, so the heap list
            // holds all of them in component order and the stack array is no longer read.
            if (spilled.empty()) spilled.assign(onStack, onStack + kOnStack);
            spilled.push_back({c, m});
        }
        ++count;
    }
    const Receiver* receivers = spilled.empty() ? onStack : spilled.data();
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        Component* c = receivers[i].ref.get();
        if (!c) continue;
        any = true;
        receivers[i].method->call(c, arg);
    }
    return any;
}

std::string GameObject::path() const {
    std::string p = _name;
    // Ancestors are prepended going up: "Leaf", then "Child/Leaf", then "Root/Child/Leaf".
    for (const Transform* t = _transform->parent(); t; t = t->parent()) p = t->gameObject()._name + "/" + p;
    return p;
}

GameObject* GameObject::Find(std::string_view name) {
    GameObject* found = nullptr;
    detail::ForEachLoadedObject([&](GameObject& go) {
        if (go.activeInHierarchy() && go.name() == name) {
            found = &go;
            return true;
        }
        return false;
    });
    return found;
}


// A component class without its own override counts as a plain Component in lookups by TypeInfo or
// name, though the dynamic_cast templates still find it.
const TypeInfo& Component::GetTypeInfo() const { return TypeInfo::Of<Component>(); }

}  // namespace bw
