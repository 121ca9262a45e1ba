// Material files, with their procedural textures generated (no GL: the pixels are made on the CPU).
#include "FuzzCommon.h"
#include "engine/core/Resources.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"

namespace bw {
std::shared_ptr<Material> ParseMaterial(const std::string& text, const std::string& where);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        bw::fuzz::QuietLog();
        bw::Resources::SetContentRoot(bw::fuzz::ContentRoot());
        bw::RegisterRenderAssetLoaders();
        return true;
    }();
    (void)once;
    auto m = bw::ParseMaterial(std::string(bw::fuzz::Text(data, size)), "materials/Fuzz.material.json");
    (void)m;
    return 0;
}
