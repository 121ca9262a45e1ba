// A mesh bent by a chain of bones: the figures (people, the dead, rats) drawn as one smooth skin.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/render/RenderDevice.h"
#include "engine/render/Renderers.h"

namespace bw {

class ContentCheck;
class Transform;

// Draws `mesh` (a skinned mesh: per-vertex bones and weights, per-bone bind poses) moved by the Transforms
// of `bones`, found under `rootBone` below this object. Once a frame, before the cameras draw, it reads the
// bones' poses into its palette (mesh space: this object's inverse times the bone times its bind pose);
// the lit shaders skin on the GPU, in the shadow pass too. A bone that cannot be found holds its rest pose.
class SkinnedMeshRenderer : public Renderer {
    BW_COMPONENT(SkinnedMeshRenderer, Renderer)
public:
    std::shared_ptr<Mesh> mesh;
    std::string rootBone;            // path from this object to the skeleton's root ("Armature")
    std::vector<std::string> bones;  // paths below the root, in the order of the mesh's bind poses

    const Mesh* drawMesh() const { return mesh.get(); }
    // World box around the bones, grown by how far the skin reaches from them; valid after UpdatePalette.
    Bounds bounds() const override;
    void Collect(const DrawContext& ctx) override;
    void Simulate(float dt) override { UpdatePalette(); }
    // Reads the bones into the palette; bumps its version only when a matrix changed, so a figure standing
    // still is not uploaded again. Allocation-free once the bones are found.
    void UpdatePalette();
    const SkinPalette& palette() const { return _palette; }
    // The bones as found (nullptr for one that is missing), in palette order.
    const std::vector<Transform*>& boneTransforms() const { return _boneTransforms; }

    static void DescribeFields(FieldTable& t);
    static void CheckContent(const SkinnedMeshRenderer& self, ContentCheck& check);

private:
    bool Resolve();
    std::vector<Transform*> _boneTransforms;
    const Mesh* _resolvedFor = nullptr;
    bool _reported = false;
    float _reach = 0;  // the farthest a vertex lies from the bone that moves it most (mesh space)
    Bounds _bounds;
    bool _haveBounds = false;
    SkinPalette _palette;
};

}  // namespace bw
