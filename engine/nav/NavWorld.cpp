// NavWorld: zone bakes into a Detour tile cache, carving obstacles, and the mesh queries.
#include "engine/nav/NavWorld.h"

#include <DetourCommon.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <atomic>
#include <set>
#include <thread>

#include "engine/base/Threads.h"
#include "engine/nav/NavDetour.h"
#include "engine/nav/NavLog.h"

namespace bw {

using namespace nav;

namespace {

// Coordinates beyond this are refused: tile indices must fit and floats keep centimetres.
constexpr float kWorldLimit = 100000.0f;

// Detour reads three consecutive floats through this pointer, so x, y and z must lie next to each
// other in Vector3, and the pointer lasts only as long as v does.
const float* F(const Vector3& v) { return &v.x; }
Vector3 V(const float* f) { return {f[0], f[1], f[2]}; }

// Rounds up to a power of two by copying the highest set bit into every lower bit and adding one.
// The first decrement keeps exact powers unchanged: 100 becomes 99, then 127, then 128, and 128
// becomes 127, then 128. Zero would wrap round to 0; the constructor passes at least 16.
unsigned int NextPow2(unsigned int v) {
    v--;
    v |= v >> 1; v |= v >> 2; v |= v >> 4; v |= v >> 8; v |= v >> 16;
    return v + 1;
}
// Rounds down, so it is exact only for powers of two: 128 gives 7 and 200 gives 7 as well. Zero
// gives 0.
unsigned int Log2(unsigned int v) {
    unsigned int r = 0;
    while (v >>= 1) r++;
    return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tile cache plumbing

namespace nav {

// Stores layers as they are, so a stored layer's size follows directly from its grid. LoadCached
// relies on that when it checks the size of a layer read from disk.
dtStatus PassThroughCompressor::compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                                         const int maxCompressedSize, int* compressedSize) {
    if (bufferSize > maxCompressedSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
    std::memcpy(compressed, buffer, size_t(bufferSize));
    *compressedSize = bufferSize;
    return DT_SUCCESS;
}

dtStatus PassThroughCompressor::decompress(const unsigned char* compressed, const int compressedSize,
                                           unsigned char* buffer, const int maxBufferSize, int* bufferSize) {
    // A negative size has to be caught here, before the cast to size_t in the copy turns it into a
    // huge count.
    if (compressedSize < 0 || compressedSize > maxBufferSize) return DT_FAILURE | DT_INVALID_PARAM;
    std::memcpy(buffer, compressed, size_t(compressedSize));
    *bufferSize = compressedSize;
    return DT_SUCCESS;
}

// The blocks come from malloc, so they go back through free and not through dtFree.
GrowingLinearAlloc::~GrowingLinearAlloc() {
    for (auto* b : blocks) std::free(b);
}

// Starts a new build: everything handed out by alloc since the last reset may be overwritten from
// now on, so nothing may hold on to it across this call.
void GrowingLinearAlloc::reset() {
    // Fold the blocks of the last build into one so the next build of that size never allocates.
    if (blocks.size() > 1) {
        // The sum covers whole blocks, not just the bytes used: blocks of 256 KB and 300 KB are
        // replaced by a single one of 556 KB.
        size_t total = 0;
        for (size_t s : sizes) total += s;
        for (auto* b : blocks) std::free(b);
        blocks.clear();
        sizes.clear();
        blocks.push_back(static_cast<unsigned char*>(std::malloc(total)));
        sizes.push_back(total);
    }
    used = 0;
    highWater = 0;
}

// Hands out memory by moving an offset through the newest block. There is no freeing of single
// pieces; memory comes back through reset or the destructor.
void* GrowingLinearAlloc::alloc(const size_t size) {
    // Rounds up to a multiple of 16 so that each piece starts on a 16-byte offset: 20 becomes 32,
    // and 32 stays 32.
    size_t need = (size + 15) & ~size_t(15);
    if (blocks.empty() || used + need > sizes.back()) {
        // Small requests share a block of 256 KB, while a larger one gets a block of its own size.
        // Whatever was left in the previous block stays unused until reset, because only the
        // newest block is searched.
        size_t bytes = std::max<size_t>(need, 256 * 1024);
        auto* b = static_cast<unsigned char*>(std::malloc(bytes));
        if (!b) return nullptr;
        blocks.push_back(b);
        sizes.push_back(bytes);
        // The offset refers to the newest block alone, so it restarts with that block.
        used = 0;
    }
    void* p = blocks.back() + used;
    used += need;
    highWater += need;
    return p;
}

// Turns the area codes of a bake into Detour areas and query flags. PrepareZone stores area + 1,
// so code 3 becomes area 2 with flag 1 << 2 = 4, and a query's area mask can be tested directly
// against the flags. Flags are 16 bits wide, so an area index of 16 or more would have no bit.
void AreaMeshProcess::process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) {
    for (int i = 0; i < params->polyCount; ++i) {
        unsigned char code = polyAreas[i];
        // A code outside 1..Count has no area behind it and is treated as Walkable, which keeps
        // the shift below within the known areas.
        int area = (code >= 1 && code <= NavAreas::Count) ? code - 1 : NavAreas::Walkable;
        polyAreas[i] = static_cast<unsigned char>(area);
        polyFlags[i] = static_cast<unsigned short>(1u << area);
    }
}

}  // namespace nav

// ---------------------------------------------------------------------------------------------
// Areas and geometry helpers

int NavAreas::FromName(std::string_view name) {
    // The match is exact, including case and the space. An unknown name ends in -1, which is not
    // an area index and must not be used in a shift or a mask.
    if (name == "Walkable") return Walkable;
    if (name == "Not Walkable" || name == "NotWalkable") return NotWalkable;
    if (name == "Jump") return Jump;
    return -1;
}

// The order of a, b and c matters: PrepareZone takes (b - a) x (c - a) as the normal and accepts
// only faces whose normal points up. Vertices are not shared between triangles, and exactly one
// area is pushed for each three indices.
void NavGeometry::AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c, int area) {
    int base = int(vertices.size());
    vertices.push_back(a);
    vertices.push_back(b);
    vertices.push_back(c);
    indices.push_back(base);
    indices.push_back(base + 1);
    indices.push_back(base + 2);
    areas.push_back(static_cast<uint8_t>(area));
}

// Half sizes are rotated about the centre and then moved into place, so rotation never shifts the
// box itself.
void NavGeometry::AddBox(const Vector3& center, const Vector3& size, const Quaternion& rotation, int area) {
    Vector3 h = size * 0.5f;
    Vector3 corners[8];
    // The bits of i choose the signs in the order AddBoxCorners expects: i = 5 has bits 1 and 4,
    // giving +x, -y, +z.
    for (int i = 0; i < 8; ++i)
        corners[i] = center + rotation * Vector3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
    AddBoxCorners(corners, area);
}

// Takes corners that are already in world space, so a sheared or scaled box works too. Pass
// mirrored when the transform that made the corners flips handedness; otherwise the top face would
// point down and PrepareZone would mark it unwalkable.
void NavGeometry::AddBoxCorners(const Vector3 (&corners)[8], int area, bool mirrored) {
    int base = int(vertices.size());
    vertices.insert(vertices.end(), corners, corners + 8);
    // Corner index bits: 1 = +x, 2 = +y, 4 = +z. Each face is wound clockwise seen from outside.
    const int faces[6][4] = {
        {2, 6, 7, 3},  // top (+y)
        {0, 1, 5, 4},  // bottom (-y)
        {1, 3, 7, 5},  // +x
        {0, 4, 6, 2},  // -x
        {4, 5, 7, 6},  // +z
        {0, 2, 3, 1},  // -z
    };
    for (auto& f : faces) {
        // Swapping the second and third index of both triangles reverses their winding: (0, 1, 2)
        // becomes (0, 2, 1), and (0, 2, 3) becomes (0, 3, 2).
        if (mirrored) {
            indices.insert(indices.end(), {base + f[0], base + f[2], base + f[1], base + f[0], base + f[3], base + f[2]});
        } else {
            indices.insert(indices.end(), {base + f[0], base + f[1], base + f[2], base + f[0], base + f[2], base + f[3]});
        }
        // A face is two triangles, and areas are kept per triangle, hence two entries; a box adds
        // 12 in total.
        areas.push_back(static_cast<uint8_t>(area));
        areas.push_back(static_cast<uint8_t>(area));
    }
}

// A level rectangle at the height of center. With positive sizes both triangles wind so that their
// normals point up, which is what makes them walkable.
void NavGeometry::AddQuad(const Vector3& center, float sizeX, float sizeZ, int area) {
    float hx = sizeX * 0.5f, hz = sizeZ * 0.5f;
    Vector3 a = center + Vector3(-hx, 0, -hz), b = center + Vector3(-hx, 0, hz);
    Vector3 c = center + Vector3(hx, 0, hz), d = center + Vector3(hx, 0, -hz);
    AddTriangle(a, b, c, area);
    AddTriangle(a, c, d, area);
}

// Joins another geometry to this one. Areas are matched to triangles by position, so this geometry
// must already have one area for each of its triangles before anything is appended.
void NavGeometry::Append(const NavGeometry& other) {
    int base = int(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    // Indices of the other geometry count from its own first vertex: with 4 vertices already here,
    // its index 2 becomes 6.
    for (int i : other.indices) indices.push_back(base + i);
    // The other geometry may carry fewer areas than triangles; the rest are filled with Walkable
    // so that later appends stay lined up.
    for (int t = 0; t < other.triangleCount(); ++t)
        areas.push_back(t < int(other.areas.size()) ? other.areas[size_t(t)] : uint8_t(NavAreas::Walkable));
}

// ---------------------------------------------------------------------------------------------
// Impl

NavWorld::Impl::Impl(const NavWorldSettings& settings) : s(settings) {
    // NaN fails every comparison, so v < lo alone would let it through; the finite test catches
    // it.
    auto bad = [](float v, float lo) { return !std::isfinite(v) || v < lo; };
    if (bad(s.cellSize, 0.01f) || bad(s.cellHeight, 0.01f) || bad(s.agentRadius, 0) || bad(s.agentHeight, 0.1f) ||
        bad(s.agentMaxClimb, 0) || bad(s.agentMaxSlope, 0) || s.agentMaxSlope > 89.0f || s.tileSize < 16 ||
        s.tileSize > 200 || !Finite(s.projectionExtents)) {
        // One bad value discards the whole set, because the settings depend on each other. Only
        // the cache directory is carried over to the defaults.
        LogError("navigation settings out of range; using the defaults");
        std::string dir = s.cacheDir;
        s = NavWorldSettings{};
        s.cacheDir = dir;
    }
    // The upper limit of 16384 is 2^14, which leaves at least 8 bits of a polygon reference for
    // polygons in the bit split below.
    s.maxTiles = std::clamp(s.maxTiles, 16, 1 << 14);
    s.maxObstacles = std::clamp(s.maxObstacles, 1, 4096);

    // Height and radius round up and climb rounds down, so the grid never promises more than the
    // agent can do. With cells of 0.3 wide and 0.2 high, a height of 1.9 gives 10 cells, a climb
    // of 0.5 gives 2 and a radius of 0.5 gives 2.
    walkableHeight = int(std::ceil(s.agentHeight / s.cellHeight));
    walkableClimb = int(std::floor(s.agentMaxClimb / s.cellHeight));
    walkableRadius = int(std::ceil(s.agentRadius / s.cellSize));
    // Extra cells around each tile, so that erosion and the ledge filter see the geometry next
    // door. Without them, false edges would appear along the tile seams.
    borderSize = walkableRadius + 3;
    tileWorld = float(s.tileSize) * s.cellSize;

    dtTileCacheParams tcp{};
    tcp.orig[0] = tcp.orig[1] = tcp.orig[2] = 0;
    tcp.cs = s.cellSize;
    tcp.ch = s.cellHeight;
    tcp.width = s.tileSize;
    tcp.height = s.tileSize;
    // These three are world units, unlike the cell counts that rcConfig takes in RasterizeColumn.
    tcp.walkableHeight = s.agentHeight;
    tcp.walkableRadius = s.agentRadius;
    tcp.walkableClimb = s.agentMaxClimb;
    tcp.maxSimplificationError = 1.3f;
    tcp.maxTiles = int(NextPow2(unsigned(s.maxTiles)));
    tcp.maxObstacles = s.maxObstacles;

    // The cache keeps pointers to the allocator, the compressor and the mesh process, so those
    // members must outlive it; the destructor frees the cache while they still exist.
    cache = dtAllocTileCache();
    if (!cache || dtStatusFailed(cache->init(&tcp, &talloc, &compressor, &meshProcess))) {
        LogError("could not initialise the navigation tile cache");
    }

    dtNavMeshParams np{};
    np.orig[0] = np.orig[1] = np.orig[2] = 0;
    np.tileWidth = tileWorld;
    np.tileHeight = tileWorld;
    unsigned int tileBits = Log2(NextPow2(unsigned(s.maxTiles)));
    // Tile and polygon numbers share 22 bits of a 32-bit reference, and the other 10 hold the salt
    // that tells a reused tile slot from its former tile. With maxTiles 1000 the count rounds to
    // 1024, which takes 10 bits and leaves 12, or 4096 polygons per tile.
    unsigned int polyBits = 22 - std::min(tileBits, 14u);
    np.maxTiles = int(1u << tileBits);
    np.maxPolys = int(1u << polyBits);
    mesh = dtAllocNavMesh();
    if (!mesh || dtStatusFailed(mesh->init(&np))) LogError("could not initialise the navigation mesh");
    // 4096 is the size of the search node pool. A search that needs more nodes can end in a
    // partial path.
    query = dtAllocNavMeshQuery();
    if (!query || dtStatusFailed(query->init(mesh, 4096))) LogError("could not initialise the navigation query");
    FilterFor(NavAreas::AllAreas);
}

NavWorld::Impl::~Impl() {
    // Bake workers use the settings of this object and write into the queued jobs, so they must
    // end before anything is freed. A bake is not cancelled: destruction waits for it to finish.
    // Destroying a thread that was not joined would also terminate the program.
    for (auto& b : bakes)
        if (b->worker.joinable()) b->worker.join();
    // The query points at the mesh, so it goes first.
    dtFreeNavMeshQuery(query);
    dtFreeTileCache(cache);
    dtFreeNavMesh(mesh);
}

// Extents are half sizes of the search box, and null selects the projection extents from the
// settings. The result is 0 both when the query fails and when the box holds no matching polygon;
// nearest is meaningful only with a non-zero result.
dtPolyRef NavWorld::Impl::Nearest(const float* pos, const float* extents, const dtQueryFilter* f, float* nearest) {
    dtPolyRef ref = 0;
    const float* ext = extents ? extents : F(s.projectionExtents);
    if (dtStatusFailed(query->findNearestPoly(pos, ext, f, &ref, nearest))) return 0;
    return ref;
}

// Gives the box around all tiles that have polygons, recomputed only when the revision has moved.
// Code that changes tiles must therefore raise the revision, or the old box stays in use. Returns
// false for a mesh without polygons, and the box is then inside out.
bool NavWorld::Impl::meshBounds(float* bmin, float* bmax) {
    if (boundsRevision != revision) {
        boundsRevision = revision;
        boundsValid = false;
        // Starting inside out lets the first tile set both limits without a special case.
        dtVset(boundsMin, FLT_MAX, FLT_MAX, FLT_MAX);
        dtVset(boundsMax, -FLT_MAX, -FLT_MAX, -FLT_MAX);
        // Goes through a const pointer because the non-const getTile of dtNavMesh is private.
        const dtNavMesh* m = mesh;
        for (int i = 0; i < m->getMaxTiles(); ++i) {
            const dtMeshTile* t = m->getTile(i);
            if (!t || !t->header || t->header->polyCount == 0) continue;
            dtVmin(boundsMin, t->header->bmin);
            dtVmax(boundsMax, t->header->bmax);
            boundsValid = true;
        }
    }
    dtVcopy(bmin, boundsMin);
    dtVcopy(bmax, boundsMax);
    return boundsValid;
}

// Finds the nearest matching polygon at any distance by searching boxes that double in size until
// the hit is certain to be the nearest. Returns 0 when the mesh is empty or no polygon passes the
// filter, and leaves nearest untouched in that case.
dtPolyRef NavWorld::Impl::NearestAnywhere(const float* pos, const dtQueryFilter* f, float* nearest) {
    float bmin[3], bmax[3];
    if (!meshBounds(bmin, bmax)) return 0;
    // Any polygon lies within `reach` of the point; a box of half size e holds everything closer
    // than e, so a hit no farther than e is the nearest one.
    float reach = 0;
    // The farthest of the eight corners bounds the distance to everything in the mesh, so a box of
    // that half size ends the search.
    for (int i = 0; i < 8; ++i) {
        float c[3] = {(i & 1) ? bmax[0] : bmin[0], (i & 2) ? bmax[1] : bmin[1], (i & 4) ? bmax[2] : bmin[2]};
        reach = std::max(reach, dtVdist(pos, c));
    }
    // Nothing is nearer than the mesh's bounding box, so start the search there.
    float gap[3];
    // On each axis this is how far the point lies outside the bounds, and 0 inside them. For a
    // mesh from x = 0 to 100 and a point at x = 130 the gap is 30, so boxes smaller than that are
    // skipped. The minimum of 1 keeps e from being 0, which doubling could never enlarge.
    for (int k = 0; k < 3; ++k) gap[k] = std::max({bmin[k] - pos[k], 0.0f, pos[k] - bmax[k]});
    float e = std::max(1.0f, std::max({gap[0], gap[1], gap[2]}));
    while (true) {
        float ext[3] = {e, e, e};
        float pt[3];
        dtPolyRef ref = Nearest(pos, ext, f, pt);
        // A box reaches farther at its corners than along its axes. With e = 4, a hit at distance
        // 5 near a corner could be beaten by a polygon at 4.5 straight ahead, just outside the
        // box, so the search goes round once more with e = 8.
        if (ref && (dtVdist(pos, pt) <= e || e >= reach)) {
            dtVcopy(nearest, pt);
            return ref;
        }
        if (e >= reach) return 0;
        // The last step goes slightly past reach so that rounding cannot keep e below it: with e =
        // 40 and reach = 50 the next e is 50.06, and the loop ends after that pass.
        e = std::min(e * 2.0f, reach * 1.001f + 0.01f);
    }
}

// World box of a tile column including its border. Tile y runs along world z. With tiles of 20 and
// a pad of 1.5, tx = 2 covers x from 38.5 to 61.5. The height is left open here, and
// RasterizeColumn replaces it with the range of the job's geometry.
void NavWorld::Impl::ColumnBounds(int tx, int ty, float* bmin, float* bmax) const {
    float pad = float(borderSize) * s.cellSize;
    bmin[0] = float(tx) * tileWorld - pad;
    bmin[2] = float(ty) * tileWorld - pad;
    bmax[0] = float(tx + 1) * tileWorld + pad;
    bmax[2] = float(ty + 1) * tileWorld + pad;
    bmin[1] = -FLT_MAX;
    bmax[1] = FLT_MAX;
}

// Hashes bytewise, by xor and multiply, everything that shapes a column. The result names its
// cache file, so a new setting or input that affects RasterizeColumn has to be mixed in here, or
// an outdated file would still match.
uint64_t NavWorld::Impl::HashColumn(int tx, int ty) const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, size_t n) {
        auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    };
    // Raise this when the bake itself changes: all hashes change with it, and files made under the
    // former rules are no longer found.
    const int version = 3;
    mix(&version, sizeof version);
    mix(&s.agentRadius, sizeof(float));
    mix(&s.agentHeight, sizeof(float));
    mix(&s.agentMaxClimb, sizeof(float));
    mix(&s.agentMaxSlope, sizeof(float));
    mix(&s.cellSize, sizeof(float));
    mix(&s.cellHeight, sizeof(float));
    mix(&s.tileSize, sizeof(int));
    mix(&tx, sizeof tx);
    mix(&ty, sizeof ty);
    uint64_t key = ColumnKey(tx, ty);
    // Zone names are left out, but the order of zones and triangles counts, because the bytes are
    // mixed in sequence.
    for (auto& [name, z] : zones) {
        auto it = z.columns.find(key);
        if (it == z.columns.end()) continue;
        for (int t : it->second) {
            // Follows the index to the position: triangle 5 reads tris[15] to tris[17], and each
            // of those selects three floats. Hashing positions instead of indices means renumbered
            // vertices give the same hash.
            for (int k = 0; k < 3; ++k) mix(&z.verts[size_t(z.tris[size_t(t * 3 + k)]) * 3], sizeof(float) * 3);
            mix(&z.areaCodes[size_t(t)], 1);
        }
    }
    return h;
}

// Copies a column's triangles from every zone that touches it into the job, nine floats each with
// no indices. The copy lets a background bake run without reading the zones, which may change in
// the meantime.
void NavWorld::Impl::GatherColumn(ColumnJob& job) const {
    uint64_t key = ColumnKey(job.tx, job.ty);
    job.triVerts.clear();
    job.triAreas.clear();
    // The limits start inside out, so the first vertex sets both.
    job.ymin = FLT_MAX;
    job.ymax = -FLT_MAX;
    for (auto& [name, z] : zones) {
        auto it = z.columns.find(key);
        if (it == z.columns.end()) continue;
        for (int t : it->second) {
            for (int k = 0; k < 3; ++k) {
                const float* v = &z.verts[size_t(z.tris[size_t(t * 3 + k)]) * 3];
                job.triVerts.insert(job.triVerts.end(), v, v + 3);
                job.ymin = std::min(job.ymin, v[1]);
                job.ymax = std::max(job.ymax, v[1]);
            }
            job.triAreas.push_back(z.areaCodes[size_t(t)]);
        }
    }
}

// Pure function of the job's triangles and the settings: safe to run on several threads at once.
bool NavWorld::Impl::RasterizeColumn(ColumnJob& job) const {
    const int tx = job.tx, ty = job.ty;
    auto& layers = job.layers;
    layers.clear();
    int ntris = int(job.triAreas.size());
    // An empty column is a success with no layers, and stopping here also keeps the unset height
    // range of such a job out of the bounds below.
    if (ntris == 0) return true;
    // Each call has its own compressor, context and fields, so columns on different threads share
    // nothing that is written to.
    PassThroughCompressor comp;
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    cfg.walkableHeight = walkableHeight;
    cfg.walkableClimb = walkableClimb;
    cfg.walkableRadius = walkableRadius;
    cfg.maxEdgeLen = int(12.0f / s.cellSize);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.tileSize = s.tileSize;
    cfg.borderSize = borderSize;
    // The grid covers the tile plus the border on both sides: a tile of 48 cells with a border of
    // 5 gives 58.
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    ColumnBounds(tx, ty, cfg.bmin, cfg.bmax);
    // The geometry sets the height range. The agent's height is added on top so that the headroom
    // above the highest floor is inside the field.
    cfg.bmin[1] = job.ymin - 1.0f;
    cfg.bmax[1] = job.ymax + s.agentHeight + 1.0f;

    // Passing false switches off the context's logging and timers.
    rcContext ctx(false);
    bool ok = false;
    rcHeightfield* solid = rcAllocHeightfield();
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcHeightfieldLayerSet* lset = rcAllocHeightfieldLayerSet();
    // Runs once; the loop exists so that a failed step can break out to the frees below, whatever
    // had been allocated by then.
    do {
        if (!solid || !chf || !lset) break;
        if (!rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) break;
        // The area codes already carry the slope test from PrepareZone, so no triangles are marked
        // here. Unwalkable ones are rasterised as well, because they still act as walls and
        // ceilings.
        if (!rcRasterizeTriangles(&ctx, job.triVerts.data(), job.triAreas.data(), ntris, *solid, cfg.walkableClimb))
            break;
        // The order matters: this first filter can turn a span walkable, such as a kerb low enough
        // to step on, and the next two then take away ledges and places without headroom. Run
        // last, it could bring back spans they had removed.
        rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
        rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
        rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
        if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) break;
        // Pulls the walkable area in by the agent's radius, so a path can be followed by the
        // agent's centre without its body entering a wall.
        if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) break;
        // Splits floors that lie above each other into separate flat layers, each of which becomes
        // one tile of the cache.
        if (!rcBuildHeightfieldLayers(&ctx, *chf, cfg.borderSize, cfg.walkableHeight, *lset)) break;
        ok = true;
        for (int i = 0; i < std::min(lset->nlayers, kMaxLayersPerColumn); ++i) {
            const rcHeightfieldLayer& layer = lset->layers[i];
            dtTileCacheLayerHeader header{};
            header.magic = DT_TILECACHE_MAGIC;
            header.version = DT_TILECACHE_VERSION;
            header.tx = tx;
            header.ty = ty;
            header.tlayer = i;
            dtVcopy(header.bmin, layer.bmin);
            dtVcopy(header.bmax, layer.bmax);
            // Layer sizes fit into a byte because the constructor limits tileSize to 200.
            header.width = static_cast<unsigned char>(layer.width);
            header.height = static_cast<unsigned char>(layer.height);
            header.minx = static_cast<unsigned char>(layer.minx);
            header.maxx = static_cast<unsigned char>(layer.maxx);
            header.miny = static_cast<unsigned char>(layer.miny);
            header.maxy = static_cast<unsigned char>(layer.maxy);
            header.hmin = static_cast<unsigned short>(layer.hmin);
            header.hmax = static_cast<unsigned short>(layer.hmax);
            unsigned char* data = nullptr;
            int dataSize = 0;
            if (dtStatusFailed(dtBuildTileCacheLayer(&comp, &header, layer.heights, layer.areas, layer.cons,
                                                     &data, &dataSize))) {
                ok = false;
                break;
            }
            // The buffer was allocated by Detour, so it is copied into the job and returned
            // through dtFree.
            layers.emplace_back(data, data + dataSize);
            dtFree(data);
        }
        if (lset->nlayers > kMaxLayersPerColumn)
            LogWarning("a navigation tile has more than 32 floors stacked; the highest are dropped");
    } while (false);
    rcFreeHeightfieldLayerSet(lset);
    rcFreeCompactHeightfield(chf);
    rcFreeHeightField(solid);
    // A column counts as a whole: if one layer fails, the finished ones are dropped too, so half a
    // column is neither added to the mesh nor written to disk.
    if (!ok) {
        LogError("navigation bake failed for tile (" + std::to_string(tx) + ", " + std::to_string(ty) + ")");
        layers.clear();
    }
    return ok;
}

// A column lives in two places, compressed layers in the tile cache and finished polygons in the
// mesh. Both have to be cleared; with only the cache emptied, the old polygons would still answer
// queries. The arrays suffice because no column is given more than kMaxLayersPerColumn layers.
void NavWorld::Impl::RemoveColumnTiles(int tx, int ty) {
    dtCompressedTileRef old[kMaxLayersPerColumn];
    int n = cache->getTilesAt(tx, ty, old, kMaxLayersPerColumn);
    for (int i = 0; i < n; ++i) cache->removeTile(old[i], nullptr, nullptr);
    const dtMeshTile* meshTiles[kMaxLayersPerColumn];
    n = mesh->getTilesAt(tx, ty, meshTiles, kMaxLayersPerColumn);
    dtTileRef meshRefs[kMaxLayersPerColumn];
    for (int i = 0; i < n; ++i) meshRefs[i] = mesh->getTileRef(meshTiles[i]);
    for (int i = 0; i < n; ++i) mesh->removeTile(meshRefs[i], nullptr, nullptr);
}

// Puts a job's layers into the tile cache and then builds the mesh tiles from them. The column
// should have been cleared with RemoveColumnTiles before.
void NavWorld::Impl::AddColumnTiles(const ColumnJob& job) {
    for (auto& l : job.layers) {
        // The cache takes ownership of this memory through the FREE_DATA flag and releases it with
        // dtFree, so the job's own vector cannot be passed in.
        auto* data = static_cast<unsigned char*>(dtAlloc(int(l.size()), DT_ALLOC_PERM));
        if (!data) break;
        std::memcpy(data, l.data(), l.size());
        dtCompressedTileRef ref = 0;
        if (dtStatusFailed(cache->addTile(data, int(l.size()), DT_COMPRESSEDTILE_FREE_DATA, &ref))) {
            // When adding fails, ownership stays here, so the copy has to be freed by hand.
            dtFree(data);
            LogError("navigation tile cache is full; raise maxTiles");
            continue;
        }
        stats.layers++;
    }
    cache->buildNavMeshTilesAt(job.tx, job.ty, mesh);
}

// Makes one job for each column that some zone still covers; a column without cover gets none.
// Jobs keep the order of the keys, which ApplyBakes depends on when it pairs them up. With
// removeOld the former tiles go at once; the background path passes false so that they stay usable
// until the new ones are ready.
std::vector<NavWorld::Impl::ColumnJob> NavWorld::Impl::GatherJobs(const std::vector<uint64_t>& keys, bool removeOld) {
    std::vector<ColumnJob> jobs;
    for (uint64_t k : keys) {
        int tx = ColumnX(k), ty = ColumnY(k);
        if (removeOld) RemoveColumnTiles(tx, ty);
        bool covered = false;
        for (auto& [name, z] : zones) covered = covered || z.columns.count(k) != 0;
        if (!covered) continue;
        ColumnJob& job = jobs.emplace_back();
        job.tx = tx;
        job.ty = ty;
        job.hash = HashColumn(tx, ty);
        GatherColumn(job);
    }
    return jobs;
}

// Fills in the layers of all jobs, from disk where possible and by rasterising otherwise. It
// touches only the settings and the jobs, never the mesh or the zones, which is why it can run on
// a worker thread.
void NavWorld::Impl::BakeJobs(std::vector<ColumnJob>& jobs, bool background) const {
    for (ColumnJob& job : jobs)
        if (!s.cacheDir.empty() && LoadCached(job.hash, job.tx, job.ty, job.layers)) job.cached = true;
    // Rasterising dominates a bake and every column stands alone, so columns are shared out over a
    // few threads; the tiles go in afterwards in column order, so the result does not depend on timing.
    std::atomic<size_t> next{0};
    // Helpers of a background bake yield to the frame as the bake's own worker does; those of a bake the
    // main thread waits for do not.
    auto help = [&] {
        // Only helpers set this, since the thread that calls BakeJobs for a background bake has
        // already lowered its own priority.
        if (background) SetBackgroundPriority();
        // The atomic counter hands each index to exactly one thread, so no two threads write the
        // same job and no lock is needed. The vector must not change size while this runs.
        for (size_t i = next++; i < jobs.size(); i = next++)
            if (!jobs[i].cached) jobs[i].ok = RasterizeColumn(jobs[i]);
    };
    auto work = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++)
            if (!jobs[i].cached) jobs[i].ok = RasterizeColumn(jobs[i]);
    };
    size_t toBuild = 0;
    for (auto& j : jobs) toBuild += j.cached ? 0 : 1;
    // No more threads than columns to build: with a limit of 4, 16 cores and 2 columns there are
    // two, the caller and one helper. hardware_concurrency may report 0, hence the minimum of 1.
    // With nothing to build the result is 0, no helper starts, and the caller just skips through
    // the cached jobs.
    unsigned threads = std::min<unsigned>(
        {unsigned(std::clamp(s.bakeThreads, 1, 16)), std::max(1u, std::thread::hardware_concurrency()), unsigned(toBuild)});
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(help);
    work();
    for (auto& t : pool) t.join();
    // Jobs that came from disk are already stored, and failed ones must not be, or the failure
    // would be loaded again next time.
    for (ColumnJob& job : jobs)
        if (!job.cached && job.ok && !s.cacheDir.empty()) StoreCached(job.hash, job.layers);
}

// The blocking rebuild: clear the columns, bake, add the tiles, carve the obstacles again. A
// column whose bake failed stays empty, because GatherJobs has already removed its old tiles.
void NavWorld::Impl::RebuildColumns(const std::vector<uint64_t>& keys) {
    std::vector<ColumnJob> jobs = GatherJobs(keys, true);
    BakeJobs(jobs, false);
    for (ColumnJob& job : jobs) {
        if (job.cached) stats.columnsCached++;
        else if (job.ok) stats.columnsBuilt++;
        else continue;
        AddColumnTiles(job);
    }
    MarkObstaclesTouching(keys);
    ApplyObstacles();
    // Raised even when there was no obstacle to apply, since the tiles themselves have changed and
    // the cached bounds and island labels must be renewed.
    revision++;
}

void NavWorld::Impl::MarkObstaclesTouching(const std::vector<uint64_t>& keys) {
    // Rebuilt tiles get new references, which the tile cache's obstacles do not know: re-issue
    // every obstacle over them so their carving reaches the new tiles.
    for (auto& o : obstacles) {
        if (!o.alive) continue;
        // Half the diagonal of the box's footprint covers it at any yaw. Half sizes of 3 and 4
        // give 5, and an agent radius of 0.5 makes it 5.5.
        float r = std::sqrt(o.halfExtents.x * o.halfExtents.x + o.halfExtents.z * o.halfExtents.z) + s.agentRadius;
        // One more tile on each side is a margin. With tiles of 20, a centre at 10 and r = 5.5,
        // the range is -1 to 1. Marking too many obstacles only costs a repeated carve, while
        // missing one would leave its ground walkable.
        int x0 = int(std::floor((o.center.x - r) / tileWorld)) - 1, x1 = int(std::floor((o.center.x + r) / tileWorld)) + 1;
        int y0 = int(std::floor((o.center.z - r) / tileWorld)) - 1, y1 = int(std::floor((o.center.z + r) / tileWorld)) + 1;
        for (uint64_t k : keys) {
            int tx = ColumnX(k), ty = ColumnY(k);
            if (tx >= x0 && tx <= x1 && ty >= y0 && ty <= y1) {
                o.dirty = true;
                obstaclesDirty = true;
                break;
            }
        }
    }
}

// Sends the recorded obstacle changes to the tile cache and rebuilds the tiles they touch. A move
// is a removal followed by an addition, as the ref of the old box is dropped first. Until this
// runs, adding, moving or removing an obstacle has no effect on the mesh.
bool NavWorld::Impl::ApplyObstacles() {
    if (!obstaclesDirty) return true;
    // The tile cache takes 64 requests and 64 tile rebuilds at a time, and an obstacle touches
    // up to 8 tiles, so requests go in small batches that are drained before the next.
    constexpr int kBatch = 6;
    bool changed = false;
    size_t i = 0;
    while (i < obstacles.size()) {
        int issued = 0;
        // One obstacle can issue two requests, so a batch may reach 7. At 8 tiles each that makes
        // 56 rebuilds, still below 64.
        for (; i < obstacles.size() && issued < kBatch; ++i) {
            Obstacle& o = obstacles[i];
            if (!o.dirty) continue;
            o.dirty = false;
            // A removed obstacle keeps its ref until this point, which also keeps AddBoxObstacle
            // from reusing the slot too early.
            if (o.ref) {
                cache->removeObstacle(o.ref);
                o.ref = 0;
                issued++;
            }
            if (o.alive) {
                dtObstacleRef ref = 0;
                // The tile cache cuts the bare box; widen it by the agent radius as the bake's erosion
                // does for walls, so bodies stop short of the obstacle instead of overlapping it.
                Vector3 half = o.halfExtents + Vector3(s.agentRadius, 0, s.agentRadius);
                if (dtStatusFailed(cache->addBoxObstacle(F(o.center), F(half), o.yawRadians, &ref))) {
                    LogError("navigation obstacle could not be added (too many obstacles)");
                } else {
                    o.ref = ref;
                }
                issued++;
            }
        }
        if (issued) changed = true;
        // Each update call rebuilds at most one tile, so it is repeated until the cache reports
        // that nothing is waiting. The guard bounds the loop if that report never comes.
        bool upToDate = false;
        // A failed step is a tile that went away since the obstacle touched it; keep draining.
        for (int guard = 0; guard < 4096 && !upToDate; ++guard) cache->update(0, mesh, &upToDate);
    }
    obstaclesDirty = false;
    // Only real changes raise the revision, so idle calls do not throw away cached bounds and
    // labels.
    if (changed) revision++;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Disk cache: one file per tile column, named by the hash of everything that went into it.

namespace {
constexpr uint32_t kCacheMagic = 0x43574e42;  // "BNWC"
// Describes the layout of the file. The version mixed in by HashColumn is a separate number that
// covers how the content is baked.
constexpr uint32_t kCacheVersion = 1;

// The name is 16 hex digits plus the extension, 25 bytes with the terminator, so it fits the
// buffer.
std::string CachePath(const std::string& dir, uint64_t hash) {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.navtile", static_cast<unsigned long long>(hash));
    return dir + "/" + name;
}
}  // namespace

// Reads a file made of magic, version and layer count, then the hash, then a size and the bytes
// for each layer. A missing file is an ordinary miss and gives no warning. On any other failure
// the layers are emptied, so the caller never sees part of a column.
bool NavWorld::Impl::LoadCached(uint64_t hash, int tx, int ty, std::vector<std::vector<unsigned char>>& layers) const {
    std::string path = CachePath(s.cacheDir, hash);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    layers.clear();
    bool ok = true;
    uint32_t head[3] = {};
    uint64_t storedHash = 0;
    // The stored hash is compared with the requested one as well, so a file that was renamed or
    // copied under another name is refused. The layer count is checked before anything is read by
    // it.
    if (std::fread(head, sizeof head, 1, f) != 1 || std::fread(&storedHash, sizeof storedHash, 1, f) != 1 ||
        head[0] != kCacheMagic || head[1] != kCacheVersion || storedHash != hash || head[2] > kMaxLayersPerColumn) {
        ok = false;
    }
    const int maxDim = s.tileSize + 2 * borderSize;
    for (uint32_t i = 0; ok && i < head[2]; ++i) {
        uint32_t size = 0;
        // The size is checked before memory is allocated for it, so a garbled number cannot ask
        // for gigabytes. The largest real layer, 200 x 200 cells at 3 bytes, is about 120 KB, well
        // under the limit of 1 MB.
        if (std::fread(&size, sizeof size, 1, f) != 1 || size < sizeof(dtTileCacheLayerHeader) || size > (1u << 20)) {
            ok = false;
            break;
        }
        std::vector<unsigned char> data(size);
        if (std::fread(data.data(), 1, size, f) != size) {
            ok = false;
            break;
        }
        // Copied out instead of cast, because a byte buffer gives no guarantee of the header's
        // alignment or type.
        dtTileCacheLayerHeader h;
        std::memcpy(&h, data.data(), sizeof h);
        // Detour pads the header to a multiple of 4 and puts three grids of one byte per cell
        // after it: heights, areas and connections. A layer of 48 x 48 cells therefore has exactly
        // 6912 bytes after the header, and any other size is refused.
        const int headerSize = int((sizeof(dtTileCacheLayerHeader) + 3) & ~size_t(3));
        const int grid = int(h.width) * int(h.height);
        if (h.magic != DT_TILECACHE_MAGIC || h.version != DT_TILECACHE_VERSION || h.tx != tx || h.ty != ty ||
            h.tlayer != int(i) || h.width == 0 || h.height == 0 || h.width > maxDim || h.height > maxDim ||
            h.minx > h.maxx || h.maxx >= h.width || h.miny > h.maxy || h.maxy >= h.height || h.hmin > h.hmax ||
            int(size) != headerSize + grid * 3) {
            ok = false;
            break;
        }
        layers.push_back(std::move(data));
    }
    std::fclose(f);
    if (!ok) {
        LogWarning("navigation tile cache file " + path + " is damaged; baking the tile again");
        layers.clear();
    }
    return ok;
}

// Writes to a temporary name and renames at the end, so a process that stops halfway leaves no
// incomplete file under the final name. A column without layers is stored too, with a count of 0,
// and later loads as a valid hit.
void NavWorld::Impl::StoreCached(uint64_t hash, const std::vector<std::vector<unsigned char>>& layers) const {
    std::string path = CachePath(s.cacheDir, hash);
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return;  // an unwritable cache only costs the next start-up a bake
    uint32_t head[3] = {kCacheMagic, kCacheVersion, uint32_t(layers.size())};
    bool ok = std::fwrite(head, sizeof head, 1, f) == 1 && std::fwrite(&hash, sizeof hash, 1, f) == 1;
    for (auto& l : layers) {
        uint32_t size = uint32_t(l.size());
        // Once ok is false the remaining writes are skipped, as && stops at the first failure.
        ok = ok && std::fwrite(&size, sizeof size, 1, f) == 1 && std::fwrite(l.data(), 1, l.size(), f) == l.size();
    }
    // The close comes first in the expression so that it happens even after a failed write. Its
    // result counts because buffered bytes may only reach the disk here.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) std::remove(tmp.c_str());
}

// ---------------------------------------------------------------------------------------------
// NavWorld

NavWorld::NavWorld(const NavWorldSettings& settings) : _impl(std::make_unique<Impl>(settings)) {}
// Defined here, where Impl is a complete type, as destroying it requires.
NavWorld::~NavWorld() = default;

// Returns the settings in use, which can differ from those passed in after clamping or the fall
// back to defaults.
const NavWorldSettings& NavWorld::settings() const { return _impl->s; }

// Checks a zone's geometry, sorts its triangles into tile columns and then replaces the stored
// zone of that name. All checks come before the first change to zones, so a refused geometry
// leaves the former zone and its tiles as they were. On success, out holds the columns that need a
// rebuild, in ascending order.
bool NavWorld::Impl::PrepareZone(std::string_view zone, const NavGeometry& g, std::vector<uint64_t>& out) {
    Impl& m = *this;
    std::string name(zone);
    const int nv = int(g.vertices.size());
    for (const Vector3& v : g.vertices) {
        if (!Finite(v) || std::fabs(v.x) > kWorldLimit || std::fabs(v.y) > kWorldLimit || std::fabs(v.z) > kWorldLimit) {
            LogError("navigation geometry of zone '" + name + "' has a non-finite or out-of-range vertex; zone refused");
            return false;
        }
    }
    if (g.indices.size() % 3 != 0) {
        LogError("navigation geometry of zone '" + name + "' has an index count that is not a multiple of 3");
        return false;
    }
    for (int i : g.indices) {
        if (i < 0 || i >= nv) {
            LogError("navigation geometry of zone '" + name + "' has an index out of range; zone refused");
            return false;
        }
    }

    Impl::Zone z;
    z.verts.resize(size_t(nv) * 3);
    for (int i = 0; i < nv; ++i) {
        z.verts[size_t(i) * 3] = g.vertices[size_t(i)].x;
        z.verts[size_t(i) * 3 + 1] = g.vertices[size_t(i)].y;
        z.verts[size_t(i) * 3 + 2] = g.vertices[size_t(i)].z;
    }
    z.tris = g.indices;
    const int nt = g.triangleCount();
    z.areaCodes.resize(size_t(nt));
    // The least upward part a unit normal needs. At 45 degrees it is 0.707, so a 30 degree slope
    // with 0.866 passes. The comparison is strict: a slope exactly at the limit is not walkable.
    const float walkableY = std::cos(m.s.agentMaxSlope / 180.0f * 3.14159265f);
    const float pad = float(m.borderSize) * m.s.cellSize;
    size_t columnTouches = 0;
    for (int t = 0; t < nt; ++t) {
        const float* a = &z.verts[size_t(z.tris[size_t(t) * 3]) * 3];
        const float* b = &z.verts[size_t(z.tris[size_t(t) * 3 + 1]) * 3];
        const float* c = &z.verts[size_t(z.tris[size_t(t) * 3 + 2]) * 3];
        float e0[3], e1[3], n[3];
        dtVsub(e0, b, a);
        dtVsub(e1, c, a);
        // The length of this cross product is 0 for a triangle without area. The test of len
        // before the division keeps such a triangle from producing NaN, and it counts as
        // unwalkable. A triangle that winds the other way has a negative y and is unwalkable too.
        dtVcross(n, e0, e1);
        float len = dtVlen(n);
        int area = t < int(g.areas.size()) ? g.areas[size_t(t)] : NavAreas::Walkable;
        if (area < 0 || area >= NavAreas::Count) area = NavAreas::Walkable;
        bool walkable = len > 0 && n[1] / len > walkableY && area != NavAreas::NotWalkable;
        // Codes are shifted by one because RC_NULL_AREA is 0, and area 0 would otherwise read as
        // unwalkable. AreaMeshProcess takes the one off again.
        z.areaCodes[size_t(t)] = walkable ? static_cast<uint8_t>(area + 1) : RC_NULL_AREA;

        // Widened by the same border as ColumnBounds, so a triangle is also listed in neighbours
        // whose border it reaches. With tiles of 20 and a pad of 1.5, a triangle from x = 18 to 19
        // spans 16.5 to 20.5 and goes into columns 0 and 1.
        float minx = std::min({a[0], b[0], c[0]}) - pad, maxx = std::max({a[0], b[0], c[0]}) + pad;
        float minz = std::min({a[2], b[2], c[2]}) - pad, maxz = std::max({a[2], b[2], c[2]}) + pad;
        int x0 = int(std::floor(minx / m.tileWorld)), x1 = int(std::floor(maxx / m.tileWorld));
        int y0 = int(std::floor(minz / m.tileWorld)), y1 = int(std::floor(maxz / m.tileWorld));
        // Counted before the lists are filled, so one enormous triangle is refused before it uses
        // up memory. A triangle 200 km wide both ways over tiles of 10 m would touch about 400
        // million columns, against a limit of 67 million.
        columnTouches += size_t(x1 - x0 + 1) * size_t(y1 - y0 + 1);
        if (z.columns.size() > size_t(m.s.maxTiles) || columnTouches > size_t(1) << 26) {
            LogError("navigation geometry of zone '" + name + "' spans more tiles than the mesh can hold; zone refused");
            return false;
        }
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y) z.columns[ColumnKey(x, y)].push_back(t);
    }

    // Joins the columns of the old and the new version, since ground the zone no longer covers
    // must be cleared as well. The set removes duplicates and sorts, which makes the order of the
    // bake repeatable.
    std::set<uint64_t> affected;
    if (auto it = m.zones.find(name); it != m.zones.end()) {
        for (auto& [k, v] : it->second.columns) affected.insert(k);
        m.zones.erase(it);
    }
    for (auto& [k, v] : z.columns) affected.insert(k);
    m.zones.emplace(name, std::move(z));
    out.assign(affected.begin(), affected.end());
    return true;
}

bool NavWorld::AddZone(std::string_view zone, const NavGeometry& g) {
    Impl& m = *_impl;
    // Finishes background bakes first. Their jobs hold copies of earlier zones, and applying them
    // later would put old ground over the tiles made here. This blocks until they are done.
    m.ApplyBakes(0, true);
    std::vector<uint64_t> affected;
    if (!m.PrepareZone(zone, g, affected)) return false;
    m.stats = {};
    m.RebuildColumns(affected);
    return true;
}

// Records the zone at once but leaves the mesh alone: HasZone is true straight away, while the
// tiles change only as ApplyBakes is called. Returns false, with nothing queued, when the geometry
// is refused.
bool NavWorld::AddZoneAsync(std::string_view zone, const NavGeometry& g) {
    Impl& m = *_impl;
    auto bake = std::make_unique<Impl::PendingBake>();
    if (!m.PrepareZone(zone, g, bake->keys)) return false;
    // Done on the calling thread because it reads the zones. From here on the worker needs only
    // its own jobs and the settings.
    bake->jobs = m.GatherJobs(bake->keys, false);
    // The pointer stays valid when the unique_ptr moves into the queue, as the bake object itself
    // does not move.
    Impl::PendingBake* raw = bake.get();
    const Impl* self = &m;
    raw->worker = std::thread([self, raw] {
        SetBackgroundPriority();
        self->BakeJobs(raw->jobs, true);
        // Set last, after the final write to the jobs, because ApplyBakes takes it as the sign
        // that they are complete.
        raw->done = true;
    });
    m.bakes.push_back(std::move(bake));
    return true;
}

bool NavWorld::ApplyBakes(double budgetMs, bool wait) { return _impl->ApplyBakes(budgetMs, wait); }
bool NavWorld::bakesPending() const { return !_impl->bakes.empty(); }

// Puts finished bakes into the mesh on the calling thread, oldest first, so a later version of a
// zone lands on top of an earlier one. Returns true once the queue is empty, and false while the
// front bake is still running or the time is used up. With wait set it ignores the budget and
// blocks on the workers.
bool NavWorld::Impl::ApplyBakes(double budgetMs, bool wait) {
    const auto start = std::chrono::steady_clock::now();
    bool first = true;
    while (!bakes.empty()) {
        PendingBake& b = *bakes.front();
        if (!b.done && !wait) return false;
        if (b.worker.joinable()) b.worker.join();
        // Cleared only when a bake begins, so the counts add up over the calls it is spread
        // across. When several bakes finish in one call, the numbers of the last remain.
        if (b.nextKey == 0) stats = {};
        while (b.nextKey < b.keys.size()) {
            // At least one column goes in per call even with a budget of 0, so a bake always moves
            // forward. The position is kept in nextKey and nextJob, and the next call goes on from
            // there.
            if (!first && !wait &&
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >= budgetMs)
                return false;
            first = false;
            const uint64_t key = b.keys[b.nextKey++];
            RemoveColumnTiles(ColumnX(key), ColumnY(key));
            // Jobs are a subset of the keys in the same order. With keys A, B, C and jobs for A
            // and C, B does not match the waiting job C, so B is only cleared and C is taken on
            // the next round.
            if (b.nextJob < b.jobs.size() && ColumnKey(b.jobs[b.nextJob].tx, b.jobs[b.nextJob].ty) == key) {
                ColumnJob& job = b.jobs[b.nextJob++];
                if (job.cached) stats.columnsCached++;
                else if (job.ok) stats.columnsBuilt++;
                if (job.cached || job.ok) AddColumnTiles(job);
                job = ColumnJob{};  // the tile data is copied in; free it as we go
            }
        }
        // Left until the last column is in, so obstacles that span several columns are issued once
        // per bake and not once per column.
        MarkObstaclesTouching(b.keys);
        ApplyObstacles();
        revision++;
        bakes.pop_front();
    }
    return true;
}

// Clears the zone's ground and rebakes its columns from whatever other zones share them. An
// unknown name changes nothing, though pending bakes have been applied by then.
void NavWorld::RemoveZone(std::string_view zone) {
    Impl& m = *_impl;
    m.ApplyBakes(0, true);
    auto it = m.zones.find(zone);
    if (it == m.zones.end()) return;
    std::vector<uint64_t> keys;
    for (auto& [k, v] : it->second.columns) keys.push_back(k);
    m.zones.erase(it);
    // Gives the columns the same ascending order that PrepareZone produces.
    std::sort(keys.begin(), keys.end());
    m.stats = {};
    m.RebuildColumns(keys);
}

bool NavWorld::HasZone(std::string_view zone) const { return _impl->zones.find(zone) != _impl->zones.end(); }
int NavWorld::zoneCount() const { return int(_impl->zones.size()); }
const NavBakeStats& NavWorld::lastBakeStats() const { return _impl->stats; }

// Only records the box; the mesh is carved when ApplyObstacles next runs, through Update or at the
// end of a bake. Returns 0 when the box is refused or no slot is free, and no valid id is 0.
NavObstacleId NavWorld::AddBoxObstacle(const Vector3& center, const Vector3& halfExtents, float yawDegrees) {
    Impl& m = *_impl;
    if (!Finite(center) || !Finite(halfExtents) || !std::isfinite(yawDegrees)) {
        LogError("navigation obstacle with a non-finite position, size or angle refused");
        return 0;
    }
    if (halfExtents.x <= 0 || halfExtents.y <= 0 || halfExtents.z <= 0) {
        LogError("navigation obstacle with a zero or negative size refused");
        return 0;
    }
    // A slot is free only when its obstacle is gone and its ref is cleared as well. A removed
    // obstacle still holding a ref waits for ApplyObstacles, or its carving would have no one left
    // to undo it.
    size_t slot = 0;
    while (slot < m.obstacles.size() && (m.obstacles[slot].alive || m.obstacles[slot].ref)) slot++;
    if (slot == m.obstacles.size()) {
        // The lower 16 bits of an id hold slot + 1, so the last usable slot index is 0xfffe.
        if (int(slot) >= m.s.maxObstacles || slot >= 0xffff) {
            LogError("too many navigation obstacles");
            return 0;
        }
        m.obstacles.emplace_back();
    }
    Impl::Obstacle& o = m.obstacles[slot];
    o.center = center;
    o.halfExtents = halfExtents;
    o.yawRadians = yawDegrees / 180.0f * 3.14159265f;
    o.alive = true;
    o.dirty = true;
    m.obstaclesDirty = true;
    // Generation 2 in slot 4 gives 0x00020005. Adding one to the slot keeps the lower half from
    // being 0.
    return (NavObstacleId(o.generation) << 16) | NavObstacleId(slot + 1);
}

namespace {
// Resolves an id to its obstacle, or null when the slot is unknown, empty or has been given to a
// newer obstacle. The pointer refers into the obstacle list, so it must not be kept across an
// addition.
NavWorld::Impl::Obstacle* FindObstacle(NavWorld::Impl& m, NavObstacleId id) {
    size_t slot = size_t(id & 0xffff);
    if (slot == 0 || slot > m.obstacles.size()) return nullptr;
    auto& o = m.obstacles[slot - 1];
    if (!o.alive || o.generation != uint16_t(id >> 16)) return nullptr;
    return &o;
}
}  // namespace

// Changes the box in place and keeps the id. A refused or unknown move leaves the old box as it
// was.
bool NavWorld::MoveBoxObstacle(NavObstacleId id, const Vector3& center, const Vector3& halfExtents, float yawDegrees) {
    Impl& m = *_impl;
    auto* o = FindObstacle(m, id);
    if (!o) return false;
    if (!Finite(center) || !Finite(halfExtents) || !std::isfinite(yawDegrees) || halfExtents.x <= 0 ||
        halfExtents.y <= 0 || halfExtents.z <= 0) {
        LogError("navigation obstacle moved to a non-finite or empty box; move refused");
        return false;
    }
    float yaw = yawDegrees / 180.0f * 3.14159265f;
    // A box that has not moved is not marked, which spares a rebuild of its tiles when a caller
    // reports positions every frame. Yaw may differ by 1e-4 radians, about 0.006 degrees; the
    // stored angle is kept then, so slow turning adds up until it passes that limit.
    if (o->center == center && o->halfExtents == halfExtents && std::fabs(o->yawRadians - yaw) < 1e-4f) return true;
    o->center = center;
    o->halfExtents = halfExtents;
    o->yawRadians = yaw;
    o->dirty = true;
    m.obstaclesDirty = true;
    return true;
}

// The id stops working at once because the generation changes, but the hole in the mesh closes
// only when ApplyObstacles sends the removal. An unknown or outdated id is ignored.
void NavWorld::RemoveObstacle(NavObstacleId id) {
    Impl& m = *_impl;
    auto* o = FindObstacle(m, id);
    if (!o) return;
    o->alive = false;
    o->dirty = true;
    o->generation = uint16_t(o->generation + 1 == 0 ? 1 : o->generation + 1);
    m.obstaclesDirty = true;
}

// Counts recorded obstacles, including those not carved yet.
int NavWorld::obstacleCount() const {
    int n = 0;
    for (auto& o : _impl->obstacles) n += o.alive ? 1 : 0;
    return n;
}

// Applies waiting obstacle changes only; background bakes need ApplyBakes.
bool NavWorld::Update() { return _impl->ApplyObstacles(); }

// Changes whenever tiles are rebuilt, so a caller can compare it with a remembered value to learn
// that its stored paths or points may be out of date.
uint64_t NavWorld::revision() const { return _impl->revision; }

// Gives every polygon that passes the mask the number of its connected group, found by flood fill.
// The result is kept per mask until the revision changes, so repeated reachability queries cost no
// search. The returned reference points into a small set of slots and may be overwritten by a
// later call with another mask.
NavWorld::Impl::IslandLabels& NavWorld::Impl::IslandsFor(int areaMask) {
    ++islandClock;
    // Polygon flags have 16 bits, so higher mask bits can never match. Dropping them lets masks
    // that mean the same share a slot.
    const int mask = areaMask & 0xffff;
    IslandLabels* slot = nullptr;
    for (IslandLabels& l : islands) {
        // A slot with revision 0 holds no labels.
        if (l.revision != 0 && l.mask == mask) {
            slot = &l;
            break;
        }
    }
    if (!slot) {
        // A mask not seen lately takes the least recently used slot.
        slot = &islands[0];
        for (IslandLabels& l : islands)
            if (l.lastUse < slot->lastUse) slot = &l;
        slot->revision = 0;
        slot->mask = mask;
    }
    slot->lastUse = islandClock;
    if (slot->revision == revision) return *slot;

    // Relabel from the tiles as they are now, however they were made.
    const dtNavMesh* m = mesh;
    const int maxTiles = m->getMaxTiles();
    // Running totals map a tile and polygon to one flat index. Tiles with 3, 0 and 5 polygons give
    // 0, 3, 3, 8, so polygon 2 of the third tile is at 5. The extra last entry lets IslandOf find
    // the end of any tile.
    slot->tileBase.assign(size_t(maxTiles) + 1, 0);
    uint32_t total = 0;
    for (int i = 0; i < maxTiles; ++i) {
        slot->tileBase[size_t(i)] = total;
        const dtMeshTile* t = m->getTile(i);
        if (t && t->header) total += uint32_t(t->header->polyCount);
    }
    slot->tileBase[size_t(maxTiles)] = total;
    // Label 0 means no island: either not visited yet or refused by the mask.
    slot->label.assign(total, 0);
    // The filter's own test, written out: the system Detour keeps passFilter out of its exports.
    const unsigned short include = static_cast<unsigned short>(mask);
    auto passes = [include](const dtPoly* poly) { return (poly->flags & include) != 0; };
    auto index = [&](dtPolyRef ref) {
        return slot->tileBase[m->decodePolyIdTile(ref)] + m->decodePolyIdPoly(ref);
    };
    uint32_t next = 0;
    for (int i = 0; i < maxTiles; ++i) {
        const dtMeshTile* t = m->getTile(i);
        if (!t || !t->header) continue;
        const dtPolyRef base = m->getPolyRefBase(t);
        for (int p = 0; p < t->header->polyCount; ++p) {
            const dtPolyRef ref = base | dtPolyRef(p);
            // A polygon that passes and has no label yet cannot belong to an earlier island, so it
            // starts a new one.
            if (slot->label[index(ref)] != 0 || !passes(&t->polys[p])) continue;
            const uint32_t id = ++next;
            slot->label[index(ref)] = id;
            islandStack.clear();
            // An explicit stack instead of recursion, so a large island cannot exhaust the call
            // stack.
            islandStack.push_back(ref);
            while (!islandStack.empty()) {
                const dtPolyRef cur = islandStack.back();
                islandStack.pop_back();
                const dtMeshTile* ct = nullptr;
                const dtPoly* cp = nullptr;
                m->getTileAndPolyByRefUnsafe(cur, &ct, &cp);
                // Links also cross tile edges, which is how an island spreads over many tiles.
                for (unsigned int k = cp->firstLink; k != DT_NULL_LINK; k = ct->links[k].next) {
                    const dtPolyRef nref = ct->links[k].ref;
                    if (!nref) continue;
                    uint32_t& nl = slot->label[index(nref)];
                    if (nl != 0) continue;
                    const dtMeshTile* nt = nullptr;
                    const dtPoly* np = nullptr;
                    m->getTileAndPolyByRefUnsafe(nref, &nt, &np);
                    if (!passes(np)) continue;
                    // Labelled before it is pushed, so a polygon reached from several neighbours
                    // goes onto the stack once.
                    nl = id;
                    islandStack.push_back(nref);
                }
            }
        }
    }
    slot->revision = revision;
    return *slot;
}

// Returns 0 for a reference that falls outside the labelled tiles or beyond the polygon count of
// its tile, as well as for a polygon the mask refused.
uint32_t NavWorld::Impl::IslandOf(const IslandLabels& labels, dtPolyRef ref) const {
    const unsigned int tile = mesh->decodePolyIdTile(ref);
    if (tile + 1 >= labels.tileBase.size()) return 0;
    const uint32_t i = labels.tileBase[tile] + mesh->decodePolyIdPoly(ref);
    return i < labels.tileBase[tile + 1] ? labels.label[i] : 0;
}

// Snaps both points to the mesh and compares their islands, with no path search. It gives false
// when either point has no matching polygon within the projection extents.
bool NavWorld::IsReachable(const Vector3& from, const Vector3& to, int areaMask) {
    Impl& m = *_impl;
    if (!Finite(from) || !Finite(to)) {
        LogError("reachability query with a non-finite start or end refused");
        return false;
    }
    const dtQueryFilter* f = m.FilterFor(areaMask);
    float pt[3];
    const dtPolyRef a = m.Nearest(F(from), nullptr, f, pt);
    if (!a) return false;
    const dtPolyRef b = m.Nearest(F(to), nullptr, f, pt);
    if (!b) return false;
    // Two points on one polygon are connected without any labels, so a relabelling is avoided.
    if (a == b) return true;
    const Impl::IslandLabels& labels = m.IslandsFor(areaMask);
    const uint32_t la = m.IslandOf(labels, a);
    // The test for 0 is needed because two polygons without an island would otherwise compare as
    // equal.
    return la != 0 && la == m.IslandOf(labels, b);
}

// Looks only within the projection extents, and leaves onMesh unchanged when it returns false.
bool NavWorld::ProjectPoint(const Vector3& position, int areaMask, Vector3& onMesh) {
    Impl& m = *_impl;
    if (!Finite(position)) {
        LogError("navigation query with a non-finite position refused");
        return false;
    }
    float pt[3];
    if (!m.Nearest(F(position), nullptr, m.FilterFor(areaMask), pt)) return false;
    onMesh = V(pt);
    return true;
}

// Snaps both ends to the mesh, finds a chain of polygons between them and pulls it tight into
// corner points. A true result may still be a partial path, so callers need to read path.status.
// The working buffers and the query belong to the shared Impl, so two queries must not run at the
// same time.
bool NavWorld::CalculatePath(const Vector3& from, const Vector3& to, int areaMask, NavMeshPath& path) {
    Impl& m = *_impl;
    // Cleared before the first check, so no early return leaves the corners of a former path
    // behind.
    path.corners.clear();
    path.status = NavMeshPathStatus::PathInvalid;
    if (!Finite(from) || !Finite(to)) {
        LogError("path query with a non-finite start or end refused");
        return false;
    }
    const dtQueryFilter* f = m.FilterFor(areaMask);
    float startPt[3], endPt[3];
    dtPolyRef startRef = m.Nearest(F(from), nullptr, f, startPt);
    if (!startRef) return false;
    bool endOnMesh = true;
    dtPolyRef endRef = m.Nearest(F(to), nullptr, f, endPt);
    if (!endRef) {
        // Off the mesh: head for the nearest point there is; the path cannot be complete.
        endOnMesh = false;
        endRef = m.NearestAnywhere(F(to), f, endPt);
        if (!endRef) return false;
    }
    int npolys = 0;
    dtStatus st = m.query->findPath(startRef, endRef, startPt, endPt, f, m.pathPolys.data(), &npolys, kMaxPathPolys);
    if (dtStatusFailed(st) || npolys == 0) return false;
    // All three must hold: the goal was near the mesh, the search did not stop early, and the
    // chain ends in the goal's polygon.
    bool complete = endOnMesh && !dtStatusDetail(st, DT_PARTIAL_RESULT) && m.pathPolys[size_t(npolys - 1)] == endRef;
    float goal[3];
    dtVcopy(goal, endPt);
    // When the chain stops short, the goal is moved to the closest point of its last polygon, so
    // that the corners stay inside the chain.
    if (m.pathPolys[size_t(npolys - 1)] != endRef) m.query->closestPointOnPoly(m.pathPolys[size_t(npolys - 1)], endPt, goal, nullptr);
    int ncorners = 0;
    st = m.query->findStraightPath(startPt, goal, m.pathPolys.data(), npolys, m.cornerVerts.data(), m.cornerFlags.data(),
                                   m.cornerRefs.data(), &ncorners, kMaxCorners);
    if (dtStatusFailed(st) || ncorners == 0) return false;
    for (int i = 0; i < ncorners; ++i) path.corners.push_back(V(&m.cornerVerts[size_t(i) * 3]));
    path.status = complete ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial;
    return true;
}

// Finds the nearest mesh point within a true distance, not just within a box. On failure hit keeps
// the queried position with an infinite distance.
bool NavWorld::SamplePosition(const Vector3& position, NavMeshHit& hit, float maxDistance, int areaMask) {
    Impl& m = *_impl;
    hit = NavMeshHit{};
    hit.position = position;
    hit.distance = std::numeric_limits<float>::infinity();
    // Only NaN is refused for the distance; infinity is allowed and means no limit.
    if (!Finite(position) || std::isnan(maxDistance)) {
        LogError("SamplePosition with a non-finite position or distance refused");
        return false;
    }
    if (maxDistance <= 0) return false;
    const dtQueryFilter* f = m.FilterFor(areaMask);
    float pt[3];
    dtPolyRef ref = 0;
    // Above twice the world limit the distance no longer restricts anything useful, so the growing
    // search is used instead of one giant box.
    if (std::isinf(maxDistance) || maxDistance > 2 * kWorldLimit) {
        ref = m.NearestAnywhere(F(position), f, pt);
    } else {
        float ext[3] = {maxDistance, maxDistance, maxDistance};
        ref = m.Nearest(F(position), ext, f, pt);
        // The box reaches beyond the distance at its corners: with maxDistance 2, a point 1.5 away
        // on both x and z is inside the box but 2.12 away. As it was the nearest in the box,
        // nothing else can lie within range either.
        if (ref && dtVdist(F(position), pt) > maxDistance) ref = 0;
    }
    if (!ref) return false;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    m.mesh->getTileAndPolyByRefUnsafe(ref, &tile, &poly);
    hit.position = V(pt);
    hit.distance = dtVdist(F(position), pt);
    // The normal is always straight up and does not follow the slope of the polygon.
    hit.normal = Vector3::up();
    // One bit, in the same form as the area masks that callers pass in.
    hit.mask = 1 << poly->getArea();
    hit.hit = true;
    return true;
}

bool NavWorld::Raycast(const Vector3& from, const Vector3& to, NavMeshHit& hit, int areaMask) {
    Impl& m = *_impl;
    hit = NavMeshHit{};
    hit.position = from;
    if (!Finite(from) || !Finite(to)) {
        LogError("navigation raycast with a non-finite point refused");
        return false;
    }
    const dtQueryFilter* f = m.FilterFor(areaMask);
    float startPt[3];
    dtPolyRef startRef = m.Nearest(F(from), nullptr, f, startPt);
    if (!startRef) {
        // Unity-style answer: a ray that starts off the mesh stops at once.
        hit.hit = true;
        return true;
    }
    float t = 0, normal[3] = {0, 0, 0};
    int npath = 0;
    if (dtStatusFailed(m.query->raycast(startRef, startPt, F(to), f, &t, normal, m.pathPolys.data(), &npath,
                                        kMaxPathPolys))) {
        hit.hit = true;
        return true;
    }
    // Detour leaves t at FLT_MAX when the ray arrives without meeting an edge, so a value up to 1
    // means it was stopped at that share of the way.
    bool blocked = t <= 1.0f;
    float tt = blocked ? t : 1.0f;
    // Measured from the snapped start, not from the point passed in: over a distance of 10, t =
    // 0.4 gives a point 4 along.
    Vector3 p = V(startPt) + (to - V(startPt)) * tt;
    // Put the end point back on the surface of the last polygon crossed.
    if (npath > 0) {
        float h = 0;
        if (dtStatusSucceed(m.query->getPolyHeight(m.pathPolys[size_t(npath - 1)], F(p), &h))) p.y = h;
    }
    hit.position = p;
    hit.normal = blocked ? V(normal) : Vector3::zero();
    hit.distance = Vector3::Distance(V(startPt), p);
    hit.hit = blocked;
    // Reports the area of the last polygon the ray reached. With no polygon crossed the mask keeps
    // its default.
    if (npath > 0) {
        const dtMeshTile* tile = nullptr;
        const dtPoly* poly = nullptr;
        m.mesh->getTileAndPolyByRefUnsafe(m.pathPolys[size_t(npath - 1)], &tile, &poly);
        hit.mask = 1 << poly->getArea();
    }
    return blocked;
}

// Fills two lists of line end points, two entries per line: edges where the mesh ends and edges
// between polygons.
void NavWorld::BuildDebugLines(NavDebugLines& out) const {
    out.Clear();
    const dtNavMesh* mesh = _impl->mesh;
    for (int i = 0; i < mesh->getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh->getTile(i);
        if (!tile || !tile->header) continue;
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            // Off-mesh connections are two-point links without an outline, so only ground polygons
            // are drawn.
            if (poly.getType() != DT_POLYTYPE_GROUND) continue;
            for (int j = 0, nj = poly.vertCount; j < nj; ++j) {
                const float* a = &tile->verts[poly.verts[j] * 3];
                const float* b = &tile->verts[poly.verts[(j + 1) % nj] * 3];
                // Detour stores 0 for an edge with nothing beyond it, the neighbour's index plus
                // one for an edge inside the tile, and a value with the DT_EXT_LINK bit for an
                // edge on the tile's side.
                bool border = poly.neis[j] == 0;
                if (poly.neis[j] & DT_EXT_LINK) {
                    // A tile edge: a border only when no link crosses it.
                    border = true;
                    for (unsigned int k = poly.firstLink; k != DT_NULL_LINK; k = tile->links[k].next) {
                        if (tile->links[k].edge == j) {
                            border = false;
                            break;
                        }
                    }
                }
                // When polygons 2 and 5 of a tile share an edge, it is drawn at p = 2 and skipped
                // at p = 5, where the neighbour index 2 is smaller. Edges across a tile side come
                // from both tiles.
                auto& list = border ? out.borders : out.edges;
                // Internal edges are shared by two polygons; emit them once.
                if (!border && !(poly.neis[j] & DT_EXT_LINK) && poly.neis[j] - 1 < p) continue;
                list.push_back(V(a));
                list.push_back(V(b));
            }
        }
    }
}

int NavWorld::polygonCount() const {
    int n = 0;
    const dtNavMesh* mesh = _impl->mesh;
    for (int i = 0; i < mesh->getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh->getTile(i);
        // The mesh has a fixed number of tile slots, and an empty one has no header.
        if (tile && tile->header) n += tile->header->polyCount;
    }
    return n;
}

// Counts finished mesh tiles, one for each layer, so a column with two floors on top of each other
// counts twice.
int NavWorld::tileCount() const {
    int n = 0;
    const dtNavMesh* mesh = _impl->mesh;
    for (int i = 0; i < mesh->getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh->getTile(i);
        if (tile && tile->header) n++;
    }
    return n;
}

}  // namespace bw
