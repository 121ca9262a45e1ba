// Animator controller files, with every clip they name resolved to a small real clip.
#include "FuzzCommon.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimatorController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (bw::fuzz::QuietLog(), true);
    (void)once;
    static std::shared_ptr<bw::AnimationClip> clip = bw::AnimationClip::FromJson(
        R"({"length": 1, "tracks": [{"path": "Hips", "position": [[0, 0, 0, 0], [1, 0, 0, 1]]}]})", "clips/Slide", nullptr);
    std::vector<std::string> errors;
    auto controller = bw::AnimatorController::FromJson(
        bw::fuzz::Text(data, size), "animators/Fuzz", [](std::string_view) { return clip; }, &errors);
    (void)controller;
    return 0;
}
