// Inside of NavWorld over Detour and its tile cache; only this module and its benchmarks include it.
#pragma once

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/nav/NavWorld.h"

namespace bw {

namespace nav {

// Layers are stored as they are: memory is cheap next to a decompression on every rebuild.
struct PassThroughCompressor final : dtTileCacheCompressor {
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxCompressedSize, int* compressedSize) override;
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                        const int maxBufferSize, int* bufferSize) override;
};

// Bump allocator for tile rebuilds; it grows to the largest tile seen and then stops allocating.
struct GrowingLinearAlloc final : dtTileCacheAlloc {
    ~GrowingLinearAlloc() override;
    void reset() override;
    void* alloc(const size_t size) override;
    void free(void*) override {}

    std::vector<unsigned char*> blocks;
    std::vector<size_t> sizes;
    size_t used = 0;       // in the last block
    size_t highWater = 0;  // total bytes handed out since reset
};

struct AreaMeshProcess final : dtTileCacheMeshProcess {
    void process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) override;
};

constexpr int kMaxLayersPerColumn = 32;
constexpr int kMaxPathPolys = 512;
constexpr int kMaxCorners = 128;

inline bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline uint64_t ColumnKey(int tx, int ty) { return (uint64_t(uint32_t(tx)) << 32) | uint32_t(ty); }
inline int ColumnX(uint64_t key) { return int(int32_t(uint32_t(key >> 32))); }
inline int ColumnY(uint64_t key) { return int(int32_t(uint32_t(key & 0xffffffffu))); }

}  // namespace nav

struct NavWorld::Impl {
    struct Zone {
        std::vector<float> verts;            // xyz
        std::vector<int> tris;
        std::vector<uint8_t> areaCodes;      // per triangle: 0 blocks, k+1 walkable area k
        std::unordered_map<uint64_t, std::vector<int>> columns;  // column -> triangles touching it
    };
    struct Obstacle {
        Vector3 center, halfExtents;
        float yawRadians = 0;
        dtObstacleRef ref = 0;
        uint16_t generation = 1;
        bool alive = false;
        bool dirty = false;
    };

    NavWorldSettings s;
    int walkableHeight = 0, walkableClimb = 0, walkableRadius = 0, borderSize = 0;
    float tileWorld = 0;

    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtTileCache* cache = nullptr;
    nav::PassThroughCompressor compressor;
    nav::GrowingLinearAlloc talloc;
    nav::AreaMeshProcess meshProcess;
    dtQueryFilter filter;

    std::map<std::string, Zone, std::less<>> zones;
    std::vector<Obstacle> obstacles;
    bool obstaclesDirty = false;
    uint64_t revision = 1;
    uint64_t boundsRevision = 0;
    bool boundsValid = false;
    float boundsMin[3] = {}, boundsMax[3] = {};
    NavBakeStats stats;

    // Connected polygon islands under one area mask, labelled once per mesh revision: two polygons
    // share a label exactly when a search under that mask can walk from one to the other.
    struct IslandLabels {
        int mask = 0;
        uint64_t revision = 0;  // 0: never built
        uint64_t lastUse = 0;
        std::vector<uint32_t> tileBase;  // first label slot of each tile index
        std::vector<uint32_t> label;     // per polygon; 0 = not walkable under the mask
    };
    std::array<IslandLabels, 4> islands{};
    uint64_t islandClock = 0;
    std::vector<dtPolyRef> islandStack;
    IslandLabels& IslandsFor(int areaMask);
    uint32_t IslandOf(const IslandLabels& labels, dtPolyRef ref) const;

    // Scratch reused by every query so they never allocate.
    std::array<dtPolyRef, nav::kMaxPathPolys> pathPolys{};
    std::array<float, nav::kMaxCorners * 3> cornerVerts{};
    std::array<unsigned char, nav::kMaxCorners> cornerFlags{};
    std::array<dtPolyRef, nav::kMaxCorners> cornerRefs{};
    // One tile column to bake: its triangles in, its layers out.
    struct ColumnJob {
        int tx = 0, ty = 0;
        uint64_t hash = 0;
        std::vector<float> triVerts;
        std::vector<unsigned char> triAreas;
        float ymin = 0, ymax = 0;
        std::vector<std::vector<unsigned char>> layers;
        bool cached = false;
        bool ok = false;
    };

    // A zone bake running on a worker: the columns it replaces, their jobs (gathered on the main thread, so
    // the worker reads nothing shared), and how far the main thread has got swapping the tiles in.
    struct PendingBake {
        std::vector<uint64_t> keys;
        std::vector<ColumnJob> jobs;  // one per covered key, in key order
        std::thread worker;
        std::atomic<bool> done{false};
        size_t nextKey = 0, nextJob = 0;
    };
    std::deque<std::unique_ptr<PendingBake>> bakes;

    explicit Impl(const NavWorldSettings& settings);
    ~Impl();

    const dtQueryFilter* FilterFor(int areaMask) {
        filter.setIncludeFlags(static_cast<unsigned short>(areaMask & 0xffff));
        filter.setExcludeFlags(0);
        return &filter;
    }
    // Nearest polygon within the projection extents (or `extents` when given).
    dtPolyRef Nearest(const float* pos, const float* extents, const dtQueryFilter* f, float* nearest);
    // Unlimited search outward; returns 0 when the mesh is empty.
    dtPolyRef NearestAnywhere(const float* pos, const dtQueryFilter* f, float* nearest);
    bool meshBounds(float* bmin, float* bmax);

    void RebuildColumns(const std::vector<uint64_t>& keys);
    // Gathers the jobs of the covered columns among `keys` (reading the cache is left to BakeJobs).
    std::vector<ColumnJob> GatherJobs(const std::vector<uint64_t>& keys, bool removeOld);
    // Reads cached columns and rasterises the rest over a few threads; touches nothing but the jobs.
    // background: run from a loading worker, so its helper threads yield to the frame too.
    void BakeJobs(std::vector<ColumnJob>& jobs, bool background) const;
    // Swaps finished columns in, oldest bake first, until the budget is spent. True when none is left.
    bool ApplyBakes(double budgetMs, bool wait);
    bool PrepareZone(std::string_view zone, const NavGeometry& g, std::vector<uint64_t>& affected);
    void RemoveColumnTiles(int tx, int ty);
    void GatherColumn(ColumnJob& job) const;
    bool RasterizeColumn(ColumnJob& job) const;
    void AddColumnTiles(const ColumnJob& job);
    uint64_t HashColumn(int tx, int ty) const;
    bool LoadCached(uint64_t hash, int tx, int ty, std::vector<std::vector<unsigned char>>& layers) const;
    void StoreCached(uint64_t hash, const std::vector<std::vector<unsigned char>>& layers) const;
    void ColumnBounds(int tx, int ty, float* bmin, float* bmax) const;
    void MarkObstaclesTouching(const std::vector<uint64_t>& keys);
    bool ApplyObstacles();
};

}  // namespace bw
