// WAV files as they come from disk.
#include <span>

#include "FuzzCommon.h"
#include "engine/audio/Wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (bw::fuzz::QuietLog(), true);
    (void)once;
    bw::ClipResult r = bw::DecodeWav(std::span<const uint8_t>(data, size), "Fuzz", "audio/Fuzz.wav");
    (void)r;
    return 0;
}
