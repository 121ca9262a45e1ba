// Quaternion rotations: Hamilton product (a * b applies b first), degrees, Euler order yaw * pitch * roll.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/math/Vector3.h"

namespace bw {

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

    // R = Ry(y) * Rx(x) * Rz(z): roll first, then pitch, then yaw. A positive y turns +z toward +x;
    // a positive x turns +z toward -y (looking down).
    static Quaternion Euler(float x, float y, float z);
    static Quaternion Euler(const Vector3& e) { return Euler(e.x, e.y, e.z); }
    // Inverts Euler(): x in [-90, 90] before wrapping, every component returned in [0, 360).
    // At |x| = 90 (gimbal lock) z is 0 and the whole turn about the vertical goes into y.
    // Readings within 1e-4 degrees of a whole degree snap to it (a window that widens for y and z as
    // 1/cos(x) near the poles, where float noise grows the same way), so authored whole angles
    // survive the round trip exactly and truncating them gives the authored value.
    Vector3 eulerAngles() const;
    void SetEulerAngles(const Vector3& e) { *this = Euler(e); }

    // Axis need not be normalised; a zero axis gives identity.
    static Quaternion AngleAxis(float angleDeg, const Vector3& axis);
    // angleDeg in [0, 360]; the axis is +x when the rotation is (near) identity.
    void ToAngleAxis(float& angleDeg, Vector3& axis) const;

    // Rotation whose +z points along forward and whose +y is as close to up as possible.
    // Zero forward gives identity. Forward parallel to up falls back to FromToRotation(+z, forward),
    // so looking straight up or down keeps yaw 0 instead of spinning on noise.
    static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::up());
    // Shortest arc from a to b. Opposite vectors turn 180 degrees about the axis nearest world up
    // (a yaw turn for horizontal vectors); zero vectors give identity.
    static Quaternion FromToRotation(const Vector3& from, const Vector3& to);

    // Both take the shortest path (sign flipped when dot < 0).
    static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
        return SlerpUnclamped(a, b, t < 0 ? 0 : (t > 1 ? 1 : t));
    }
    static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    // Normalised linear interpolation, t clamped.
    static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t) {
        return LerpUnclamped(a, b, t < 0 ? 0 : (t > 1 ? 1 : t));
    }
    static Quaternion LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
        float s = Dot(a, b) < 0 ? -1.0f : 1.0f;
        Quaternion r(a.x + (s * b.x - a.x) * t, a.y + (s * b.y - a.y) * t, a.z + (s * b.z - a.z) * t,
                     a.w + (s * b.w - a.w) * t);
        return Normalize(r);
    }
    // Turns from toward to by at most maxDegreesDelta; reaches to exactly.
    static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta);
    // Degrees in [0, 180]. Rotations closer than 1e-3 degrees (float noise) read as exactly 0.
    static float Angle(const Quaternion& a, const Quaternion& b);

    static constexpr float Dot(const Quaternion& a, const Quaternion& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    static constexpr Quaternion Inverse(const Quaternion& q) {
        float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        if (n < 1e-30f) return identity();
        return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
    }
    // A zero quaternion normalises to identity rather than NaN.
    static Quaternion Normalize(const Quaternion& q) {
        float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        if (n < 1e-15f) return identity();
        return {q.x / n, q.y / n, q.z / n, q.w / n};
    }
    void Normalize() { *this = Normalize(*this); }
    Quaternion normalized() const { return Normalize(*this); }

    // Hamilton product: (a * b) * v == a * (b * v).
    constexpr Quaternion operator*(const Quaternion& b) const {
        return {w * b.x + x * b.w + y * b.z - z * b.y,
                w * b.y - x * b.z + y * b.w + z * b.x,
                w * b.z + x * b.y - y * b.x + z * b.w,
                w * b.w - x * b.x - y * b.y - z * b.z};
    }
    constexpr Quaternion& operator*=(const Quaternion& b) { return *this = *this * b; }
    constexpr Vector3 operator*(const Vector3& v) const {
        // v + 2w(q x v) + 2 q x (q x v), written with one temporary.
        Vector3 q(x, y, z);
        Vector3 t = Vector3::Cross(q, v) * 2.0f;
        return v + t * w + Vector3::Cross(q, t);
    }

    // Same rotation (q and -q both count), within float noise.
    bool operator==(const Quaternion& b) const { return std::fabs(Dot(*this, b)) > 1.0f - 1e-6f; }
    bool operator!=(const Quaternion& b) const { return !(*this == b); }
    static constexpr bool ExactlyEquals(const Quaternion& a, const Quaternion& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }

    std::string ToString() const {
        char buf[128];
        std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f, %.2f)", double(x), double(y), double(z), double(w));
        return buf;
    }
};

}  // namespace bw
