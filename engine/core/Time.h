// Clocks: game (scaled) time, unscaled time, real time since start-up, time scale and the fixed step.
#pragma once
#include <cstdint>

namespace bw {

struct Time {
    static float time();                   // scaled game time since start (the fixed clock inside a fixed step)
    static float deltaTime();              // scaled frame delta (the fixed step inside a fixed step)
    static float unscaledDeltaTime();
    static float unscaledTime();
    static float realtimeSinceStartup();   // wall clock, unaffected by scale or pause (virtual when headless)
    static double realtimeSinceStartupAsDouble();
    static float timeScale();
    static void SetTimeScale(float scale);
    static float fixedDeltaTime();
    static void SetFixedDeltaTime(float step);
    static float fixedTime();
    static float maximumDeltaTime();
    static void SetMaximumDeltaTime(float d);
    static int64_t frameCount();
    static bool inFixedTimeStep();
    // The frame rate the application aims at (set to 60 by the game; read back by it).
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);
};

// The clock values, owned by the Engine and written only by its frame loop.
struct Clock {
    double time = 0, unscaledTime = 0, realtime = 0, fixedTime = 0;
    float deltaTime = 0, unscaledDeltaTime = 0;
    float timeScale = 1.0f, fixedDeltaTime = 0.02f, maximumDeltaTime = 1.0f / 3.0f;
    double fixedAccumulator = 0;
    int64_t frameCount = 0;
    bool inFixedStep = false;
    int targetFrameRate = 60;
    static Clock& Current();
};

}  // namespace bw
