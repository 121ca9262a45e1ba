// Shared expectations for the math tests: vector and rotation comparisons with readable failures.
#pragma once

#include <gtest/gtest.h>

#include "engine/math/Math.h"

namespace bw::test {

inline ::testing::AssertionResult Near(const Vector3& a, const Vector3& b, float tol = 1e-4f) {
    if ((a - b).magnitude() <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.ToString() << " vs " << b.ToString();
}

// Same rotation, regardless of the quaternion's sign.
inline ::testing::AssertionResult SameRotation(const Quaternion& a, const Quaternion& b, float tolDeg = 1e-2f) {
    float ang = Quaternion::Angle(a, b);
    if (ang <= tolDeg) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.ToString() << " vs " << b.ToString() << " differ by " << ang << " deg";
}

// Angles compared on the circle, so 359.9999 and 0 count as equal.
inline ::testing::AssertionResult NearAngles(const Vector3& a, const Vector3& b, float tolDeg = 1e-3f) {
    for (int i = 0; i < 3; ++i) {
        float d = std::fabs(Mathf::DeltaAngle(a[i], b[i]));
        if (d > tolDeg) return ::testing::AssertionFailure() << a.ToString() << " vs " << b.ToString();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace bw::test
