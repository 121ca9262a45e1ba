// How the application wants frames made: window or headless, size, stereo, screenshots, stats.
#pragma once

#include <string>

namespace bw {

struct RenderOptions {
    bool noRender = false;       // no GL at all: renderers keep their state but draw nothing
    bool headless = false;       // EGL surfaceless context, frames go to an off-screen target
    bool stereo = false;         // the display offers two eye views side by side (the game may still ask for one)
    int width = 1280;
    int height = 720;
    std::string title = "Brasswick";
    int targetFrameRate = 60;    // pacing of the windowed loop; 0 or less = as fast as possible
    bool vsync = true;           // windowed: swap on the display's refresh
    bool fullscreen = false;     // windowed: borderless full screen at the desktop's size
    int msaa = 4;                // samples per pixel of the screen target (1 = off)
    int screenshotEvery = 0;     // write a PNG every N frames when > 0
    std::string screenshotDir;   // where those PNGs go
    bool stats = false;          // print draw calls and triangles
};

}  // namespace bw
