// Font atlas baking and text layout into quads.
#include "engine/render/Font.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#include "engine/base/Log.h"

namespace bw {

namespace {
// Bakes a TrueType face into one alpha atlas, then lays text out as textured quads. Load fills a
// glyph table indexed by codepoint minus kFirst, with boxes and advances in bake pixels. BuildMesh
// decodes the text twice, first to split and measure lines, then to emit quads, and both passes
// must skip and advance alike or the drawn text drifts from its measured width. Layout stays in
// bake pixels until vertices and the returned size are scaled to world units.
constexpr uint32_t kFirst = 32, kLast = 255;

// Decodes one UTF-8 code point; malformed bytes come out as '?' so bad text never stops layout.
uint32_t NextCodepoint(std::string_view s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    // The lead byte's high bits give the number of continuation bytes; a stray continuation byte
    // matches none and yields -1.
    int extra = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (extra < 0) return '?';
    // Keeps only the lead byte's payload bits. For C3 A9, C3 leaves 3, then 3 << 6 | 0x29 gives
    // 233, an e with an acute accent.
    uint32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so the next call decodes it as a fresh start and a
        // newline after a cut sequence still counts.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return '?';
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}
}  // namespace

std::shared_ptr<Font> Font::Load(const std::string& path, float pixelHeight, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot open font";
        return nullptr;
    }
    std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stbtt_fontinfo info;
    // The empty test comes first because the font calls read the header straight from the buffer.
    if (ttf.empty() || !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        if (error) *error = path + ": not a TrueType font";
        return nullptr;
    }
    const int W = 512, H = 512;
    std::vector<unsigned char> alpha(size_t(W) * H);
    std::vector<stbtt_bakedchar> baked(kLast - kFirst + 1);
    int res = stbtt_BakeFontBitmap(ttf.data(), 0, pixelHeight, alpha.data(), W, H, int(kFirst),
                                   int(baked.size()), baked.data());
    if (res == 0) {
        if (error) *error = path + ": glyphs do not fit the atlas";
        return nullptr;
    }
    auto f = std::make_shared<Font>();
    size_t slash = path.find_last_of('/');
    f->_name = slash == std::string::npos ? path : path.substr(slash + 1);
    f->_pixelHeight = pixelHeight;
    float scale = stbtt_ScaleForPixelHeight(&info, pixelHeight);
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    f->_ascent = float(ascent) * scale;
    // Descent is negative below the baseline, so subtracting it adds to the height: 1900, -500 and
    // a gap of 0 make 2400 font units before scaling.
    f->_lineHeight = float(ascent - descent + gap) * scale;
    // White texels with coverage in alpha: the text colour comes from the vertex colour.
    f->_atlas = std::make_shared<Texture>(W, H, Color(1, 1, 1, 0));
    f->_atlas->name = f->_name + " atlas";
    f->_atlas->filterMode = FilterMode::Bilinear;
    f->_atlas->wrapMode = WrapMode::Clamp;
    auto& px = f->_atlas->mutablePixels();
    // Texture rows are bottom-first; the bake is top-first.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) px[(size_t(H - 1 - y) * W + size_t(x)) * 4 + 3] = alpha[size_t(y) * W + size_t(x)];
    f->_glyphs.resize(baked.size());
    for (size_t i = 0; i < baked.size(); ++i) {
        const stbtt_bakedchar& b = baked[i];
        Glyph& g = f->_glyphs[i];
        // Glyph box relative to the pen on the baseline, y up.
        g.x0 = b.xoff;
        g.x1 = b.xoff + float(b.x1 - b.x0);
        // The bake measures yoff downwards from the baseline, hence the sign change: yoff -30 with
        // a box 30 high gives y1 = 30 and y0 = 0.
        g.y1 = -b.yoff;
        g.y0 = -b.yoff - float(b.y1 - b.y0);
        g.u0 = float(b.x0) / W;
        g.u1 = float(b.x1) / W;
        // V is flipped to match the bottom-first rows written above: bake row 128 of 512 becomes v
        // 0.75.
        g.v1 = 1.0f - float(b.y0) / H;
        g.v0 = 1.0f - float(b.y1) / H;
        g.advance = b.xadvance;
    }
    return f;
}

std::shared_ptr<Font> Font::Default() {
    // The initialiser runs once and its result is kept, even a null one, so a missing font is
    // logged a single time and not searched for again.
    static std::shared_ptr<Font> f = [] {
        const char* candidates[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                    "/usr/share/fonts/TTF/DejaVuSans.ttf",
                                    "/usr/share/fonts/dejavu/DejaVuSans.ttf"};
        for (const char* c : candidates) {
            std::string err;
            if (auto font = Load(c, 48, &err)) return font;
        }
        Debug::LogError("No default font found (install fonts-dejavu-core); text is not drawn");
        return std::shared_ptr<Font>();
    }();
    return f;
}

const Font::Glyph* Font::Find(uint32_t cp) const {
    // Codepoints outside the table, control characters such as tab included, borrow the glyph of
    // '?', which keeps the index below in range.
    if (cp < kFirst || cp > kLast) cp = '?';
    return &_glyphs[cp - kFirst];
}

Vector2 Font::BuildMesh(std::string_view text, const Layout& layout, Mesh& out) const {
    // A glyph em is characterSize x fontSize / 10 world units high.
    float unit = layout.characterSize * float(layout.fontSize) * 0.1f / _pixelHeight;
    float lineH = _lineHeight * layout.lineSpacing;

    // First pass: split into lines (explicit newlines and wrapping), measure widths.
    struct Line { size_t begin, end; float width; };
    // Kept per thread between calls so that repeated layouts reuse the allocation.
    static thread_local std::vector<Line> lines;
    lines.clear();
    {
        size_t i = 0, lineStart = 0, lastSpace = std::string::npos;
        float width = 0, widthAtSpace = 0;
        // The limit is converted to bake pixels, the unit of the advances; 0 turns wrapping off.
        float maxW = layout.maxWidth > 0 ? layout.maxWidth / unit : 0;
        while (i < text.size()) {
            size_t at = i;
            uint32_t cp = NextCodepoint(text, i);
            if (cp == '\n') {
                lines.push_back({lineStart, at, width});
                lineStart = i;
                width = 0;
                lastSpace = std::string::npos;
                continue;
            }
            if (cp == '\r') continue;
            float adv = Find(cp)->advance;
            if (cp == ' ') {
                lastSpace = at;
                widthAtSpace = width;
            }
            // Breaks at the last space, drops it and rescans from the next byte. With advances of
            // 10 and a limit of 35, "aa bb" overflows at the first b (30 + 10), so the line is
            // "aa" with width 20. A word without a space before it runs past the limit, and a
            // space at the line's start is no break point, which avoids empty lines.
            if (maxW > 0 && width + adv > maxW && lastSpace != std::string::npos && lastSpace > lineStart) {
                lines.push_back({lineStart, lastSpace, widthAtSpace});
                lineStart = lastSpace + 1;
                i = lineStart;
                width = 0;
                lastSpace = std::string::npos;
                continue;
            }
            width += adv;
        }
        // Pushed unconditionally, so empty text still counts as one line and returns one line's
        // height.
        lines.push_back({lineStart, text.size(), width});
    }
    float blockW = 0;
    for (const Line& l : lines) blockW = std::max(blockW, l.width);
    float blockH = lineH * float(lines.size());

    // The anchors are declared row by row in threes: MiddleRight is 5, giving column 2 and row 1.
    // Reordering the enum would break this.
    int col = static_cast<int>(layout.anchor) % 3, row = static_cast<int>(layout.anchor) / 3;
    float originX = col == 0 ? 0 : (col == 1 ? -blockW * 0.5f : -blockW);
    float topY = row == 0 ? 0 : (row == 1 ? blockH * 0.5f : blockH);

    // Takes the arrays out of the mesh to reuse their capacity; the setters at the end must hand
    // them back.
    std::vector<Vector3> v = std::move(const_cast<std::vector<Vector3>&>(out.vertices()));
    std::vector<Vector3> n = std::move(const_cast<std::vector<Vector3>&>(out.normals()));
    std::vector<Vector2> uv = std::move(const_cast<std::vector<Vector2>&>(out.uv()));
    std::vector<Color> c = std::move(const_cast<std::vector<Color>&>(out.colors()));
    std::vector<uint32_t> idx = std::move(const_cast<std::vector<uint32_t>&>(out.triangles()));
    v.clear(); n.clear(); uv.clear(); c.clear(); idx.clear();

    float baseline = topY - _ascent;
    for (const Line& l : lines) {
        float x = originX;
        // The anchor has already placed the block; alignment shifts each line within it. A 60 wide
        // line in a 100 wide block moves by 20 when centred, 40 when right-aligned.
        if (layout.alignment == TextAlignment::Center) x += (blockW - l.width) * 0.5f;
        else if (layout.alignment == TextAlignment::Right) x += blockW - l.width;
        size_t i = l.begin;
        while (i < l.end) {
            uint32_t cp = NextCodepoint(text, i);
            if (cp == '\r' || cp == '\n') continue;
            const Glyph* g = Find(cp);
            // A glyph with an empty box adds no quad, but the pen still advances below.
            if (g->x1 > g->x0) {
                // Index of this quad's first vertex, taken before the insert: the second quad
                // starts at 4 and uses 4, 6, 5, 5, 6, 7.
                uint32_t b = static_cast<uint32_t>(v.size());
                float x0 = (x + g->x0) * unit + layout.offset.x, x1 = (x + g->x1) * unit + layout.offset.x;
                float y0 = (baseline + g->y0) * unit + layout.offset.y, y1 = (baseline + g->y1) * unit + layout.offset.y;
                // Corner order is bottom-left, bottom-right, top-left, top-right; the UVs and
                // indices below rely on it.
                v.insert(v.end(), {{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y1, 0}});
                uv.insert(uv.end(), {{g->u0, g->v0}, {g->u1, g->v0}, {g->u0, g->v1}, {g->u1, g->v1}});
                for (int k = 0; k < 4; ++k) {
                    n.push_back(Vector3::back());
                    c.push_back(layout.color);
                }
                // Clockwise seen from -z (the reader's side).
                idx.insert(idx.end(), {b, b + 2, b + 1, b + 1, b + 2, b + 3});
            }
            x += g->advance;
        }
        baseline -= lineH;
    }
    out.SetVertices(std::move(v));
    out.SetNormals(std::move(n));
    out.SetUV(std::move(uv));
    out.SetColors(std::move(c));
    out.SetTriangles(std::move(idx));
    return {blockW * unit, blockH * unit};
}

}  // namespace bw
