// The procedural textures' folder on disk: a recipe's texels are made once and read back after that.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "engine/base/Log.h"
#include "engine/render/Texture.h"

#ifndef BW_PROCEDURAL_SOURCE
#define BW_PROCEDURAL_SOURCE "unknown"
#endif

namespace bw {

namespace {

constexpr uint32_t kMagic = 0x54505742;  // "BWPT"
// 2: the file's check is the word-wise sum below, taken part by part (1 took a byte-wise one over the whole).
constexpr uint32_t kVersion = 2;
// Larger files are not worth a texture: the generator clamps to 4096 texels a side.
constexpr uint32_t kMaxSide = 4096;

struct CacheState {
    std::mutex mutex;
    bool set = false;
    std::string dir;
    std::atomic<int> hits{0}, misses{0};
};
CacheState& State() {
    static CacheState s;
    return s;
}

// The recipe's key: short input, so a byte-wise hash is plenty.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void U32(uint32_t v) { Bytes(&v, 4); }
    void F(float v) { Bytes(&v, 4); }
    void Str(const std::string& s) {
        U32(uint32_t(s.size()));
        Bytes(s.data(), s.size());
    }
};

uint64_t RecipeKey(const std::string& kind, int size, uint32_t seed, Color a, Color b, bool maps) {
    Fnv f;
    f.Str(BW_PROCEDURAL_SOURCE);
    f.U32(kVersion);
    f.Str(kind);
    f.U32(uint32_t(size));
    f.U32(seed);
    for (float v : {a.r, a.g, a.b, a.a, b.r, b.g, b.b, b.a}) f.F(v);
    f.U32(maps ? 1 : 0);
    return f.h;
}

// The file's check, against a disk or a copy gone wrong (not against tampering): megabytes of texels read
// back on a zone's load, so it takes eight bytes a step on four independent lanes (multiply, rotate) and
// keeps up with the read. Parts are folded in one after another, so the reader checks each as it lands.
class FileCheck {
public:
    void Add(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        uint64_t lane[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
        size_t i = 0;
        for (; i + 32 <= n; i += 32)
            for (int k = 0; k < 4; ++k) lane[k] = Round(lane[k], Word(p + i + 8 * k));
        uint64_t h = Rotl(lane[0], 1) + Rotl(lane[1], 7) + Rotl(lane[2], 12) + Rotl(lane[3], 18);
        for (; i + 8 <= n; i += 8) h = Rotl(h ^ Round(0, Word(p + i)), 27) * kP1 + kP4;
        for (; i < n; ++i) h = Rotl(h ^ (p[i] * kP5), 11) * kP1;
        h ^= n;
        _h = Mix(Rotl(_h, 23) ^ h);
    }
    uint64_t value() const { return _h; }

private:
    static constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full,
                              kP4 = 0x85EBCA77C2B2AE63ull, kP5 = 0x27D4EB2F165667C5ull;
    static uint64_t Rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
    static uint64_t Word(const uint8_t* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }
    static uint64_t Round(uint64_t acc, uint64_t w) { return Rotl(acc + w * kP2, 31) * kP1; }
    static uint64_t Mix(uint64_t h) {
        h ^= h >> 33;
        h *= kP2;
        h ^= h >> 29;
        h *= kP5;
        return h ^ (h >> 32);
    }
    uint64_t _h = kP5;
};

std::string PathFor(const std::string& dir, uint64_t key) {
    char name[40];
    std::snprintf(name, sizeof name, "%016llx.texels", static_cast<unsigned long long>(key));
    return dir + "/" + name;
}

// The file: a header (magic, version, key, count), then per texture its own (width, height, flags) and its
// texels, then the check of all those parts in that order.
struct FileHeader {
    uint32_t magic, version;
    uint64_t key;
    uint32_t count, pad;
};
struct TextureHeader {
    uint32_t width, height, flags;
};
static_assert(sizeof(FileHeader) == 24 && sizeof(TextureHeader) == 12);

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Reads `count` textures of `path` made for `key` straight into their texels; false (and nothing filled)
// unless the file is whole and checks.
bool ReadFile(const std::string& path, uint64_t key, size_t count, const std::string& kind,
              std::shared_ptr<Texture>* out) {
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    auto damaged = [&] {
        Debug::LogWarning("Procedural texture cache file {0} is damaged; making {1} again", path, kind);
        return false;
    };
    std::error_code ec;
    const uintmax_t fileSize = std::filesystem::file_size(path, ec);
    if (ec) return damaged();
    uintmax_t left = fileSize;
    auto take = [&](void* to, size_t n) {
        if (left < n || std::fread(to, 1, n, f.get()) != n) return false;
        left -= n;
        return true;
    };
    FileCheck check;
    FileHeader fh{};
    if (!take(&fh, sizeof fh)) return damaged();
    check.Add(&fh, sizeof fh);
    if (fh.magic != kMagic || fh.version != kVersion || fh.key != key || fh.count != count || fh.pad != 0)
        return damaged();
    std::shared_ptr<Texture> made[3];
    for (size_t i = 0; i < count; ++i) {
        TextureHeader th{};
        if (!take(&th, sizeof th)) return damaged();
        check.Add(&th, sizeof th);
        if (th.width == 0 || th.height == 0 || th.width > kMaxSide || th.height > kMaxSide) return damaged();
        const size_t bytes = size_t(th.width) * size_t(th.height) * 4;
        if (left < bytes + 8) return damaged();  // before a texture that size is made for it
        auto t = std::make_shared<Texture>(int(th.width), int(th.height));
        std::vector<uint8_t>& px = t->mutablePixels();
        if (!take(px.data(), bytes)) return damaged();
        check.Add(px.data(), bytes);
        t->linear = (th.flags & 1) != 0;
        t->wrapMode = (th.flags & 2) ? WrapMode::Clamp : WrapMode::Repeat;
        made[i] = std::move(t);
    }
    uint64_t stored = 0;
    if (!take(&stored, 8) || left != 0 || stored != check.value()) return damaged();
    for (size_t i = 0; i < count; ++i) out[i] = std::move(made[i]);
    return true;
}

// Written beside its final name and renamed over it, so a reader never sees half a file.
void WriteFile(const std::string& path, uint64_t key, size_t count, const std::shared_ptr<Texture>* in) {
    // The process and the thread in the name: test programs run side by side and share the cache.
    std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "." +
                      std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id()));
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return;  // an unwritable cache only costs the next load the making
    FileCheck check;
    bool ok = true;
    auto put = [&](const void* p, size_t n) {
        check.Add(p, n);
        ok = ok && std::fwrite(p, 1, n, f) == n;
    };
    const FileHeader fh{kMagic, kVersion, key, uint32_t(count), 0};
    put(&fh, sizeof fh);
    for (size_t i = 0; i < count; ++i) {
        const Texture& t = *in[i];
        const TextureHeader th{uint32_t(t.width()), uint32_t(t.height()),
                               (t.linear ? 1u : 0u) | (t.wrapMode == WrapMode::Clamp ? 2u : 0u)};
        put(&th, sizeof th);
        put(t.pixels().data(), t.pixels().size());
    }
    const uint64_t sum = check.value();
    ok = ok && std::fwrite(&sum, 1, 8, f) == 8;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) std::remove(tmp.c_str());
}

}  // namespace

std::string Texture::DefaultProceduralCacheDir() {
    namespace fs = std::filesystem;
    fs::path base;
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x && fs::path(x).is_absolute()) base = x;
    else if (const char* h = std::getenv("HOME"); h && *h && fs::path(h).is_absolute()) base = fs::path(h) / ".cache";
    else return {};
    return (base / "brasswick" / "textures").string();
}

void Texture::SetProceduralCacheDir(std::string dir) {
    CacheState& s = State();
    std::lock_guard lock(s.mutex);
    s.dir = std::move(dir);
    s.set = true;
}

std::string Texture::proceduralCacheDir() {
    CacheState& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.set) {
        s.dir = DefaultProceduralCacheDir();
        s.set = true;
    }
    return s.dir;
}

Texture::ProceduralCacheStats Texture::proceduralCacheStats() {
    return {State().hits.load(), State().misses.load()};
}

namespace {
// The folder, created on first use; empty when the cache is off or cannot be made.
std::string UsableDir() {
    std::string dir = Texture::proceduralCacheDir();
    if (dir.empty()) return dir;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        static std::once_flag warned;
        std::call_once(warned, [&] {
            Debug::LogWarning("Procedural texture cache folder {0} cannot be made: {1}", dir, ec.message());
        });
        return {};
    }
    return dir;
}
}  // namespace

std::shared_ptr<Texture> Texture::CreateProcedural(const std::string& kind, int size, uint32_t seed, Color a, Color b) {
    std::string dir = UsableDir();
    uint64_t key = RecipeKey(kind, size, seed, a, b, false);
    std::shared_ptr<Texture> t;
    if (!dir.empty() && ReadFile(PathFor(dir, key), key, 1, kind, &t)) {
        State().hits++;
        t->name = kind;
        return t;
    }
    t = GenerateProcedural(kind, size, seed, a, b);
    if (!t) return t;
    State().misses++;
    if (!dir.empty()) WriteFile(PathFor(dir, key), key, 1, &t);
    return t;
}

Texture::SurfaceMaps Texture::CreateProceduralMaps(const std::string& kind, int size, uint32_t seed, Color a, Color b) {
    std::string dir = UsableDir();
    uint64_t key = RecipeKey(kind, size, seed, a, b, true);
    std::shared_ptr<Texture> t[3];
    SurfaceMaps m;
    if (!dir.empty() && ReadFile(PathFor(dir, key), key, 3, kind, t)) {
        State().hits++;
        m.albedo = std::move(t[0]);
        m.normal = std::move(t[1]);
        m.roughness = std::move(t[2]);
        m.albedo->name = kind;
        m.normal->name = kind + " normal";
        m.roughness->name = kind + " roughness";
        return m;
    }
    m = GenerateProceduralMaps(kind, size, seed, a, b);
    if (!m.albedo) return m;
    State().misses++;
    t[0] = m.albedo;
    t[1] = m.normal;
    t[2] = m.roughness;
    if (!dir.empty()) WriteFile(PathFor(dir, key), key, 3, t);
    return m;
}

}  // namespace bw
