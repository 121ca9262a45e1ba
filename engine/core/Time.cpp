// Time: read-only views of the engine's clock.
#include "engine/core/Time.h"

namespace bw {

// Answers time queries from one shared Clock, built on the first call to Current() and handed out
// by reference. The getters only read its fields, narrowing doubles to float at the return. The
// three setters write to the same object, so the next read already sees the new value.
Clock& Clock::Current() {
    static Clock clock;
    return clock;
}

// Inside a fixed step this switches to the fixed clock; deltaTime() has no such switch and returns
// the stored field as it is.
float Time::time() { auto& c = Clock::Current(); return float(c.inFixedStep ? c.fixedTime : c.time); }
float Time::deltaTime() { return Clock::Current().deltaTime; }
float Time::unscaledDeltaTime() { return Clock::Current().unscaledDeltaTime; }
float Time::unscaledTime() { return float(Clock::Current().unscaledTime); }
float Time::realtimeSinceStartup() { return float(Clock::Current().realtime); }
double Time::realtimeSinceStartupAsDouble() { return Clock::Current().realtime; }
float Time::timeScale() { return Clock::Current().timeScale; }
// A negative scale is stored as 0, so time can pause but not run backwards.
void Time::SetTimeScale(float scale) { Clock::Current().timeScale = scale < 0 ? 0 : scale; }
float Time::fixedDeltaTime() { return Clock::Current().fixedDeltaTime; }
void Time::SetFixedDeltaTime(float step) {
    // A zero or negative step is ignored and the former one stays.
    if (step > 0) Clock::Current().fixedDeltaTime = step;
}
float Time::fixedTime() { return float(Clock::Current().fixedTime); }
float Time::maximumDeltaTime() { return Clock::Current().maximumDeltaTime; }
void Time::SetMaximumDeltaTime(float d) {
    if (d > 0) Clock::Current().maximumDeltaTime = d;
}
int64_t Time::frameCount() { return Clock::Current().frameCount; }
bool Time::inFixedTimeStep() { return Clock::Current().inFixedStep; }
int Time::targetFrameRate() { return Clock::Current().targetFrameRate; }
void Time::SetTargetFrameRate(int fps) { Clock::Current().targetFrameRate = fps; }

}  // namespace bw
