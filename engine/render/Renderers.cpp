// Renderer base (materials and registration), MeshFilter, MeshRenderer, SpriteRenderer,
// LineRenderer and TextMesh.
#include "engine/render/Renderers.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/render/EnumCodecs.h"
#include "engine/render/Particles.h"
#include "engine/render/RenderSystem.h"

namespace bw {

namespace {
// Components here register with RenderSystem while enabled and, when Collect() is called for a
// camera, append draw items holding a mesh, a material and a model matrix. The material comes from
// drawMaterial(): the assigned one, or a default that the concrete class chooses and the renderer
// caches. Calling material() replaces a shared material with a private copy, which also takes a
// mesh renderer out of static batching. Sprites, lines and text generate their own geometry inside
// Collect(); sprites and text rebuild it when tracked inputs change, lines on each call.
std::shared_ptr<Material> MakeDefault(const char* shader, std::shared_ptr<Texture> tex = nullptr) {
    auto m = std::make_shared<Material>(Shader::Find(shader));
    m->name = std::string("Default ") + shader;
    if (tex) m->SetMainTexture(std::move(tex));
    return m;
}
// Returns the axis-aligned box around a transformed box. Extents (1, 2, 3) turned 90 degrees about
// z give axes (0, 1, 0), (-2, 0, 0) and (0, 0, 3), so the new extents are (2, 1, 3). Without the
// absolute values, the -2 would shrink the box instead of widening it.
Bounds WorldBounds(const Bounds& local, const Matrix4x4& m) {
    Vector3 c = m.MultiplyPoint3x4(local.center);
    Vector3 e = local.extents;
    // Extents of the transformed box: sum of the absolute axis contributions.
    Vector3 ax = m.MultiplyVector({e.x, 0, 0}), ay = m.MultiplyVector({0, e.y, 0}), az = m.MultiplyVector({0, 0, e.z});
    Vector3 we(std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x), std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
               std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z));
    return {c, we};
}
}  // namespace

// ---- Renderer ----

void Renderer::DescribeFields(FieldTable& t) {
    t.Public("material", &Renderer::_material);
    t.Public("sortingOrder", &Renderer::sortingOrder);
    t.Public("castShadows", &Renderer::castShadows);
}

// Clearing _ownsInstance makes the next material() call clone the new material rather than hand
// out the shared one for editing. Batches are marked dirty because they depend on which material
// each renderer uses.
void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
    _material = std::move(m);
    _ownsInstance = false;
    RenderSystem::MarkStaticDirty();
}

Material* Renderer::material() {
    if (!_ownsInstance) {
        // With nothing assigned, the copy is taken from the fallback, so editing it leaves the
        // default shared by other renderers untouched.
        const Material* src = _material ? _material.get() : drawMaterial();
        auto copy = std::make_shared<Material>(*src);
        copy->name = src->name + " (Instance)";
        _material = std::move(copy);  // may free src: nothing reads it after this
        _ownsInstance = true;
        // A static renderer with its own material can no longer share its batch.
        if (gameObject().isStatic()) RenderSystem::MarkStaticDirty();
    }
    return _material.get();
}

std::shared_ptr<Material> Renderer::DefaultMaterial() const {
    // A mesh without a material (none given, or its file missing or unreadable) must not pass for a
    // real surface: an unlit magenta checker shows in the darkest room.
    static std::shared_ptr<Material> m = [] {
        auto checker = Texture::CreateProcedural("checker", 64, 1, Color(1, 0, 1, 1), Color(0.1f, 0, 0.1f, 1));
        if (checker) checker->filterMode = FilterMode::Point;
        auto mat = MakeDefault("Unlit", checker);
        // drawMaterial() compares against this exact name to decide whether to log, so the two
        // strings must change together.
        mat->name = "Missing material";
        mat->SetVector("_MainTex_ST", Vector4(4, 4, 0, 0));
        return mat;
    }();
    return m;
}

const Material* Renderer::drawMaterial() const {
    if (_material) return _material.get();
    // Caching the fallback also limits the error to one message per renderer instead of one per
    // draw. A material assigned later still wins, since _material is tested first.
    if (!_fallback) {
        _fallback = DefaultMaterial();
        if (_fallback && _fallback->name == "Missing material")
            Debug::LogError("{0}: no material; drawn as a magenta checker", gameObject().name());
    }
    return _fallback.get();
}

// A zero-sized box at the object's position, for kinds that do not compute their own bounds.
Bounds Renderer::bounds() const { return {transform().position(), Vector3::zero()}; }

void Renderer::OnEnable() { RenderSystem::AddRenderer(this); }
void Renderer::OnDisable() { RenderSystem::RemoveRenderer(this); }
void Renderer::OnDestroy() { RenderSystem::RemoveRenderer(this); }

// ---- MeshFilter / MeshRenderer ----

void MeshFilter::DescribeFields(FieldTable& t) { t.Public("mesh", &MeshFilter::sharedMesh); }

Mesh* MeshFilter::mesh() {
    // With no mesh the flag stays false and null is returned, so a mesh assigned later is still
    // cloned on first access.
    if (!_ownsInstance && sharedMesh) {
        sharedMesh = std::make_shared<Mesh>(*sharedMesh);
        _ownsInstance = true;
    }
    return sharedMesh.get();
}

void MeshRenderer::DescribeFields(FieldTable& t) { t.Public("mesh", &MeshRenderer::mesh); }

// A MeshFilter whose mesh is empty does not hide this component's own mesh. The result can be
// null, and callers check for that.
const Mesh* MeshRenderer::drawMesh() const {
    if (MeshFilter* f = GetComponent<MeshFilter>(); f && f->sharedMesh) return f->sharedMesh.get();
    return mesh.get();
}

Bounds MeshRenderer::bounds() const {
    const Mesh* m = drawMesh();
    if (!m) return Renderer::bounds();
    return WorldBounds(m->bounds(), transform().localToWorldMatrix());
}

// An assigned material is required: a renderer drawing with the fallback stays out of batches, as
// does one that owns a material copy or has moved since batching.
bool MeshRenderer::batchable() const {
    return gameObject().isStatic() && !_movedWhileStatic && !_ownsInstance && _material && drawMesh();
}

void MeshRenderer::Collect(const DrawContext& ctx) {
    const Mesh* m = drawMesh();
    if (!m) return;
    ctx.Add(m, drawMaterial(), transform().localToWorldMatrix());
}

// ---- SpriteRenderer ----

void SpriteRenderer::DescribeFields(FieldTable& t) {
    t.Public("sprite", &SpriteRenderer::sprite);
    t.Public("color", &SpriteRenderer::color);
    t.Public("pixelsPerUnit", &SpriteRenderer::pixelsPerUnit);
    t.Public("flipX", &SpriteRenderer::flipX);
    t.Public("flipY", &SpriteRenderer::flipY);
}

std::shared_ptr<Material> SpriteRenderer::DefaultMaterial() const {
    static std::shared_ptr<Material> m = MakeDefault("Unlit/Transparent");
    return m;
}

void SpriteRenderer::Collect(const DrawContext& ctx) {
    if (!sprite) return;
    if (_builtSprite != sprite.get() || _builtColor != color || _builtFlipX != flipX || _builtFlipY != flipY ||
        _builtPpu != pixelsPerUnit) {
        // Zero or negative values fall back to 100. A 200 x 100 texture at 100 pixels per unit
        // becomes a 2 x 1 quad, with corners at x = ±1 and y = ±0.5.
        float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 100;
        float w = float(sprite->width()) / ppu, h = float(sprite->height()) / ppu;
        // Flipping swaps the texture coordinates and leaves the vertices alone, so the winding and
        // the facing direction stay the same: flipX gives u0 = 1 and u1 = 0.
        float u0 = flipX ? 1.f : 0.f, u1 = 1 - u0, v0 = flipY ? 1.f : 0.f, v1 = 1 - v0;
        _quad.SetVertices({{-w / 2, -h / 2, 0}, {w / 2, -h / 2, 0}, {-w / 2, h / 2, 0}, {w / 2, h / 2, 0}});
        _quad.SetNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
        _quad.SetUV({{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}});
        _quad.SetColors({color, color, color, color});
        _quad.SetTriangles({0, 2, 1, 1, 2, 3});
        _builtSprite = sprite.get();
        _builtColor = color;
        _builtFlipX = flipX;
        _builtFlipY = flipY;
        // Stores the raw value, not the corrected ppu; otherwise a setting of 0 would never match
        // and the quad would be rebuilt on every call.
        _builtPpu = pixelsPerUnit;
    }
    // The sprite texture goes through the material unless the material brings its own.
    const Material* mat = drawMaterial();
    if (mat->mainTexture() != sprite && !_ownsInstance) {
        // The default material is one static object shared by sprite renderers, so the texture
        // must be set on a private copy or it would show up on other sprites.
        Material* own = material();
        own->SetMainTexture(sprite);
        mat = own;
    }
    ctx.Add(&_quad, mat, transform().localToWorldMatrix());
}

// ---- LineRenderer ----

void LineRenderer::DescribeFields(FieldTable& t) {
    t.Public("positions", &LineRenderer::positions);
    t.Public("useWorldSpace", &LineRenderer::useWorldSpace);
    t.Public("startWidth", &LineRenderer::startWidth);
    t.Public("endWidth", &LineRenderer::endWidth);
    t.Public("startColor", &LineRenderer::startColor);
    t.Public("endColor", &LineRenderer::endColor);
}

std::shared_ptr<Material> LineRenderer::DefaultMaterial() const {
    static std::shared_ptr<Material> m = MakeDefault("Unlit/Transparent");
    return m;
}

// The strip is built towards ctx.cameraPosition, so it is valid for one camera only. The draw item
// refers to _strip itself, which the next Collect() overwrites, so one view's items must be drawn
// before the next view is collected.
void LineRenderer::Collect(const DrawContext& ctx) {
    if (positions.size() < 2) return;
    const std::vector<Vector3>* pts = &positions;
    if (!useWorldSpace) {
        const Matrix4x4& m = transform().localToWorldMatrix();
        _world.resize(positions.size());
        for (size_t i = 0; i < positions.size(); ++i) _world[i] = m.MultiplyPoint3x4(positions[i]);
        pts = &_world;
    }
    _strip.dynamic = true;
    BuildLineMesh(*pts, startWidth, endWidth, startColor, endColor, ctx.cameraPosition, _strip);
    // The points are already in world space here, whichever branch supplied them, so applying the
    // object's matrix would transform local points twice.
    ctx.Add(&_strip, drawMaterial(), Matrix4x4::identity());
}

// ---- TextMesh ----

void TextMesh::DescribeFields(FieldTable& t) {
    t.Public("text", &TextMesh::_text);
    t.Public("color", &TextMesh::_color);
    t.Public("characterSize", &TextMesh::characterSize);
    t.Public("fontSize", &TextMesh::fontSize);
    t.Public("lineSpacing", &TextMesh::lineSpacing);
    t.Public("anchor", &TextMesh::anchor);
    t.Public("alignment", &TextMesh::alignment);
    t.Public("drawOnTop", &TextMesh::drawOnTop);
}

void TextMesh::SetText(std::string t) {
    if (t == _text) return;
    _text = std::move(t);
    _dirty = true;
}

void TextMesh::SetColor(Color c) {
    if (c == _color) return;
    _color = c;
    _dirty = true;
}

// Two separate statics are kept because drawOnTop selects a different shader. Colour is passed
// through the text layout in Rebuild(), not set on these shared materials.
std::shared_ptr<Material> TextMesh::DefaultMaterial() const {
    auto font = Font::Default();
    if (drawOnTop) {
        static std::shared_ptr<Material> top = MakeDefault("UI", font ? font->atlas() : nullptr);
        return top;
    }
    static std::shared_ptr<Material> m = MakeDefault("Unlit/Transparent", font ? font->atlas() : nullptr);
    return m;
}

void TextMesh::Rebuild() const {
    auto font = Font::Default();
    _mesh.dynamic = true;
    // Returning before _dirty is cleared means later calls try again until a default font is
    // available.
    if (!font) {
        _mesh.Clear();
        return;
    }
    Font::Layout l;
    l.characterSize = characterSize;
    l.fontSize = fontSize;
    l.lineSpacing = lineSpacing;
    l.anchor = anchor;
    l.alignment = alignment;
    l.color = _color;
    font->BuildMesh(_text, l, _mesh);
    _dirty = false;
    _builtSize = characterSize;
    _builtFontSize = fontSize;
    // Packs both settings into one number for comparison: anchor 4 with alignment 1 gives 33.
    // Pairs stay distinct as long as alignment values are below 8.
    _builtAnchor = int(anchor) * 8 + int(alignment);
}

void TextMesh::Collect(const DrawContext& ctx) {
    // SetText() and SetColor() raise _dirty, but size, anchor and alignment are plain public
    // fields, so changes to them are found by comparing with the values last built.
    if (_dirty || _builtSize != characterSize || _builtFontSize != fontSize ||
        _builtAnchor != int(anchor) * 8 + int(alignment))
        Rebuild();
    if (_mesh.triangleCount() == 0 || _color.a <= 0) return;
    ctx.Add(&_mesh, drawMaterial(), transform().localToWorldMatrix());
}

Bounds TextMesh::bounds() const {
    // Text starts out dirty, so bounds requested before the first Collect() must build the mesh
    // first.
    if (_dirty) Rebuild();
    return WorldBounds(_mesh.bounds(), transform().localToWorldMatrix());
}

}  // namespace bw
