// Matrix4x4 composition, projections and the general inverse.
#include "engine/math/Matrix4x4.h"

#include <cmath>

namespace bw {

// Builds transform and projection matrices and inverts general 4x4 ones. Storage is column-major:
// m[0..2], m[4..6] and m[8..10] are the axis columns and m[12..14] the translation. TRS scales
// first, then rotates, then translates. Both projections look along +z and map near to -1 and far
// to 1. inverse() and determinant() share Invert, which works in double.
Matrix4x4 Matrix4x4::TRS(const Vector3& pos, const Quaternion& rot, const Vector3& scale) {
    // The formulas below hold only for a unit quaternion; any other length would add scale or
    // skew.
    Quaternion q = Quaternion::Normalize(rot);
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    // Entries 3, 7 and 11 are not written below, so the result is affine only if a default-built
    // matrix has zeros there. The projections rely on the same thing.
    Matrix4x4 r;
    // Each rotation column takes one scale factor. For 90 degrees about z, zz and wz are 0.5, so
    // with scale.x = 2 the first column is (0, 2, 0): x turns into y at twice the length.
    r.m[0] = (1 - 2 * (yy + zz)) * scale.x;
    r.m[1] = (2 * (xy + wz)) * scale.x;
    r.m[2] = (2 * (xz - wy)) * scale.x;
    r.m[4] = (2 * (xy - wz)) * scale.y;
    r.m[5] = (1 - 2 * (xx + zz)) * scale.y;
    r.m[6] = (2 * (yz + wx)) * scale.y;
    r.m[8] = (2 * (xz + wy)) * scale.z;
    r.m[9] = (2 * (yz - wx)) * scale.z;
    r.m[10] = (1 - 2 * (xx + yy)) * scale.z;
    r.m[12] = pos.x;
    r.m[13] = pos.y;
    r.m[14] = pos.z;
    r.m[15] = 1;
    return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDeg, float aspect, float zNear, float zFar) {
    float depth = zFar - zNear;
    // Degenerate input yields identity instead of a division by zero; the negated range test also
    // rejects a NaN angle.
    if (!(fovYDeg > 0 && fovYDeg < 180) || aspect == 0 || depth == 0) return identity();
    Matrix4x4 r;
    // Dividing by 360 converts to radians and halves the angle at once: 90 degrees gives 1 /
    // tan(45) = 1.
    float f = 1.0f / std::tan(fovYDeg * 3.14159265358979f / 360.0f);
    r.m[0] = f / aspect;
    r.m[5] = f;
    r.m[10] = (zFar + zNear) / depth;
    // Copies view z into w, so the later divide by w shrinks distant things.
    r.m[11] = 1;
    // With near 1 and far 3, m[10] is 2 and m[14] is -3: z = 1 gives -1 / 1 = -1, and z = 3 gives
    // 3 / 3 = 1.
    r.m[14] = -2.0f * zFar * zNear / depth;
    return r;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    if (right == left || top == bottom || zFar == zNear) return identity();
    Matrix4x4 r;
    r.m[0] = 2.0f / (right - left);
    r.m[5] = 2.0f / (top - bottom);
    r.m[10] = 2.0f / (zFar - zNear);
    // Recentres the box: left 0 and right 800 give m[0] = 0.0025 and m[12] = -1, so x = 0 lands on
    // -1 and x = 800 on 1.
    r.m[12] = -(right + left) / (right - left);
    r.m[13] = -(top + bottom) / (top - bottom);
    r.m[14] = -(zFar + zNear) / (zFar - zNear);
    r.m[15] = 1;
    return r;
}

namespace {

// Cofactor expansion in double; the layout does not matter because inv(A^T) = inv(A)^T.
bool Invert(const float* in, double* out, double& det) {
    double a[16];
    for (int i = 0; i < 16; ++i) a[i] = in[i];
    double* o = out;
    // out receives the transposed cofactors, not yet divided by the determinant; the caller does
    // that.
    o[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    o[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    o[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    o[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    o[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    o[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    o[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    o[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    o[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    o[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    o[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    o[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    o[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    o[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    o[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    o[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Reuses the four cofactors already computed for a[0] to a[3], so it must come after them.
    det = a[0] * o[0] + a[1] * o[4] + a[2] * o[8] + a[3] * o[12];
    // Only an exact zero or a non-finite determinant fails; a nearly singular matrix passes. out
    // and det are filled in either way.
    return det != 0 && std::isfinite(det);
}

}  // namespace

Matrix4x4 Matrix4x4::inverse() const {
    double o[16], det;
    // A matrix that cannot be inverted gives the zero matrix, so callers can detect it by that.
    if (!Invert(m, o, det)) return zero();
    Matrix4x4 r;
    // Divides in double and narrows last. A uniform scale of 2 has determinant 8 and cofactor 4,
    // giving 0.5.
    for (int i = 0; i < 16; ++i) r.m[i] = float(o[i] / det);
    return r;
}

float Matrix4x4::determinant() const {
    double o[16], det;
    // The result flag is ignored because det is set even for a singular matrix, where 0 is the
    // right answer.
    Invert(m, o, det);
    return float(det);
}

}  // namespace bw
