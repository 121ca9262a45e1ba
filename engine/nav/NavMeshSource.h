// NavMeshSource: marks an object whose box or triangles go into its zone's navigation bake.
#pragma once

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/nav/NavTypes.h"

namespace bw {

enum class NavSourceShape { Box = 0, Mesh = 1 };

class NavMeshSource : public Behaviour {
    BW_COMPONENT(NavMeshSource, Behaviour)
public:
    NavSourceShape shape = NavSourceShape::Box;
    // Box: centre and size in the object's local space.
    Vector3 center;
    Vector3 size{1, 1, 1};
    // Mesh: local-space triangles, clockwise seen from their walkable side.
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    // Geometry that exists only for the bake (the object may deactivate or destroy itself at start).
    bool navigationOnly = false;
    int area = NavAreas::Walkable;

    // The triangles in world space, appended to `out`. False (and nothing added) for bad data.
    bool AppendWorldGeometry(NavGeometry& out) const;

    static void DescribeFields(FieldTable& t);

protected:
    void Awake() override;
};

}  // namespace bw
