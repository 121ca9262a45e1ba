// Vector4: homogeneous coordinates and matrix columns.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/math/Vector3.h"

namespace bw {

// Holds four floats and gives them component-wise arithmetic, comparison, interpolation and
// formatting. Lengths, dot products and comparisons treat w just like x, y and z, with no
// homogeneous divide. The compound assignments, distances and interpolations are built on the
// basic operators, so a change to one of those carries through to them. Normalize and the compound
// assignments write in place, while normalized and the binary operators return a new value.
struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;

    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vector4(const Vector3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    constexpr Vector3 xyz() const { return {x, y, z}; }

    static constexpr Vector4 zero() { return {0, 0, 0, 0}; }
    static constexpr Vector4 one() { return {1, 1, 1, 1}; }

    // Indexes 0, 1 and 2 give x, y and z; every other value falls through to w without a range
    // check.
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    constexpr float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    Vector4 normalized() const {
        float m = magnitude();
        // The threshold keeps tiny vectors from being divided by almost nothing; they become zero
        // instead of unit length. (0, 3, 0, 4) has magnitude 5 and gives (0, 0.6, 0, 0.8).
        return m > 1e-5f ? *this / m : zero();
    }
    void Normalize() { *this = normalized(); }

    constexpr Vector4 operator-() const { return {-x, -y, -z, -w}; }
    constexpr Vector4 operator+(const Vector4& b) const { return {x + b.x, y + b.y, z + b.z, w + b.w}; }
    constexpr Vector4 operator-(const Vector4& b) const { return {x - b.x, y - b.y, z - b.z, w - b.w}; }
    constexpr Vector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr Vector4 operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
    constexpr Vector4& operator+=(const Vector4& b) { *this = *this + b; return *this; }
    constexpr Vector4& operator-=(const Vector4& b) { *this = *this - b; return *this; }
    constexpr Vector4& operator*=(float s) { *this = *this * s; return *this; }
    constexpr Vector4& operator/=(float s) { *this = *this / s; return *this; }

    // Compares squared distance, so 1e-10 means vectors less than about 1e-5 apart count as equal.
    // A NaN component makes the test false.
    constexpr bool operator==(const Vector4& b) const { return (*this - b).sqrMagnitude() < 1e-10f; }
    constexpr bool operator!=(const Vector4& b) const { return !(*this == b); }
    static constexpr bool ExactlyEquals(const Vector4& a, const Vector4& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }

    static constexpr float Dot(const Vector4& a, const Vector4& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    static float Distance(const Vector4& a, const Vector4& b) { return (a - b).magnitude(); }
    // t is not limited: from 2 to 6, t = 1.5 gives 8, while Lerp would stop at 6.
    static constexpr Vector4 LerpUnclamped(const Vector4& a, const Vector4& b, float t) { return a + (b - a) * t; }
    static constexpr Vector4 Lerp(const Vector4& a, const Vector4& b, float t) {
        return LerpUnclamped(a, b, t < 0 ? 0 : (t > 1 ? 1 : t));
    }
    static Vector4 MoveTowards(const Vector4& current, const Vector4& target, float maxDistanceDelta) {
        Vector4 d = target - current;
        float dist = d.magnitude();
        // Returning target itself avoids overshoot and rounding error at the end. The zero test
        // also prevents a division by zero when maxDistanceDelta is negative.
        if (dist <= maxDistanceDelta || dist == 0) return target;
        return current + d * (maxDistanceDelta / dist);
    }
    static constexpr Vector4 Scale(const Vector4& a, const Vector4& b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
    }
    static constexpr Vector4 Min(const Vector4& a, const Vector4& b) {
        return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z, a.w < b.w ? a.w : b.w};
    }
    static constexpr Vector4 Max(const Vector4& a, const Vector4& b) {
        return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z, a.w > b.w ? a.w : b.w};
    }

    std::string ToString() const {
        char buf[128];
        // Very large values can need more than 128 characters; snprintf then cuts the text short
        // and still terminates it.
        std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f, %.2f)", double(x), double(y), double(z), double(w));
        return buf;
    }
};

constexpr Vector4 operator*(float s, const Vector4& v) { return v * s; }

}  // namespace bw
