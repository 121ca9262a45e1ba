// The static light bake: cells, a triangle tree of the zone, rays per vertex, the cache.
#include "engine/zone/LightBake.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/base/Log.h"
#include "engine/render/RenderDevice.h"

namespace bw {

namespace {

// Bumped whenever the bake's output for the same input changes, so old cache files are not read.
constexpr uint32_t kBakeVersion = 1;
// Written and read as a native-order integer, so a file from a machine with the other byte order
// fails the check in ReadCache and is baked again.
constexpr uint32_t kCacheMagic = 0x4b414c42;  // "BLAK"
// BakeVertex divides by 1 + kWrap, so an open vertex facing the lamp still gets full light. One
// turned away keeps at most 0.35 / 1.35, about 26 percent.
constexpr float kWrap = 0.35f;  // the share of a lamp's light that stands for its bounce around the room
constexpr float kRoomOffset = 0.25f;  // metres in front of a surface where the bounce is looked for

void Warn(const std::string& m) { Debug::Write(LogLevel::Warning, {}, m); }

// ---- the triangle tree ------------------------------------------------------------------------

struct Tri {
    // One corner and the two edges leaving it, the form the ray test in Trace needs, so no edge is
    // worked out again per ray.
    Vector3 a, e1, e2;
};

// A count of zero marks an inner node. Its two children sit side by side in the node array, so one
// index finds both.
struct Node {
    Vector3 lo, hi;
    uint32_t first = 0, count = 0;  // a leaf's triangles; an inner node's children are `first` and `first + 1`
};

// A bounding box tree split at the median. It is built whole in the constructor and only read
// afterwards, which lets the bake threads share one tree without a lock.
class Tree {
public:
    explicit Tree(std::vector<Tri> tris) : _tris(std::move(tris)) {
        _order.resize(_tris.size());
        for (uint32_t i = 0; i < _order.size(); ++i) _order[i] = i;
        _centres.reserve(_tris.size());
        for (const Tri& t : _tris) _centres.push_back(t.a + (t.e1 + t.e2) * (1.0f / 3.0f));
        _nodes.reserve(_tris.size() * 2 + 1);
        _nodes.push_back({});
        // Split sorts only the indices in _order, and leaves hold ranges of that order. The
        // triangles are then copied into the same order, so Trace can index _tris directly with a
        // leaf's range.
        if (!_tris.empty()) Split(0, 0, uint32_t(_tris.size()), 0);
        std::vector<Tri> sorted;
        sorted.reserve(_tris.size());
        for (uint32_t i : _order) sorted.push_back(_tris[i]);
        _tris = std::move(sorted);
    }

    // The nearest hit closer than `tmax` along the unit direction `d`, or `tmax`.
    float Nearest(const Vector3& o, const Vector3& d, float tmax) const { return Trace(o, d, tmax, false); }
    // Stops at the first hit found, near or far, because any hit short of `tmax` is enough for a
    // shadow.
    bool Blocked(const Vector3& o, const Vector3& d, float tmax) const { return Trace(o, d, tmax, true) < tmax; }

private:
    // Bounds the triangles in [begin, end), then makes a leaf or halves the range and recurses.
    // Nodes are reached by index throughout, since push_back may move the array and would leave a
    // held reference dangling.
    void Split(uint32_t node, uint32_t begin, uint32_t end, int depth) {
        // The boxes start inside out, so the first point sets both corners.
        Vector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f), clo = lo, chi = hi;
        for (uint32_t i = begin; i < end; ++i) {
            const Tri& t = _tris[_order[i]];
            for (const Vector3& p : {t.a, t.a + t.e1, t.a + t.e2}) {
                lo = Vector3::Min(lo, p);
                hi = Vector3::Max(hi, p);
            }
            clo = Vector3::Min(clo, _centres[_order[i]]);
            chi = Vector3::Max(chi, _centres[_order[i]]);
        }
        // An axis-aligned wall has a box with no thickness. The padding keeps rounding in HitBox
        // from letting a ray slip past it.
        const float pad = 1e-4f;
        _nodes[node].lo = lo - Vector3(pad, pad, pad);
        _nodes[node].hi = hi + Vector3(pad, pad, pad);
        // Halving a million triangles reaches leaves of four in about 18 levels, so the depth
        // limit is only a backstop. It also bounds the stack that Trace needs.
        if (end - begin <= 4 || depth > 40) {
            _nodes[node].first = begin;
            _nodes[node].count = end - begin;
            return;
        }
        Vector3 ext = chi - clo;
        // Splits along the axis where the centres spread widest, not the boxes, since the centres
        // are what gets sorted. Equal spreads prefer x, then y.
        int axis = ext.x >= ext.y && ext.x >= ext.z ? 0 : (ext.y >= ext.z ? 1 : 2);
        // With more than four triangles in the range neither half can be empty: five split into
        // two and three.
        uint32_t mid = begin + (end - begin) / 2;
        // Ties broken by the triangle's index, so the tree (and with it nothing at all) depends on the sort.
        std::nth_element(_order.begin() + begin, _order.begin() + mid, _order.begin() + end, [&](uint32_t a, uint32_t b) {
            float ca = _centres[a][axis], cb = _centres[b][axis];
            return ca < cb || (ca == cb && a < b);
        });
        // Both children are added before either is split. The recursion appends nodes of its own,
        // and would otherwise come between the pair and break the `first + 1` rule.
        uint32_t left = uint32_t(_nodes.size());
        _nodes.push_back({});
        _nodes.push_back({});
        _nodes[node].first = left;
        _nodes[node].count = 0;
        Split(left, begin, mid, depth + 1);
        Split(left + 1, mid, end, depth + 1);
    }

    // Clips the ray against the three pairs of planes and keeps the overlap [t0, t1]. Starting at
    // 0 rejects boxes behind the origin, and ending at `tmax` rejects those beyond the best hit. A
    // box from 2 to 4 metres ahead fails when the best hit is at 1.5, as t0 becomes 2 and t1 stays
    // 1.5.
    static bool HitBox(const Node& n, const Vector3& o, const Vector3& inv, float tmax) {
        float t0 = 0, t1 = tmax;
        for (int a = 0; a < 3; ++a) {
            float ta = (n.lo[a] - o[a]) * inv[a], tb = (n.hi[a] - o[a]) * inv[a];
            // A ray running in the negative direction enters through the high plane, so the two
            // distances come out reversed.
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            if (t0 > t1) return false;
        }
        return true;
    }

    float Trace(const Vector3& o, const Vector3& d, float tmax, bool any) const {
        // An empty tree still has a root, and its zero count would read as an inner node with
        // children that do not exist.
        if (_tris.empty()) return tmax;
        Vector3 inv(1.0f / (std::abs(d.x) > 1e-12f ? d.x : 1e-12f), 1.0f / (std::abs(d.y) > 1e-12f ? d.y : 1e-12f),
                    1.0f / (std::abs(d.z) > 1e-12f ? d.z : 1e-12f));
        // Each level taken leaves at most one sibling waiting, so a tree some 41 levels deep needs
        // far fewer than 96 entries.
        uint32_t stack[96];
        int sp = 0;
        stack[sp++] = 0;
        float best = tmax;
        while (sp > 0) {
            const Node& n = _nodes[stack[--sp]];
            // The box is tested when the node is popped, not when it is pushed, so a hit found in
            // the meantime can rule it out.
            if (!HitBox(n, o, inv, best)) continue;
            if (n.count == 0) {
                if (sp + 2 > 96) continue;  // deeper than any tree this builds
                stack[sp++] = n.first;
                stack[sp++] = n.first + 1;
                continue;
            }
            for (uint32_t i = n.first; i < n.first + n.count; ++i) {
                // Both faces count: a wall blocks light from either side.
                const Tri& t = _tris[i];
                // The Möller-Trumbore test: `u` and `v` are the hit's weights along e1 and e2, and
                // the hit is inside while both are at least 0 and their sum is at most 1.
                Vector3 p = Vector3::Cross(d, t.e2);
                float det = Vector3::Dot(t.e1, p);
                // The ray runs parallel to the triangle, or the triangle has no area. Either way
                // the division below would have no meaning.
                if (std::abs(det) < 1e-12f) continue;
                float inv_det = 1.0f / det;
                Vector3 s = o - t.a;
                float u = Vector3::Dot(s, p) * inv_det;
                if (u < 0 || u > 1) continue;
                Vector3 q = Vector3::Cross(s, t.e1);
                float v = Vector3::Dot(d, q) * inv_det;
                if (v < 0 || u + v > 1) continue;
                float tt = Vector3::Dot(t.e2, q) * inv_det;
                // The lower limit drops hits at the origin itself. The upper one shrinks with each
                // hit, so `best` ends as the nearest.
                if (tt > 1e-5f && tt < best) {
                    best = tt;
                    if (any) return best;
                }
            }
        }
        return best;
    }

    std::vector<Tri> _tris;
    std::vector<uint32_t> _order;
    std::vector<Vector3> _centres;
    std::vector<Node> _nodes;
};

// ---- cells ------------------------------------------------------------------------------------

// Cut parameters in [0, 1] along `edge` from `o`: the ends, and wherever the edge crosses a multiple of
// `cell` on the world axis it runs along most.
void Cuts(const Vector3& o, const Vector3& edge, float cell, std::vector<float>& out) {
    out.clear();
    out.push_back(0);
    int axis = std::abs(edge.x) >= std::abs(edge.y) && std::abs(edge.x) >= std::abs(edge.z) ? 0 : (std::abs(edge.y) >= std::abs(edge.z) ? 1 : 2);
    float a0 = o[axis], a1 = o[axis] + edge[axis];
    float lo = std::min(a0, a1), hi = std::max(a0, a1), len = hi - lo;
    // An edge with almost no length would divide by zero below, and one of 4096 cells or more
    // would flood the surface with vertices. Both get only their two ends.
    if (len > 1e-6f && len / cell < 4096) {
        // Grid lines within a twentieth of a cell of either end are left out, so no sliver cells
        // appear there.
        const float eps = cell * 0.05f;
        // With cell 0.5, an edge from 0.3 to 1.7 is cut at 0.5, 1.0 and 1.5, which become the
        // parameters 0.143, 0.5 and 0.857.
        for (float k = std::ceil((lo + eps) / cell); k * cell < hi - eps; k += 1)
            out.push_back((k * cell - a0) / (a1 - a0));
        // An edge that runs towards lower coordinates yields its cuts in falling order. The grid
        // needs them rising, and the leading 0 is already in place.
        std::sort(out.begin() + 1, out.end());
    }
    out.push_back(1);
}

// The builder's quads (four vertices o, o+u, o+v, o+u+v, triangles b, b+2, b+1 and b+1, b+2, b+3) cut
// into cells; its lone triangles kept as they are.
void Retessellate(BuiltSurface& s, float cell) {
    // Built beside the original, which is read until the end. The new surface starts with no light
    // values; BakeStaticLight sizes and fills them afterwards.
    BuiltSurface out;
    out.key = s.key;
    out.material = s.material;
    std::vector<float> cu, cv;
    const auto& tr = s.triangles;
    // Each corner of a lone triangle gets its own copy of the vertex, even where the source shared
    // it.
    auto copyVertex = [&](uint32_t i) {
        out.vertices.push_back(s.vertices[i]);
        out.normals.push_back(s.normals[i]);
        out.uv.push_back(s.uv[i]);
        out.colors.push_back(s.colors[i]);
        return uint32_t(out.vertices.size() - 1);
    };
    for (size_t i = 0; i + 2 < tr.size();) {
        uint32_t b = tr[i];
        // A quad is recognised by its six indices alone. The fourth corner's position is not read:
        // the grid puts it at o + u + v, so the quad has to be a parallelogram.
        bool quad = i + 5 < tr.size() && tr[i + 1] == b + 2 && tr[i + 2] == b + 1 && tr[i + 3] == b + 1 &&
                    tr[i + 4] == b + 2 && tr[i + 5] == b + 3 && b + 3 < s.vertices.size();
        if (!quad) {
            for (int k = 0; k < 3; ++k) out.triangles.push_back(copyVertex(tr[i + k]));
            i += 3;
            continue;
        }
        Vector3 o = s.vertices[b], u = s.vertices[b + 1] - o, v = s.vertices[b + 2] - o;
        Vector2 t0 = s.uv[b], tu = s.uv[b + 1] - t0, tv = s.uv[b + 2] - t0;
        Cuts(o, u, cell, cu);
        Cuts(o, v, cell, cv);
        uint32_t base = uint32_t(out.vertices.size());
        for (float fv : cv)
            for (float fu : cu) {
                // Position and texture coordinates use the same two parameters, so the texture
                // does not shift. Normal and colour come from corner `b` for the whole grid.
                out.vertices.push_back(o + u * fu + v * fv);
                out.normals.push_back(s.normals[b]);
                out.uv.push_back(t0 + tu * fu + tv * fv);
                out.colors.push_back(s.colors[b]);
            }
        uint32_t nu = uint32_t(cu.size());
        for (uint32_t j = 0; j + 1 < cv.size(); ++j)
            for (uint32_t k = 0; k + 1 < nu; ++k) {
                // Vertices lie row by row, `nu` to a row. With four cuts along u and three along v
                // there are 12 vertices, and the cell at j = 1, k = 2 uses base + 6, 7, 10 and 11.
                uint32_t c00 = base + j * nu + k, c10 = c00 + 1, c01 = c00 + nu, c11 = c01 + 1;
                // The same corner order as the source quad, so the triangles keep facing the same
                // way.
                out.triangles.insert(out.triangles.end(), {c00, c01, c10, c10, c01, c11});
            }
        i += 6;
    }
    s = std::move(out);
}

// ---- rays -------------------------------------------------------------------------------------

uint32_t Hash32(uint32_t x) {
    // Each step can be undone, so different inputs never give the same result, while nearby inputs
    // end up far apart.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Points spread evenly over a disc by the golden angle, then lifted onto the hemisphere. That
// makes directions near the normal more frequent in proportion to their cosine, so BakeVertex can
// take a plain average. With 24 rays the first has z near 0.99 and the last near 0.14.
struct Fan {
    std::vector<Vector3> dirs;  // cosine-weighted over the hemisphere around +z, stratified
    explicit Fan(int n) {
        const float golden = 2.39996323f;
        for (int i = 0; i < n; ++i) {
            float r = std::sqrt((i + 0.5f) / float(n));
            float phi = golden * float(i);
            dirs.push_back(Vector3(r * std::cos(phi), r * std::sin(phi), std::sqrt(std::max(0.0f, 1 - r * r))));
        }
    }
};

struct LampL {
    Vector3 pos;
    Vector3 color;  // linear, times intensity
    float invR2;
};

// Returns the lamps' light in xyz and 1 + occlusion factor in w. It reads only shared constant
// data and writes nothing but the caller's ray counter, so threads can run it side by side.
Vector4 BakeVertex(const Tree& tree, const Fan& fan, const std::vector<LampL>& lamps, const LightBakeSettings& st,
                   const Vector3& p, const Vector3& nIn, int64_t& rays) {
    // A normal of zero length cannot be normalised and counts as pointing up.
    Vector3 n = nIn.sqrMagnitude() > 1e-12f ? nIn.normalized() : Vector3::up();
    // A basis around the normal, turned by a hash of the position so neighbouring vertices sample
    // between each other's rays (the interpolation then smooths the pattern away).
    Vector3 t = std::abs(n.y) < 0.9f ? Vector3::Cross(Vector3::up(), n).normalized() : Vector3::Cross(Vector3::right(), n).normalized();
    Vector3 bt = Vector3::Cross(n, t);
    // The low 16 bits of the hash become a share of a full turn: 0x4000 gives a quarter. Only the
    // position goes in, so vertices at the same place get the same turn.
    float turn = float(Hash32(Bits(p.x) * 73856093u ^ Bits(p.y) * 19349663u ^ Bits(p.z) * 83492791u) & 0xffff) / 65536.0f * 6.2831853f;
    float c = std::cos(turn), s = std::sin(turn);
    Vector3 t2 = t * c + bt * s, b2 = bt * c - t * s;
    // Lifted a millimetre off the surface, so rays do not hit the triangle they start on.
    Vector3 origin = p + n * 1e-3f;
    float occluded = 0;
    for (const Vector3& d : fan.dirs) {
        Vector3 w = t2 * d.x + b2 * d.y + n * d.z;
        float hit = tree.Nearest(origin, w, st.occlusionDistance);
        // A miss returns the full distance and adds nothing. With a reach of 1.2 metres, a hit at
        // 0.3 adds 0.75, so near geometry darkens more than far.
        occluded += 1 - hit / st.occlusionDistance;
    }
    rays += int64_t(fan.dirs.size());
    float ao = fan.dirs.empty() ? 1.0f : std::clamp(1 - occluded / float(fan.dirs.size()), 0.0f, 1.0f);

    Vector3 light = Vector3::zero();
    Vector3 room = p + n * kRoomOffset;
    for (const LampL& l : lamps) {
        Vector3 tl = l.pos - p;
        float d2 = std::max(tl.sqrMagnitude(), 1e-6f);
        // Fades the light to exactly zero at the lamp's range. For a range of 4 and a distance of
        // 2 the window is 1 - 4/16 = 0.75, and the falloff 0.5625 / 5 = 0.1125. Lamps out of range
        // are skipped before any ray is cast.
        float window = std::clamp(1 - d2 * l.invR2, 0.0f, 1.0f);
        if (window <= 0) continue;
        float falloff = window * window / (1 + d2);
        float dist = std::sqrt(d2);
        Vector3 dir = tl / dist;
        float ndl = Vector3::Dot(n, dir);
        float direct = 0;
        if (ndl > 0) {
            ++rays;
            // The ray ends a millimetre short, so geometry right at the lamp does not shadow it.
            if (!tree.Blocked(origin, dir, dist - 1e-3f)) direct = ndl;
        }
        // The bounce: seen from the air in front of the surface, so a wall between two rooms stops it.
        Vector3 tr = l.pos - room;
        float rd = tr.magnitude();
        float bounce = 0;
        ++rays;
        // A lamp almost at the room point counts as visible, because the direction could not be
        // normalised. The bounce is scaled by the occlusion and not by the angle, so surfaces
        // facing away receive it too.
        if (rd < 1e-4f || !tree.Blocked(room, tr / rd, rd - 1e-3f)) bounce = ao;
        float k = falloff * (direct + kWrap * bounce) / (1 + kWrap);
        light += l.color * k;
    }
    // A baked vertex has w between 1 and 2, which sets it apart from the all-zero value used where
    // nothing was baked.
    return Vector4(light.x, light.y, light.z, 1 + ao);
}

// ---- hashing and bytes ------------------------------------------------------------------------

struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n) {
        auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T>
    void Vec(const std::vector<T>& v) {
        uint64_t n = v.size();
        Bytes(&n, sizeof n);
        if (!v.empty()) Bytes(v.data(), v.size() * sizeof(T));
    }
    void Str(const std::string& s) {
        uint64_t n = s.size();
        Bytes(&n, sizeof n);
        Bytes(s.data(), s.size());
    }
};

// Covers what changes the baked bytes. The thread count and the cache folder are left out because
// they do not. Anything new that BakeVertex or Retessellate reads has to be added here, or old
// cache files would be taken for current ones.
uint64_t InputHash(const BuiltZone& z, const LightBakeSettings& st) {
    Hasher h;
    h.Bytes(&kBakeVersion, sizeof kBakeVersion);
    h.Bytes(&st.cell, sizeof st.cell);
    h.Bytes(&st.occlusionRays, sizeof st.occlusionRays);
    h.Bytes(&st.occlusionDistance, sizeof st.occlusionDistance);
    for (const BuiltSurface& s : z.surfaces) {
        h.Str(s.key);
        h.Vec(s.vertices);
        h.Vec(s.normals);
        h.Vec(s.uv);
        h.Vec(s.colors);
        h.Vec(s.triangles);
    }
    for (const ZoneLamp& l : z.lamps) {
        h.Bytes(&l.position, sizeof l.position);
        h.Bytes(&l.color, sizeof l.color);
        h.Bytes(&l.range, sizeof l.range);
        h.Bytes(&l.intensity, sizeof l.intensity);
    }
    return h.h;
}

// Appends the raw elements without a count; the reader has to know it already.
template <class T>
void Put(std::vector<uint8_t>& out, const std::vector<T>& v) {
    size_t at = out.size();
    out.resize(at + v.size() * sizeof(T));
    if (!v.empty()) std::memcpy(out.data() + at, v.data(), v.size() * sizeof(T));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}

template <class T>
bool Take(const uint8_t*& p, const uint8_t* end, size_t n, std::vector<T>& v) {
    // Dividing the space left, instead of multiplying `n`, keeps a huge count in a broken file
    // from overflowing and passing the check.
    if (size_t(end - p) / sizeof(T) < n) return false;
    v.resize(n);
    if (n) std::memcpy(v.data(), p, n * sizeof(T));
    p += n * sizeof(T);
    return true;
}
bool TakeU32(const uint8_t*& p, const uint8_t* end, uint32_t& v) {
    if (end - p < 4) return false;
    std::memcpy(&v, p, 4);
    p += 4;
    return true;
}

std::string CachePath(const std::string& dir, uint64_t hash) {
    char name[40];
    std::snprintf(name, sizeof name, "%016llx.lightbake", static_cast<unsigned long long>(hash));
    return dir + "/" + name;
}

// A missing file is an ordinary miss and stays silent; one that fails a check is logged. The zone
// is replaced only after everything has passed, so a failure leaves it ready for a fresh bake.
bool ReadCache(const std::string& path, uint64_t hash, BuiltZone& z) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    const uint8_t* p = data.data();
    const uint8_t* end = p + data.size();
    uint32_t magic = 0, version = 0, count = 0;
    uint64_t stored = 0;
    // Starts from a copy because the file holds no keys or materials; those stay as the zone has
    // them.
    std::vector<BuiltSurface> surfaces = z.surfaces;
    bool ok = TakeU32(p, end, magic) && TakeU32(p, end, version) && size_t(end - p) >= 8;
    if (ok) {
        std::memcpy(&stored, p, 8);
        p += 8;
    }
    ok = ok && magic == kCacheMagic && version == kBakeVersion && stored == hash && TakeU32(p, end, count) &&
         count == surfaces.size();
    for (size_t i = 0; ok && i < surfaces.size(); ++i) {
        BuiltSurface& s = surfaces[i];
        uint32_t nv = 0, ni = 0;
        ok = TakeU32(p, end, nv) && TakeU32(p, end, ni) && Take(p, end, nv, s.vertices) && Take(p, end, nv, s.normals) &&
             Take(p, end, nv, s.uv) && Take(p, end, nv, s.colors) && Take(p, end, nv, s.light) &&
             Take(p, end, ni, s.triangles);
        // An index past the vertices would make later readers run off the arrays, so it rejects
        // the file.
        for (size_t k = 0; ok && k < s.triangles.size(); ++k) ok = s.triangles[k] < nv;
    }
    // Bytes left over mean the layout is not the one expected.
    ok = ok && p == end;
    if (!ok) {
        Warn("light bake cache file " + path + " is damaged; baking again");
        return false;
    }
    z.surfaces = std::move(surfaces);
    return true;
}

void WriteCache(const std::string& path, uint64_t hash, const BuiltZone& z) {
    std::vector<uint8_t> out;
    PutU32(out, kCacheMagic);
    PutU32(out, kBakeVersion);
    uint8_t hb[8];
    std::memcpy(hb, &hash, 8);
    out.insert(out.end(), hb, hb + 8);
    std::vector<uint8_t> body = BakedSurfaceBytes(z);
    out.insert(out.end(), body.begin(), body.end());
    // The file is written under a name made from the thread's id and renamed when complete, so a
    // reader does not find it half written under its final name.
    std::string tmp = path + ".tmp" + std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id()));
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return;  // an unwritable cache only costs the next load a bake
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Buffered data may fail to reach the disk only at the close, so its result counts as well.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) std::remove(tmp.c_str());
}

}  // namespace

// The order of the fields has to match the reads in ReadCache; when it changes, kBakeVersion has
// to change too.
std::vector<uint8_t> BakedSurfaceBytes(const BuiltZone& z) {
    std::vector<uint8_t> out;
    PutU32(out, uint32_t(z.surfaces.size()));
    for (const BuiltSurface& s : z.surfaces) {
        PutU32(out, uint32_t(s.vertices.size()));
        PutU32(out, uint32_t(s.triangles.size()));
        Put(out, s.vertices);
        Put(out, s.normals);
        Put(out, s.uv);
        Put(out, s.colors);
        std::vector<Vector4> light = s.light;
        // A surface that was never baked has no light values. Filling up with zeros keeps every
        // array at the vertex count the reader expects.
        light.resize(s.vertices.size(), Vector4(0, 0, 0, 0));
        Put(out, light);
        Put(out, s.triangles);
    }
    return out;
}

bool BakeStaticLight(BuiltZone& zone, const LightBakeSettings& settingsIn, LightBakeStats* stats) {
    LightBakeSettings st = settingsIn;
    // Limits are applied before hashing, so a cell of 0.01 and one of 0.05 share one cache file.
    st.cell = std::clamp(st.cell, 0.05f, 100.0f);
    st.occlusionRays = std::clamp(st.occlusionRays, 0, 1024);
    st.occlusionDistance = std::max(st.occlusionDistance, 0.01f);
    LightBakeStats local;
    LightBakeStats& out = stats ? *stats : local;
    out = {};
    size_t any = 0;
    for (const BuiltSurface& s : zone.surfaces) {
        // All surfaces are checked before anything is changed, as the later steps index these
        // arrays without tests of their own.
        if (s.normals.size() != s.vertices.size() || s.uv.size() != s.vertices.size() || s.colors.size() != s.vertices.size())
            return false;
        for (uint32_t i : s.triangles)
            if (i >= s.vertices.size()) return false;
        any += s.triangles.size();
    }
    if (any == 0) return false;

    // Taken before the surfaces are cut, since the key describes the input and not the result.
    const uint64_t hash = InputHash(zone, st);
    std::string path = st.cacheDir.empty() ? std::string() : CachePath(st.cacheDir, hash);
    if (!path.empty() && ReadCache(path, hash, zone)) {
        out.fromCache = true;
        for (const BuiltSurface& s : zone.surfaces) out.vertices += int(s.vertices.size());
        return true;
    }

    // The occluders: every triangle the zone is made of, before the cells (they are the same planes).
    std::vector<Tri> tris;
    for (const BuiltSurface& s : zone.surfaces)
        for (size_t i = 0; i + 2 < s.triangles.size(); i += 3) {
            const Vector3& a = s.vertices[s.triangles[i]];
            tris.push_back({a, s.vertices[s.triangles[i + 1]] - a, s.vertices[s.triangles[i + 2]] - a});
        }
    Tree tree(std::move(tris));
    Fan fan(st.occlusionRays);
    std::vector<LampL> lamps;
    for (const ZoneLamp& l : zone.lamps) {
        // Written as a negated comparison so that NaN is dropped too. It also keeps the division
        // by the squared range away from zero.
        if (!(l.range > 0) || !(l.intensity > 0)) continue;
        Color c = RenderDevice::Linear(l.color);
        lamps.push_back({l.position, Vector3(c.r, c.g, c.b) * l.intensity, 1.0f / (l.range * l.range)});
    }

    for (BuiltSurface& s : zone.surfaces) Retessellate(s, st.cell);
    struct Item {
        BuiltSurface* s;
        size_t begin, end;
    };
    // The items point into zone.surfaces, which must not grow or shrink until the threads are
    // done. A surface of 600 vertices gives the ranges 0-256, 256-512 and 512-600.
    std::vector<Item> items;
    constexpr size_t kChunk = 256;
    for (BuiltSurface& s : zone.surfaces) {
        s.light.assign(s.vertices.size(), Vector4(0, 0, 0, 0));
        for (size_t b = 0; b < s.vertices.size(); b += kChunk) items.push_back({&s, b, std::min(b + kChunk, s.vertices.size())});
        out.vertices += int(s.vertices.size());
    }
    // The reported core count may be 0 when unknown, which becomes one thread.
    int threads = st.threads > 0 ? st.threads : int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    threads = std::clamp(threads, 1, 64);
    std::atomic<size_t> next{0};
    std::atomic<int64_t> rays{0};
    // The shared counter hands each chunk to exactly one thread, so no two write the same light
    // value. Rays are counted locally and added once at the end, to keep threads from contending
    // for the total.
    auto work = [&] {
        int64_t mine = 0;
        for (size_t k; (k = next.fetch_add(1)) < items.size();) {
            Item& it = items[k];
            for (size_t i = it.begin; i < it.end; ++i)
                it.s->light[i] = BakeVertex(tree, fan, lamps, st, it.s->vertices[i], it.s->normals[i], mine);
        }
        rays += mine;
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works as well; a count of one creates no threads.
    for (int i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    // The workers refer to local variables of this function, and both the ray total and the cache
    // file need their finished results.
    for (auto& t : pool) t.join();
    out.rays = rays.load();
    if (!path.empty()) WriteCache(path, hash, zone);
    return true;
}

std::string DefaultLightCacheDir() {
    namespace fs = std::filesystem;
    fs::path base;
    // Empty or relative values are passed over, so the cache does not end up somewhere under the
    // current folder.
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x && fs::path(x).is_absolute()) base = x;
    else if (const char* h = std::getenv("HOME"); h && *h && fs::path(h).is_absolute()) base = fs::path(h) / ".cache";
    else return {};
    fs::path dir = base / "brasswick" / "light";
    std::error_code ec;
    // The form with an error code does not throw, and a folder that already exists is no error.
    fs::create_directories(dir, ec);
    if (ec) {
        Warn("light bake cache folder " + dir.string() + " cannot be created: " + ec.message());
        return {};
    }
    return dir.string();
}

// The folder is looked up once, here, and the baker keeps its own copy of the settings. An empty
// folder name just turns caching off.
void InstallStaticLightBake() {
    LightBakeSettings st;
    st.cacheDir = DefaultLightCacheDir();
    SetStaticLightBaker([st](BuiltZone& z) { BakeStaticLight(z, st); });
}

}  // namespace bw
