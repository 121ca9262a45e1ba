// Vector3: positions, directions and scales in the left-handed world (+x right, +y up, +z forward).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace bw {

struct Vector3 {
    float x = 0, y = 0, z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vector3(float x_, float y_) : x(x_), y(y_), z(0) {}

    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
    static constexpr Vector3 up() { return {0, 1, 0}; }
    static constexpr Vector3 down() { return {0, -1, 0}; }
    static constexpr Vector3 forward() { return {0, 0, 1}; }
    static constexpr Vector3 back() { return {0, 0, -1}; }
    static constexpr Vector3 right() { return {1, 0, 0}; }
    static constexpr Vector3 left() { return {-1, 0, 0}; }

    // Out-of-range indices read/write z rather than running off the struct.
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

    float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    // Near-zero vectors normalise to zero so a missing direction never turns into NaN.
    Vector3 normalized() const {
        float m = magnitude();
        return m > 1e-5f ? Vector3(x / m, y / m, z / m) : zero();
    }
    void Normalize() { *this = normalized(); }

    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator+(const Vector3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    constexpr Vector3 operator-(const Vector3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vector3& operator+=(const Vector3& b) { x += b.x; y += b.y; z += b.z; return *this; }
    constexpr Vector3& operator-=(const Vector3& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
    constexpr Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr Vector3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    // Approximate: positions that went through a transform round trip still compare equal.
    constexpr bool operator==(const Vector3& b) const { return (*this - b).sqrMagnitude() < 1e-10f; }
    constexpr bool operator!=(const Vector3& b) const { return !(*this == b); }
    static constexpr bool ExactlyEquals(const Vector3& a, const Vector3& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }

    static constexpr float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Standard formula; in this left-handed frame Cross(up, forward) = right.
    static constexpr Vector3 Cross(const Vector3& a, const Vector3& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(const Vector3& a, const Vector3& b) { return (a - b).magnitude(); }
    static constexpr Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    static constexpr Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
        return LerpUnclamped(a, b, t < 0 ? 0 : (t > 1 ? 1 : t));
    }
    // Direction turns along the great arc, length is interpolated linearly; t clamped.
    static Vector3 Slerp(const Vector3& a, const Vector3& b, float t);
    static Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta) {
        Vector3 d = target - current;
        float dist = d.magnitude();
        if (dist <= maxDistanceDelta || dist == 0) return target;
        return current + d * (maxDistanceDelta / dist);
    }
    static Vector3 ClampMagnitude(const Vector3& v, float maxLength) {
        float sq = v.sqrMagnitude();
        if (sq > maxLength * maxLength) return v * (maxLength / std::sqrt(sq));
        return v;
    }
    static constexpr Vector3 Reflect(const Vector3& v, const Vector3& n) { return v - n * (2 * Dot(v, n)); }
    // Unsigned degrees in [0, 180]; 0 when either vector is zero. atan2 of |cross| and dot keeps
    // angles near 0 and 180 accurate where acos of the cosine flattens them.
    static float Angle(const Vector3& from, const Vector3& to) {
        double ax = from.x, ay = from.y, az = from.z, bx = to.x, by = to.y, bz = to.z;
        if ((ax * ax + ay * ay + az * az) * (bx * bx + by * by + bz * bz) < 1e-30) return 0;
        double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
        double c = std::sqrt(cx * cx + cy * cy + cz * cz);
        return float(std::atan2(c, ax * bx + ay * by + az * bz) * (180.0 / 3.14159265358979323846));
    }
    // Positive when turning from -> to is a positive rotation about axis (e.g. +z to +x about +y).
    static float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
        float a = Angle(from, to);
        return Dot(axis, Cross(from, to)) < 0 ? -a : a;
    }
    static constexpr Vector3 Project(const Vector3& v, const Vector3& onNormal) {
        float sq = onNormal.sqrMagnitude();
        if (sq < 1e-15f) return zero();
        return onNormal * (Dot(v, onNormal) / sq);
    }
    static constexpr Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) {
        return v - Project(v, planeNormal);
    }
    static constexpr Vector3 Scale(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static constexpr Vector3 Min(const Vector3& a, const Vector3& b) {
        return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
    }
    static constexpr Vector3 Max(const Vector3& a, const Vector3& b) {
        return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
    }

    std::string ToString() const {
        char buf[96];
        std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", double(x), double(y), double(z));
        return buf;
    }
};

constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }

inline Vector3 Vector3::Slerp(const Vector3& a, const Vector3& b, float t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    float la = a.magnitude(), lb = b.magnitude();
    if (la < 1e-6f || lb < 1e-6f) return Lerp(a, b, t);
    Vector3 da = a / la, db = b / lb;
    float c = std::clamp(Dot(da, db), -1.0f, 1.0f);
    float theta = std::acos(c);
    float len = la + (lb - la) * t;
    if (theta < 1e-5f) return da * len;
    Vector3 axis = Cross(da, db);
    if (axis.sqrMagnitude() < 1e-12f) {
        // Opposite directions: any perpendicular arc is a great arc; prefer one through world up.
        axis = Cross(da, std::fabs(da.y) < 0.99f ? up() : right());
    }
    axis.Normalize();
    float phi = theta * t;
    // Rodrigues about an axis perpendicular to da.
    Vector3 dir = da * std::cos(phi) + Cross(axis, da) * std::sin(phi);
    return dir * len;
}

}  // namespace bw
