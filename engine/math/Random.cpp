// PCG32 behind Random: our own mapping to floats and ranges, no std distributions.
#include "engine/math/Random.h"

#include <cmath>

namespace bw {

namespace {

// Next() is the one place that advances g_state, and the float, range and shape helpers only
// reshape its 32-bit output. The rejection loops use a varying number of draws, so a sequence is
// resumed by saving and restoring the state, not by counting calls. Reseeding replaces both the
// state and the increment.
Random::State g_state{0x853c49e6748fea9bULL, 0xda3e39cb94b95bdbULL};

uint32_t Next() {
    uint64_t old = g_state.state;
    g_state.state = old * 6364136223846793005ULL + g_state.inc;
    uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = uint32_t(old >> 59u);
    // Masking with 31 turns the left shift into 0 when rot is 0, since shifting by 32 is
    // undefined.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

struct DefaultSeed {
    DefaultSeed() { Random::InitState(0x42u); }
} g_defaultSeed;

}  // namespace

void Random::InitState(uint32_t seed) {
    g_state.state = 0;
    // Set before the first Next(), which adds it; the low bit keeps it odd.
    g_state.inc = (uint64_t(seed) << 1u) | 1u;
    Next();
    g_state.state += 0x853c49e6748fea9bULL ^ (uint64_t(seed) * 0x9E3779B97F4A7C15ULL);
    Next();
}

Random::State Random::GetState() { return g_state; }
void Random::SetState(const State& s) {
    g_state = s;
    g_state.inc |= 1u;  // the increment must be odd for the full period
}

uint32_t Random::NextUInt() { return Next(); }

float Random::value() {
    // 24 bits fit a float exactly; dividing by 2^24 - 1 makes 1.0 reachable.
    return float(Next() >> 8) / 16777215.0f;
}

float Random::Range(float min, float max) { return min + (max - min) * value(); }

int Random::Range(int min, int max) {
    if (max <= min) return min;
    uint32_t bound = uint32_t(int64_t(max) - int64_t(min));
    // Rejection keeps every value equally likely.
    uint32_t threshold = (0u - bound) % bound;
    for (;;) {
        uint32_t r = Next();
        // For bound 6 the threshold is 4, so r from 0 to 3 is redrawn.
        if (r >= threshold) return int(int64_t(min) + int64_t(r % bound));
    }
}

Vector3 Random::insideUnitSphere() {
    for (;;) {
        Vector3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

Vector3 Random::onUnitSphere() {
    float z = Range(-1.0f, 1.0f);
    // Equal steps in z cover equal sphere area, so uniform z and angle give uniform points.
    float phi = Range(0.0f, 6.28318530718f);
    float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
    return {r * std::cos(phi), r * std::sin(phi), z};
}

Vector2 Random::insideUnitCircle() {
    for (;;) {
        Vector2 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

}  // namespace bw
