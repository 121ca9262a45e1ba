// Color: linear RGBA floats for materials, lights, fog and UI.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace bw {

// Holds an RGBA colour as four floats and does channel-wise arithmetic on it, at compile time
// where wanted. Nothing is clamped to 0..1, so sums and scales can leave that range. Alpha is
// treated like the other channels throughout: white() * 0.5f is also half transparent. The
// compound operators go through the binary ones, and Lerp through LerpUnclamped, so a change to
// the base form reaches both.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
    static constexpr Color grey() { return gray(); }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    // Deliberately not 1, 1, 0: green is slightly lower and blue slightly above zero.
    static constexpr Color yellow() { return {1, 0.92f, 0.016f, 1}; }
    static constexpr Color cyan() { return {0, 1, 1, 1}; }
    static constexpr Color magenta() { return {1, 0, 1, 1}; }

    // There is no range check: an index other than 0, 1 or 2, negatives included, selects alpha.
    constexpr float operator[](int i) const { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }
    constexpr float& operator[](int i) { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }

    static constexpr Color LerpUnclamped(const Color& x, const Color& y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
    }
    static constexpr Color Lerp(const Color& x, const Color& y, float t) {
        // Limits t first, so 1.5 returns y, where LerpUnclamped would carry on half the distance
        // past it.
        return LerpUnclamped(x, y, t < 0 ? 0 : (t > 1 ? 1 : t));
    }

    constexpr Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    constexpr Color operator-(const Color& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    constexpr Color operator/(float s) const { return {r / s, g / s, b / s, a / s}; }
    constexpr Color& operator+=(const Color& o) { return *this = *this + o; }
    constexpr Color& operator*=(const Color& o) { return *this = *this * o; }
    constexpr Color& operator*=(float s) { return *this = *this * s; }

    // Approximate, like vectors.
    constexpr bool operator==(const Color& o) const {
        float dr = r - o.r, dg = g - o.g, db = b - o.b, da = a - o.a;
        // Compares squared distance, so colours within about 0.00001 are equal: one channel off by
        // 0.000005 gives 2.5e-11 and passes, off by 0.00002 gives 4e-10 and fails. A NaN channel
        // makes a colour unequal even to itself.
        return dr * dr + dg * dg + db * db + da * da < 1e-10f;
    }
    constexpr bool operator!=(const Color& o) const { return !(*this == o); }

    std::string ToString() const {
        char buf[128];
        // snprintf cuts off and terminates the text if huge channel values would overflow buf.
        std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f, %.2f)", double(r), double(g), double(b), double(a));
        return buf;
    }
};

constexpr Color operator*(float s, const Color& c) { return c * s; }

}  // namespace bw
