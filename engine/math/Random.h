// Random: the one engine-wide seedable generator (PCG32), identical output on every platform.
#pragma once

#include <cstdint>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace bw {

// Main thread only, like the game code that uses it. Starts from a fixed seed, so a run that never
// seeds it is still reproducible; the application seeds it from the clock when variety is wanted.
struct Random {
    struct State {
        uint64_t state = 0;
        uint64_t inc = 0;
    };

    static void InitState(uint32_t seed);
    static State GetState();
    static void SetState(const State& s);

    // Uniform in [0, 1], both ends reachable.
    static float value();
    // Uniform in [min, max], both ends inclusive (order of the arguments does not matter).
    static float Range(float min, float max);
    // Uniform in [min, max): max is never returned; min when max <= min.
    static int Range(int min, int max);
    static Vector3 insideUnitSphere();
    static Vector3 onUnitSphere();
    static Vector2 insideUnitCircle();
    // Raw 32 bits, for code that needs its own mapping.
    static uint32_t NextUInt();
};

// Switches Random to a generator of the caller's own for as long as it lives, then puts the shared one back:
// for variety (a sound's take, a step's pitch) that must not change what the game's own draws come out as, so
// a seeded run plays the same with or without sound.
class RandomScope {
public:
    explicit RandomScope(Random::State& own) : _own(own), _shared(Random::GetState()) {
        if (_own.inc == 0) {  // first use: a stream of its own, apart from the shared one's
            Random::InitState(0x50554eu);
            _own = Random::GetState();
        }
        Random::SetState(_own);
    }
    ~RandomScope() {
        _own = Random::GetState();
        Random::SetState(_shared);
    }
    RandomScope(const RandomScope&) = delete;
    RandomScope& operator=(const RandomScope&) = delete;

private:
    Random::State& _own;
    Random::State _shared;
};

}  // namespace bw
