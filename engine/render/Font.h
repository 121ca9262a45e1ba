// Fonts: a TrueType face baked into an alpha atlas (stb_truetype), and text-to-mesh layout.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/EnumNames.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"

namespace bw {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight,
                        LowerLeft, LowerCenter, LowerRight };
enum class TextAlignment { Left, Center, Right };
BW_ENUM_NAMES(TextAnchor, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter", "MiddleRight",
              "LowerLeft", "LowerCenter", "LowerRight")
BW_ENUM_NAMES(TextAlignment, "Left", "Center", "Right")

class Font {
public:
    // Bakes printable ASCII and Latin-1 at `pixelHeight`. nullptr with the file named in error.
    static std::shared_ptr<Font> Load(const std::string& ttfPath, float pixelHeight, std::string* error);
    // DejaVu Sans from the system fonts (fonts-dejavu-core); nullptr if it is not installed.
    static std::shared_ptr<Font> Default();

    const std::shared_ptr<Texture>& atlas() const { return _atlas; }
    float pixelHeight() const { return _pixelHeight; }
    float lineHeight() const { return _lineHeight; }  // in pixels of the bake
    const std::string& name() const { return _name; }

    struct Layout {
        float characterSize = 1;   // an em is characterSize * fontSize / 10 world units
        int fontSize = 10;
        float lineSpacing = 1;
        TextAnchor anchor = TextAnchor::MiddleCenter;
        TextAlignment alignment = TextAlignment::Center;
        Color color = Color::white();
        float maxWidth = 0;       // wrap at this width in world units when > 0 (UI rectangles)
        Vector2 offset;           // added to every vertex (world units), e.g. to anchor in a rectangle
    };
    // Replaces `out` with quads facing -z in the xy plane; reuses the mesh's storage.
    // Returns the text's size in world units.
    Vector2 BuildMesh(std::string_view text, const Layout& layout, Mesh& out) const;

private:
    struct Glyph { float x0, y0, x1, y1; float u0, v0, u1, v1; float advance; };
    const Glyph* Find(uint32_t codepoint) const;

    std::string _name;
    float _pixelHeight = 32, _lineHeight = 32, _ascent = 24;
    std::vector<Glyph> _glyphs;  // codepoints 32..255
    std::shared_ptr<Texture> _atlas;
};

}  // namespace bw
