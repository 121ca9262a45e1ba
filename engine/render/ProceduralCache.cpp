// The procedural textures' folder on disk: a recipe's texels are made once and read back after that.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
constexpr uint32_t kVersion = 1;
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
    f.Str(kind);
    f.U32(uint32_t(size));
    f.U32(seed);
    for (float v : {a.r, a.g, a.b, a.a, b.r, b.g, b.b, b.a}) f.F(v);
    f.U32(maps ? 1 : 0);
    return f.h;
}

std::string PathFor(const std::string& dir, uint64_t key) {
    char name[40];
    std::snprintf(name, sizeof name, "%016llx.texels", static_cast<unsigned long long>(key));
    return dir + "/" + name;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}
bool TakeU32(const uint8_t*& p, const uint8_t* end, uint32_t& v) {
    if (end - p < 4) return false;
    std::memcpy(&v, p, 4);
    p += 4;
    return true;
}

// Reads `count` textures of `path` made for `key`; false (and nothing filled) unless the file is whole.
bool ReadFile(const std::string& path, uint64_t key, size_t count, const std::string& kind,
              std::shared_ptr<Texture>* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> data;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long n = std::ftell(f);
        if (n > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
            data.resize(size_t(n));
            if (std::fread(data.data(), 1, data.size(), f) != data.size()) data.clear();
        }
    }
    std::fclose(f);
    auto damaged = [&] {
        Debug::LogWarning("Procedural texture cache file {0} is damaged; making {1} again", path, kind);
        return false;
    };
    if (data.size() < 28) return damaged();
    Fnv check;
    check.Bytes(data.data(), data.size() - 8);
    uint64_t stored = 0, storedKey = 0;
    std::memcpy(&stored, data.data() + data.size() - 8, 8);
    if (stored != check.h) return damaged();
    const uint8_t* p = data.data();
    const uint8_t* end = data.data() + data.size() - 8;
    uint32_t magic = 0, version = 0, n = 0;
    if (!TakeU32(p, end, magic) || !TakeU32(p, end, version) || end - p < 8) return damaged();
    std::memcpy(&storedKey, p, 8);
    p += 8;
    if (magic != kMagic || version != kVersion || storedKey != key || !TakeU32(p, end, n) || n != count)
        return damaged();
    std::shared_ptr<Texture> made[3];
    for (size_t i = 0; i < count; ++i) {
        uint32_t w = 0, h = 0, flags = 0;
        if (!TakeU32(p, end, w) || !TakeU32(p, end, h) || !TakeU32(p, end, flags)) return damaged();
        if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return damaged();
        size_t bytes = size_t(w) * size_t(h) * 4;
        if (size_t(end - p) < bytes) return damaged();
        auto t = std::make_shared<Texture>(int(w), int(h));
        std::memcpy(t->mutablePixels().data(), p, bytes);
        p += bytes;
        t->linear = (flags & 1) != 0;
        t->wrapMode = (flags & 2) ? WrapMode::Clamp : WrapMode::Repeat;
        made[i] = std::move(t);
    }
    if (p != end) return damaged();
    for (size_t i = 0; i < count; ++i) out[i] = std::move(made[i]);
    return true;
}

// Written beside its final name and renamed over it, so a reader never sees half a file.
void WriteFile(const std::string& path, uint64_t key, size_t count, const std::shared_ptr<Texture>* in) {
    std::vector<uint8_t> out;
    PutU32(out, kMagic);
    PutU32(out, kVersion);
    uint8_t kb[8];
    std::memcpy(kb, &key, 8);
    out.insert(out.end(), kb, kb + 8);
    PutU32(out, uint32_t(count));
    for (size_t i = 0; i < count; ++i) {
        const Texture& t = *in[i];
        PutU32(out, uint32_t(t.width()));
        PutU32(out, uint32_t(t.height()));
        PutU32(out, (t.linear ? 1u : 0u) | (t.wrapMode == WrapMode::Clamp ? 2u : 0u));
        out.insert(out.end(), t.pixels().begin(), t.pixels().end());
    }
    Fnv check;
    check.Bytes(out.data(), out.size());
    uint8_t cb[8];
    std::memcpy(cb, &check.h, 8);
    out.insert(out.end(), cb, cb + 8);
    // The process and the thread in the name: test programs run side by side and share the cache.
    std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "." +
                      std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id()));
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return;  // an unwritable cache only costs the next load the making
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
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
