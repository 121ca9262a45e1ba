// Matrix4x4: column-major 4x4 transforms and projections laid out for direct GL upload.
#pragma once

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace bw {

struct Matrix4x4 {
    // m[col * 4 + row]; all zero by default, use identity() for a neutral transform.
    float m[16] = {};

    static constexpr Matrix4x4 identity() {
        Matrix4x4 r;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
        return r;
    }
    static constexpr Matrix4x4 zero() { return Matrix4x4(); }

    constexpr float operator()(int row, int col) const { return m[col * 4 + row]; }
    constexpr float& operator()(int row, int col) { return m[col * 4 + row]; }
    constexpr const float* data() const { return m; }
    constexpr float* data() { return m; }

    constexpr Vector4 GetColumn(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]}; }
    constexpr void SetColumn(int c, const Vector4& v) {
        m[c * 4] = v.x; m[c * 4 + 1] = v.y; m[c * 4 + 2] = v.z; m[c * 4 + 3] = v.w;
    }
    constexpr Vector4 GetRow(int r) const { return {m[r], m[4 + r], m[8 + r], m[12 + r]}; }
    constexpr void SetRow(int r, const Vector4& v) { m[r] = v.x; m[4 + r] = v.y; m[8 + r] = v.z; m[12 + r] = v.w; }
    constexpr Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }

    // T * R * S: scale first, then rotate, then translate.
    static Matrix4x4 TRS(const Vector3& pos, const Quaternion& rot, const Vector3& scale);
    static constexpr Matrix4x4 Translate(const Vector3& v) {
        Matrix4x4 r = identity();
        r.m[12] = v.x; r.m[13] = v.y; r.m[14] = v.z;
        return r;
    }
    static Matrix4x4 Rotate(const Quaternion& q) { return TRS(Vector3::zero(), q, Vector3::one()); }
    static constexpr Matrix4x4 Scale(const Vector3& v) {
        Matrix4x4 r;
        r.m[0] = v.x; r.m[5] = v.y; r.m[10] = v.z; r.m[15] = 1;
        return r;
    }
    // Left-handed view space (+z forward) to GL clip space: z_view = near -> -1, far -> +1, w = z_view.
    // Degenerate arguments (fov outside (0, 180), zero aspect, near == far) give identity.
    static Matrix4x4 Perspective(float fovYDeg, float aspect, float zNear, float zFar);
    // Same depth mapping as Perspective, w = 1.
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);

    // A singular matrix inverts to the zero matrix (check with determinant() if it matters).
    Matrix4x4 inverse() const;
    constexpr Matrix4x4 transpose() const {
        Matrix4x4 r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) r.m[row * 4 + c] = m[c * 4 + row];
        return r;
    }
    float determinant() const;

    // Full projective transform with the divide by w (skipped when w == 0).
    constexpr Vector3 MultiplyPoint(const Vector3& p) const {
        float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
        float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
        float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
        float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        if (w != 0 && w != 1) { x /= w; y /= w; z /= w; }
        return {x, y, z};
    }
    // Affine transforms only: ignores the bottom row.
    constexpr Vector3 MultiplyPoint3x4(const Vector3& p) const {
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }
    // Directions: no translation.
    constexpr Vector3 MultiplyVector(const Vector3& v) const {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z,
                m[1] * v.x + m[5] * v.y + m[9] * v.z,
                m[2] * v.x + m[6] * v.y + m[10] * v.z};
    }

    constexpr Matrix4x4 operator*(const Matrix4x4& b) const {
        Matrix4x4 r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) {
                float s = 0;
                for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * b.m[c * 4 + k];
                r.m[c * 4 + row] = s;
            }
        return r;
    }
    constexpr Vector4 operator*(const Vector4& v) const {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
                m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
    }

    // Element-wise within 1e-5.
    bool operator==(const Matrix4x4& b) const {
        for (int i = 0; i < 16; ++i)
            if (std::fabs(m[i] - b.m[i]) > 1e-5f) return false;
        return true;
    }
    bool operator!=(const Matrix4x4& b) const { return !(*this == b); }
};

}  // namespace bw
