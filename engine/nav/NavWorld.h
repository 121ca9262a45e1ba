// NavWorld: the tiled navigation mesh of every loaded zone, its carving obstacles and its queries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/nav/NavTypes.h"

namespace bw {

struct NavWorldSettings {
    // Agent shape every zone is baked for (one agent type: zombies and rats share it).
    float agentRadius = 0.3f;
    float agentHeight = 1.8f;
    float agentMaxClimb = 0.4f;
    float agentMaxSlope = 45.0f;  // degrees
    // Voxel size; tiles are tileSize x tileSize cells.
    float cellSize = 0.1f;
    float cellHeight = 0.05f;
    int tileSize = 64;
    int maxTiles = 4096;      // tile layers alive at once
    int maxObstacles = 256;
    // How far a query point may sit from the mesh and still count as on it (half extents).
    // Vertically generous: targets are often a body's origin or a head above the floor.
    Vector3 projectionExtents{0.6f, 2.0f, 0.6f};
    // Threads that rasterise tile columns during a bake (the result is the same for any count).
    int bakeThreads = 4;
    // Folder of baked tiles keyed by a hash of their input; empty keeps bakes in memory only.
    std::string cacheDir;
};

using NavObstacleId = uint32_t;  // 0 = none

struct NavBakeStats {
    int columnsBuilt = 0;   // tile columns rasterised
    int columnsCached = 0;  // tile columns read from the disk cache
    int layers = 0;         // tile layers added
};

class NavWorld {
public:
    explicit NavWorld(const NavWorldSettings& settings = {});
    ~NavWorld();
    NavWorld(const NavWorld&) = delete;
    NavWorld& operator=(const NavWorld&) = delete;

    const NavWorldSettings& settings() const;

    // Bakes a zone's walkable geometry into the tiles it covers; tiles shared with zones already
    // loaded are rebuilt from both so the meshes join. Replaces an existing zone of that name.
    // Refuses (logs, returns false) geometry with non-finite or out-of-range coordinates.
    bool AddZone(std::string_view zone, const NavGeometry& geometry);
    // The same, baked on a worker thread: the zone's tiles replace the old ones only when ApplyBakes
    // swaps them in (until then queries see the mesh as it was). Every other change to the zones
    // (AddZone, RemoveZone) first finishes the bakes still running.
    bool AddZoneAsync(std::string_view zone, const NavGeometry& geometry);
    // Main thread: adds finished tiles, column by column, until `budgetMs` is spent (at least one column
    // per call). With `wait`, waits for the workers and adds everything. True when no bake is left.
    bool ApplyBakes(double budgetMs, bool wait = false);
    bool bakesPending() const;
    // Takes the zone's geometry out; its tiles are rebuilt from what remains or dropped.
    void RemoveZone(std::string_view zone);
    bool HasZone(std::string_view zone) const;
    int zoneCount() const;
    const NavBakeStats& lastBakeStats() const;

    // Carving boxes (doors). Carving takes effect at the next Update().
    NavObstacleId AddBoxObstacle(const Vector3& center, const Vector3& halfExtents, float yawDegrees);
    bool MoveBoxObstacle(NavObstacleId id, const Vector3& center, const Vector3& halfExtents, float yawDegrees);
    void RemoveObstacle(NavObstacleId id);
    int obstacleCount() const;
    // Applies pending obstacle changes to the tiles. True when nothing is left to do.
    bool Update();
    // Bumped whenever polygons change (bakes, removals, carving), so holders of paths re-plan.
    uint64_t revision() const;

    // Queries. areaMask has one bit per area (NavAreas::AllAreas for all).
    bool CalculatePath(const Vector3& from, const Vector3& to, int areaMask, NavMeshPath& path);
    // True exactly when CalculatePath(from, to) would answer a complete path: both ends lie within the
    // projection box of the mesh and on one connected island under the mask. Answered from island labels
    // kept per mesh revision, so it costs two nearest-polygon lookups, not a search. (A path longer than
    // the search can hold, 512 polygons, would come out partial; no zone is that large.)
    bool IsReachable(const Vector3& from, const Vector3& to, int areaMask);
    // Nearest mesh point within maxDistance; an infinite maxDistance searches the whole mesh.
    bool SamplePosition(const Vector3& position, NavMeshHit& hit, float maxDistance, int areaMask);
    // Walks the mesh surface from `from` toward `to`; true when an edge stops it first.
    bool Raycast(const Vector3& from, const Vector3& to, NavMeshHit& hit, int areaMask);
    // The nearest point on a polygon within the projection extents.
    bool ProjectPoint(const Vector3& position, int areaMask, Vector3& onMesh);

    void BuildDebugLines(NavDebugLines& out) const;
    int polygonCount() const;
    int tileCount() const;

    // For code of this module that talks to the mesh directly (agents, benchmarks).
    struct Impl;
    Impl& impl() { return *_impl; }

private:
    std::unique_ptr<Impl> _impl;
};

}  // namespace bw
