// World-space UI: Text and Image (with alpha); an Image marked fullScreen covers each eye's view
// (the fader draws through one).
#pragma once

#include "engine/render/Renderers.h"

namespace bw {

// Text laid out in a rectangle (world units), wrapped to its width.
class Text : public Renderer {
    BW_COMPONENT(Text, Renderer)
public:
    const std::string& text() const { return _text; }
    void SetText(std::string t);
    Color color() const { return _color; }
    void SetColor(Color c);
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    Vector2 size{2.0f, 0.5f};           // the rectangle, world units
    float unitsPerPixel = 0.01f;         // world size of one font-size pixel
    bool drawOnTop = true;

    void Collect(const DrawContext& ctx) override;
    // The laid-out text's width and height in world units (wrapped at size.x), for a backdrop fitted to it;
    // zero without text or without a font.
    Vector2 LaidOutSize();
    // The number of lines the text wraps to.
    int LineCount();
    static void DescribeFields(FieldTable& t);

protected:
    std::shared_ptr<Material> DefaultMaterial() const override;

private:
    bool Layout();
    std::string _text;
    Color _color = Color::white();
    Mesh _mesh;
    bool _dirty = true;
    Vector2 _builtSize;
    int _builtFont = -1, _builtAlign = -1;
    float _builtUnits = -1;
    Vector2 _laidOut;
    int _lines = 0;
};

class Image : public Renderer {
    BW_COMPONENT(Image, Renderer)
public:
    std::shared_ptr<Texture> sprite;
    Color color() const { return _color; }
    void SetColor(Color c) { _color = c; }
    Vector2 size{1, 1};      // world units (ignored when fullScreen)
    bool fullScreen = false;  // drawn over the whole view of every eye, after the world
    bool drawOnTop = true;

    void Collect(const DrawContext& ctx) override;
    // The overlay pass (fullScreen images) goes through here.
    void DrawOverlay(RenderDevice& device);
    static void DescribeFields(FieldTable& t);

protected:
    void OnEnable() override;
    void OnDisable() override;
    std::shared_ptr<Material> DefaultMaterial() const override;

private:
    void Build();
    Color _color = Color::white();
    Mesh _mesh;
    std::unique_ptr<Material> _overlayMaterial;
    Color _builtColor{-1, -1, -1, -1};
    Vector2 _builtSize{-1, -1};
};

}  // namespace bw
