// Resources: content-root-relative file access that refuses paths leaving the root, and the asset cache.
#include "engine/core/Resources.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "engine/base/Log.h"

namespace bw {

namespace fs = std::filesystem;

namespace {
// Keeps the content root, the asset cache and the lookup from an asset's address back to its path
// in function-local statics, built on first use. A typed load looks in the cache, then calls the
// loader registered for the type and stores the result through Cached, which keeps the two maps in
// step. Text loading goes through Resolve and ReadFile instead and bypasses the cache. The cache
// operations share one recursive mutex, so a loader may load further assets on the same thread.
fs::path& Root() {
    static fs::path root = [] {
        if (const char* env = std::getenv("BW_CONTENT"); env && *env) return fs::path(env);
        return fs::path("content");
    }();
    return root;
}
struct CacheKey {
    std::type_index type;
    std::string path;
    bool operator==(const CacheKey& o) const { return type == o.type && path == o.path; }
};
struct CacheHash {
    size_t operator()(const CacheKey& k) const { return k.type.hash_code() ^ std::hash<std::string>()(k.path); }
};
std::unordered_map<CacheKey, std::shared_ptr<void>, CacheHash>& Cache() {
    static std::unordered_map<CacheKey, std::shared_ptr<void>, CacheHash> c;
    return c;
}
// Every cached asset's path, by its address: entered and removed with its cache entry, never on its own.
std::unordered_map<const void*, std::string>& Paths() {
    static std::unordered_map<const void*, std::string> p;
    return p;
}
void Cached(const CacheKey& key, std::shared_ptr<void> asset) {
    auto& slot = Cache()[key];
    // Replacing an asset drops the old address only if it was recorded under this path; it must
    // happen before the slot is overwritten, which may free the old asset.
    if (slot && slot != asset) {
        auto it = Paths().find(slot.get());
        if (it != Paths().end() && it->second == key.path) Paths().erase(it);
    }
    // An asset cached under two paths keeps the first: after "a" and then "b", PathOf gives "a".
    if (asset) Paths().try_emplace(asset.get(), key.path);
    slot = std::move(asset);
}
}  // namespace

void Resources::SetContentRoot(fs::path root) {
    std::lock_guard lock(mutex());
    Root() = std::move(root);
    // Cached paths are relative to the old root, so they mean nothing under the new one. Assets
    // still held elsewhere live on, but PathOf no longer knows them.
    Cache().clear();
    Paths().clear();
}

const fs::path& Resources::contentRoot() { return Root(); }

std::optional<fs::path> Resources::Resolve(std::string_view relative) {
    if (relative.empty()) return std::nullopt;
    fs::path rel(relative);
    if (rel.is_absolute() || rel.has_root_name()) return std::nullopt;
    // Lexically normalised, so "a/../../x" is caught before touching the file system.
    fs::path norm = rel.lexically_normal();
    // Normalising moves any ".." left over to the front, so the first element is enough:
    // "a/../../x" becomes "../x" and is refused, "a/../b" becomes "b" and passes.
    if (norm.empty() || *norm.begin() == "..") return std::nullopt;
    fs::path full = Root() / norm;
    std::error_code ec;
    if (!fs::is_regular_file(full, ec)) return std::nullopt;
    // Symbolic links inside the content must not lead out of it either.
    fs::path canonRoot = fs::weakly_canonical(Root(), ec);
    fs::path canonFull = fs::weakly_canonical(full, ec);
    auto r = canonRoot.begin();
    auto f = canonFull.begin();
    // Compared element by element, not as text, so a root "/data/content" does not accept
    // "/data/content2/x".
    for (; r != canonRoot.end(); ++r, ++f)
        if (f == canonFull.end() || *r != *f) return std::nullopt;
    return full;
}

std::optional<std::string> Resources::ReadFile(std::string_view relative) {
    auto p = Resolve(relative);
    if (!p) return std::nullopt;
    std::ifstream in(*p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::shared_ptr<TextAsset> Resources::LoadText(std::string_view path) {
    // The exact name is tried first and the first readable candidate wins.
    for (const char* ext : {"", ".txt", ".json", ".bytes"}) {
        std::string candidate = std::string(path) + ext;
        if (auto text = ReadFile(candidate)) {
            auto asset = std::make_shared<TextAsset>();
            asset->name = fs::path(std::string(path)).stem().string();
            asset->text = std::move(*text);
            return asset;
        }
    }
    return nullptr;
}

std::map<std::type_index, Resources::Loader>& Resources::loaders() {
    static std::map<std::type_index, Loader> l;
    return l;
}

std::recursive_mutex& Resources::mutex() {
    static std::recursive_mutex m;
    return m;
}

std::shared_ptr<void> Resources::LoadErased(std::type_index type, const std::string& path) {
    std::lock_guard lock(mutex());
    CacheKey key{type, path};
    if (auto it = Cache().find(key); it != Cache().end()) return it->second;
    auto l = loaders().find(type);
    if (l == loaders().end()) {
        Debug::LogError("No loader for the asset type of '{0}'", path);
        return nullptr;
    }
    auto asset = l->second(path);
    // A failed load leaves no entry, so the next request calls the loader again.
    if (asset) Cached(key, asset);
    return asset;
}

void Resources::ProvideErased(std::type_index type, const std::string& path, std::shared_ptr<void> asset) {
    std::lock_guard lock(mutex());
    Cached(CacheKey{type, path}, std::move(asset));
}

void Resources::UnloadUnusedAssets() {
    std::lock_guard lock(mutex());
    for (auto it = Cache().begin(); it != Cache().end();) {
        // A count of one means the cache holds the last reference. The path goes first, while the
        // entry still gives the address.
        if (it->second.use_count() == 1) {
            Paths().erase(it->second.get());
            it = Cache().erase(it);
        } else {
            ++it;
        }
    }
}

std::string Resources::PathOf(const void* asset) {
    std::lock_guard lock(mutex());
    auto it = Paths().find(asset);
    return it == Paths().end() ? std::string() : it->second;
}

}  // namespace bw
