// Quaternion construction, Euler decomposition and interpolation.
#include "engine/math/Quaternion.h"

#include <algorithm>

namespace bw {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg2Rad = kPi / 180.0;
constexpr double kRad2Deg = 180.0 / kPi;

// Wraps into [0, 360). Readings within `snap` degrees of a whole degree snap to it: float noise
// would otherwise turn an authored 10 into 9.999998, which the game's truncation reads as 9, and an
// authored 0 into 359.9999.
float Wrap360(double a, double snap = 1e-4) {
    double r = std::round(a);
    if (std::fabs(a - r) < snap) a = r;
    a = std::fmod(a, 360.0);
    if (a < 0) a += 360.0;
    float f = float(a);
    if (f >= 360.0f) f = 0.0f;
    return f;
}

// Quaternion from an orthonormal basis given as its three columns (right, up, forward).
Quaternion FromBasis(const Vector3& r, const Vector3& u, const Vector3& f) {
    double m00 = r.x, m01 = u.x, m02 = f.x;
    double m10 = r.y, m11 = u.y, m12 = f.y;
    double m20 = r.z, m21 = u.z, m22 = f.z;
    double tr = m00 + m11 + m22;
    double qx, qy, qz, qw;
    if (tr > 0) {
        double s = std::sqrt(tr + 1.0) * 2;
        qw = 0.25 * s;
        qx = (m21 - m12) / s;
        qy = (m02 - m20) / s;
        qz = (m10 - m01) / s;
    } else if (m00 > m11 && m00 > m22) {
        double s = std::sqrt(1.0 + m00 - m11 - m22) * 2;
        qw = (m21 - m12) / s;
        qx = 0.25 * s;
        qy = (m01 + m10) / s;
        qz = (m02 + m20) / s;
    } else if (m11 > m22) {
        double s = std::sqrt(1.0 + m11 - m00 - m22) * 2;
        qw = (m02 - m20) / s;
        qx = (m01 + m10) / s;
        qy = 0.25 * s;
        qz = (m12 + m21) / s;
    } else {
        double s = std::sqrt(1.0 + m22 - m00 - m11) * 2;
        qw = (m10 - m01) / s;
        qx = (m02 + m20) / s;
        qy = (m12 + m21) / s;
        qz = 0.25 * s;
    }
    if (qw < 0) { qx = -qx; qy = -qy; qz = -qz; qw = -qw; }
    return Quaternion::Normalize(Quaternion(float(qx), float(qy), float(qz), float(qw)));
}

}  // namespace

Quaternion Quaternion::Euler(float x, float y, float z) {
    double hx = x * kDeg2Rad * 0.5, hy = y * kDeg2Rad * 0.5, hz = z * kDeg2Rad * 0.5;
    double sx = std::sin(hx), cx = std::cos(hx);
    double sy = std::sin(hy), cy = std::cos(hy);
    double sz = std::sin(hz), cz = std::cos(hz);
    // qy * qx * qz expanded.
    double qw = cy * cx * cz + sy * sx * sz;
    double qx = cy * sx * cz + sy * cx * sz;
    double qy = sy * cx * cz - cy * sx * sz;
    double qz = cy * cx * sz - sy * sx * cz;
    return {float(qx), float(qy), float(qz), float(qw)};
}

Vector3 Quaternion::eulerAngles() const {
    double n = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
    if (n < 1e-15) return Vector3::zero();
    double qx = x / n, qy = y / n, qz = z / n, qw = w / n;
    // Matrix entries of Ry*Rx*Rz: m12 = -sin(x); (m10, m11) = cos(x)*(sin z, cos z);
    // (m02, m22) = cos(x)*(sin y, cos y).
    double m12 = 2 * (qy * qz - qw * qx);
    double m10 = 2 * (qx * qy + qw * qz);
    double m11 = 1 - 2 * (qx * qx + qz * qz);
    double m02 = 2 * (qx * qz + qw * qy);
    double m22 = 1 - 2 * (qx * qx + qy * qy);
    double cosx = std::sqrt(m10 * m10 + m11 * m11);
    double ex = std::atan2(-m12, cosx);
    double ey, ez;
    if (cosx < 1e-5) {
        // Gimbal lock: only yaw +- roll is defined; put it all in yaw. With z = 0, m00 = cos y and
        // m20 = -sin y for any pitch.
        double m00 = 1 - 2 * (qy * qy + qz * qz);
        double m20 = 2 * (qx * qz - qw * qy);
        ey = std::atan2(-m20, m00);
        ez = 0;
    } else {
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    }
    // Yaw and roll noise grows as 1/cos(pitch) toward the poles, and so does the snap window.
    double snapYZ = 1e-4 / std::max(cosx, 0.01);
    return {Wrap360(ex * kRad2Deg), Wrap360(ey * kRad2Deg, snapYZ), Wrap360(ez * kRad2Deg, snapYZ)};
}

Quaternion Quaternion::AngleAxis(float angleDeg, const Vector3& axis) {
    double len = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
    if (len < 1e-12) return identity();
    double h = angleDeg * kDeg2Rad * 0.5;
    double s = std::sin(h) / len;
    return {float(axis.x * s), float(axis.y * s), float(axis.z * s), float(std::cos(h))};
}

void Quaternion::ToAngleAxis(float& angleDeg, Vector3& axis) const {
    Quaternion q = Normalize(*this);
    double v = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z);
    angleDeg = float(2.0 * std::atan2(v, double(q.w)) * kRad2Deg);
    if (v < 1e-9) {
        angleDeg = 0;
        axis = Vector3::right();
        return;
    }
    axis = Vector3(float(q.x / v), float(q.y / v), float(q.z / v));
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
    Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0) return identity();
    Vector3 r = Vector3::Cross(up, f);
    if (r.sqrMagnitude() < 1e-10f) return FromToRotation(Vector3::forward(), f);
    r.Normalize();
    Vector3 u = Vector3::Cross(f, r);
    return FromBasis(r, u, f);
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
    Vector3 a = from.normalized(), b = to.normalized();
    if (a.sqrMagnitude() == 0 || b.sqrMagnitude() == 0) return identity();
    float d = Vector3::Dot(a, b);
    if (d >= 1.0f - 1e-7f) return identity();
    if (d <= -1.0f + 1e-6f) {
        Vector3 axis = Vector3::ProjectOnPlane(Vector3::up(), a);
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::ProjectOnPlane(Vector3::right(), a);
        axis.Normalize();
        return {axis.x, axis.y, axis.z, 0};
    }
    Vector3 c = Vector3::Cross(a, b);
    return Normalize(Quaternion(c.x, c.y, c.z, 1.0f + d));
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& bIn, float t) {
    Quaternion b = bIn;
    double d = Dot(a, b);
    if (d < 0) {
        d = -d;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    double wa, wb;
    if (d > 0.9999) {
        // Nearly parallel: sin(theta) underflows, linear weights are exact enough.
        wa = 1.0 - t;
        wb = t;
    } else {
        double theta = std::acos(std::min(d, 1.0));
        double s = std::sin(theta);
        wa = std::sin((1.0 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    return Normalize(Quaternion(float(wa * a.x + wb * b.x), float(wa * a.y + wb * b.y),
                                float(wa * a.z + wb * b.z), float(wa * a.w + wb * b.w)));
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    if (angle == 0) return to;
    float t = maxDegreesDelta / angle;
    if (t >= 1) return to;
    return SlerpUnclamped(from, to, t);
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    // Relative rotation conj(a) * b in double: atan2 keeps small angles accurate where acos(dot) does not.
    double ax = -a.x, ay = -a.y, az = -a.z, aw = a.w;
    double rx = aw * b.x + ax * b.w + ay * b.z - az * b.y;
    double ry = aw * b.y - ax * b.z + ay * b.w + az * b.x;
    double rz = aw * b.z + ax * b.y - ay * b.x + az * b.w;
    double rw = aw * b.w - ax * b.x - ay * b.y - az * b.z;
    double v = std::sqrt(rx * rx + ry * ry + rz * rz);
    double deg = 2.0 * std::atan2(v, std::fabs(rw)) * kRad2Deg;
    return deg < 1e-3 ? 0.0f : float(deg);
}

}  // namespace bw
