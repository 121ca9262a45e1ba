// GameObject: a node of a scene with a Transform, a name, tag, layer, active flag and components.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace bw {

// Declares the scene node and defines the templates that search it, its relatives and the loaded
// scenes for components. The typed searches rest on dynamic_cast over the component lists, and the
// Component shortcuts forward to the owning object. The search over loaded scenes goes through
// detail::ForEachLoadedObject, whose callback returns true to stop. At the end, the codec for Ref
// fields translates between a typed reference and the GameObject that stands for it in content.
class GameObject;
namespace detail {
void AdoptAsRoot(GameObject* go, int sceneHandle);
void RefreshActive(GameObject* go);
}

// Constructor and destructor are private, so objects are made through Create or CreateTemplate and
// ended by the friends listed below. The object owns its components, including the transform made
// in the constructor.
class GameObject final : public Object {
public:
    // A new active object; parentless objects go into the active scene.
    static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);
    // A new object outside every scene: templates built in code. Its hooks never run.
    static GameObject* CreateTemplate(std::string name);

    Transform& transform() const { return *_transform; }
    const std::string& name() const override { return _name; }
    void SetName(std::string name) override { _name = std::move(name); }
    const std::string& tag() const { return _tag; }
    void SetTag(std::string tag) { _tag = std::move(tag); }
    bool CompareTag(std::string_view t) const { return _tag == t; }
    int layer() const { return _layer; }
    // Accepts 0 to 31; any other value is logged and the old layer stays.
    void SetLayer(int layer);
    bool isStatic() const { return _isStatic; }
    void SetStatic(bool s) { _isStatic = s; }

    // This is the object's own switch. activeInHierarchy() also needs active ancestors, a live
    // scene and no pending destruction, so the two can differ.
    bool activeSelf() const { return _activeSelf; }
    bool activeInHierarchy() const { return _activeInHierarchy; }
    // Runs Awake/OnEnable (or OnDisable) of everything that changes state, inside this call.
    void SetActive(bool value);

    // The scene of the root. Templates have no scene (IsValid() is false).
    Scene scene() const;
    // Decided by the root: an object parented under a template counts as one too.
    bool isTemplate() const;

    template <class T> T* GetComponent() const;
    // Appends to `out` without clearing it, as the other list-filling searches here do.
    template <class T> void GetComponents(std::vector<T*>& out) const;
    Component* GetComponent(const TypeInfo& type) const;
    Component* GetComponent(std::string_view typeName) const;
    template <class T> T* AddComponent();
    // Returns null after logging if the type cannot be created. Asking for Transform logs an error
    // and returns the existing one.
    Component* AddComponent(const TypeInfo& type);
    Component* AddComponent(std::string_view typeName);
    // Self first, then the ancestors.
    template <class T> T* GetComponentInParent() const;
    // Depth-first, self included.
    template <class T> T* GetComponentInChildren(bool includeInactive = true) const;
    template <class T> void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = true) const;
    // This is the live list, not a copy: adding a component while iterating over it can invalidate
    // the iterators.
    const std::vector<Component*>& components() const { return _components; }

    // Calls the method registered under `method` on every component of this object that has it.
    bool SendMessage(std::string_view method, const Variant& arg = {});
    // The object's path from its root, "Root/Child/Leaf", for error messages.
    std::string path() const;

    // Compares the bare name, not a path; with duplicates the first in scene order wins, and null
    // means no match.
    static GameObject* Find(std::string_view name);  // an active object by name, in the loaded scenes

private:
    friend class Engine;
    friend class Transform;
    friend class Object;
    friend class SceneManager;
    friend class SceneLoader;
    friend GameObject* InstantiateObject(const GameObject&, Transform*, const Vector3*, const Quaternion*);
    friend void detail::AdoptAsRoot(GameObject*, int);
    friend void detail::RefreshActive(GameObject*);
    GameObject();
    ~GameObject() override;
    void AttachComponent(Component* c);
    void SetActiveInHierarchyRecursive(bool parentActive);

    std::string _name = "GameObject";
    Transform* _transform = nullptr;
    // Otherwise in the order they were attached, which decides which one a search for a single
    // component returns.
    std::vector<Component*> _components;  // _components[0] is the transform
    std::string _tag;
    int _layer = 0;
    bool _activeSelf = true;
    // Starts false, unlike _activeSelf, so the first activation counts as a change and runs the
    // hooks.
    bool _activeInHierarchy = false;
    bool _isStatic = false;
    bool _tearingDown = false;
    int _sceneHandle = 0;  // set on roots; 0 means the template space (no scene)
};

// ---- template definitions ----

template <class T>
T* GameObject::GetComponent() const {
    // The cast also matches base classes of a component, so T may be a common base; the first
    // match in attach order is returned.
    for (Component* c : _components)
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
}
template <class T>
void GameObject::GetComponents(std::vector<T*>& out) const {
    for (Component* c : _components)
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
}
template <class T>
T* GameObject::AddComponent() {
    // A null from a failed creation passes through the cast, so callers have to check for it.
    return static_cast<T*>(AddComponent(TypeInfo::Of<T>()));
}
template <class T>
T* GameObject::GetComponentInParent() const {
    // Inactive ancestors are searched as well; there is no filter on this path.
    for (const Transform* t = _transform; t; t = t->parent())
        if (T* c = t->gameObject().template GetComponent<T>()) return c;
    return nullptr;
}
template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    // An inactive object cannot have active descendants, so the whole branch is skipped. This also
    // applies to the object the search starts from.
    if (!includeInactive && !_activeInHierarchy) return nullptr;
    if (T* c = GetComponent<T>()) return c;
    for (Transform* child : _transform->children())
        if (T* c = child->gameObject().template GetComponentInChildren<T>(includeInactive)) return c;
    return nullptr;
}
template <class T>
void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !_activeInHierarchy) return;
    // Own components are added before the children's, so a parent's matches precede those of its
    // descendants.
    GetComponents<T>(out);
    for (Transform* child : _transform->children())
        child->gameObject().template GetComponentsInChildren<T>(out, includeInactive);
}

// These forwards need the complete GameObject, so they are defined here. They dereference the
// owner unchecked and are valid only once the component is attached.
template <class T> T* Component::GetComponent() const { return _gameObject->template GetComponent<T>(); }
template <class T> void Component::GetComponents(std::vector<T*>& out) const { _gameObject->GetComponents(out); }
template <class T> T* Component::GetComponentInParent() const { return _gameObject->template GetComponentInParent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool inc) const {
    return _gameObject->template GetComponentInChildren<T>(inc);
}
template <class T> void Component::GetComponentsInChildren(std::vector<T*>& out, bool inc) const {
    _gameObject->GetComponentsInChildren(out, inc);
}
inline Transform& Component::transform() const { return _gameObject->transform(); }
inline const std::string& Component::name() const {
    // The name is returned by reference, so an unattached component needs a string that outlives
    // the call.
    static const std::string unattached;
    return _gameObject ? _gameObject->name() : unattached;
}
// A component has no name of its own: this renames the whole object, and does nothing while
// unattached.
inline void Component::SetName(std::string name) {
    if (_gameObject) _gameObject->SetName(std::move(name));
}
inline const std::string& Component::tag() const { return _gameObject->tag(); }
inline bool Component::CompareTag(std::string_view t) const { return _gameObject->CompareTag(t); }

namespace detail {
// Visits every object of the loaded scenes in scene order, depth-first. Stops when fn returns true.
void ForEachLoadedObject(const std::function<bool(GameObject&)>& fn);
}

// Returns the first match on an active object, in scene order, or null. Components already marked
// for destruction are passed over.
template <class T>
T* Object::FindObjectOfType() {
    T* found = nullptr;
    detail::ForEachLoadedObject([&](GameObject& go) {
        // False only means carry on with the walk; the children are still visited and fail the
        // same test themselves.
        if (!go.activeInHierarchy()) return false;
        for (Component* c : go.components())
            if (auto* t = dynamic_cast<T*>(c); t && !c->destroyRequested()) {
                found = t;
                return true;
            }
        return false;
    });
    return found;
}
// The callback returns false throughout, so the walk covers all the loaded scenes. Components
// marked for destruction are left out even with includeInactive.
template <class T>
void Object::FindObjectsOfType(std::vector<T*>& out, bool includeInactive) {
    detail::ForEachLoadedObject([&](GameObject& go) {
        if (!includeInactive && !go.activeInHierarchy()) return false;
        for (Component* c : go.components())
            if (auto* t = dynamic_cast<T*>(c); t && !c->destroyRequested()) out.push_back(t);
        return false;
    });
}

// ---- references in field tables: {"ref": "idOrPath"} or {"asset": "prefab/path"} ----
namespace detail {
// Turns the object named in content into what the field wants: the object itself, its transform,
// or its first component of type T. Null means there is no such component.
template <class T>
T* RefTargetOf(GameObject* go) {
    if (!go) return nullptr;
    if constexpr (std::is_same_v<T, GameObject>) return go;
    else if constexpr (std::is_same_v<T, Transform>) return &go->transform();
    else return go->template GetComponent<T>();
}
// The reverse step for writing. Only the owning object is kept, so reading a component reference
// back picks that object's first T.
template <class T>
GameObject* RefObjectOf(T* t) {
    if (!t) return nullptr;
    if constexpr (std::is_same_v<T, GameObject>) return t;
    else return &t->gameObject();
}
bool ReadRefTarget(const Json& j, GameObject*& out, FieldReadContext& ctx, bool& isNull);
void WriteRefTarget(Json& o, const GameObject* go);
}  // namespace detail

template <class T>
struct FieldCodec<Ref<T>> {
    // On failure `v` keeps its old value. An explicit null in the content is a success that clears
    // the reference, hence the separate flag.
    static bool Read(const Json& j, Ref<T>& v, FieldReadContext& ctx) {
        GameObject* go = nullptr;
        bool isNull = false;
        if (!detail::ReadRefTarget(j, go, ctx, isNull)) return false;
        if (isNull) {
            v = nullptr;
            return true;
        }
        T* target = detail::RefTargetOf<T>(go);
        if (!target) {
            ctx.Error(std::string("the referenced object '") + go->name() + "' has no " + TypeInfoName());
            return false;
        }
        v = target;
        return true;
    }
    static void Write(Json& o, const Ref<T>& v) { detail::WriteRefTarget(o, detail::RefObjectOf<T>(v.get())); }
    // Redirects the reference if the table holds a counterpart for its target; otherwise it keeps
    // pointing at the same object. The static_cast relies on the counterpart having the type of
    // the original.
    static void Remap(Ref<T>& v, const RemapTable& t) {
        T* cur = v.get();
        if (!cur) return;
        if (Object* copy = t.Find(cur)) v = static_cast<T*>(copy);
    }
    // Serves the error text in Read. GameObject is answered with a literal, so kTypeName is needed
    // only from the other types.
    static std::string TypeInfoName() {
        if constexpr (std::is_same_v<T, GameObject>) return "GameObject";
        else return T::kTypeName;
    }
};

}  // namespace bw
