// MeshJoinManual: joins the static meshes under one node into one mesh per material (fewer draw calls),
// and can undo the join or make it final. A level-building tool: nothing in the game calls it; at run
// time it only notes whether its subtree is already joined.
//
// Stand-in: no mesh carries a second (light map) uv set yet, so Combine(true) records the request and
// warns, and changes no uv; the light bake that brings light-map coordinates will do the realignment.
#pragma once
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/render/Renderers.h"

namespace bw {

class MeshJoinManual : public Behaviour {
    BW_COMPONENT(MeshJoinManual, Behaviour)
public:
    static constexpr int MAX_VERTICES = 65534;  // 16-bit indices on the phone
    static constexpr const char* PARENT_TAG = "MeshJoinManualParentGroup";

    // A renderer and its filter on one object. Equal when both are the same objects.
    struct MeshComponentData {
        MeshRenderer* Renderer = nullptr;
        MeshFilter* Filter = nullptr;
        MeshComponentData() = default;
        MeshComponentData(MeshRenderer* r, MeshFilter* f) : Renderer(r), Filter(f) {}
        bool operator==(const MeshComponentData& o) const { return Renderer == o.Renderer && Filter == o.Filter; }
    };
    struct DataHash {
        size_t operator()(const MeshComponentData& d) const {
            return std::hash<const void*>()(d.Renderer) ^ (std::hash<const void*>()(d.Filter) << 1);
        }
    };

    void Combine(bool realignUVs);
    void Restore();
    void Cleanup();
    bool isCurrentlyCombined() const { return _bIsCurrentlyCombined; }

    static void DescribeFields(FieldTable& t);

protected:
    void Start() override;
    void OnDestroy() override;

    void GatherData();
    void CombineMeshes(const MeshComponentData& finalMeshData, const std::vector<MeshComponentData>& affectedMeshes,
                       bool modifyUvs);
    void RestoreMeshes(const MeshComponentData& finalMeshData, const std::vector<MeshComponentData>& affectedMeshes);
    void CleanupMeshes(const MeshComponentData& finalMeshData, const std::vector<MeshComponentData>& affectedMeshes);

private:
    bool SubtreeHasGroup() const;

    // Keys in the order they were found (the spec's map walks them in insertion order).
    std::vector<MeshComponentData> _keys;
    std::unordered_map<MeshComponentData, std::vector<MeshComponentData>, DataHash> _dataPerMaterial;
    bool _bIsCurrentlyCombined = false;
    bool _bWasUVRealignedOnLastCombine = false;
    int _sceneListener = -1;
};

}  // namespace bw
