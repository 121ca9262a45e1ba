// Instantiation: deep copies through the field tables, with references inside the copy remapped.
#include "engine/core/Instantiate.h"

#include "engine/base/Log.h"
#include "engine/core/Behaviour.h"
#include "engine/core/SceneInternal.h"

namespace bw {

namespace {
// Copies an object subtree in two passes. CopyNode first creates the objects and components,
// noting each source and its copy in the remap table and the pair list. CloneSubtree then fills
// the component fields and remaps their references, which needs the finished table because a field
// may point at an object created later in the walk. InstantiateObject runs both passes outside any
// scene, and only afterwards places the copy and activates it.
struct Pair {
    const Component* src;
    Component* dst;
};

GameObject* CopyNode(const GameObject& src, Transform* parent, int sceneHandle, RemapTable& map,
                     std::vector<Pair>& pairs) {
    GameObject* go = GameObject::CreateTemplate(src.name());
    go->SetTag(src.tag());
    go->SetLayer(src.layer());
    go->SetStatic(src.isStatic());
    if (!src.activeSelf()) go->SetActive(false);
    Transform& t = go->transform();
    // With a parent, sceneHandle is not used, which is why the recursion below can pass 0 for
    // children.
    if (parent) t.SetParent(parent, false);
    else detail::AdoptAsRoot(go, sceneHandle);
    // The transform never enters the pair list, so its local values are copied by hand here.
    t.SetLocalPosition(src.transform().localPosition());
    t.SetLocalRotation(src.transform().localRotation());
    t.SetLocalScale(src.transform().localScale());
    map.Add(&src, go);
    map.Add(&src.transform(), &t);
    for (Component* c : src.components()) {
        if (c == &src.transform()) continue;
        const TypeInfo& type = c->GetTypeInfo();
        if (!type.create) {
            Debug::LogErrorWithContext(src.path(), "Cannot copy component {0}: it has no factory", type.name);
            continue;
        }
        Component* copy = go->AddComponent(type);  // the object is not live: no hooks run
        if (!copy) continue;
        // The enabled flag is carried over separately from the field pass. The static_cast holds
        // because the copy was created from the same TypeInfo as the source.
        if (auto* sb = dynamic_cast<const Behaviour*>(c)) static_cast<Behaviour*>(copy)->SetEnabled(sb->enabled());
        map.Add(c, copy);
        pairs.push_back({c, copy});
    }
    for (Transform* child : src.transform().children()) CopyNode(child->gameObject(), &t, 0, map, pairs);
    return go;
}
}  // namespace

GameObject* detail::CloneSubtree(const GameObject& original, Transform* parent, int sceneHandle) {
    RemapTable map;
    std::vector<Pair> pairs;
    GameObject* root = CopyNode(original, parent, sceneHandle, map, pairs);
    for (const Pair& p : pairs) {
        const FieldTable& table = p.src->GetTypeInfo().table;
        for (const FieldInfo& f : table.fields()) {
            void* dst = f.Addr(static_cast<Component*>(p.dst));
            f.access->Copy(dst, f.Addr(static_cast<const Component*>(p.src)));
            // Copy leaves the source's own references in dst, so Remap has to come second to
            // redirect them.
            f.access->Remap(dst, map);
        }
    }
    return root;
}

void detail::RefreshActive(GameObject* go) {
    Transform* p = go->transform().parent();
    // A root has no parent to inherit from and counts as having an active one.
    go->SetActiveInHierarchyRecursive(p ? p->gameObject().activeInHierarchy() : true);
}

void detail::AdoptAsRoot(GameObject* go, int sceneHandle) {
    go->_sceneHandle = sceneHandle;
    if (sceneHandle != 0) SceneAddRoot(sceneHandle, go);
}

GameObject* InstantiateObject(const GameObject& original, Transform* parent, const Vector3* position,
                              const Quaternion* rotation) {
    // Build the copy outside every scene so no hook runs half-way, then move it in and activate it.
    GameObject* copy = detail::CloneSubtree(original, nullptr, 0);
    Transform& t = copy->transform();
    if (position) t.SetLocalPosition(*position);
    if (rotation) t.SetLocalRotation(*rotation);
    if (parent) {
        t.SetParent(parent, position != nullptr);  // activates the copy inside the call
    } else {
        // The copy was built with handle 0 and so is in no root list yet; it is registered before
        // activation.
        copy->_sceneHandle = detail::ActiveSceneHandle();
        detail::SceneAddRoot(copy->_sceneHandle, copy);
        copy->SetActiveInHierarchyRecursive(true);
    }
    return copy;
}

GameObject* CloneAsTemplate(const GameObject& original) { return detail::CloneSubtree(original, nullptr, 0); }

}  // namespace bw
