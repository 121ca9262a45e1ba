// MeshJoinManual: one joined mesh per material under a joiner node; restore and clean-up.
#include "engine/zone/MeshJoinManual.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"

namespace bw {

// Joins the meshes below a node into one mesh per material, and can undo that or make it final.
// Combine, Restore and Cleanup each start with GatherData, which sorts the renderers by material
// under tagged group objects and fills the list of groups and the sources of each. Combine then
// builds a joined mesh in each group with more than one source and disables the source renderers;
// Restore enables them again and destroys the groups, while Cleanup destroys the source
// components. The combined flag decides which of these may run, and is set again from the tagged
// objects at start and after scene loads.
void MeshJoinManual::DescribeFields(FieldTable& t) {
    t.Serialized("_bIsCurrentlyCombined", &MeshJoinManual::_bIsCurrentlyCombined);
    t.Serialized("_bWasUVRealignedOnLastCombine", &MeshJoinManual::_bWasUVRealignedOnLastCombine);
}

// Walks the subtree with its own stack, this node included, and stops at the first tagged object.
bool MeshJoinManual::SubtreeHasGroup() const {
    std::vector<Transform*> stack{&transform()};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        if (t->gameObject().CompareTag(PARENT_TAG)) return true;
        for (int i = 0; i < t->childCount(); ++i) stack.push_back(t->GetChild(i));
    }
    return false;
}

void MeshJoinManual::Start() {
    // The hierarchy overrules the stored flag, so the two agree even if groups were added or
    // removed since it was saved.
    _bIsCurrentlyCombined = SubtreeHasGroup();
    // The listener holds a Ref and checks it on each call, so a scene load after this component is
    // gone does nothing.
    Ref<MeshJoinManual> self = this;
    _sceneListener = SceneManager::AddSceneLoadedListener([self](Scene, LoadSceneMode) {
        if (MeshJoinManual* m = self.get()) m->_bIsCurrentlyCombined = m->SubtreeHasGroup();
    });
}

void MeshJoinManual::OnDestroy() {
    if (_sceneListener >= 0) SceneManager::RemoveListener(_sceneListener);
    // A negative id means no listener, so a second call removes nothing.
    _sceneListener = -1;
}

// Not a mere query: it moves source objects under their groups and creates groups that are
// missing. Running it again finds the existing groups by their tag and fills the lists anew.
void MeshJoinManual::GatherData() {
    _keys.clear();
    _dataPerMaterial.clear();
    std::vector<MeshFilter*> filters;
    std::vector<MeshRenderer*> renderers;
    gameObject().GetComponentsInChildren<MeshFilter>(filters, true);
    gameObject().GetComponentsInChildren<MeshRenderer>(renderers, true);
    if (filters.empty()) {
        Debug::LogError("Error: {0} does not contain any sub-meshes.", gameObject().name());
        return;
    }
    // Filters and renderers are paired by position, which relies on both lists naming the same
    // objects in the same order.
    const size_t n = std::min(filters.size(), renderers.size());
    auto addKey = [&](const MeshComponentData& k) {
        // The map refuses a key it already has, so _keys lists each group once, in the order
        // found. The loops run over _keys for that fixed order.
        if (_dataPerMaterial.emplace(k, std::vector<MeshComponentData>{}).second) _keys.push_back(k);
    };
    // Existing groups are registered first, so the second pass files meshes under them instead of
    // creating another group for the same material.
    for (size_t i = 0; i < n; ++i)
        if (renderers[i]->gameObject().CompareTag(PARENT_TAG)) addKey({renderers[i], filters[i]});
    for (size_t i = 0; i < n; ++i) {
        MeshComponentData pair(renderers[i], filters[i]);
        GameObject& obj = renderers[i]->gameObject();
        if (obj.CompareTag(PARENT_TAG)) continue;
        bool placed = false;
        for (const MeshComponentData& key : _keys) {
            if (key == pair) break;
            // Materials are compared by pointer: two equal but separate materials get separate
            // groups, and renderers without a material share one.
            if (key.Renderer->sharedMaterial() == pair.Renderer->sharedMaterial()) {
                _dataPerMaterial[key].push_back(pair);
                obj.transform().SetParent(&key.Renderer->transform(), true);
                placed = true;
                break;
            }
        }
        if (placed) continue;
        Material* mat = pair.Renderer->sharedMaterial();
        GameObject* group = GameObject::Create(gameObject().name() + "_" + (mat ? mat->name : std::string("None")));
        group->SetTag(PARENT_TAG);
        // With no offset, turn or scale of its own, the group shares the joiner's space.
        // CombineMeshes depends on this when it places vertices relative to the joiner.
        group->transform().SetParent(&transform(), false);
        group->transform().SetLocalPosition(Vector3::zero());
        group->transform().SetLocalRotation(Quaternion::identity());
        group->transform().SetLocalScale(Vector3::one());
        group->SetStatic(true);
        auto* r = group->AddComponent<MeshRenderer>();
        auto* f = group->AddComponent<MeshFilter>();
        r->SetSharedMaterial(pair.Renderer->sharedMaterialPtr());
        r->sortingOrder = pair.Renderer->sortingOrder;
        MeshComponentData key(r, f);
        addKey(key);
        _dataPerMaterial[key].push_back(pair);
        obj.transform().SetParent(&group->transform(), true);
    }
}

// Does nothing when already combined. If no group results, the flag stays clear and a later call
// can try again.
void MeshJoinManual::Combine(bool realignUVs) {
    if (_bIsCurrentlyCombined) return;
    GatherData();
    if (!_keys.empty()) {
        _bWasUVRealignedOnLastCombine = realignUVs;
        if (realignUVs)
            Debug::LogWarning("MeshJoinManual: {0}: no mesh carries light-map coordinates yet; nothing to realign",
                              gameObject().name());
        for (const MeshComponentData& key : _keys) {
            const auto& list = _dataPerMaterial[key];
            // A lone mesh gains nothing from joining, so it keeps its own renderer and its group
            // stays without a mesh.
            if (key.Filter && key.Renderer && list.size() > 1) CombineMeshes(key, list, realignUVs);
        }
        _bIsCurrentlyCombined = true;
    }
    gameObject().SetStatic(true);
}

// Works in two passes: the first checks and collects, the second builds. Giving up on the vertex
// limit therefore leaves the group's mesh unset and the sources visible.
void MeshJoinManual::CombineMeshes(const MeshComponentData& finalMeshData,
                                   const std::vector<MeshComponentData>& affectedMeshes, bool modifyUvs) {
    struct Entry {
        const Mesh* mesh;
        Matrix4x4 m;
    };
    std::vector<Entry> entries;
    entries.reserve(affectedMeshes.size());
    long total = 0;
    bool warnedMaterial = false;
    // Each vertex goes from its source's space to the world and from there to the joiner, so the
    // joined mesh moves along with this node.
    const Matrix4x4 toJoiner = transform().worldToLocalMatrix();
    Material* keyMat = finalMeshData.Renderer->sharedMaterial();
    for (const MeshComponentData& src : affectedMeshes) {
        const Mesh* mesh = src.Filter->sharedMesh.get();
        total += mesh ? mesh->vertexCount() : 0;
        if (src.Renderer == finalMeshData.Renderer || src.Filter == finalMeshData.Filter) continue;
        if (total > MAX_VERTICES) {
            Debug::LogError("MeshJoinManual: Joined meshes' vertex count exceeds MAX_VERTICES. Aborting merge.");
            return;
        }
        Material* m = src.Renderer->sharedMaterial();
        // Compared by name and reported once per group, however many sources differ.
        if (!warnedMaterial && m && keyMat && m->name != keyMat->name) {
            Debug::LogWarning("MeshJoinManual: Joined renderers have different materials which will result in visual errors.");
            warnedMaterial = true;
        }
        (void)modifyUvs;  // no second uv set to rewrite (see the header)
        // A source without a mesh adds nothing, though its renderer is still disabled below.
        if (mesh) entries.push_back({mesh, toJoiner * src.Renderer->transform().localToWorldMatrix()});
    }
    auto joined = std::make_shared<Mesh>();
    joined->name = finalMeshData.Renderer->gameObject().name();
    for (const Entry& e : entries) joined->Append(*e.mesh, e.m);
    finalMeshData.Filter->SetMesh(joined);
    for (const MeshComponentData& src : affectedMeshes)
        if (src.Renderer != finalMeshData.Renderer) src.Renderer->SetEnabled(false);
}

void MeshJoinManual::Restore() {
    if (!_bIsCurrentlyCombined) return;
    // Rebuilds the lists from the hierarchy, so this also works after a load, when only the flag
    // was stored.
    GatherData();
    for (const MeshComponentData& key : std::vector<MeshComponentData>(_keys)) {
        const auto& list = _dataPerMaterial[key];
        if (key.Filter || (key.Renderer && !list.empty())) {
            // The sources have to leave the group before it is destroyed, or they would go with it
            // as its children.
            RestoreMeshes(key, list);
            Object::DestroyImmediate(&key.Renderer->gameObject());
        }
    }
    _keys.clear();
    _dataPerMaterial.clear();
    _bIsCurrentlyCombined = false;
    gameObject().SetStatic(true);
}

void MeshJoinManual::RestoreMeshes(const MeshComponentData&, const std::vector<MeshComponentData>& affectedMeshes) {
    for (const MeshComponentData& src : affectedMeshes) {
        src.Renderer->SetEnabled(true);
        // Sources return directly under the joiner, not to the parents they had before GatherData
        // moved them.
        src.Renderer->transform().SetParent(&transform(), true);
    }
}

// Gives up the way back to the separate meshes. The flag stays set because the groups and their
// joined meshes remain.
void MeshJoinManual::Cleanup() {
    if (!_bIsCurrentlyCombined) return;
    GatherData();
    for (const MeshComponentData& key : _keys) CleanupMeshes(key, _dataPerMaterial[key]);
    _keys.clear();
    _dataPerMaterial.clear();
}

void MeshJoinManual::CleanupMeshes(const MeshComponentData& finalMeshData,
                                   const std::vector<MeshComponentData>& affectedMeshes) {
    for (const MeshComponentData& src : affectedMeshes) {
        // Only the components go; the source objects stay, along with whatever else they carry.
        // The group's own renderer and filter are spared, as they draw the joined mesh.
        if (src.Renderer != finalMeshData.Renderer) Object::DestroyImmediate(src.Renderer);
        if (src.Filter != finalMeshData.Filter) Object::DestroyImmediate(src.Filter);
    }
}

}  // namespace bw
