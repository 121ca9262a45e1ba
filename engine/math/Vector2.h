// Vector2: screen positions, stick axes and flat-plane offsets.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/math/Vector3.h"

namespace bw {

// A plain pair of floats: operators and static helpers return new vectors, while Normalize, the
// compound assignments and the non-const index write in place. Helpers that divide by a length
// first deal with the zero-length case, so a missing direction yields zero or the target instead
// of NaN. Widening to Vector3 is implicit and narrowing is explicit, so z is not dropped by
// accident.
struct Vector2 {
    float x = 0, y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    // Drops z, as when a world offset is read on the screen plane.
    explicit constexpr Vector2(const Vector3& v) : x(v.x), y(v.y) {}
    constexpr operator Vector3() const { return {x, y, 0}; }

    static constexpr Vector2 zero() { return {0, 0}; }
    static constexpr Vector2 one() { return {1, 1}; }
    static constexpr Vector2 up() { return {0, 1}; }
    static constexpr Vector2 down() { return {0, -1}; }
    static constexpr Vector2 right() { return {1, 0}; }
    static constexpr Vector2 left() { return {-1, 0}; }

    // Any index other than 0 reads y, so a bad index stays inside the struct.
    constexpr float operator[](int i) const { return i == 0 ? x : y; }
    constexpr float& operator[](int i) { return i == 0 ? x : y; }

    float magnitude() const { return std::sqrt(x * x + y * y); }
    constexpr float sqrMagnitude() const { return x * x + y * y; }
    Vector2 normalized() const {
        float m = magnitude();
        // Lengths up to 1e-5 give zero, so callers can test the result for a missing direction.
        return m > 1e-5f ? Vector2(x / m, y / m) : zero();
    }
    void Normalize() { *this = normalized(); }

    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator+(const Vector2& b) const { return {x + b.x, y + b.y}; }
    constexpr Vector2 operator-(const Vector2& b) const { return {x - b.x, y - b.y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vector2& operator+=(const Vector2& b) { x += b.x; y += b.y; return *this; }
    constexpr Vector2& operator-=(const Vector2& b) { x -= b.x; y -= b.y; return *this; }
    constexpr Vector2& operator*=(float s) { x *= s; y *= s; return *this; }
    constexpr Vector2& operator/=(float s) { x /= s; y /= s; return *this; }

    // Equal means closer than 1e-5 in distance. This is not transitive, so don't use it for
    // hashing or sorted keys.
    constexpr bool operator==(const Vector2& b) const { return (*this - b).sqrMagnitude() < 1e-10f; }
    constexpr bool operator!=(const Vector2& b) const { return !(*this == b); }
    static constexpr bool ExactlyEquals(const Vector2& a, const Vector2& b) { return a.x == b.x && a.y == b.y; }

    static constexpr float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
    static float Distance(const Vector2& a, const Vector2& b) { return (a - b).magnitude(); }
    // t outside [0, 1] extrapolates: from 0 to 10, t = 1.5 gives 15.
    static constexpr Vector2 LerpUnclamped(const Vector2& a, const Vector2& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    static constexpr Vector2 Lerp(const Vector2& a, const Vector2& b, float t) {
        return LerpUnclamped(a, b, t < 0 ? 0 : (t > 1 ? 1 : t));
    }
    static Vector2 MoveTowards(const Vector2& current, const Vector2& target, float maxDistanceDelta) {
        Vector2 d = target - current;
        float dist = d.magnitude();
        // Returning target itself makes arrival exact, and the zero test avoids dividing by 0 when
        // maxDistanceDelta is negative. A negative delta otherwise moves away from target.
        if (dist <= maxDistanceDelta || dist == 0) return target;
        return current + d * (maxDistanceDelta / dist);
    }
    static Vector2 ClampMagnitude(const Vector2& v, float maxLength) {
        float sq = v.sqrMagnitude();
        // The root is taken only when shortening is needed: (3, 4) with limit 2 compares 25 > 4,
        // then scales by 2 / 5 to (1.2, 1.6).
        if (sq > maxLength * maxLength) return v * (maxLength / std::sqrt(sq));
        return v;
    }
    // Unsigned degrees in [0, 180]; 0 when either vector is zero.
    static float Angle(const Vector2& from, const Vector2& to) {
        double denom = std::sqrt(double(from.sqrMagnitude()) * double(to.sqrMagnitude()));
        if (denom < 1e-15) return 0;
        // Rounding can push the ratio just past 1 for parallel vectors, where acos would return
        // NaN.
        double c = std::clamp(double(Dot(from, to)) / denom, -1.0, 1.0);
        return float(std::acos(c) * (180.0 / 3.14159265358979323846));
    }
    // Counter-clockwise (from +x toward +y) is positive.
    static float SignedAngle(const Vector2& from, const Vector2& to) {
        float a = Angle(from, to);
        // The sign comes from the 2D cross product: (1, 0) to (0, 1) gives +90, the reverse -90.
        // Exactly opposite axes give a cross of 0 and so +180.
        return from.x * to.y - from.y * to.x < 0 ? -a : a;
    }
    static constexpr Vector2 Scale(const Vector2& a, const Vector2& b) { return {a.x * b.x, a.y * b.y}; }
    // Works per component, so the result may equal neither input: (1, 5) and (3, 2) give (1, 2).
    static constexpr Vector2 Min(const Vector2& a, const Vector2& b) {
        return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y};
    }
    static constexpr Vector2 Max(const Vector2& a, const Vector2& b) {
        return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y};
    }

    std::string ToString() const {
        char buf[64];
        std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", double(x), double(y));
        return buf;
    }
};

constexpr Vector2 operator*(float s, const Vector2& v) { return v * s; }

}  // namespace bw
