// Small pose helpers shared by clip sampling and blending (yaw extraction, fast interpolation).
#pragma once

#include <cmath>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace bw::pose {

constexpr float kDeg = 3.14159265358979f / 180.0f;

inline Quaternion Negate(const Quaternion& q) { return {-q.x, -q.y, -q.z, -q.w}; }

// Normalised lerp; callers keep a and b on one hemisphere.
inline Quaternion Nlerp(const Quaternion& a, const Quaternion& b, float s) {
    return Quaternion::Normalize(Quaternion(a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s,
                                            a.w + (b.w - a.w) * s));
}

inline bool Close(const Vector3& a, const Vector3& b) { return (a - b).sqrMagnitude() < 1e-10f; }
inline bool Close(const Quaternion& a, const Quaternion& b) {
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) + std::fabs(a.w - b.w) < 1e-5f;
}

// Heading of a rotation: the angle its forward makes about +y, in (-180, 180].
inline float YawOf(const Quaternion& q) {
    Vector3 f = q * Vector3::forward();
    if (f.x * f.x + f.z * f.z < 1e-12f) return 0;  // looking straight up or down: no heading
    return std::atan2(f.x, f.z) / kDeg;
}

inline float WrapDegrees(float a) {
    a = std::fmod(a, 360.0f);
    if (a > 180.0f) a -= 360.0f;
    if (a <= -180.0f) a += 360.0f;
    return a;
}

// Shortest signed turn from a to b, in (-180, 180].
inline float DeltaDegrees(float a, float b) { return WrapDegrees(b - a); }

inline Quaternion YawQuat(float deg) {
    float h = deg * kDeg * 0.5f;
    return {0, std::sin(h), 0, std::cos(h)};
}

inline Vector3 YawRotate(const Vector3& v, float deg) {
    if (deg == 0) return v;
    float r = deg * kDeg, c = std::cos(r), s = std::sin(r);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

}  // namespace bw::pose
