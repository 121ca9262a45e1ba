// Bone palettes for skinned meshes: found once, read every frame, drawn by the lit shaders.
#include "engine/render/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/core/ContentCheck.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace bw {

namespace {
// The reach of a skin from its bones: how far any vertex lies from the rest place of its heaviest bone.
float SkinReach(const Mesh& m) {
    const auto& v = m.vertices();
    const auto& w = m.boneWeights();
    const auto& bind = m.bindPoses();
    float reach = 0;
    // The bound is the shorter of the two arrays, so a mesh without weights gives a reach of 0.
    for (size_t i = 0; i < v.size() && i < w.size(); ++i) {
        // The strict comparison keeps the lowest slot on a tie: weights 0.4, 0.4, 0.2, 0 pick slot
        // 0.
        int best = 0;
        for (int k = 1; k < 4; ++k)
            if (w[i].weight[k] > w[i].weight[best]) best = k;
        size_t b = w[i].bone[best];
        // A weight that names a bone without a bind pose has no rest place to measure from, so the
        // vertex is left out.
        if (b >= bind.size()) continue;
        // A bind pose takes mesh space to bone space, so its inverse carries the bone's own origin
        // back to where it rests in the mesh.
        Vector3 rest = bind[b].inverse().MultiplyPoint3x4(Vector3::zero());
        reach = std::max(reach, (v[i] - rest).magnitude());
    }
    return reach;
}
}  // namespace

void SkinnedMeshRenderer::DescribeFields(FieldTable& t) {
    t.Public("mesh", &SkinnedMeshRenderer::mesh);
    t.Public("rootBone", &SkinnedMeshRenderer::rootBone);
    t.Public("bones", &SkinnedMeshRenderer::bones);
}

// A missing or unskinned mesh and a missing root end the check at once, since the later steps read
// through them. A wrong bone count does not, so the names are still checked one by one.
void SkinnedMeshRenderer::CheckContent(const SkinnedMeshRenderer& self, ContentCheck& check) {
    if (!self.mesh) {
        check.Fail(self, "mesh", "a skinned renderer needs a mesh");
        return;
    }
    if (!self.mesh->skinned()) {
        check.Fail(self, "mesh", "the mesh has no bone weights ('vw' lines)");
        return;
    }
    if (self.bones.size() != self.mesh->bindPoses().size())
        check.Fail(self, "bones",
                   "names " + std::to_string(self.bones.size()) + " bones; the mesh has " +
                       std::to_string(self.mesh->bindPoses().size()) + " bind poses");
    Transform* root = self.rootBone.empty() ? &self.transform() : self.transform().Find(self.rootBone);
    if (!root) {
        check.Fail(self, "rootBone", "no child '" + self.rootBone + "'");
        return;
    }
    for (const std::string& b : self.bones)
        if (!root->Find(b)) check.Fail(self, "bones", "no bone '" + b + "' under '" + self.rootBone + "'");
}

// The found Transforms are kept under two keys, the mesh's address and the number of bones. New
// names in `bones` at the same count, or a new `rootBone` alone, do not start another search.
bool SkinnedMeshRenderer::Resolve() {
    if (_resolvedFor == mesh.get() && _boneTransforms.size() == bones.size()) return true;
    _resolvedFor = mesh.get();
    _boneTransforms.assign(bones.size(), nullptr);
    _reach = mesh ? SkinReach(*mesh) : 0;
    if (!mesh || !mesh->skinned()) return false;
    Transform* root = rootBone.empty() ? &transform() : transform().Find(rootBone);
    std::string missing;
    for (size_t i = 0; i < bones.size(); ++i) {
        // Slots stay in bind pose order and a missing bone keeps its null, because UpdatePalette
        // pairs the two arrays by index.
        _boneTransforms[i] = root ? root->Find(bones[i]) : nullptr;
        if (!_boneTransforms[i] && missing.empty()) missing = bones[i];
    }
    // The flag is never cleared here, so one component logs at most one of these errors, and names
    // just the first missing bone.
    if (!_reported && (!root || !missing.empty() || bones.size() != mesh->bindPoses().size())) {
        _reported = true;
        if (!root)
            Debug::LogError("{0}: SkinnedMeshRenderer: no root bone '{1}'; the skin stays in its rest pose",
                            gameObject().name(), rootBone);
        else if (!missing.empty())
            Debug::LogError("{0}: SkinnedMeshRenderer: no bone '{1}' under '{2}'; it holds its rest pose",
                            gameObject().name(), missing, rootBone);
        else
            Debug::LogError("{0}: SkinnedMeshRenderer: {1} bones for {2} bind poses", gameObject().name(),
                            bones.size(), mesh->bindPoses().size());
    }
    return true;
}

void SkinnedMeshRenderer::UpdatePalette() {
    if (!Resolve()) {
        _palette.count = 0;
        _haveBounds = false;
        return;
    }
    const auto& bind = mesh->bindPoses();
    const Matrix4x4& world = transform().localToWorldMatrix();
    const Matrix4x4 toMesh = world.inverse();
    // Bind poses past Mesh::kMaxBones get no matrix and do not widen the bounds.
    const int n = std::min<int>(int(bind.size()), Mesh::kMaxBones);
    // A new count is a change in itself, and it also skips the comparison with matrices left from
    // another skeleton.
    bool changed = _palette.count != n;
    Vector3 mn, mx;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        Transform* bone = size_t(i) < _boneTransforms.size() ? _boneTransforms[size_t(i)] : nullptr;
        // Read from the right: the bind pose takes a vertex into bone space, the bone puts it in
        // the world, and toMesh brings it back to mesh space. Identity leaves the vertex where it
        // was modelled.
        Matrix4x4 m = bone ? toMesh * bone->localToWorldMatrix() * bind[size_t(i)] : Matrix4x4::identity();
        // This has to come before the store below, which overwrites last frame's matrix. The test
        // is on exact bytes, so the smallest movement counts.
        if (!changed && std::memcmp(m.data(), _palette.bones[i].data(), sizeof(float) * 16) != 0) changed = true;
        _palette.bones[i] = m;
        // A missing bone still counts towards the box, at its rest place carried into the world.
        Vector3 p = bone ? bone->position() : world.MultiplyPoint3x4(bind[size_t(i)].inverse().GetPosition());
        if (!any) mn = mx = p, any = true;
        mn = Vector3(std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z));
        mx = Vector3(std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z));
    }
    _palette.count = n;
    if (changed) ++_palette.version;
    if (any) {
        // The skin reaches past the bones by at most its reach, scaled as this object is.
        Vector3 s = transform().lossyScale();
        // The largest axis is used so the box holds under uneven scale, and fabs keeps a mirrored
        // axis from shrinking it: reach 0.2 at scale (1, -3, 2) gives r = 0.6.
        float r = _reach * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
        _bounds = Bounds::FromMinMax(mn - Vector3(r, r, r), mx + Vector3(r, r, r));
        _haveBounds = true;
    } else {
        _haveBounds = false;
    }
}

Bounds SkinnedMeshRenderer::bounds() const {
    if (_haveBounds) return _bounds;
    return Renderer::bounds();
}

void SkinnedMeshRenderer::Collect(const DrawContext& ctx) {
    if (!mesh) return;
    if (_palette.count == 0) UpdatePalette();  // drawn before any frame read its bones (a camera rendered by hand)
    DrawItem d;
    d.mesh = mesh.get();
    d.material = drawMaterial();
    d.model = transform().localToWorldMatrix();
    d.sortingOrder = ctx.sortingOrder;
    // The item points at this component's palette and mesh and copies neither, so both must
    // outlive the use of the draw list.
    d.skin = _palette.count > 0 && mesh->skinned() ? &_palette : nullptr;
    ctx.out->push_back(d);
}

}  // namespace bw
