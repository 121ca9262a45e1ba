// Distance attenuation rules.
#include "engine/audio/Attenuation.h"

#include <algorithm>
#include <cmath>

namespace bw {

// Turns a listener distance into a gain from 0 to 1 by the chosen rolloff mode, and builds a key
// curve that fades between two distances. Negative distances count as 0, and a non-finite distance
// is silent.
float DistanceAttenuation(AudioRolloffMode mode, float minDistance, float maxDistance, const AnimationCurve& curve,
                          float distance) {
    if (!std::isfinite(distance)) return 0.0f;
    distance = std::max(0.0f, distance);
    minDistance = std::max(0.0f, minDistance);
    // Raising maxDistance to at least minDistance keeps the linear range from being inverted.
    maxDistance = std::max(minDistance, maxDistance);
    switch (mode) {
    case AudioRolloffMode::Custom: {
        if (curve.keys.empty()) return 1.0f;
        // Past the last key the sound is silent, whatever value that key holds.
        if (distance > curve.keys.back().time) return 0.0f;
        const float g = curve.Evaluate(distance);
        return std::isfinite(g) ? std::clamp(g, 0.0f, 1.0f) : 0.0f;
    }
    case AudioRolloffMode::Linear:
        if (distance <= minDistance) return 1.0f;
        if (distance >= maxDistance) return 0.0f;
        // With a range of 2 to 10, distance 4 gives 1 - 2/8 = 0.75.
        return 1.0f - (distance - minDistance) / (maxDistance - minDistance);
    case AudioRolloffMode::Logarithmic:
    default:
        if (distance <= minDistance) return 1.0f;
        // With the same range, distance 4 gives 0.5, and from 10 on the gain stays at 0.2 instead
        // of reaching 0.
        return minDistance / std::min(distance, maxDistance);
    }
}

AnimationCurve MakeRolloffCurve(float minDistance, float maxDistance) {
    AnimationCurve c;
    c.AddKey(Keyframe{0.0f, 1.0f, 0.0f, 0.0f});
    // With minDistance 0 the first key already says "1 at 0"; AddKey refuses the duplicate time.
    c.AddKey(Keyframe{minDistance, 1.0f, 0.0f, 0.0f});
    c.AddKey(Keyframe{std::max(minDistance, maxDistance), 0.0f, 0.0f, 0.0f});
    return c;
}

} // namespace bw
