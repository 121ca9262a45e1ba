// Procedural textures whose pixels are made on their first use rather than at load.
#include <algorithm>

#include "engine/render/Texture.h"

namespace bw {

void Texture::Defer(std::function<void(Texture&)> make) {
    _pixels.clear();
    _makePixels = std::move(make);
    _deferred.store(true, std::memory_order_release);
}

void Texture::MakeDeferredPixelsNow() const {
    std::call_once(_deferOnce, [this] {
        auto make = std::move(_makePixels);
        _makePixels = nullptr;
        auto& self = const_cast<Texture&>(*this);
        // A texture given pixels of its own meanwhile (Resize) keeps them.
        if (_pixels.empty() && make) make(self);
        if (_pixels.size() != size_t(_width) * size_t(_height) * 4) self._pixels.assign(size_t(_width) * size_t(_height) * 4, 255);
        _deferred.store(false, std::memory_order_release);
    });
}

std::shared_ptr<Texture> Texture::CreateProceduralDeferred(const std::string& kind, int size, uint32_t seed, Color a,
                                                           Color b) {
    // A one-texel pattern answers what the full one would be: known or not, its name and its wrap.
    auto t = Generate(kind, 1, seed, a, b, nullptr, nullptr);
    if (!t) return nullptr;
    t->_width = t->_height = std::clamp(size, 1, 4096);
    t->Defer([kind, size, seed, a, b](Texture& self) {
        if (auto made = CreateProcedural(kind, size, seed, a, b)) self._pixels = std::move(made->_pixels);
    });
    return t;
}

Texture::SurfaceMaps Texture::CreateProceduralMapsDeferred(const std::string& kind, int size, uint32_t seed, Color a,
                                                           Color b) {
    SurfaceMaps out;
    out.albedo = Generate(kind, 1, seed, a, b, nullptr, nullptr);
    if (!out.albedo) return out;
    // The three maps come from one run of the pattern, made when the first of them is used.
    struct Recipe {
        std::string kind;
        int size;
        uint32_t seed;
        Color a, b;
        std::once_flag once;
        SurfaceMaps made;
    };
    auto recipe = std::make_shared<Recipe>();
    recipe->kind = kind;
    recipe->size = size;
    recipe->seed = seed;
    recipe->a = a;
    recipe->b = b;
    const int side = std::clamp(size, 1, 4096);
    out.normal = std::make_shared<Texture>();
    out.roughness = std::make_shared<Texture>();
    out.normal->name = kind + " normal";
    out.roughness->name = kind + " roughness";
    out.normal->linear = out.roughness->linear = true;
    out.normal->wrapMode = out.roughness->wrapMode = out.albedo->wrapMode;
    std::shared_ptr<Texture> SurfaceMaps::*const which[] = {&SurfaceMaps::albedo, &SurfaceMaps::normal,
                                                             &SurfaceMaps::roughness};
    for (auto member : which) {
        Texture& t = *(out.*member);
        t._width = t._height = side;
        t.Defer([recipe, member](Texture& self) {
            std::call_once(recipe->once, [&] {
                recipe->made = CreateProceduralMaps(recipe->kind, recipe->size, recipe->seed, recipe->a, recipe->b);
            });
            if (const auto& made = recipe->made.*member) self._pixels = std::move(made->_pixels);
        });
    }
    return out;
}

}  // namespace bw
