// Audio recipes: parsed, checked against the limits, and synthesised.
#include "FuzzCommon.h"
#include "engine/audio/Synth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (bw::fuzz::QuietLog(), true);
    (void)once;
    bw::ClipResult r = bw::SynthesizeRecipe(bw::fuzz::Text(data, size), "Fuzz", "audio/Fuzz.json");
    (void)r;
    return 0;
}
