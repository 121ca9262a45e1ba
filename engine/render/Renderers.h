// Renderer components: the shared base (materials, enabled), meshes, sprites, lines, 3-D text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Bounds.h"
#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderDevice.h"

namespace bw {

// What a renderer is asked to draw for: one camera (or one eye) of one frame.
struct DrawContext {
    Vector3 cameraPosition;
    Vector3 cameraRight{1, 0, 0}, cameraUp{0, 1, 0}, cameraForward{0, 0, 1};
    std::vector<DrawItem>* out = nullptr;
    int sortingOrder = 0;  // of the renderer being collected
    void Add(const Mesh* m, const Material* mat, const Matrix4x4& model) const {
        DrawItem d;
        d.mesh = m;
        d.material = mat;
        d.model = model;
        d.sortingOrder = sortingOrder;
        out->push_back(d);
    }
};

class Renderer : public Behaviour {
    BW_COMPONENT(Renderer, Behaviour)
public:
    // The material as assigned: shared with every renderer that uses the same asset.
    Material* sharedMaterial() const { return _material.get(); }
    const std::shared_ptr<Material>& sharedMaterialPtr() const { return _material; }
    void SetSharedMaterial(std::shared_ptr<Material> m);
    // This renderer's own copy, cloned from the shared one on first access; later reads of
    // sharedMaterial() return the copy too.
    Material* material();
    void SetMaterial(std::shared_ptr<Material> m) { SetSharedMaterial(std::move(m)); }
    bool hasMaterialInstance() const { return _ownsInstance; }

    int sortingOrder = 0;  // among transparent draws: higher draws over lower, whatever the distance
    // Mesh renderers with an opaque lit material throw the custom light's shadow; off for the light's own
    // fixture (the torch in the hand would black out the floor under it).
    bool castShadows = true;
    // World bounds of what this renderer draws (approximate for dynamic kinds).
    virtual Bounds bounds() const;
    // Puts this renderer's draws for the camera into the context.
    virtual void Collect(const DrawContext& ctx) {}
    // Particles and other time-driven renderers advance here (scaled time).
    virtual void Simulate(float dt) {}
    // False when it can join a static batch (static object, plain mesh, shared material).
    virtual bool batchable() const { return false; }

    static void DescribeFields(FieldTable& t);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    // The material used when none is assigned.
    virtual std::shared_ptr<Material> DefaultMaterial() const;
    const Material* drawMaterial() const;

    std::shared_ptr<Material> _material;
    bool _ownsInstance = false;
    mutable std::shared_ptr<Material> _fallback;
};

class MeshFilter : public Component {
    BW_COMPONENT(MeshFilter, Component)
public:
    std::shared_ptr<Mesh> sharedMesh;
    // This object's own copy, for mutation (cloned on first access).
    Mesh* mesh();
    void SetMesh(std::shared_ptr<Mesh> m) { sharedMesh = std::move(m); _ownsInstance = false; }
    static void DescribeFields(FieldTable& t);

private:
    bool _ownsInstance = false;
};

// Draws the mesh of the MeshFilter on its object, or its own `mesh` when there is none.
class MeshRenderer : public Renderer {
    BW_COMPONENT(MeshRenderer, Renderer)
public:
    std::shared_ptr<Mesh> mesh;
    const Mesh* drawMesh() const;
    Bounds bounds() const override;
    void Collect(const DrawContext& ctx) override;
    bool batchable() const override;
    static void DescribeFields(FieldTable& t);

private:
    friend class RenderSystem;
    bool _inBatch = false;           // drawn as part of a static batch
    bool _movedWhileStatic = false;  // moved after batching: drawn on its own from then on
};

// A flat textured quad facing -z, sized by the texture and pixels per unit.
class SpriteRenderer : public Renderer {
    BW_COMPONENT(SpriteRenderer, Renderer)
public:
    std::shared_ptr<Texture> sprite;
    Color color = Color::white();
    float pixelsPerUnit = 100;
    bool flipX = false, flipY = false;
    void Collect(const DrawContext& ctx) override;
    static void DescribeFields(FieldTable& t);

protected:
    std::shared_ptr<Material> DefaultMaterial() const override;

private:
    Mesh _quad;
    Color _builtColor{-1, -1, -1, -1};
    const Texture* _builtSprite = nullptr;
    bool _builtFlipX = false, _builtFlipY = false;
    float _builtPpu = -1;
};

// A strip through its points, facing the camera.
class LineRenderer : public Renderer {
    BW_COMPONENT(LineRenderer, Renderer)
public:
    std::vector<Vector3> positions;
    bool useWorldSpace = false;  // local points go through the object's transform
    float startWidth = 0.01f, endWidth = 0.01f;
    Color startColor = Color::white(), endColor = Color::white();

    int positionCount() const { return static_cast<int>(positions.size()); }
    void SetPositionCount(int n) { positions.resize(size_t(n < 0 ? 0 : n)); }
    void SetPosition(int i, const Vector3& p) {
        if (i >= 0 && i < positionCount()) positions[size_t(i)] = p;
    }
    Vector3 GetPosition(int i) const { return i >= 0 && i < positionCount() ? positions[size_t(i)] : Vector3(); }
    void Collect(const DrawContext& ctx) override;
    static void DescribeFields(FieldTable& t);

protected:
    std::shared_ptr<Material> DefaultMaterial() const override;

private:
    Mesh _strip;
    std::vector<Vector3> _world;
};

// World-space text built from the font atlas.
class TextMesh : public Renderer {
    BW_COMPONENT(TextMesh, Renderer)
public:
    const std::string& text() const { return _text; }
    void SetText(std::string t);
    Color color() const { return _color; }
    void SetColor(Color c);
    float characterSize = 0.1f;
    int fontSize = 10;
    float lineSpacing = 1;
    TextAnchor anchor = TextAnchor::MiddleCenter;
    TextAlignment alignment = TextAlignment::Center;
    bool drawOnTop = false;  // hints and prompts must not be hidden by walls

    void Collect(const DrawContext& ctx) override;
    Bounds bounds() const override;
    static void DescribeFields(FieldTable& t);

protected:
    std::shared_ptr<Material> DefaultMaterial() const override;

private:
    void Rebuild() const;
    std::string _text;
    Color _color = Color::white();
    mutable Mesh _mesh;
    mutable bool _dirty = true;
    mutable float _builtSize = -1;
    mutable int _builtFontSize = -1;
    mutable int _builtAnchor = -1;
};

}  // namespace bw
