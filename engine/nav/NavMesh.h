// NavMesh: the static queries game code runs against the navigation mesh of the loaded zones.
#pragma once

#include <string_view>

#include "engine/nav/NavTypes.h"

namespace bw {

class NavWorld;

class NavMesh {
public:
    static constexpr int AllAreas = NavAreas::AllAreas;

    // Complete when the path reaches the polygon under `target`; partial when it ends short of it
    // (not connected, or the target is off the mesh); invalid when `source` is not on the mesh.
    static bool CalculatePath(const Vector3& source, const Vector3& target, int areaMask, NavMeshPath& path);
    // True exactly when CalculatePath would answer a complete path, without searching one.
    static bool IsReachable(const Vector3& from, const Vector3& to, int areaMask);
    // The nearest mesh point within maxDistance; pass infinity to search the whole mesh.
    static bool SamplePosition(const Vector3& sourcePosition, NavMeshHit& hit, float maxDistance, int areaMask);
    // True when the straight walk from source to target is stopped by a mesh edge; hit is where.
    static bool Raycast(const Vector3& source, const Vector3& target, NavMeshHit& hit, int areaMask);
    static int GetAreaFromName(std::string_view name) { return NavAreas::FromName(name); }
    static void BuildDebugLines(NavDebugLines& out);

    // The world the queries run on (the navigation system's).
    static NavWorld& world();
};

}  // namespace bw
