// Mesh files (the text format of content/meshes).
#include "FuzzCommon.h"
#include "engine/render/Mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The comma expression runs QuietLog on the first input only; later inputs find the static
    // already set.
    static bool once = (bw::fuzz::QuietLog(), true);
    (void)once;
    std::string error;
    auto mesh = bw::Mesh::ParseText(std::string(bw::fuzz::Text(data, size)), "meshes/Fuzz.mesh", &error);
    if (mesh) (void)mesh->bounds();
    return 0;
}
