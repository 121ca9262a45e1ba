// AnimationCurve: keyframed float curves with Hermite tangents (speed curves, attenuation, easing).
#pragma once

#include <initializer_list>
#include <vector>

namespace bw {

struct Keyframe {
    float time = 0;
    float value = 0;
    // Slopes (value per unit time). An infinite tangent makes the segment a step holding the left key.
    float inTangent = 0;
    float outTangent = 0;
};

class AnimationCurve {
public:
    // Kept sorted by time; call SortKeys() after editing directly.
    std::vector<Keyframe> keys;

    AnimationCurve() = default;
    AnimationCurve(std::initializer_list<Keyframe> k) : keys(k) { SortKeys(); }
    explicit AnimationCurve(std::vector<Keyframe> k) : keys(std::move(k)) { SortKeys(); }

    // Hermite between neighbouring keys; before the first and after the last key the end values hold.
    // An empty curve evaluates to 0.
    float Evaluate(float t) const;
    // Inserts in time order; returns the index, or -1 when a key already sits at that time.
    int AddKey(const Keyframe& k);
    int AddKey(float time, float value) { return AddKey(Keyframe{time, value, 0, 0}); }
    void SortKeys();
    int length() const { return int(keys.size()); }

    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // Cubic with flat tangents at both ends.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float v);
};

}  // namespace bw
