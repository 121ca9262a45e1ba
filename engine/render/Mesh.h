// Triangle meshes: CPU-side vertex data, procedural primitives, the text mesh format, combining.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace bw {

// Up to four bones move a vertex of a skinned mesh; the weights sum to 1 (unused slots weigh 0).
struct BoneWeight {
    uint8_t bone[4] = {0, 0, 0, 0};
    float weight[4] = {1, 0, 0, 0};
};

class Mesh {
public:
    Mesh();
    ~Mesh();
    Mesh(const Mesh& other);             // copies the data, not the GPU buffers
    Mesh& operator=(const Mesh& other);

    std::string name;

    const std::vector<Vector3>& vertices() const { return _vertices; }
    const std::vector<Vector3>& normals() const { return _normals; }
    const std::vector<Vector2>& uv() const { return _uv; }
    const std::vector<Color>& colors() const { return _colors; }
    const std::vector<uint32_t>& triangles() const { return _indices; }
    // Light baked into the vertices (linear rgb; w = 1 + ambient occlusion, so 0 means not baked): a lit
    // shader uses it in place of the nearest lamps. Empty on meshes nobody baked.
    const std::vector<Vector4>& bakedLight() const { return _light; }
    // Skinning: per vertex the bones that move it (indices into the skinned renderer's bone list), and per
    // bone the inverse of its rest pose in the mesh's space. Empty on meshes nothing skins.
    const std::vector<BoneWeight>& boneWeights() const { return _weights; }
    const std::vector<Matrix4x4>& bindPoses() const { return _bindPoses; }
    // The bones one skinned mesh may use: the size of the palette the vertex shader reads.
    static constexpr int kMaxBones = 64;
    bool skinned() const { return !_weights.empty() && _weights.size() == _vertices.size(); }

    // Setters mark the mesh for re-upload. Missing normals are computed; missing uv and colours default.
    void SetVertices(std::vector<Vector3> v) { _vertices = std::move(v); MarkDirty(); }
    void SetNormals(std::vector<Vector3> n) { _normals = std::move(n); MarkDirty(); }
    void SetUV(std::vector<Vector2> uv) { _uv = std::move(uv); MarkDirty(); }
    void SetColors(std::vector<Color> c) { _colors = std::move(c); MarkDirty(); }
    void SetBakedLight(std::vector<Vector4> l) { _light = std::move(l); MarkDirty(); }
    void SetTriangles(std::vector<uint32_t> t) { _indices = std::move(t); MarkDirty(); }
    void SetBoneWeights(std::vector<BoneWeight> w) { _weights = std::move(w); MarkDirty(); }
    void SetBindPoses(std::vector<Matrix4x4> b) { _bindPoses = std::move(b); MarkDirty(); }
    void Clear();

    int vertexCount() const { return static_cast<int>(_vertices.size()); }
    int triangleCount() const { return static_cast<int>(_indices.size() / 3); }
    Bounds bounds() const;

    // Smooth normals from the triangles (area-weighted).
    void RecalculateNormals();
    void RecalculateBounds();
    // Drops indices that point past the vertex list, fills missing attributes. Returns false if
    // anything had to be repaired (the mesh is still safe to draw).
    bool Validate();
    // Turns the mesh inside out: flips u, reverses the triangle order and negates the normals.
    void ReverseNormals();

    // Appends `other` transformed by `m` (normals by its rotation part).
    void Append(const Mesh& other, const Matrix4x4& m, const Color* tint = nullptr);

    // Primitives are centred on the origin; faces wind clockwise seen from outside (front faces).
    static std::shared_ptr<Mesh> CreateBox(Vector3 size = Vector3::one());
    static std::shared_ptr<Mesh> CreateSphere(float radius = 0.5f, int segments = 24, int rings = 16);
    static std::shared_ptr<Mesh> CreateCylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
    static std::shared_ptr<Mesh> CreateCapsule(float radius = 0.5f, float height = 2.0f, int segments = 24);
    // Plane in xz facing +y, size x size, subdivided.
    static std::shared_ptr<Mesh> CreatePlane(float sizeX = 10, float sizeZ = 10, int divisions = 10);
    // Quad in xy facing -z (towards a camera looking along +z), 1 x 1 unless given.
    static std::shared_ptr<Mesh> CreateQuad(float width = 1, float height = 1);
    // "box", "sphere", "cylinder", "capsule", "plane", "quad" with their default sizes; nullptr otherwise.
    static std::shared_ptr<Mesh> CreatePrimitive(const std::string& kind);

    // The text format: lines "v x y z", "vn x y z", "vt u v", "vc r g b a", "f a b c" (0-based
    // indices into the v list; vn/vt/vc lines, when present, match v one to one), '#' comments.
    // Skinned meshes add "vw b0 b1 b2 b3 w0 w1 w2 w3" per vertex (bone indices and weights, normalised on
    // load) and "bp" with the 16 numbers of each bone's bind pose, row by row, one line per bone in order.
    // On a malformed line returns nullptr and puts "<where>:<line>: <what>" into error.
    static std::shared_ptr<Mesh> ParseText(const std::string& text, const std::string& where,
                                           std::string* error);
    static std::string ToText(const Mesh& m);

    // GPU bookkeeping for the renderer.
    uint64_t version() const { return _version; }
    struct Gpu {
        uint32_t vao = 0, vbo = 0, ibo = 0, skinVbo = 0;
        uint64_t version = 0;     // the data version last uploaded
        uint32_t generation = 0;  // which device made the buffers
        size_t vertexCapacity = 0, indexCapacity = 0;
    };
    Gpu& gpu() const { return _gpuData; }
    // Meshes rebuilt every frame (particles, text) keep their buffers and update them in place.
    bool dynamic = false;

private:
    void MarkDirty() { ++_version; _boundsDirty = true; }

    std::vector<Vector3> _vertices;
    std::vector<Vector3> _normals;
    std::vector<Vector2> _uv;
    std::vector<Color> _colors;
    std::vector<Vector4> _light;
    std::vector<uint32_t> _indices;
    std::vector<BoneWeight> _weights;
    std::vector<Matrix4x4> _bindPoses;
    mutable Bounds _bounds{};
    mutable bool _boundsDirty = true;
    uint64_t _version = 1;
    mutable Gpu _gpuData;
};

}  // namespace bw
