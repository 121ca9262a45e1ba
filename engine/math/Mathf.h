// Mathf: scalar helpers in degrees and seconds, plus smoothing and noise.
#pragma once

#include <cmath>
#include <limits>

#include "engine/math/Vector3.h"

namespace bw {

struct Mathf {
    static constexpr float PI = 3.14159265358979f;
    static constexpr float Deg2Rad = PI / 180.0f;
    static constexpr float Rad2Deg = 180.0f / PI;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    static constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();
    // Smallest positive (denormal) float.
    static constexpr float Epsilon = std::numeric_limits<float>::denorm_min();
    static constexpr float MaxValue = std::numeric_limits<float>::max();
    static constexpr float MinValue = std::numeric_limits<float>::lowest();

    static constexpr float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
    static constexpr int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
    static constexpr float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
    static constexpr float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    static constexpr float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
    // 0 when a == b instead of dividing by zero.
    static constexpr float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.0f; }
    static float MoveTowards(float current, float target, float maxDelta) {
        if (std::fabs(target - current) <= maxDelta) return target;
        return current + (target > current ? maxDelta : -maxDelta);
    }
    // Like MoveTowards but wraps through 360, so 350 moves toward 10 by going up.
    static float MoveTowardsAngle(float current, float target, float maxDelta) {
        float d = DeltaAngle(current, target);
        if (-maxDelta < d && d < maxDelta) return target;
        return MoveTowards(current, current + d, maxDelta);
    }
    // Shortest signed difference from current to target, in (-180, 180].
    static float DeltaAngle(float current, float target) {
        float d = Repeat(target - current, 360.0f);
        if (d > 180.0f) d -= 360.0f;
        return d;
    }
    static float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
    // t wrapped into [0, length).
    static float Repeat(float t, float length) {
        if (length == 0) return 0;
        float r = t - std::floor(t / length) * length;
        if (r < 0) r = 0;
        if (r >= length) r = 0;
        return r;
    }
    static float PingPong(float t, float length) {
        t = Repeat(t, length * 2.0f);
        return length - std::fabs(t - length);
    }
    // Cubic ease between from and to, t clamped.
    static constexpr float SmoothStep(float from, float to, float t) {
        t = Clamp01(t);
        t = -2.0f * t * t * t + 3.0f * t * t;
        return to * t + from * (1.0f - t);
    }
    // Critically damped spring toward target: never overshoots, speed limited to maxSpeed.
    // A non-positive deltaTime leaves current and the velocity untouched. There is deliberately no
    // shorter overload: the frame time is always explicit (pass Mathf::Infinity for no speed limit).
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                            float deltaTime);
    static Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& currentVelocity,
                              float smoothTime, float maxSpeed, float deltaTime);

    // Relative comparison for values of any magnitude.
    static bool Approximately(float a, float b) {
        float m = std::fmax(std::fabs(a), std::fabs(b));
        return std::fabs(b - a) < std::fmax(1e-6f * m, Epsilon * 8.0f);
    }
    // Sign(0) is +1.
    static constexpr float Sign(float f) { return f >= 0 ? 1.0f : -1.0f; }
    static float Abs(float f) { return std::fabs(f); }
    static constexpr int Abs(int v) { return v < 0 ? -v : v; }
    static constexpr float Min(float a, float b) { return a < b ? a : b; }
    static constexpr float Max(float a, float b) { return a > b ? a : b; }
    static constexpr int Min(int a, int b) { return a < b ? a : b; }
    static constexpr int Max(int a, int b) { return a > b ? a : b; }
    static float Sqrt(float f) { return std::sqrt(f); }
    static float Sin(float f) { return std::sin(f); }
    static float Cos(float f) { return std::cos(f); }
    static float Tan(float f) { return std::tan(f); }
    static float Asin(float f) { return std::asin(f); }
    static float Acos(float f) { return std::acos(f); }
    static float Atan(float f) { return std::atan(f); }
    static float Atan2(float y, float x) { return std::atan2(y, x); }
    static float Pow(float f, float p) { return std::pow(f, p); }
    static float Exp(float f) { return std::exp(f); }
    static float Log(float f) { return std::log(f); }
    static float Log10(float f) { return std::log10(f); }
    static float Floor(float f) { return std::floor(f); }
    static float Ceil(float f) { return std::ceil(f); }
    // Halves round to the even neighbour (2.5 -> 2, 3.5 -> 4), as the game's original maths did.
    static float Round(float f) { return std::nearbyint(f); }
    static int FloorToInt(float f) { return int(std::floor(f)); }
    static int CeilToInt(float f) { return int(std::ceil(f)); }
    static int RoundToInt(float f) { return int(std::nearbyint(f)); }
    static bool IsFinite(float f) { return std::isfinite(f); }
    static bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
    static bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

    // Smooth 2-D noise in [0, 1]; 0.5 at integer lattice points.
    static float PerlinNoise(float x, float y);
};

}  // namespace bw
