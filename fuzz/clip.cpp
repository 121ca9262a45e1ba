// Animation clip files.
#include "FuzzCommon.h"
#include "engine/anim/AnimationClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (bw::fuzz::QuietLog(), true);
    (void)once;
    std::vector<std::string> errors;
    auto clip = bw::AnimationClip::FromJson(bw::fuzz::Text(data, size), "clips/Fuzz", &errors);
    if (clip) {
        // Sample every track the way an animator would, across and past the clip's length.
        bw::BonePose base, out;
        for (int i = 0; i < int(clip->tracks.size()); ++i)
            for (float t : {0.0f, clip->length * 0.5f, clip->length, clip->length * 3.5f}) clip->Sample(i, t, base, out);
    }
    return 0;
}
