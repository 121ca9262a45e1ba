// Textures: RGBA8 images (from PNG files or made procedurally at load) and render textures.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/math/Color.h"

namespace bw {

enum class FilterMode { Point, Bilinear, Trilinear };
enum class WrapMode { Repeat, Clamp };

class Texture {
public:
    Texture() = default;
    Texture(int width, int height, Color fill = Color::white());
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    std::string name;
    FilterMode filterMode = FilterMode::Trilinear;
    WrapMode wrapMode = WrapMode::Repeat;
    // Colour images hold sRGB-encoded texels and are decoded to linear when sampled; data
    // (alpha ramps, normal and roughness maps) is linear and set this.
    bool linear = false;

    int width() const { return _width; }
    int height() const { return _height; }
    // Row 0 is the bottom row (GL order), 4 bytes per texel.
    const std::vector<uint8_t>& pixels() const {
        MakeDeferredPixels();
        return _pixels;
    }
    std::vector<uint8_t>& mutablePixels() {
        MakeDeferredPixels();
        ++_version;
        return _pixels;
    }
    void Resize(int width, int height, Color fill = Color::white());
    void SetPixel(int x, int y, Color c);
    Color GetPixel(int x, int y) const;
    // Marks the pixels for re-upload after edits through mutablePixels().
    void Apply() { ++_version; }

    virtual bool isRenderTexture() const { return false; }

    // Writes the pixels as a PNG (top row first, as image viewers expect).
    bool SavePNG(const std::string& path, std::string* error = nullptr) const;

    // PNG (or any format stb_image reads). nullptr with `error` naming the file on failure.
    static std::shared_ptr<Texture> LoadFile(const std::string& path, std::string* error);

    // Procedural looks, tileable, made at load time: "noise", "brick", "wood", "metal", "rust", "grime"
    // (stains and streaks on white, for the lit shaders' grime layer),
    // plus "white", "black", "checker", "gradient" (alpha ramp left to right, for cut-off icons),
    // "radial" (soft round spot, particles). Colours tint the pattern: a = main, b = secondary.
    // Unknown kinds give nullptr.
    static std::shared_ptr<Texture> CreateProcedural(const std::string& kind, int size, uint32_t seed,
                                                     Color a, Color b);
    // The same look with its relief: a normal map (tangent space, +z out of the surface) and a roughness
    // map (red: 0 polished .. 1 matt), both linear, made from the height and wear of the same pattern, so
    // mortar sits below the bricks and rings of the wood follow its colour. Unknown kinds leave all null.
    struct SurfaceMaps {
        std::shared_ptr<Texture> albedo, normal, roughness;
    };
    static SurfaceMaps CreateProceduralMaps(const std::string& kind, int size, uint32_t seed, Color a, Color b);
    // Both keep what they make in a folder on disk, one file per recipe (kind, size, seed, colours, maps),
    // keyed by a hash of the recipe and of the generator's own source, so a zone streaming in reads its
    // textures instead of making them again, and an edit to the patterns makes them afresh. A file that
    // does not read back whole and checked is made again. Default folder: $XDG_CACHE_HOME/brasswick/textures
    // or ~/.cache/brasswick/textures; empty turns the cache off. Safe from any thread.
    static void SetProceduralCacheDir(std::string dir);
    static std::string proceduralCacheDir();
    static std::string DefaultProceduralCacheDir();
    // What the cache did since the start: files read, textures made (and written).
    struct ProceduralCacheStats {
        int hits = 0, misses = 0;
    };
    static ProceduralCacheStats proceduralCacheStats();
    // The same textures with their pixels made on first use (an upload, a read, an edit) instead of now; size,
    // name, wrap and colour space are set at once. Material files load these, so a world that never draws
    // (headless runs without rendering, tools) never pays for the patterns. Safe from any thread.
    static std::shared_ptr<Texture> CreateProceduralDeferred(const std::string& kind, int size, uint32_t seed,
                                                             Color a, Color b);
    static SurfaceMaps CreateProceduralMapsDeferred(const std::string& kind, int size, uint32_t seed, Color a,
                                                    Color b);
    // True while a deferred texture's pixels are still to be made.
    bool pixelsDeferred() const { return _deferred.load(std::memory_order_acquire); }
    static std::shared_ptr<Texture> white();
    static std::shared_ptr<Texture> black();

    struct Gpu {
        uint32_t id = 0;
        uint64_t version = 0;
        uint32_t generation = 0;
    };
    Gpu& gpu() const { return _gpu; }
    uint64_t version() const { return _version; }

protected:
    static std::shared_ptr<Texture> GenerateProcedural(const std::string& kind, int size, uint32_t seed, Color a,
                                                       Color b);
    static SurfaceMaps GenerateProceduralMaps(const std::string& kind, int size, uint32_t seed, Color a, Color b);
    static std::shared_ptr<Texture> Generate(const std::string& kind, int size, uint32_t seed, Color a, Color b,
                                             std::vector<float>* height, std::vector<float>* rough);
    int _width = 0, _height = 0;
    std::vector<uint8_t> _pixels;
    uint64_t _version = 1;
    mutable Gpu _gpu;

private:
    void MakeDeferredPixels() const {
        if (_deferred.load(std::memory_order_acquire)) MakeDeferredPixelsNow();
    }
    void MakeDeferredPixelsNow() const;
    void Defer(std::function<void(Texture&)> make);
    mutable std::atomic<bool> _deferred{false};
    mutable std::once_flag _deferOnce;
    mutable std::function<void(Texture&)> _makePixels;  // fills _pixels at the size already set
};

// An off-screen colour target with a 24-bit depth buffer that a camera can render into and a
// material can sample.
class RenderTexture : public Texture {
public:
    // `samples` > 1 renders multisampled and resolves before the texture is read or sampled.
    RenderTexture(int width, int height, int depthBits = 24, int samples = 1);
    ~RenderTexture() override;

    bool isRenderTexture() const override { return true; }
    int depth() const { return _depthBits; }
    int samples() const { return _samples; }
    // Reads the current contents back into pixels() (bottom row first). No-op without GL.
    bool ReadPixels();
    // Clears colour and depth (the "discard contents" the video surface wants).
    void DiscardContents(Color c = Color::clear());

    struct Target {
        uint32_t fbo = 0, depthRb = 0;
        // Multisampled: draws go to msFbo; fbo (with the texture) receives the resolve.
        uint32_t msFbo = 0, msColorRb = 0, msDepthRb = 0;
        bool unresolved = false;
        uint32_t generation = 0;
        uint32_t drawFbo() const { return msFbo ? msFbo : fbo; }
    };
    Target& target() const { return _target; }

private:
    int _depthBits;
    int _samples;
    mutable Target _target;
};

}  // namespace bw
