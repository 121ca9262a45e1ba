// Resources: text and data assets by path under the content root; no path may leave it.
#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

namespace bw {

struct TextAsset {
    std::string name;  // file name without extension
    std::string text;  // verbatim, line breaks kept
};

class Resources {
public:
    static void SetContentRoot(std::filesystem::path root);
    static const std::filesystem::path& contentRoot();
    // Resolves a path relative to the content root. Empty when it would leave the root or is absolute.
    static std::optional<std::filesystem::path> Resolve(std::string_view relative);
    static std::optional<std::string> ReadFile(std::string_view relative);

    // "Hints/English" -> content/Hints/English.txt (or .json, or the exact name). Missing: null, no error logged.
    static std::shared_ptr<TextAsset> LoadText(std::string_view path);

    // Typed assets: modules register a loader for their asset type; results are cached by path.
    template <class A>
    static void RegisterLoader(std::function<std::shared_ptr<A>(const std::string& path)> loader) {
        std::lock_guard lock(mutex());
        loaders()[typeid(A)] = [loader](const std::string& p) -> std::shared_ptr<void> { return loader(p); };
    }
    template <class A>
    static std::shared_ptr<A> Load(std::string_view path) {
        return std::static_pointer_cast<A>(LoadErased(typeid(A), std::string(path)));
    }
    template <class A>
    static bool HasLoader() {
        std::lock_guard lock(mutex());
        return loaders().count(typeid(A)) > 0;
    }
    // Puts an asset made in code (a zone's built mesh, say) under `path`, so that scene fields naming the
    // path load it; it goes like any cached asset once nobody holds it.
    template <class A>
    static void Provide(const std::string& path, std::shared_ptr<A> asset) {
        ProvideErased(typeid(A), path, std::move(asset));
    }
    // Drops cached assets nobody else holds.
    static void UnloadUnusedAssets();
    // The path a cached asset was loaded or provided under; empty for one the cache does not hold. Kept with
    // the cache entry itself, so it goes when the asset goes (a freed asset's address may be reused).
    static std::string PathOf(const void* asset);

private:
    using Loader = std::function<std::shared_ptr<void>(const std::string&)>;
    static std::shared_ptr<void> LoadErased(std::type_index type, const std::string& path);
    static void ProvideErased(std::type_index type, const std::string& path, std::shared_ptr<void> asset);
    static std::map<std::type_index, Loader>& loaders();
    static std::recursive_mutex& mutex();
};

}  // namespace bw
