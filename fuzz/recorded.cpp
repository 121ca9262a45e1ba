// Recorded motion files (the exploding wall's bricks), played back on an object for their length.
#include "FuzzCommon.h"
#include "game/world/RecordedObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (bw::fuzz::QuietLog(), true);
    (void)once;
    auto states = bw::RecordedStates::LoadFromText(std::string(bw::fuzz::Text(data, size)), "recorded/Fuzz");
    if (states) (void)states->GetStates();
    return 0;
}
