// NavMeshSource: an object's box or triangles, in world space, for its zone's navigation bake.
#include "engine/nav/NavMeshSource.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavLog.h"
#include "engine/nav/NavSystem.h"

namespace bw {

namespace {
// Same bound the navigation world enforces; checked here so one bad object does not cost its zone.
constexpr float kCoordinateLimit = 100000.0f;
bool InWorld(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::fabs(v.x) <= kCoordinateLimit &&
           std::fabs(v.y) <= kCoordinateLimit && std::fabs(v.z) <= kCoordinateLimit;
}
}  // namespace

void NavMeshSource::DescribeFields(FieldTable& t) {
    t.Public("shape", &NavMeshSource::shape);
    t.Public("center", &NavMeshSource::center);
    t.Public("size", &NavMeshSource::size);
    t.Public("vertices", &NavMeshSource::vertices);
    t.Public("triangles", &NavMeshSource::triangles);
    t.Public("navigationOnly", &NavMeshSource::navigationOnly);
    t.Public("area", &NavMeshSource::area);
}

// No triangles are read here. If the scene has already loaded, it is marked for a rebake in the
// next navigation step; while it is still loading nothing happens, as its loaded notification
// bakes it.
void NavMeshSource::Awake() { NavSystem::Get().CaptureSource(*this); }

// All checks come before the first write to `out`, so a rejected source leaves it unchanged. On
// false the bake drops what it had stored for this source and carries on with the others.
bool NavMeshSource::AppendWorldGeometry(NavGeometry& out) const {
    const Transform& tr = transform();
    const std::string where = gameObject().path();
    int a = area;
    // An unknown area does not reject the source; its geometry is still baked, as Walkable.
    if (a < 0 || a >= NavAreas::Count) {
        nav::LogError("navigation source '" + where + "' has an unknown area " + std::to_string(a) + "; using Walkable");
        a = NavAreas::Walkable;
    }
    Vector3 s = tr.lossyScale();
    // True when an odd number of axes are negative, since each one flips the winding: (-1, 1, 1)
    // is mirrored, (-1, -1, 1) is not.
    bool mirrored = (s.x < 0) != ((s.y < 0) != (s.z < 0));
    if (shape == NavSourceShape::Box) {
        // A height of 0 is allowed, which makes a flat box; width and depth must be above 0.
        if (!InWorld(center) || !InWorld(size) || size.x <= 0 || size.y < 0 || size.z <= 0) {
            nav::LogError("navigation source '" + where + "' has a non-finite, zero or negative box size; skipped");
            return false;
        }
        Vector3 h = size * 0.5f;
        Vector3 corners[8];
        // The bits of i pick the signs in the order AddBoxCorners expects. For size (2, 4, 6),
        // corner 5 has bits 1 and 4 set and lies at center + (1, -2, 3) before the transform.
        for (int i = 0; i < 8; ++i)
            corners[i] = tr.TransformPoint(center + Vector3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z));
        // Checked again in world space, because position and scale can carry a box with valid
        // local values past the limit.
        for (const Vector3& c : corners) {
            if (!InWorld(c)) {
                nav::LogError("navigation source '" + where + "' lies at a non-finite or far out position; skipped");
                return false;
            }
        }
        out.AddBoxCorners(corners, a, mirrored);
        return true;
    }
    if (triangles.size() % 3 != 0) {
        nav::LogError("navigation source '" + where + "' has a triangle list that is not a multiple of 3; skipped");
        return false;
    }
    // Must run before the triangle loop below, which indexes `world` unchecked. With no vertices,
    // any index fails here.
    for (int i : triangles) {
        if (i < 0 || i >= int(vertices.size())) {
            nav::LogError("navigation source '" + where + "' has a triangle index out of range; skipped");
            return false;
        }
    }
    // Each vertex is transformed once, however many triangles share it. A bad vertex rejects the
    // whole source, even if no triangle uses it.
    std::vector<Vector3> world(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        world[i] = tr.TransformPoint(vertices[i]);
        if (!InWorld(world[i])) {
            nav::LogError("navigation source '" + where + "' has a non-finite or far out vertex; skipped");
            return false;
        }
    }
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const Vector3& p0 = world[size_t(triangles[t])];
        const Vector3& p1 = world[size_t(triangles[t + 1])];
        const Vector3& p2 = world[size_t(triangles[t + 2])];
        // Swapping the last two corners undoes the flip from a mirroring scale; otherwise a floor
        // would face down and could not be walked.
        if (mirrored) out.AddTriangle(p0, p2, p1, a);
        else out.AddTriangle(p0, p1, p2, a);
    }
    // An empty triangle list also ends here: nothing is added, yet it counts as success.
    return true;
}

}  // namespace bw
