// Mesh data without GL: primitive winding and normals, the text format, combining.
#include <gtest/gtest.h>

#include "engine/render/Mesh.h"

namespace bw::test {

TEST(Mesh, PrimitivesFaceOutwardWithUnitNormals) {
    for (const char* kind : {"box", "sphere", "cylinder", "capsule", "plane", "quad"}) {
        auto m = Mesh::CreatePrimitive(kind);
        ASSERT_TRUE(m) << kind;
        ASSERT_GT(m->triangleCount(), 0) << kind;
        const auto& v = m->vertices();
        const auto& n = m->normals();
        const auto& t = m->triangles();
        // The closed shapes are convex, so away from the bounds' centre is outward for each of
        // their triangles.
        Vector3 centre = m->bounds().center;
        int inward = 0;
        for (size_t i = 0; i < t.size(); i += 3) {
            Vector3 a = v[t[i]], b = v[t[i + 1]], c = v[t[i + 2]];
            Vector3 face = Vector3::Cross(b - a, c - a);
            // With two corners in one place the cross product is zero, and the test below would
            // count the triangle as inward.
            if (face.sqrMagnitude() < 1e-12f) continue;  // degenerate pole triangles
            // Clockwise from the front means the standard cross product points out of the solid.
            Vector3 mid = (a + b + c) / 3.0f;
            // A plane or quad has no inside: its triangles' midpoints lie in the same flat surface
            // as the centre, so mid - centre would be perpendicular to the face. The stored normal
            // gives the direction instead, which also ties winding to normals.
            bool flat = std::string(kind) == "plane" || std::string(kind) == "quad";
            Vector3 out = flat ? n[t[i]] : mid - centre;
            if (Vector3::Dot(face, out) <= 0) ++inward;
        }
        EXPECT_EQ(inward, 0) << kind;
        for (const Vector3& nn : n) EXPECT_NEAR(nn.magnitude(), 1.0f, 1e-3f) << kind;
    }
    EXPECT_EQ(Mesh::CreatePrimitive("teapot"), nullptr);
}

TEST(Mesh, PrimitiveSizes) {
    auto box = Mesh::CreateBox({2, 4, 6});
    EXPECT_EQ(box->bounds().size(), Vector3(2, 4, 6));
    EXPECT_EQ(box->triangleCount(), 12);
    // The height takes in the round caps, so y spans 3 in all, not 3 plus two radii; x spans twice
    // the radius, 1.
    auto cap = Mesh::CreateCapsule(0.5f, 3);
    EXPECT_NEAR(cap->bounds().size().y, 3, 1e-4f);
    EXPECT_NEAR(cap->bounds().size().x, 1, 1e-3f);
    auto cyl = Mesh::CreateCylinder(0.25f, 1);
    EXPECT_NEAR(cyl->bounds().size().y, 1, 1e-4f);
}

TEST(Mesh, TextFormatRoundTripsAndReportsBadLines) {
    std::string err;
    // Face indices count from 0, and the text gives no normals.
    auto m = Mesh::ParseText("# a triangle\nv 0 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 0 1\nvt 1 1\nf 0 1 2\n",
                             "meshes/tri.mesh", &err);
    ASSERT_TRUE(m) << err;
    EXPECT_EQ(m->vertexCount(), 3);
    EXPECT_EQ(m->triangleCount(), 1);
    EXPECT_EQ(m->normals().size(), 3u);  // computed
    auto again = Mesh::ParseText(Mesh::ToText(*m), "copy", &err);
    ASSERT_TRUE(again) << err;
    EXPECT_EQ(again->vertices(), m->vertices());
    EXPECT_EQ(again->triangles(), m->triangles());

    struct Bad { const char* text; const char* expect; };
    for (Bad b : {Bad{"v 0 0 0\nf 0 1 2\n", "meshes/x.mesh:2:"}, Bad{"v 0 0\n", "meshes/x.mesh:1:"},
                  Bad{"v 0 0 0\nq 1\n", "unknown entry"}, Bad{"v 0 0 0\nv 1 0 0\nvt 0 0\n", "vt count"},
                  Bad{"v 0 0 nan\n", "finite"}, Bad{"v 0 0 0\nf -1 0 0\n", "face index"}}) {
        // Otherwise a message left by the case before could satisfy the search.
        err.clear();
        EXPECT_EQ(Mesh::ParseText(b.text, "meshes/x.mesh", &err), nullptr) << b.text;
        EXPECT_NE(err.find(b.expect), std::string::npos) << err;
    }
}

TEST(Mesh, AppendTransformsAndKeepsFrontFacesUnderMirroring) {
    auto quad = Mesh::CreateQuad();
    Mesh combined;
    combined.Append(*quad, Matrix4x4::Translate({5, 0, 0}));
    // Scaling one axis by -1 reverses the winding, so Append has to reorder the corners of these
    // triangles to keep them facing -z.
    combined.Append(*quad, Matrix4x4::Scale({-1, 1, 1}));
    ASSERT_EQ(combined.vertexCount(), 8);
    // A quad of width w spans 5 - w/2 to 5 + w/2 and its mirrored copy -w/2 to w/2, so the middle
    // of both is 2.5.
    EXPECT_NEAR(combined.bounds().center.x, 2.5f, 1e-4f);
    const auto& v = combined.vertices();
    const auto& t = combined.triangles();
    for (size_t i = 0; i < t.size(); i += 3) {
        Vector3 face = Vector3::Cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
        EXPECT_LT(face.z, 0) << "triangle " << i / 3 << " must still face -z";
    }
}

TEST(Mesh, ReverseNormalsTurnsTheMeshInsideOut) {
    auto box = Mesh::CreateBox();
    Vector3 n0 = box->normals()[0];
    // Read before the call, which changes the mesh in place: turning a triangle over swaps its
    // second and third corners.
    uint32_t second = box->triangles()[1];
    box->ReverseNormals();
    EXPECT_EQ(box->normals()[0], -n0);
    EXPECT_EQ(box->triangles()[2], second);
}

TEST(Mesh, ValidateDropsOutOfRangeIndices) {
    Mesh m;
    m.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Three vertices allow indices 0 to 2: the first triangle stands, the second names vertex 7,
    // and the last index is a triangle cut short. Validate reports false and also repairs, leaving
    // one triangle.
    m.SetTriangles({0, 1, 2, 0, 1, 7, 1});
    EXPECT_FALSE(m.Validate());
    EXPECT_EQ(m.triangleCount(), 1);
    EXPECT_EQ(m.normals().size(), 3u);
}

}  // namespace bw::test
