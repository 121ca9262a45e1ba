// AnimationCurve evaluation and the stock curve shapes.
#include "engine/math/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace bw {

void AnimationCurve::SortKeys() {
    auto earlier = [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; };
    // Curves are nearly always built in order, and stable_sort takes a buffer from the heap even for two keys:
    // an emitter setting its rolloff curve on every play would allocate each time.
    if (std::is_sorted(keys.begin(), keys.end(), earlier)) return;
    std::stable_sort(keys.begin(), keys.end(), earlier);
}

int AnimationCurve::AddKey(const Keyframe& k) {
    auto it = std::lower_bound(keys.begin(), keys.end(), k.time,
                               [](const Keyframe& a, float t) { return a.time < t; });
    if (it != keys.end() && it->time == k.time) return -1;
    it = keys.insert(it, k);
    return int(it - keys.begin());
}

float AnimationCurve::Evaluate(float t) const {
    if (keys.empty()) return 0;
    if (std::isnan(t)) return keys.front().value;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& a) { return v < a.time; });
    if (it == keys.begin() || it == keys.end()) return keys.back().value;  // keys edited out of order
    const Keyframe& k1 = *it;
    const Keyframe& k0 = *(it - 1);
    float dt = k1.time - k0.time;
    if (dt <= 0) return k1.value;
    if (!std::isfinite(k0.outTangent) || !std::isfinite(k1.inTangent)) return k0.value;
    float s = (t - k0.time) / dt;
    float s2 = s * s, s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1;
    float h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2;
    float h11 = s3 - s2;
    return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return AnimationCurve({Keyframe{t0, v0, slope, slope}, Keyframe{t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    return AnimationCurve({Keyframe{t0, v0, 0, 0}, Keyframe{t1, v1, 0, 0}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
    return AnimationCurve({Keyframe{t0, v, 0, 0}, Keyframe{t1, v, 0, 0}});
}

}  // namespace bw
