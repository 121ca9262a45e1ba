// Two-eye rendering: the display offers it (--stereo, or a headset backend) and the game asks for it
// (the rig, per headset type). Frames are side by side only when both agree, so a desktop without
// --stereo renders one view whatever the rig asks, and a rig that asks for one view gets one.
#pragma once

namespace bw {

class Stereo {
public:
    static bool available();
    static void SetAvailable(bool available);
    // Until something asks otherwise, an available stereo display is used.
    static bool requested();
    static void Request(bool stereo);
    static bool active() { return available() && requested(); }
    // Back to a plain display (new application, new test).
    static void Reset();
};

}  // namespace bw
