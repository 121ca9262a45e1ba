// Video clips as they come from disk: read, then a few frames decoded and converted.
#include <vector>

#include "FuzzCommon.h"
#include "engine/render/Video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (bw::fuzz::QuietLog(), true);
    (void)once;
    auto clip = bw::VideoClip::FromMemory(bw::fuzz::Text(data, size), "videos/Fuzz.ogv", nullptr);
    if (!clip) return 0;
    // A clip past a million pixels is decoded but not converted, and only its first frames: the time limit
    // is for finding faults, not for playing large pictures.
    static std::vector<uint8_t> rgba;
    const bool convert = size_t(clip->width()) * size_t(clip->height()) <= 1u << 20;
    if (convert) rgba.resize(size_t(clip->width()) * size_t(clip->height()) * 4);
    bw::VideoClip::Decoder d(*clip);
    for (int i = 0; i < 16 && d.Next(); ++i)
        if (convert) d.ConvertTo(rgba.data());
    return 0;
}
