// Texture data, PNG loading and the procedural surface patterns.
#include "engine/render/Texture.h"

#include "engine/math/Vector3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO_WRITE
#include <stb/stb_image.h>

#include <stb/stb_image_write.h>

#include "engine/render/RenderDevice.h"

namespace bw {

namespace {

// Adding a half before the cast rounds to nearest: 0.5 becomes 128, and 1 gives 255.5, which
// truncates to 255.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Unsigned arithmetic wraps by definition, so the same cell and seed give the same value on every
// run.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
// 24 bits fit a float exactly, so the result covers 0 to 1 with both ends included.
float Rand(uint32_t x, uint32_t y, uint32_t seed) { return float(Hash(x, y, seed) & 0xFFFFFF) / float(0xFFFFFF); }

// Value noise that wraps at `period` cells, so textures tile.
float ValueNoise(float x, float y, int period, uint32_t seed) {
    // floor rather than a bare cast, which would round negative coordinates towards zero and fold
    // two cells into one.
    int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    float fx = x - float(xi), fy = y - float(yi);
    // The second modulo handles negatives: with period 4, -1 becomes 3, and 4 becomes 0.
    auto wrap = [period](int v) { return uint32_t(((v % period) + period) % period); };
    float a = Rand(wrap(xi), wrap(yi), seed), b = Rand(wrap(xi + 1), wrap(yi), seed);
    float c = Rand(wrap(xi), wrap(yi + 1), seed), d = Rand(wrap(xi + 1), wrap(yi + 1), seed);
    // Smoothed weights have zero slope at the cell borders, which hides the grid: 0.25 becomes
    // 0.15625.
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Fractal noise in [0, 1] over a unit square mapped to [0, 1) x [0, 1).
float Fbm(float u, float v, int baseCells, int octaves, uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    int cells = baseCells;
    for (int o = 0; o < octaves; ++o) {
        // The cell count serves as both frequency and period, so each octave wraps at the edge of
        // the unit square. The seed shifts per octave so that the layers do not repeat one
        // another.
        sum += ValueNoise(u * float(cells), v * float(cells), cells, seed + uint32_t(o) * 101u) * amp;
        norm += amp;
        amp *= 0.5f;
        cells *= 2;
    }
    // Dividing by the summed amplitudes restores the full range; five octaves add up to only
    // 0.96875.
    return sum / norm;
}

Color Mix(Color a, Color b, float t) { return Color::LerpUnclamped(a, b, std::clamp(t, 0.0f, 1.0f)); }

}  // namespace

Texture::Texture(int w, int h, Color fill) { Resize(w, h, fill); }

Texture::~Texture() { RenderDevice::ReleaseTexture(_gpu); }

void Texture::Resize(int w, int h, Color fill) {
    // A zero or negative size becomes 1, so a resized texture has at least one texel.
    _width = std::max(w, 1);
    _height = std::max(h, 1);
    // The texel's bytes made once and laid as words: a 512-texel texture read back from the disk cache
    // spent most of its time here, converting the fill colour again for every byte.
    const uint8_t texel[4] = {ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), ToByte(fill.a)};
    uint32_t word;
    std::memcpy(&word, texel, 4);
    const size_t n = size_t(_width) * size_t(_height);
    _pixels.resize(n * 4);
    uint8_t* p = _pixels.data();
    // Copying the word by memcpy keeps the bytes in RGBA order on any machine.
    for (size_t i = 0; i < n; ++i) std::memcpy(p + i * 4, &word, 4);
    ++_version;
}

void Texture::SetPixel(int x, int y, Color c) {
    // Deferred pixels are made before the edit, since making them later would write over it.
    MakeDeferredPixels();
    if (x < 0 || y < 0 || x >= _width || y >= _height) return;
    size_t i = (size_t(y) * size_t(_width) + size_t(x)) * 4;
    _pixels[i] = ToByte(c.r);
    _pixels[i + 1] = ToByte(c.g);
    _pixels[i + 2] = ToByte(c.b);
    _pixels[i + 3] = ToByte(c.a);
    ++_version;
}

Color Texture::GetPixel(int x, int y) const {
    MakeDeferredPixels();
    // A default-constructed texture has no texels, and the clamps below need a width and height of
    // at least 1. Coordinates outside the image read the nearest edge texel, whereas SetPixel
    // ignores them.
    if (_pixels.empty()) return Color::clear();
    x = std::clamp(x, 0, _width - 1);
    y = std::clamp(y, 0, _height - 1);
    size_t i = (size_t(y) * size_t(_width) + size_t(x)) * 4;
    return {_pixels[i] / 255.0f, _pixels[i + 1] / 255.0f, _pixels[i + 2] / 255.0f, _pixels[i + 3] / 255.0f};
}

bool Texture::SavePNG(const std::string& path, std::string* error) const {
    MakeDeferredPixels();
    if (_pixels.empty()) {
        if (error) *error = path + ": the texture has no pixels";
        return false;
    }
    int stride = _width * 4;
    // Row 0 is the bottom, so writing starts at the last row and steps back with a negative
    // stride. A 2 by 4 image has stride 8 and is read from bytes 24, 16, 8 and 0.
    if (!stbi_write_png(path.c_str(), _width, _height, 4, _pixels.data() + size_t(stride) * size_t(_height - 1),
                        -stride)) {
        if (error) *error = path + ": cannot write PNG";
        return false;
    }
    return true;
}

std::shared_ptr<Texture> Texture::LoadFile(const std::string& path, std::string* error) {
    int w = 0, h = 0, n = 0;
    // PNG rows run from the top, so the flip puts the bottom row first, as the rest of the class
    // expects.
    stbi_set_flip_vertically_on_load(1);
    // The final 4 makes stb_image return RGBA whatever the file holds; n receives the file's own
    // channel count and does not size the buffer.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) {
        if (error) *error = path + ": cannot read image (" + (stbi_failure_reason() ? stbi_failure_reason() : "?") + ")";
        return nullptr;
    }
    // A fresh texture has version 1 while its Gpu record has 0, so filling the pixels directly
    // needs no bump.
    auto t = std::make_shared<Texture>();
    t->_width = w;
    t->_height = h;
    // The texels are copied out because stb_image owns its buffer, which is freed next.
    t->_pixels.assign(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    size_t slash = path.find_last_of('/');
    t->name = slash == std::string::npos ? path : path.substr(slash + 1);
    return t;
}

// One pass makes the colour and, when asked, the matching height and roughness, so all three agree
// texel for texel. The result depends only on the arguments.
std::shared_ptr<Texture> Texture::Generate(const std::string& kind, int size, uint32_t seed, Color a, Color b,
                                           std::vector<float>* height, std::vector<float>* rough) {
    // The size may change here, so a caller that indexes the outputs must take it from the
    // returned texture.
    size = std::clamp(size, 1, 4096);
    auto t = std::make_shared<Texture>(size, size);
    t->name = kind;
    // Writes go straight to the array with no bounds check, which holds because the loops stay
    // below size.
    auto put = [&](int x, int y, Color c) {
        size_t i = (size_t(y) * size_t(size) + size_t(x)) * 4;
        t->_pixels[i] = ToByte(c.r);
        t->_pixels[i + 1] = ToByte(c.g);
        t->_pixels[i + 2] = ToByte(c.b);
        t->_pixels[i + 3] = ToByte(c.a);
    };
    const float inv = 1.0f / float(size);
    if (height) height->assign(size_t(size) * size_t(size), 0.5f);
    if (rough) rough->assign(size_t(size) * size_t(size), 0.85f);
    // The relief and wear of a texel, for the surface maps.
    float hv = 0.5f, rv = 0.85f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Sampling at texel centres keeps u and v inside (0, 1): size 4 gives 0.125, 0.375,
            // 0.625 and 0.875.
            float u = (float(x) + 0.5f) * inv, v = (float(y) + 0.5f) * inv;
            Color c;
            // Reset for each texel, so kinds that set no relief, such as "checker", come out flat
            // and evenly matt.
            hv = 0.5f;
            rv = 0.85f;
            if (kind == "noise") {
                float f = Fbm(u, v, 4, 5, seed);
                c = Mix(b, a, f);
                hv = f * 0.5f;
                rv = 0.8f + 0.15f * (1 - f);
            } else if (kind == "brick") {
                // 4 rows of 2 bricks, every other row offset by half a brick; dark mortar lines.
                float rows = 4, cols = 2;
                float row = std::floor(v * rows);
                // At u = 0.9 and v = 0.3 the row is 1, so bu is 1.8 + 0.5 = 2.3 and the texel lies
                // 0.3 of the way into its brick.
                float bu = u * cols + (std::fmod(row, 2.0f) == 1.0f ? 0.5f : 0.0f);
                float fu = bu - std::floor(bu), fv = v * rows - row;
                float mortar = 0.06f;
                // A brick is twice as wide as it is high, so the side joints take half the
                // fraction to look equally thick: 0.03 of a half tile and 0.06 of a quarter tile
                // are both 0.015.
                bool isMortar = fu < mortar * 0.5f || fu > 1 - mortar * 0.5f || fv < mortar || fv > 1 - mortar;
                float grain = Fbm(u, v, 8, 4, seed);
                // The modulo gives the half brick at the right edge the same id as the one at the
                // left: column 2 becomes 0, so both halves share a tone across the seam.
                uint32_t brickId = Hash(uint32_t(std::floor(bu)) % uint32_t(cols), uint32_t(row), seed);
                float tone = 0.8f + 0.2f * float(brickId & 0xFF) / 255.0f;
                c = isMortar ? Mix(b, b * 0.6f, grain) : Mix(a * 0.75f, a, grain) * tone;
                // Bricks stand proud of the mortar with rounded edges; the mortar is sandy and matt.
                float edge = std::min(std::min(fu, 1 - fu) * 2.0f, std::min(fv, 1 - fv)) / mortar;
                hv = isMortar ? 0.1f * grain : 0.35f + 0.55f * std::clamp(edge - 0.5f, 0.0f, 1.0f) + 0.1f * grain;
                rv = isMortar ? 0.95f : 0.7f + 0.2f * grain;
            } else if (kind == "wood") {
                // Rings along u warped by noise, with fine grain streaks.
                float warp = Fbm(u, v, 3, 4, seed) * 2.0f;
                // Twelve half turns make six whole waves across the tile, so the rings meet at the
                // left and right edges.
                float ring = std::sin((u * 12.0f + warp * 3.0f) * 3.14159f) * 0.5f + 0.5f;
                // 64 cells along u against 4 along v stretch the noise into thin lines running
                // along v.
                float streak = ValueNoise(u * 64.0f, v * 4.0f, 64, seed + 7) * 0.25f;
                c = Mix(b, a, ring * 0.7f + streak);
                hv = ring * 0.15f + streak * 0.6f;  // the grain is felt more than the rings
                rv = 0.55f + 0.3f * (1 - ring);
            } else if (kind == "metal") {
                // Brushed: long horizontal streaks plus faint blotches.
                float brushed = ValueNoise(u * 4.0f, v * 128.0f, 128, seed) * 0.5f + Fbm(u, v, 16, 2, seed + 3) * 0.5f;
                c = Mix(b, a, 0.6f + 0.4f * brushed);
                hv = brushed * 0.15f;
                rv = 0.3f + 0.35f * (1 - brushed);
            } else if (kind == "rust") {
                float n = Fbm(u, v, 4, 6, seed);
                float spots = Fbm(u, v, 8, 3, seed + 11);
                Color rust = Mix(b, b * 1.3f, spots);
                // Noise up to 0.35 leaves bare metal, 0.5 gives 0.45, and from about 0.68 the rust
                // covers fully.
                float rusted = std::clamp((n - 0.35f) * 3.0f, 0.0f, 1.0f);
                c = Mix(a, rust, rusted);
                hv = rusted * (0.4f + 0.3f * spots);  // rust blisters above the bare metal
                rv = 0.35f + 0.6f * rusted;
            } else if (kind == "grime") {
                // Dirt that gathered on an old surface: blotches of a few sizes, and streaks run down from
                // them along v (up a wall). White is clean (it leaves the surface as it is); the stain tends
                // toward colour a. Stained patches are matt.
                float blot = Fbm(u, v, 3, 5, seed);
                float fine = Fbm(u, v, 16, 3, seed + 5);
                float streak = ValueNoise(u * 48.0f, v * 3.0f, 48, seed + 9);
                // Blotches start above 0.42 and are full from about 0.84; the fine noise then
                // thins them by up to 35 percent.
                float stain = std::clamp((blot - 0.42f) * 2.4f, 0.0f, 1.0f) * (0.65f + 0.35f * fine);
                // Taking the larger value keeps the stain within 1 where a streak crosses a
                // blotch. Multiplying by blot fades streaks where there is little dirt above 0 to
                // feed them.
                stain = std::max(stain, std::clamp((streak - 0.62f) * 2.6f, 0.0f, 1.0f) * blot * 0.8f);
                c = Mix(Color::white(), a, stain);
                hv = 0.5f - 0.15f * stain;
                rv = 0.85f + 0.15f * stain;
            } else if (kind == "white") {
                c = Color::white();
            } else if (kind == "black") {
                c = Color::black();
            } else if (kind == "checker") {
                // Eight squares each way, coloured by parity: u = 0.3 and v = 0.1 give 2 + 0,
                // even, so colour a.
                bool odd = (int(u * 8) + int(v * 8)) % 2 == 1;
                c = odd ? b : a;
            } else if (kind == "gradient") {
                c = Color(a.r, a.g, a.b, u);
            } else if (kind == "radial") {
                float dx = u - 0.5f, dy = v - 0.5f;
                // Doubling puts r = 1 at the middle of each side, so the corners are fully clear.
                // Squaring alpha softens the rim: halfway out it is 0.25.
                float r = std::sqrt(dx * dx + dy * dy) * 2.0f;
                float alpha = std::clamp(1.0f - r, 0.0f, 1.0f);
                c = Color(a.r, a.g, a.b, alpha * alpha);
            } else {
                // An unknown kind ends at the first texel, before anything is drawn.
                return nullptr;
            }
            // The tints' own alpha must not leak into opaque patterns; only these two kinds carry
            // a shape in alpha.
            if (kind != "gradient" && kind != "radial") c.a = 1;
            put(x, y, c);
            if (height) (*height)[size_t(y) * size_t(size) + size_t(x)] = hv;
            if (rough) (*rough)[size_t(y) * size_t(size) + size_t(x)] = std::clamp(rv, 0.0f, 1.0f);
        }
    }
    // Ramps and spots are not tiles: wrapping would bleed the opaque edge into the clear one.
    if (kind == "gradient" || kind == "radial") t->wrapMode = WrapMode::Clamp;
    return t;
}

std::shared_ptr<Texture> Texture::GenerateProcedural(const std::string& kind, int size, uint32_t seed, Color a,
                                                     Color b) {
    return Generate(kind, size, seed, a, b, nullptr, nullptr);
}

Texture::SurfaceMaps Texture::GenerateProceduralMaps(const std::string& kind, int size, uint32_t seed, Color a,
                                                    Color b) {
    SurfaceMaps out;
    std::vector<float> height, rough;
    out.albedo = Generate(kind, size, seed, a, b, &height, &rough);
    if (!out.albedo) return out;
    // Generate may have clamped the size, and height and rough have the clamped dimensions, so the
    // indexing below depends on this.
    size = out.albedo->width();
    out.normal = std::make_shared<Texture>(size, size);
    out.roughness = std::make_shared<Texture>(size, size);
    out.normal->name = kind + " normal";
    out.roughness->name = kind + " roughness";
    // These maps hold data, and an sRGB decode on sampling would bend the normals and shift the
    // roughness.
    out.normal->linear = out.roughness->linear = true;
    out.normal->wrapMode = out.roughness->wrapMode = out.albedo->wrapMode;
    // Height differences across a texel, scaled so a full step of the pattern reads as a ~60 degree slope
    // at 256 texels and keeps that look at other sizes.
    const float strength = 2.0f * float(size) / 256.0f;
    // Neighbours wrap round the tile, so the relief has no seam of its own; adding size first
    // turns -1 into the last column or row.
    auto h = [&](int x, int y) { return height[size_t((y + size) % size) * size_t(size) + size_t((x + size) % size)]; };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float dx = (h(x + 1, y) - h(x - 1, y)) * strength, dy = (h(x, y + 1) - h(x, y - 1)) * strength;
            // The normal leans away from the rise. At size 256 a height difference of 0.5 along x
            // gives dx = 1, a normal of about (-0.71, 0, 0.71) and bytes 37, 128, 218.
            Vector3 n = Vector3(-dx, -dy, 1).normalized();
            size_t i = (size_t(y) * size_t(size) + size_t(x)) * 4;
            out.normal->_pixels[i] = ToByte(n.x * 0.5f + 0.5f);
            out.normal->_pixels[i + 1] = ToByte(n.y * 0.5f + 0.5f);
            out.normal->_pixels[i + 2] = ToByte(n.z * 0.5f + 0.5f);
            out.normal->_pixels[i + 3] = 255;
            uint8_t r = ToByte(rough[size_t(y) * size_t(size) + size_t(x)]);
            out.roughness->_pixels[i] = out.roughness->_pixels[i + 1] = out.roughness->_pixels[i + 2] = r;
            out.roughness->_pixels[i + 3] = 255;
        }
    return out;
}

std::shared_ptr<Texture> Texture::white() {
    // Built once, on the first call, and shared by all callers, so an edit to it would show
    // everywhere it is used.
    static std::shared_ptr<Texture> t = [] {
        auto w = std::make_shared<Texture>(4, 4, Color::white());
        w->name = "white";
        return w;
    }();
    return t;
}

std::shared_ptr<Texture> Texture::black() {
    static std::shared_ptr<Texture> t = [] {
        auto w = std::make_shared<Texture>(4, 4, Color::black());
        w->name = "black";
        return w;
    }();
    return t;
}

RenderTexture::RenderTexture(int w, int h, int depthBits, int samples)
    : _depthBits(depthBits), _samples(std::clamp(samples, 1, 16)) {
    // The base class's pixels are allocated as well, so pixels() has the right size before the
    // first ReadPixels.
    Resize(w, h, Color::clear());
    filterMode = FilterMode::Bilinear;
    wrapMode = WrapMode::Clamp;
}

// This runs before the base destructor, so the framebuffers go before the texture attached to
// them.
RenderTexture::~RenderTexture() { RenderDevice::ReleaseTarget(_target); }

// Returns false when there is no current device or the device's read fails.
bool RenderTexture::ReadPixels() {
    RenderDevice* d = RenderDevice::current();
    return d && d->ReadTarget(*this, _pixels);
}

void RenderTexture::DiscardContents(Color c) {
    if (RenderDevice* d = RenderDevice::current()) d->ClearTarget(*this, c);
}

}  // namespace bw
