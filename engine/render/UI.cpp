// World-space UI Text and Image, and the full-screen overlay image.
#include "engine/render/UI.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/render/EnumCodecs.h"
#include "engine/render/RenderSystem.h"

namespace bw {

// Text and colour are registered as the raw members. Values filled in before the first Layout
// still reach the mesh, because _dirty starts out true.
void Text::DescribeFields(FieldTable& t) {
    t.Public("text", &Text::_text);
    t.Public("color", &Text::_color);
    t.Public("fontSize", &Text::fontSize);
    t.Public("alignment", &Text::alignment);
    t.Public("size", &Text::size);
    t.Public("unitsPerPixel", &Text::unitsPerPixel);
    t.Public("drawOnTop", &Text::drawOnTop);
}

// Setting the same string again leaves the mesh alone, so calling this every frame costs one
// comparison.
void Text::SetText(std::string t) {
    if (t == _text) return;
    _text = std::move(t);
    _dirty = true;
}

// The colour is part of the layout the mesh is built from, so a new one needs a rebuild and not
// just a material change.
void Text::SetColor(Color c) {
    if (c == _color) return;
    _color = c;
    _dirty = true;
}

// One material per drawOnTop setting is made on first use and then shared by every Text, so a
// change to it shows on all of them.
std::shared_ptr<Material> Text::DefaultMaterial() const {
    auto font = Font::Default();
    auto make = [&](const char* shader) {
        auto m = std::make_shared<Material>(Shader::Find(shader));
        m->name = "Default UI Text";
        if (font) m->SetMainTexture(font->atlas());
        return m;
    };
    if (drawOnTop) {
        static std::shared_ptr<Material> top = make("UI");
        return top;
    }
    static std::shared_ptr<Material> world = make("Unlit/Transparent");
    return world;
}

// Rebuilds the mesh only when something it depends on changed. The public fields have no setters
// to raise _dirty, so they are compared with the _built copies from the last build. False means
// there is no font.
bool Text::Layout() {
    auto font = Font::Default();
    if (!font) return false;
    if (_dirty || _builtSize != size || _builtFont != fontSize || _builtAlign != int(alignment) ||
        _builtUnits != unitsPerPixel) {
        Font::Layout l;
        // characterSize x fontSize / 10 is an em; one font pixel is unitsPerPixel.
        l.characterSize = unitsPerPixel * 10.0f;
        // With the defaults, characterSize is 0.01 * 10 = 0.1 and an em is 0.1 * 14 / 10 = 0.14
        // world units.
        l.fontSize = fontSize;
        l.anchor = alignment;
        // The anchor's value is read as row * 3 + column: 5 gives column 2 (right) and, below, row
        // 1 (middle).
        int col = int(alignment) % 3;
        l.alignment = col == 0 ? TextAlignment::Left : (col == 1 ? TextAlignment::Center : TextAlignment::Right);
        l.color = _color;
        l.maxWidth = size.x;
        // Anchor inside the rectangle: the block moves from the origin to the matching edge.
        int row = int(alignment) / 3;
        // For the default 2 x 0.5 rectangle, column 0 and row 0 give the offset (-1, 0.25), its
        // top left corner.
        l.offset = Vector2(col == 0 ? -size.x * 0.5f : (col == 2 ? size.x * 0.5f : 0),
                           row == 0 ? size.y * 0.5f : (row == 2 ? -size.y * 0.5f : 0));
        _mesh.dynamic = true;
        // Empty text leaves the old mesh in place; Collect returns early for it, so the stale mesh
        // is not drawn.
        _laidOut = _text.empty() ? Vector2() : font->BuildMesh(_text, l, _mesh);
        const float lineHeight = font->lineHeight() * l.characterSize * float(l.fontSize) / 10.0f / font->pixelHeight();
        // The height is divided by one line's and rounded, so float error cannot drop a line; any
        // text counts as at least one.
        _lines = _text.empty() || lineHeight <= 0 ? 0 : std::max(1, int(std::lround(_laidOut.y / lineHeight)));
        _dirty = false;
        _builtSize = size;
        _builtFont = fontSize;
        _builtAlign = int(alignment);
        _builtUnits = unitsPerPixel;
    }
    return true;
}

Vector2 Text::LaidOutSize() { return Layout() ? _laidOut : Vector2(); }

int Text::LineCount() { return Layout() ? _lines : 0; }

// The cheap tests come first, so invisible or empty text is not laid out.
void Text::Collect(const DrawContext& ctx) {
    if (_color.a <= 0 || _text.empty() || !Layout()) return;
    ctx.Add(&_mesh, drawMaterial(), transform().localToWorldMatrix());
}

void Image::DescribeFields(FieldTable& t) {
    t.Public("sprite", &Image::sprite);
    t.Public("color", &Image::_color);
    t.Public("size", &Image::size);
    t.Public("fullScreen", &Image::fullScreen);
    t.Public("drawOnTop", &Image::drawOnTop);
}

// Every enabled Image joins the overlay list, whatever its fullScreen flag. Collect and
// DrawOverlay each test the flag, so it can be switched while the image is enabled.
void Image::OnEnable() {
    Renderer::OnEnable();
    RenderSystem::AddOverlay(this);
}

void Image::OnDisable() {
    Renderer::OnDisable();
    RenderSystem::RemoveOverlay(this);
}

std::shared_ptr<Material> Image::DefaultMaterial() const {
    if (drawOnTop) {
        static std::shared_ptr<Material> top = std::make_shared<Material>(Shader::Find("UI"));
        return top;
    }
    static std::shared_ptr<Material> world = std::make_shared<Material>(Shader::Find("Unlit/Transparent"));
    return world;
}

// A quad centred on the origin, rebuilt when colour or size changes; the vertex count catches the
// first call.
void Image::Build() {
    if (_builtColor == _color && _builtSize == size && _mesh.vertexCount() == 4) return;
    float w = size.x * 0.5f, h = size.y * 0.5f;
    _mesh.SetVertices({{-w, -h, 0}, {w, -h, 0}, {-w, h, 0}, {w, h, 0}});
    _mesh.SetNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    _mesh.SetUV({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    _mesh.SetColors({_color, _color, _color, _color});
    _mesh.SetTriangles({0, 2, 1, 1, 2, 3});
    _builtColor = _color;
    _builtSize = size;
}

void Image::Collect(const DrawContext& ctx) {
    // Drawn only while visible: a faded-out fader costs nothing.
    if (fullScreen || _color.a <= 0) return;
    Build();
    const Material* mat = drawMaterial();
    // The default material is shared between images, so the sprite is set through material()
    // instead, and only when the drawn material does not show it already.
    if (sprite && mat->mainTexture() != sprite) {
        Material* own = material();
        own->SetMainTexture(sprite);
        mat = own;
    }
    ctx.Add(&_mesh, mat, transform().localToWorldMatrix());
}

void Image::DrawOverlay(RenderDevice& device) {
    if (!fullScreen || _color.a <= 0) return;
    if (!_overlayMaterial) _overlayMaterial = std::make_unique<Material>(Shader::Find("Hidden/Overlay"));
    const Material* src = _material ? _material.get() : nullptr;
    Material& m = *_overlayMaterial;
    if (src && src->shader()) {
        // Copied, so the tint and sprite set below do not alter the source material.
        m = *src;  // a material of its own (e.g. the blood fill) keeps its shader and values
    } else {
        // Set again on each draw, since an earlier one may have copied another shader in.
        m.SetShader(Shader::Find("Hidden/Overlay"));
    }
    m.SetColor(_color * (src ? src->color() : Color::white()));
    m.SetMainTexture(sprite ? sprite : Texture::white());
    device.DrawFullscreen(m);
}

}  // namespace bw
