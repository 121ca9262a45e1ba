// Matrix4x4: TRS composition and inverse, GL projection depth mapping, column-major layout.
#include <cmath>

#include "MathTestUtil.h"

using namespace bw;
using bw::test::Near;

TEST(Matrix4x4, TrsAppliesScaleRotateTranslateAndInverts) {
    Vector3 pos(1, 2, 3), scale(2, 3, 4);
    Quaternion rot = Quaternion::Euler(10, 20, 30);
    Matrix4x4 m = Matrix4x4::TRS(pos, rot, scale);
    for (Vector3 p : {Vector3(0, 0, 0), Vector3(1, -2, 0.5f), Vector3(10, 20, -30)}) {
        // The expected side fixes the order of the composition: scale first, then rotate, then
        // translate. For p = (1, -2, 0.5), scaling gives (2, -6, 2) before the rotation and pos
        // apply.
        EXPECT_TRUE(Near(m.MultiplyPoint3x4(p), pos + rot * Vector3::Scale(scale, p), 1e-4f));
        // A TRS matrix has the bottom row 0, 0, 0, 1, so w stays 1 and the projective and affine
        // multiplies must agree.
        EXPECT_TRUE(Near(m.MultiplyPoint(p), m.MultiplyPoint3x4(p), 1e-4f));
        EXPECT_TRUE(Near(m.inverse().MultiplyPoint3x4(m.MultiplyPoint3x4(p)), p, 1e-4f));
    }
    EXPECT_TRUE(m * m.inverse() == Matrix4x4::identity());
    EXPECT_TRUE(Near(m.MultiplyVector({1, 0, 0}), rot * Vector3(2, 0, 0)));
    EXPECT_TRUE(Matrix4x4::TRS(pos, rot, scale) ==
                Matrix4x4::Translate(pos) * Matrix4x4::Rotate(rot) * Matrix4x4::Scale(scale));
    // Rotation and translation leave volume alone, so the determinant is the product of the
    // scales: 2 * 3 * 4 = 24.
    EXPECT_NEAR(m.determinant(), 24, 1e-3f);
}

TEST(Matrix4x4, ColumnMajorLayoutForUpload) {
    Matrix4x4 t = Matrix4x4::Translate({5, 6, 7});
    // Column 3 starts at index 3 * 4 = 12, so the translation fills 12 to 14. A row-major layout
    // would put it at 3, 7 and 11.
    EXPECT_EQ(t.data()[12], 5);
    EXPECT_EQ(t.data()[13], 6);
    EXPECT_EQ(t.data()[14], 7);
    EXPECT_EQ(t(0, 3), 5);
    EXPECT_TRUE(Near(t.GetColumn(3).xyz(), {5, 6, 7}));
    // Column 0 is where the x axis lands, so x = 1 becomes 2 * 1 + 5 = 7.
    t.SetColumn(0, {2, 0, 0, 0});
    EXPECT_TRUE(Near(t.MultiplyPoint3x4({1, 0, 0}), {7, 6, 7}));
    EXPECT_EQ(t.transpose()(3, 0), 5);
    Vector4 h = t * Vector4(1, 1, 1, 0);  // w = 0: a direction ignores the translation
    EXPECT_TRUE(Near(h.xyz(), {2, 1, 1}));
}

TEST(Matrix4x4, PerspectiveMapsLeftHandedViewToGlClip) {
    float fov = 60, aspect = 16.0f / 9.0f, n = 0.3f, f = 100;
    Matrix4x4 p = Matrix4x4::Perspective(fov, aspect, n, f);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, n}).z, -1, 1e-5f);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, f}).z, 1, 1e-4f);
    EXPECT_NEAR((p * Vector4(0.5f, 1, 5, 1)).w, 5, 1e-6f);  // w = +z_view: in front is positive
    // The field of view is vertical: at depth 10 the half height is 10 * tan(30 degrees), about
    // 5.77, and only x is widened by the aspect.
    float halfH = std::tan(fov * Mathf::Deg2Rad / 2);
    Vector3 corner = p.MultiplyPoint({10 * halfH * aspect, 10 * halfH, 10});
    EXPECT_NEAR(corner.x, 1, 1e-5f);
    EXPECT_NEAR(corner.y, 1, 1e-5f);
    // Depth grows monotonically with distance.
    EXPECT_LT(p.MultiplyPoint({0, 0, 1}).z, p.MultiplyPoint({0, 0, 2}).z);
}

TEST(Matrix4x4, OrthoMapsTheBoxToTheCube) {
    Matrix4x4 o = Matrix4x4::Ortho(-2, 2, -1, 1, 0.1f, 10);
    EXPECT_TRUE(Near(o.MultiplyPoint({2, 1, 10}), {1, 1, 1}, 1e-5f));
    EXPECT_TRUE(Near(o.MultiplyPoint({-2, -1, 0.1f}), {-1, -1, -1}, 1e-5f));
    EXPECT_NEAR((o * Vector4(0, 0, 3, 1)).w, 1, 0);
}

TEST(Matrix4x4, SingularInverseIsZeroNotGarbage) {
    // A zero scale on x makes the determinant 0, so no inverse exists and every element must come
    // back 0.
    Matrix4x4 s = Matrix4x4::Scale({0, 1, 1}).inverse();
    for (float v : s.m) EXPECT_EQ(v, 0);
    // Zero aspect, zero field of view and equal near and far planes each leave no usable
    // projection; identity is the agreed fallback.
    EXPECT_TRUE(Matrix4x4::Perspective(60, 0, 1, 10) == Matrix4x4::identity());
    EXPECT_TRUE(Matrix4x4::Perspective(0, 1, 1, 10) == Matrix4x4::identity());
    EXPECT_TRUE(Matrix4x4::Perspective(60, 1, 5, 5) == Matrix4x4::identity());
}
