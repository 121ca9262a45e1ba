// Plain value types of the navigation module: paths, hits, areas, bake input and debug lines.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace bw {

enum class NavMeshPathStatus { PathComplete = 0, PathPartial = 1, PathInvalid = 2 };

// A computed path: the string-pulled corners from the start to the end point.
struct NavMeshPath {
    std::vector<Vector3> corners;
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;

    void ClearCorners() {
        corners.clear();
        status = NavMeshPathStatus::PathInvalid;
    }
    // Copies up to results.size() corners; returns how many were written.
    int GetCornersNonAlloc(std::vector<Vector3>& results) const {
        size_t n = corners.size() < results.size() ? corners.size() : results.size();
        for (size_t i = 0; i < n; ++i) results[i] = corners[i];
        return int(n);
    }
};

struct NavMeshHit {
    Vector3 position;
    Vector3 normal;
    float distance = 0;
    int mask = 0;  // area bit of the polygon found
    bool hit = false;
};

// Areas: an index 0..15 with a name; masks have one bit per area.
namespace NavAreas {
constexpr int Walkable = 0;
constexpr int NotWalkable = 1;  // geometry that blocks but is never walked on
constexpr int Jump = 2;
constexpr int Count = 16;
constexpr int AllAreas = -1;
// -1 when the name is unknown.
int FromName(std::string_view name);
}  // namespace NavAreas

// Triangles handed to a bake, in world space. A triangle whose corners run clockwise seen
// from above faces up (the engine's front-face rule); only up-facing triangles can be walked.
struct NavGeometry {
    std::vector<Vector3> vertices;
    std::vector<int> indices;        // three per triangle
    std::vector<uint8_t> areas;      // one per triangle (NavAreas index)

    void AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c, int area = NavAreas::Walkable);
    // A solid box: its top is walkable, its sides block.
    void AddBox(const Vector3& center, const Vector3& size, const Quaternion& rotation = Quaternion::identity(),
                int area = NavAreas::Walkable);
    // A box from its eight corners (index bits: 1 = +x, 2 = +y, 4 = +z); mirrored flips the winding.
    void AddBoxCorners(const Vector3 (&corners)[8], int area = NavAreas::Walkable, bool mirrored = false);
    // A flat, up-facing rectangle centred on `center`.
    void AddQuad(const Vector3& center, float sizeX, float sizeZ, int area = NavAreas::Walkable);
    void Append(const NavGeometry& other);
    int triangleCount() const { return int(indices.size() / 3); }
    void Clear() {
        vertices.clear();
        indices.clear();
        areas.clear();
    }
};

// Line lists for drawing the mesh: every two consecutive points are one segment.
struct NavDebugLines {
    std::vector<Vector3> edges;    // polygon edges inside the mesh
    std::vector<Vector3> borders;  // edges with no neighbour (walls, drops, carved holes)
    void Clear() {
        edges.clear();
        borders.clear();
    }
};

}  // namespace bw
