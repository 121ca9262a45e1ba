// physics.json: the layer table and the gravity, as the physics system reads them.
#include "FuzzCommon.h"
#include "engine/physics/LayerTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (bw::fuzz::QuietLog(), true);
    (void)once;
    bw::LayerCollisionTable table;
    std::string error;
    if (table.LoadJson(bw::fuzz::Text(data, size), "physics.json", error))
        for (int a = 0; a < 32; ++a) (void)table.Collides(a, 31 - a);
    return 0;
}
