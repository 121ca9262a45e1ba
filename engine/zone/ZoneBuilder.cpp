// The zone builder: rooms from their compact description into meshes, colliders and the zone volume.
#include "engine/zone/ZoneBuilder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "engine/core/JsonRead.h"
#include "engine/core/Resources.h"

namespace bw {

namespace {

constexpr float kSlab = 0.2f;  // thickness of floor, pit-side and ramp colliders under their surface
// Limits on a description (content/README.md): any coordinate or size within 100 km of the origin, at most
// this many pits in a room (its floor is cut into a grid between their edges) and steps in a flight.
constexpr double kMaxCoordinate = 100000;
constexpr int kMaxPits = 64;
constexpr int kMaxSteps = 256;

// A static local is built on first use, so another module may install its baker during static
// initialization without depending on link order. BakeZone and SetStaticLightBaker both take this
// lock before touching Baker().
std::mutex& BakerMutex() {
    static std::mutex m;
    return m;
}
// The slot for the installed baker, empty until SetStaticLightBaker fills it. Hold BakerMutex
// while reading or writing it, since a std::function cannot be copied in one thread while another
// assigns it.
StaticLightBaker& Baker() {
    static StaticLightBaker b;
    return b;
}

// One entry of "materials". `tile` is metres per texture repeat, x along u and y along v, and must
// stay positive because the uv code divides by it. `surface` means nothing until `used` is true.
struct Material {
    std::string key, path;
    Vector2 tile{1, 1};
    size_t surface = 0;  // index into BuiltZone::surfaces, made on first use
    bool used = false;
};

// The enumerators index kSideNames, and Direction returns the same numbers for "up", so the two
// lists must keep the same order. West and east are the low and high x sides, south and north the
// low and high z sides.
enum Side { West, East, South, North };
const char* const kSideNames[4] = {"west", "east", "south", "north"};

// A hole in a wall. Once read, `at` is a world coordinate along the wall, while `sill` and `top`
// are heights above the room's floor; `top` is not measured from the sill.
struct Opening {
    float at = 0, width = 1, sill = 0, top = 2.1f;
    bool threshold = true;  // a doorway's floor across the wall; off where the room beyond gives it
};

// Turns one description into surfaces, colliders and errors in `out`, which must outlive it.
// Reading and building happen in one pass: Room and its helpers append as they read. `_where`
// names the spot for error messages and `_room` prefixes collider names, so both must be set
// before the calls that use them.
class Builder {
public:
    Builder(const std::string& file, BuiltZone& out) : _file(file), _out(out) {}

    // Materials, default height and wall thickness have to be read before the rooms, because Room
    // resolves keys through Mat straight away. The volume comes last since it may be derived from
    // the bounds of what was built. After the check for an object, an error does not stop the
    // reading of later parts.
    void Run(const Json& d) {
        _where = "building";
        if (!d.is_object()) {
            Fail("the building is an object with \"materials\" and \"rooms\"");
            return;
        }
        Known(d, {"materials", "height", "wall", "rooms", "volume", "comment", "//"});
        _height = Num(d, "height", 3.0f);
        _wall = Num(d, "wall", 0.2f);
        if (auto m = d.find("materials"); m != d.end() && m->is_object()) {
            for (auto it = m->begin(); it != m->end(); ++it) {
                _where = "building/materials/" + it.key();
                Material mat;
                mat.key = it.key();
                // The counter is compared after the entry's typed reads: if it moved, a value had
                // the wrong type or range and the material is dropped. A plain Fail does not move
                // it, so a tile of zero is reported, replaced by 1 x 1, and the material kept.
                const size_t bad = _typeErrors;
                if (it->is_string()) {
                    mat.path = it->get<std::string>();
                } else if (it->is_object()) {
                    Known(*it, {"material", "tile", "comment"});
                    jsonread::String(*it, "material", mat.path, At());
                    mat.tile = Vec2(*it, "tile", Vector2(1, 1));
                    if (mat.tile.x <= 0 || mat.tile.y <= 0) {
                        Fail("'tile' must be positive metres per texture repeat");
                        mat.tile = Vector2(1, 1);
                    }
                } else {
                    Fail(jsonread::Expected("an asset path or {\"material\", \"tile\"}", *it));
                    continue;
                }
                if (_typeErrors != bad) continue;
                // The material is stored even without a path, so rooms that name its key do not
                // add a "no material" error each.
                if (mat.path.empty()) Fail("a material needs its asset path");
                _materials[mat.key] = mat;
                _materialOrder.push_back(mat.key);
            }
        } else {
            Fail("\"materials\" must map keys to material assets");
        }
        if (auto r = d.find("rooms"); r != d.end() && r->is_array()) {
            _where = "building";
            int i = 0;
            for (const Json& room : *r) Room(room, i++);
        } else {
            _where = "building";
            Fail("\"rooms\" must be an array");
        }
        // The bounds and the volume.
        if (_any) _out.bounds = Bounds::FromMinMax(_min, _max);
        _where = "building/volume";
        Vector3 grow(0, 0, 0);
        const Json* vol = jsonread::Object(d, "volume", At());
        // A volume with "min" is taken as an explicit box and the rooms' bounds are ignored.
        // Otherwise the bounds are widened by "grow".
        if (vol && vol->is_object() && vol->contains("min")) {
            Known(*vol, {"min", "max", "comment"});
            _out.volume = Bounds::FromMinMax(Vec3(*vol, "min", {}), Vec3(*vol, "max", {}));
        } else {
            if (vol) {
                Known(*vol, {"grow", "comment"});
                // "grow" is one number for the three axes or an [x, y, z] list. Bounds of 0 to 10
                // with a grow of 1 give a volume of -1 to 11, and a negative grow shrinks the box.
                if (const Json* g = jsonread::Member(*vol, "grow"); g && g->is_number()) {
                    float n = 0;
                    if (jsonread::Number(*g, n, At(), "grow", -kMaxCoordinate, kMaxCoordinate)) grow = Vector3(n, n, n);
                } else {
                    grow = Vec3(*vol, "grow", grow);
                }
            }
            _out.volume = Bounds::FromMinMax(_out.bounds.min() - grow, _out.bounds.max() + grow);
        }
    }

private:
    // ---- reading ----
    void Fail(const std::string& msg) { _out.errors.push_back({_file, _where, "", msg}); }
    // Reports each member not in `keys`, so a misspelt name shows up instead of silently falling
    // back to a default. It leaves _typeErrors alone: an unknown member does not cause its entry
    // to be left out. A new member has to be added to the list at its call too.
    void Known(const Json& j, std::initializer_list<const char*> keys) {
        if (!j.is_object()) return;
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool ok = false;
            for (const char* k : keys) ok = ok || it.key() == k;
            if (!ok) Fail("unknown member '" + it.key() + "'");
        }
    }
    // Typed reads report "file: object path: field: expected a number, got a string" through Fail.
    jsonread::Place At() {
        // The callback reads `_where` when a read fails, not when the Place is made, so set
        // `_where` before the read. Raising _typeErrors here is what lets callers drop the entry
        // afterwards. It captures `this`, so a Place must not outlive the builder.
        jsonread::Place p;
        p.report = [this](const std::string& m) {
            ++_typeErrors;
            Fail(m);
        };
        return p;
    }
    // A number member within the coordinate limits, or `def` (absent, or reported).
    float Num(const Json& j, const char* k, float def) {
        // The result is `def` both for an absent member and for a bad one. A caller that must tell
        // them apart compares _typeErrors before and after.
        float v = def;
        return jsonread::Number(j, k, v, At(), -kMaxCoordinate, kMaxCoordinate) ? v : def;
    }
    // [x, z] or [x, y, z]: an array of `n` numbers, or `def`.
    bool Numbers(const Json& j, const char* k, float* out, size_t n, const char* shape) {
        const Json* v = jsonread::Member(j, k);
        if (!v) return false;
        if (!v->is_array() || v->size() != n) {
            ++_typeErrors;
            Fail(std::string("'") + k + "' must be " + shape);
            return false;
        }
        // The numbers go into a scratch array first, so `out` is untouched when a later one fails.
        // It has three slots, so `n` must not exceed 3.
        float read[3] = {0, 0, 0};
        for (size_t i = 0; i < n; ++i)
            if (!jsonread::Number((*v)[i], read[i], At(), k, -kMaxCoordinate, kMaxCoordinate)) return false;
        std::copy(read, read + n, out);
        return true;
    }
    Vector2 Vec2(const Json& j, const char* k, Vector2 def) {
        float v[2];
        return Numbers(j, k, v, 2, "[x, z]") ? Vector2(v[0], v[1]) : def;
    }
    Vector3 Vec3(const Json& j, const char* k, Vector3 def) {
        float v[3];
        return Numbers(j, k, v, 3, "[x, y, z]") ? Vector3(v[0], v[1], v[2]) : def;
    }
    // A list member: its entries, or none (absent, or not a list: reported).
    const Json& List(const Json& j, const char* k) {
        // The shared empty array is static because the function returns a reference, which must
        // still be valid while the caller loops over it.
        static const Json kNone = Json::array();
        const Json* v = jsonread::Array(j, k, At());
        return v ? *v : kNone;
    }
    // An entry of a list must be an object; false (reported) when it is not.
    bool Entry(const Json& j) {
        // Failing here does not raise _typeErrors, so callers have to act on the false result
        // themselves.
        if (j.is_object()) return true;
        Fail(jsonread::Expected("an object", j));
        return false;
    }
    // A rectangle in x/z given as "min" and "max" (each [x, z]).
    bool Rect(const Json& j, Vector2& mn, Vector2& mx) {
        // The y of these vectors holds z. A corner that is absent or malformed comes back as the
        // default, and such a default can still pass the comparison below, which is why callers
        // also check _typeErrors. Equal edges are refused, so an accepted rectangle has a positive
        // area.
        mn = Vec2(j, "min", {});
        mx = Vec2(j, "max", {});
        if (!j.contains("min") || !j.contains("max") || mn.x >= mx.x || mn.y >= mx.y) {
            Fail("needs \"min\" [x, z] below \"max\" [x, z]");
            return false;
        }
        return true;
    }
    // Finds the material for member `k`, or for key `def` when the member is absent. An explicit
    // null, a wrong type or an unknown key gives nullptr, which Quad and Triangle take as "draw
    // nothing"; the colliders are still made, so the piece stays solid. The pointer refers into a
    // std::map, whose entries do not move when others are added.
    Material* Mat(const Json& j, const char* k, const std::string& def) {
        std::string key = def;
        if (auto it = j.find(k); it != j.end()) {
            if (it->is_null()) return nullptr;
            if (!it->is_string()) {
                Fail(std::string("'") + k + "' must be a material key");
                return nullptr;
            }
            key = it->get<std::string>();
        }
        auto m = _materials.find(key);
        if (m == _materials.end()) {
            Fail(std::string("'") + k + "': no material '" + key + "' in \"materials\"");
            return nullptr;
        }
        return &m->second;
    }
    // Reads "up" into a Side index. An absent member leaves the string empty, which matches no
    // side, so it is reported like a wrong name. Callers must drop the entry on -1.
    int Direction(const Json& j) {
        std::string up;
        jsonread::String(j, "up", up, At());
        for (int s = 0; s < 4; ++s)
            if (up == kSideNames[s]) return s;
        Fail("'up' must be west, east, south or north");
        return -1;
    }

    // ---- geometry ----
    BuiltSurface& Surface(Material& m) {
        // Faces of one material share one surface across the rooms, and a material that draws
        // nothing gets none. The material keeps an index, not a pointer, because adding a surface
        // can move the vector; do not hold the returned reference across a call for a different
        // material.
        if (!m.used) {
            m.used = true;
            m.surface = _out.surfaces.size();
            BuiltSurface s;
            s.key = m.key;
            s.material = m.path;
            _out.surfaces.push_back(std::move(s));
        }
        return _out.surfaces[m.surface];
    }
    void Grow(const Vector3& p) {
        // The first point sets both corners, so the start values of _min and _max do not stretch
        // the box towards a place where nothing was built.
        if (!_any) {
            _min = _max = p;
            _any = true;
        }
        _min = Vector3::Min(_min, p);
        _max = Vector3::Max(_max, p);
    }
    // One quad from corner `o` along the full edges `u` and `v`, facing `normal`; uv from world size:
    // `uAxis`/`vAxis` pick the world directions the texture runs along.
    void Quad(Material* m, Vector3 o, Vector3 u, Vector3 v, Vector3 normal, Vector3 uAxis, Vector3 vAxis) {
        // Edges are compared by squared length, so 1e-10 means an edge shorter than 0.01 mm. Such
        // a quad would have no usable area.
        if (!m || u.sqrMagnitude() < 1e-10f || v.sqrMagnitude() < 1e-10f) return;
        // Callers may pass the edges in either order. With u = (1,0,0) and v = (0,0,1), u x v is
        // (0,-1,0): for an upward normal the dot product is -1 and nothing changes, for a downward
        // one it is +1 and the edges swap.
        if (Vector3::Dot(Vector3::Cross(u, v), normal) > 0) std::swap(u, v);  // front faces: u x v = -normal
        BuiltSurface& s = Surface(*m);
        // Indices count within this surface, so the base must be taken before the corners are
        // added. The uv comes from world position, so neighbouring quads continue one pattern:
        // with a tile of 2, x = 5 gives u = 2.5.
        uint32_t b = uint32_t(s.vertices.size());
        const Vector3 corners[4] = {o, o + u, o + v, o + u + v};
        for (const Vector3& p : corners) {
            s.vertices.push_back(p);
            s.normals.push_back(normal);
            s.uv.push_back(Vector2(Vector3::Dot(p, uAxis) / m->tile.x, Vector3::Dot(p, vAxis) / m->tile.y));
            s.colors.push_back(Color::white());
            Grow(p);
        }
        // The two triangles share the diagonal between corners 1 and 2, and both wind so that the
        // cross product of their edges points along `normal`. Changing the corner order above
        // would turn one of them over.
        s.triangles.insert(s.triangles.end(), {b, b + 2, b + 1, b + 1, b + 2, b + 3});
    }
    // Does for three points what Quad does for four, and also accepts them in either winding.
    // There is no size check here, so callers should pass a triangle with real area.
    void Triangle(Material* m, Vector3 a, Vector3 b, Vector3 c, Vector3 normal, Vector3 uAxis, Vector3 vAxis) {
        if (!m) return;
        if (Vector3::Dot(Vector3::Cross(b - a, c - a), normal) < 0) std::swap(b, c);  // as Quad's b, b+2, b+1
        BuiltSurface& s = Surface(*m);
        uint32_t base = uint32_t(s.vertices.size());
        for (const Vector3& p : {a, b, c}) {
            s.vertices.push_back(p);
            s.normals.push_back(normal);
            s.uv.push_back(Vector2(Vector3::Dot(p, uAxis) / m->tile.x, Vector3::Dot(p, vAxis) / m->tile.y));
            s.colors.push_back(Color::white());
            Grow(p);
        }
        s.triangles.insert(s.triangles.end(), {base, base + 1, base + 2});
    }
    // The texture runs along world x and z whichever way the face looks, so floors and block tops
    // line up with each other. `up` sets the normal, and Quad then settles the winding.
    void HorizontalQuad(Material* m, float x0, float z0, float x1, float z1, float y, bool up) {
        Quad(m, Vector3(x0, y, z0), Vector3(x1 - x0, 0, 0), Vector3(0, 0, z1 - z0), Vector3(0, up ? 1.f : -1.f, 0),
             Vector3::right(), Vector3::forward());
    }
    // A vertical quad at x = const (facing ±x) or z = const (facing ±z) from a0..a1 along the other axis.
    void WallQuad(Material* m, bool alongZ, float fixed, float a0, float a1, float y0, float y1, float facing) {
        // Both cases run u along the wall and v up it, so wall textures stand upright and continue
        // over separate pieces. `facing` is +1 or -1 along the axis the wall stands across.
        if (alongZ)
            Quad(m, Vector3(fixed, y0, a0), Vector3(0, 0, a1 - a0), Vector3(0, y1 - y0, 0), Vector3(facing, 0, 0),
                 Vector3::forward(), Vector3::up());
        else
            Quad(m, Vector3(a0, y0, fixed), Vector3(a1 - a0, 0, 0), Vector3(0, y1 - y0, 0), Vector3(0, 0, facing),
                 Vector3::right(), Vector3::up());
    }
    // Adds an axis-aligned box, with `mn` below `mx` on each axis. Both corners grow the bounds,
    // so slabs count too: a room with its floor at 0 has bounds that reach down to -0.2. Ramp
    // makes its own collider because that one is rotated.
    void Collider(const std::string& piece, Vector3 mn, Vector3 mx) {
        BuiltCollider c;
        c.name = _room + "/" + piece;
        c.center = (mn + mx) * 0.5f;
        c.size = mx - mn;
        _out.colliders.push_back(c);
        Grow(mn);
        Grow(mx);
    }
    // A solid box from (x0, y0, z0) to (x1, y1, z1): its visible faces and its collider.
    void Block(Material* top, Material* sides, const std::string& piece, Vector3 mn, Vector3 mx, float floorY) {
        HorizontalQuad(top, mn.x, mn.z, mx.x, mx.z, mx.y, true);
        // The underside is drawn just for a box that hangs above the room's floor; on one standing
        // at floor level it could not be seen. The small tolerance absorbs rounding in the
        // heights.
        if (mn.y > floorY + 1e-4f) HorizontalQuad(sides, mn.x, mn.z, mx.x, mx.z, mn.y, false);
        WallQuad(sides, true, mn.x, mn.z, mx.z, mn.y, mx.y, -1);
        WallQuad(sides, true, mx.x, mn.z, mx.z, mn.y, mx.y, 1);
        WallQuad(sides, false, mn.z, mn.x, mx.x, mn.y, mx.y, -1);
        WallQuad(sides, false, mx.z, mn.x, mx.x, mn.y, mx.y, 1);
        Collider(piece, mn, mx);
    }

    // ---- rooms ----
    void Room(const Json& r, int index) {
        // The index gives the room a name for errors and colliders until "name" has been read, and
        // for good if there is none: the first room is then "room0".
        _room = "room" + std::to_string(index);
        _where = "building/rooms/" + _room;
        if (!r.is_object()) {
            Fail("a room is an object");
            return;
        }
        if (jsonread::String(r, "name", _room, At())) _where = "building/rooms/" + _room;
        Known(r, {"name", "min", "max", "floor", "height", "floorMaterial", "wallMaterial", "ceilingMaterial", "walls",
                  "pits", "blocks", "stairs", "ramps", "trim", "comment", "//"});
        Vector2 mn, mx;
        // Counted after the name is read, so a name of the wrong type is reported without losing
        // the room. A bad extent, floor or height drops the whole room, since its walls, floor and
        // contents depend on them.
        const size_t bad = _typeErrors;
        if (!Rect(r, mn, mx)) return;
        const float y = Num(r, "floor", 0), h = Num(r, "height", _height);
        if (_typeErrors != bad) return;
        Material* floorMat = Mat(r, "floorMaterial", "floor");
        Material* wallMat = Mat(r, "wallMaterial", "wall");
        // A null here leaves the room without a drawn ceiling. `contains` is tested first because
        // operator[] on a const Json requires the key to exist.
        Material* ceilMat = r.contains("ceilingMaterial") && r["ceilingMaterial"].is_null() ? nullptr
                                                                                             : Mat(r, "ceilingMaterial", "ceiling");
        // The sections below each overwrite `_where`, and build their paths from this copy so that
        // one section's path does not run on into the next.
        const std::string roomWhere = _where;

        // Pits cut the floor; the rest of the floor is the cells between their edges.
        struct Pit {
            // Corners are x/z in world coordinates, with z in y. `depth` is measured down from the
            // room's floor.
            Vector2 mn, mx;
            float depth;
        };
        std::vector<Pit> pits;
        {
            int i = 0;
            for (const Json& pj : List(r, "pits")) {
                _where = roomWhere + "/pits/" + std::to_string(i++);
                if (!Entry(pj)) continue;
                // The limit bounds the floor grid: 64 pits give at most 130 edges per axis, so 129
                // x 129 cells, each possibly a quad and a collider. Rejected pits do not count
                // towards it.
                if (pits.size() == size_t(kMaxPits)) {
                    Fail("a room has at most " + std::to_string(kMaxPits) + " pits");
                    break;
                }
                Known(pj, {"min", "max", "depth", "comment"});
                Pit pit;
                const size_t badPit = _typeErrors;
                if (!Rect(pj, pit.mn, pit.mx)) continue;
                pit.depth = Num(pj, "depth", 1);
                if (_typeErrors != badPit) continue;
                if (pit.mn.x < mn.x || pit.mn.y < mn.y || pit.mx.x > mx.x || pit.mx.y > mx.y) Fail("the pit leaves its room");
                if (pit.depth <= 0) Fail("'depth' must be positive");
                pits.push_back(pit);
            }
        }
        _where = roomWhere;
        std::vector<float> xs{mn.x, mx.x}, zs{mn.y, mx.y};
        for (const Pit& p : pits) {
            xs.insert(xs.end(), {p.mn.x, p.mx.x});
            zs.insert(zs.end(), {p.mn.y, p.mx.y});
        }
        // Sorts the edges and merges those closer than 1e-5, so pits that share an edge do not
        // leave sliver cells between them. std::unique compares neighbours, so the sort has to
        // come first. A room from 0 to 10 with a pit from 3 to 5 gives 0, 3, 5, 10: three columns.
        auto uniq = [](std::vector<float>& v) {
            std::sort(v.begin(), v.end());
            v.erase(std::unique(v.begin(), v.end(), [](float a, float b) { return std::abs(a - b) < 1e-5f; }), v.end());
        };
        uniq(xs);
        uniq(zs);
        for (size_t i = 0; i + 1 < xs.size(); ++i)
            for (size_t k = 0; k + 1 < zs.size(); ++k) {
                // Each pit edge is also a grid line, so a cell lies wholly inside or wholly
                // outside a pit and its centre decides for it. A 10 x 10 room with a pit from 3 to
                // 5 on both axes has nine cells; the one centred on (4, 4) is skipped and eight
                // become floor.
                float cx = (xs[i] + xs[i + 1]) * 0.5f, cz = (zs[k] + zs[k + 1]) * 0.5f;
                bool inPit = false;
                for (const Pit& p : pits) inPit = inPit || (cx > p.mn.x && cx < p.mx.x && cz > p.mn.y && cz < p.mx.y);
                if (inPit) continue;
                HorizontalQuad(floorMat, xs[i], zs[k], xs[i + 1], zs[k + 1], y, true);
                Collider("floor" + std::to_string(i) + "_" + std::to_string(k), Vector3(xs[i], y - kSlab, zs[k]),
                         Vector3(xs[i + 1], y, zs[k + 1]));
            }
        for (size_t i = 0; i < pits.size(); ++i) {
            const Pit& p = pits[i];
            // The pit's bottom, given its own quad and slab because the floor loop skipped these
            // cells. With the floor at 0 and a depth of 1.5 it lies at -1.5.
            float by = y - p.depth;
            std::string n = "pit" + std::to_string(i);
            HorizontalQuad(floorMat, p.mn.x, p.mn.y, p.mx.x, p.mx.y, by, true);
            Collider(n + "_bottom", Vector3(p.mn.x, by - kSlab, p.mn.y), Vector3(p.mx.x, by, p.mx.y));
            // Sides face into the pit; their colliders stand just outside it, under the floor.
            WallQuad(wallMat, true, p.mn.x, p.mn.y, p.mx.y, by, y, 1);
            WallQuad(wallMat, true, p.mx.x, p.mn.y, p.mx.y, by, y, -1);
            WallQuad(wallMat, false, p.mn.y, p.mn.x, p.mx.x, by, y, 1);
            WallQuad(wallMat, false, p.mx.y, p.mn.x, p.mx.x, by, y, -1);
            // The side colliders stop kSlab below the floor because the slabs of the surrounding
            // floor cells already fill that height. With the floor at 0 and a depth of 1, they run
            // from -1 to -0.2.
            Collider(n + "_west", Vector3(p.mn.x - kSlab, by, p.mn.y), Vector3(p.mn.x, y - kSlab, p.mx.y));
            Collider(n + "_east", Vector3(p.mx.x, by, p.mn.y), Vector3(p.mx.x + kSlab, y - kSlab, p.mx.y));
            Collider(n + "_south", Vector3(p.mn.x, by, p.mn.y - kSlab), Vector3(p.mx.x, y - kSlab, p.mn.y));
            Collider(n + "_north", Vector3(p.mn.x, by, p.mx.y), Vector3(p.mx.x, y - kSlab, p.mx.y + kSlab));
        }

        // One quad over the whole room, facing down. It is drawn without a collider, so nothing is
        // stopped at ceiling height by it.
        if (ceilMat) HorizontalQuad(ceilMat, mn.x, mn.y, mx.x, mx.y, y + h, false);

        // Trim along the foot of the walls.
        float trimH = 0, trimD = 0;
        // Stays null when the room has no "trim", and that null is what makes Wall leave the trim
        // out.
        Material* trimMat = nullptr;
        if (const Json* t = jsonread::Object(r, "trim", At())) {
            _where = roomWhere + "/trim";
            Known(*t, {"height", "depth", "material", "comment"});
            trimH = Num(*t, "height", 0.12f);
            trimD = Num(*t, "depth", 0.03f);
            trimMat = Mat(*t, "material", "trim");
        }

        const Json* walls = jsonread::Member(r, "walls");
        if (walls && !walls->is_object()) {
            Fail("'walls' maps west/east/south/north to a wall, or to \"none\"");
            // With no usable map the room gets four solid walls from its own defaults, the same as
            // when "walls" is absent.
            walls = nullptr;
        }
        if (walls) {
            _where = roomWhere + "/walls";
            Known(*walls, {"west", "east", "south", "north", "comment"});
        }
        for (int s = 0; s < 4; ++s) {
            _where = roomWhere + "/walls/" + kSideNames[s];
            const Json* w = walls ? jsonread::Member(*walls, kSideNames[s]) : nullptr;
            // The string "none" is the way to leave a side open. A side that is simply not
            // mentioned passes nullptr to Wall and is built solid.
            if (w && w->is_string() && w->get<std::string>() == "none") continue;
            Wall(Side(s), w, mn, mx, y, h, wallMat, floorMat, trimMat, trimH, trimD);
        }

        {
            int i = 0;
            for (const Json& bj : List(r, "blocks")) {
                _where = roomWhere + "/blocks/" + std::to_string(i);
                std::string n = "block" + std::to_string(i);
                // Raised before the checks, so a rejected entry still uses up its number and the
                // names and error paths match positions in the list. Stairs and ramps count the
                // same way.
                ++i;
                if (!Entry(bj)) continue;
                Known(bj, {"name", "min", "max", "top", "bottom", "material", "sideMaterial", "comment"});
                Vector2 bmn, bmx;
                const size_t badBlock = _typeErrors;
                jsonread::String(bj, "name", n, At());
                if (!Rect(bj, bmn, bmx)) continue;
                // Both are world heights, not heights above the floor; just the defaults follow
                // the floor. In a room whose floor is at 2, a block that gives neither runs from 2
                // to 2.5.
                float top = Num(bj, "top", y + 0.5f), bottom = Num(bj, "bottom", y);
                if (_typeErrors != badBlock) continue;
                if (top <= bottom) {
                    Fail("'top' must lie above 'bottom'");
                    continue;
                }
                // Without its own material a block takes the room's. The literal keys apply when
                // the room has none, so a room with a null floor material still gets block tops if
                // "floor" exists. Stairs and ramps follow the same rule.
                Material* tm = Mat(bj, "material", floorMat ? floorMat->key : "floor");
                Material* sm = Mat(bj, "sideMaterial", wallMat ? wallMat->key : "wall");
                Block(tm, sm, n, Vector3(bmn.x, bottom, bmn.y), Vector3(bmx.x, top, bmx.y), y);
            }
        }
        {
            int i = 0;
            for (const Json& sj : List(r, "stairs")) {
                _where = roomWhere + "/stairs/" + std::to_string(i);
                std::string n = "stairs" + std::to_string(i++);
                if (!Entry(sj)) continue;
                Known(sj, {"min", "max", "up", "rise", "steps", "material", "sideMaterial", "comment"});
                Vector2 smn, smx;
                const size_t badStairs = _typeErrors;
                if (!Rect(sj, smn, smx)) continue;
                int dir = Direction(sj);
                float rise = Num(sj, "rise", 1);
                // The default count keeps each step at or below 0.18 m: a rise of 1 gives 5.56,
                // rounded up to 6 steps of about 0.167 m. Clamping before the conversion keeps the
                // int in range, and the lower limit avoids a count of zero when the rise is not
                // positive, a case refused just below.
                int steps = int(std::clamp(std::ceil(double(rise) / 0.18), 1.0, double(kMaxSteps)));
                // A given count replaces the default. One that is not an integer from 1 to
                // kMaxSteps is reported and the flight left out, rather than built with the
                // default.
                if (jsonread::Member(sj, "steps") && !jsonread::Integer(sj, "steps", steps, At(), 1, kMaxSteps)) continue;
                if (dir < 0 || rise <= 0 || _typeErrors != badStairs) continue;
                // This reports the flight but still builds it. The default count can reach this
                // case when kMaxSteps caps it, that is for a rise above about 51.2 m; otherwise it
                // takes a "steps" value that is too small.
                if (rise / float(steps) > 0.2f + 1e-4f) Fail("steps higher than 0.2 m cannot be walked up");
                Material* tm = Mat(sj, "material", floorMat ? floorMat->key : "floor");
                Material* sm = Mat(sj, "sideMaterial", wallMat ? wallMat->key : "wall");
                for (int k = 0; k < steps; ++k) {
                    // Fractions of the footprint for step k, computed from k each time so that
                    // rounding does not add up over a long flight. With 4 steps, k = 1 covers 0.25
                    // to 0.5 and its top is at half the rise.
                    float f0 = float(k) / float(steps), f1 = float(k + 1) / float(steps);
                    Vector2 a = smn, b = smx;
                    // Step k covers slice k of the footprint, counted from the low end.
                    switch (dir) {
                        // "up" names the high end, so East and North count slices from the low
                        // coordinate, West and South from the high one. The axis not touched here
                        // keeps the full width.
                        case East: a.x = smn.x + (smx.x - smn.x) * f0; b.x = smn.x + (smx.x - smn.x) * f1; break;
                        case West: b.x = smx.x - (smx.x - smn.x) * f0; a.x = smx.x - (smx.x - smn.x) * f1; break;
                        case North: a.y = smn.y + (smx.y - smn.y) * f0; b.y = smn.y + (smx.y - smn.y) * f1; break;
                        case South: b.y = smx.y - (smx.y - smn.y) * f0; a.y = smx.y - (smx.y - smn.y) * f1; break;
                    }
                    // Each step is a box from the floor to its own top, so the flight is solid
                    // underneath and the last step ends exactly at the full rise.
                    Block(tm, sm, n + "_" + std::to_string(k), Vector3(a.x, y, a.y), Vector3(b.x, y + rise * f1, b.y), y);
                }
            }
        }
        {
            int i = 0;
            for (const Json& rj : List(r, "ramps")) {
                _where = roomWhere + "/ramps/" + std::to_string(i);
                std::string n = "ramp" + std::to_string(i++);
                if (!Entry(rj)) continue;
                Known(rj, {"min", "max", "up", "rise", "material", "sideMaterial", "comment"});
                Vector2 rmn, rmx;
                const size_t badRamp = _typeErrors;
                if (!Rect(rj, rmn, rmx)) continue;
                int dir = Direction(rj);
                float rise = Num(rj, "rise", 1);
                if (dir < 0 || rise <= 0 || _typeErrors != badRamp) continue;
                Ramp(n, dir, rmn, rmx, y, rise, Mat(rj, "material", floorMat ? floorMat->key : "floor"),
                     Mat(rj, "sideMaterial", wallMat ? wallMat->key : "wall"));
            }
        }
        _where = roomWhere;
    }

    // Builds one side of a room as a row of solid pieces between its openings, with sill and
    // lintel pieces at the openings. The wall stands outside the room's rectangle, so its
    // thickness takes nothing from the floor area.
    void Wall(Side s, const Json* w, Vector2 mn, Vector2 mx, float y, float h, Material* wallMat, Material* floorMat,
              Material* trimMat, float trimH, float trimD) {
        const float t = _wall;
        if (w && !w->is_object()) {
            Fail("a wall is an object (\"openings\", \"material\", \"height\") or \"none\"");
            return;
        }
        if (w) {
            Known(*w, {"openings", "material", "height", "comment"});
            if (w->contains("material")) wallMat = Mat(*w, "material", "wall");
            // The wall's own height replaces the room's, and openings are checked against the
            // replaced value. If it cannot be read the room's height stays and the wall is still
            // built.
            h = Num(*w, "height", h);
        }
        const bool alongZ = s == West || s == East;  // the wall runs along z
        // Along the wall: the interior span, widened over the corners on the west and east walls.
        float a0 = alongZ ? mn.y - t : mn.x, a1 = alongZ ? mx.y + t : mx.x;
        // Openings are measured from the room's inner corner, not from the widened end of the
        // wall. With the room starting at z = 0 and a thickness of 0.2, a west wall begins at
        // -0.2, yet "at": 1 still means z = 1.
        float interior0 = alongZ ? mn.y : mn.x;
        // Across: the wall stands outside the room.
        float c0, c1, inner, facing;
        // c0 to c1 is the thickness, `inner` the face on the room's side and `facing` the
        // direction into the room. For a room starting at x = 4 with a thickness of 0.2, the west
        // wall fills 3.8 to 4 and its inner face looks towards +x.
        switch (s) {
            case West: c0 = mn.x - t, c1 = mn.x, inner = mn.x, facing = 1; break;
            case East: c0 = mx.x, c1 = mx.x + t, inner = mx.x, facing = -1; break;
            case South: c0 = mn.y - t, c1 = mn.y, inner = mn.y, facing = 1; break;
            default: c0 = mx.y, c1 = mx.y + t, inner = mx.y, facing = -1; break;
        }
        std::vector<Opening> openings;
        if (w) {
            int i = 0;
            for (const Json& oj : List(*w, "openings")) {
                // The path is extended for this opening and must be put back on each way out, or
                // the next opening's path would be appended to this one.
                std::string saved = _where;
                _where += "/openings/" + std::to_string(i++);
                if (!Entry(oj)) {
                    _where = saved;
                    continue;
                }
                Known(oj, {"at", "width", "height", "sill", "threshold", "comment"});
                Opening o;
                const size_t badOpening = _typeErrors;
                o.at = interior0 + Num(oj, "at", 0);
                o.width = Num(oj, "width", 1);
                o.sill = Num(oj, "sill", 0);
                // "height" is the top edge above the floor. Without it a doorway ends at 2.1, and
                // a window with a sill of 1 ends at 2.
                o.top = Num(oj, "height", o.sill > 0 ? o.sill + 1 : 2.1f);
                jsonread::Bool(oj, "threshold", o.threshold, At());
                if (_typeErrors != badOpening) {
                    // left out: the wall stays solid there
                } else if (o.width <= 0 || o.top <= o.sill || o.sill < 0 || o.top > h + 1e-4f) Fail("the opening does not fit its wall");
                else if (o.at < a0 - 1e-4f || o.at + o.width > a1 + 1e-4f) Fail("the opening leaves its wall");
                else openings.push_back(o);
                _where = saved;
            }
        }
        // The description may list openings in any order, but the overlap check compares
        // neighbours and the loop that cuts the wall moves a cursor forward, so both need them
        // sorted by position.
        std::sort(openings.begin(), openings.end(), [](const Opening& a, const Opening& b) { return a.at < b.at; });
        for (size_t i = 1; i < openings.size(); ++i)
            if (openings[i].at < openings[i - 1].at + openings[i - 1].width - 1e-4f) Fail("two openings overlap");

        auto piece = [&](const std::string& name, float p0, float p1, float y0, float y1, bool jamb0, bool jamb1) {
            // Dropping empty pieces lets the loop below ask for each piece without special cases:
            // a doorway's sill has no height, and an opening at the end of the wall leaves no
            // width beside it.
            if (p1 - p0 < 1e-4f || y1 - y0 < 1e-4f) return;
            // Inner and outer faces, the top, the underside of a lintel, the jambs at openings.
            WallQuad(wallMat, alongZ, inner, p0, p1, y0, y1, facing);
            // The outer face is whichever side is not `inner`. Comparing floats exactly works here
            // because `inner` was set from the same expression as c0 or c1.
            WallQuad(wallMat, alongZ, inner == c0 ? c1 : c0, p0, p1, y0, y1, -facing);
            auto horiz = [&](float yy, bool up) {
                if (alongZ) HorizontalQuad(wallMat, c0, p0, c1, p1, yy, up);
                else HorizontalQuad(wallMat, p0, c0, p1, c1, yy, up);
            };
            horiz(y1, true);
            if (y0 > y + 1e-4f) horiz(y0, false);
            if (jamb0) WallQuad(wallMat, !alongZ, p0, c0, c1, y0, y1, 1);
            if (jamb1) WallQuad(wallMat, !alongZ, p1, c0, c1, y0, y1, -1);
            Vector3 lo = alongZ ? Vector3(c0, y0, p0) : Vector3(p0, y0, c0);
            Vector3 hi = alongZ ? Vector3(c1, y1, p1) : Vector3(p1, y1, c1);
            Collider(std::string(kSideNames[s]) + "_" + name, lo, hi);
            // Trim goes on pieces that start at the floor, so lintels get none. This is the last
            // part of the lambda, which is why the return further down skips nothing but trim.
            if (trimMat && y0 <= y + 1e-4f && trimH > 0) {
                // Along the inner face, clear of the corners so that two trims never share a plane.
                float q0 = std::max(p0, alongZ ? mn.y : mn.x), q1 = std::min(p1, alongZ ? mx.y : mx.x);
                // At a room corner both trims start one trim depth in. With the corner at (0, 0)
                // and a depth of 0.03, the west trim starts at z = 0.03 and the south trim at x =
                // 0.03, so their faces meet at (0.03, 0.03) without overlapping.
                if (!jamb0) q0 += trimD;
                if (!jamb1) q1 -= trimD;
                if (q1 <= q0) return;
                float face = inner + facing * trimD;
                WallQuad(trimMat, alongZ, face, q0, q1, y, y + trimH, facing);
                if (alongZ) HorizontalQuad(trimMat, std::min(inner, face), q0, std::max(inner, face), q1, y + trimH, true);
                else HorizontalQuad(trimMat, q0, std::min(inner, face), q1, std::max(inner, face), y + trimH, true);
                if (jamb0) WallQuad(trimMat, !alongZ, q0, std::min(inner, face), std::max(inner, face), y, y + trimH, -1);
                if (jamb1) WallQuad(trimMat, !alongZ, q1, std::min(inner, face), std::max(inner, face), y, y + trimH, 1);
            }
        };
        float cursor = a0;
        int k = 0;
        bool afterOpening = false;
        for (const Opening& o : openings) {
            // The number advances so that collider names stay distinct along the wall. A west wall
            // with one doorway gets west_0, west_1_lintel, west_1_threshold and west_2.
            piece(std::to_string(k++), cursor, o.at, y, y + h, afterOpening, true);
            piece(std::to_string(k) + "_sill", o.at, o.at + o.width, y, y + o.sill, false, false);
            piece(std::to_string(k) + "_lintel", o.at, o.at + o.width, y + o.top, y + h, false, false);
            // Walls stand outside the rooms, so neither room's floor covers the strip under a
            // doorway; this fills it with a quad and a slab. Without a floor material both are
            // left out.
            if (o.sill <= 1e-4f && floorMat && o.threshold) {
                // The doorway's floor across the wall's thickness.
                if (alongZ) HorizontalQuad(floorMat, c0, o.at, c1, o.at + o.width, y, true);
                else HorizontalQuad(floorMat, o.at, c0, o.at + o.width, c1, y, true);
                Vector3 lo = alongZ ? Vector3(c0, y - kSlab, o.at) : Vector3(o.at, y - kSlab, c0);
                Vector3 hi = alongZ ? Vector3(c1, y, o.at + o.width) : Vector3(o.at + o.width, y, c1);
                Collider(std::string(kSideNames[s]) + "_" + std::to_string(k) + "_threshold", lo, hi);
            } else if (o.sill > 1e-4f) {
                // A window's jambs: the sill piece has none, so close the reveal here.
                WallQuad(wallMat, !alongZ, o.at, c0, c1, y + o.sill, y + o.top, 1);
                WallQuad(wallMat, !alongZ, o.at + o.width, c0, c1, y + o.sill, y + o.top, -1);
            }
            cursor = o.at + o.width;
            afterOpening = true;
            ++k;
        }
        // The rest of the wall after the last opening. With no openings the cursor is still at a0,
        // so this one call builds the whole wall as piece 0.
        piece(std::to_string(k), cursor, a1, y, y + h, afterOpening, false);
    }

    // Builds a wedge: the sloped top, two side triangles, the upright back under the high edge,
    // and a tilted slab as collider. `axis` points uphill on the level and `across` along the
    // width. The caller has checked that the rise and the rectangle are positive, so the division
    // by `len` is sound.
    void Ramp(const std::string& n, int dir, Vector2 mn, Vector2 mx, float y, float rise, Material* top, Material* side) {
        const bool alongX = dir == East || dir == West;
        const float run = alongX ? mx.x - mn.x : mx.y - mn.y;
        const float sign = (dir == East || dir == North) ? 1.f : -1.f;
        Vector3 axis = alongX ? Vector3(sign, 0, 0) : Vector3(0, 0, sign);
        Vector3 across = alongX ? Vector3(0, 0, 1) : Vector3(1, 0, 0);
        float width = alongX ? mx.y - mn.y : mx.x - mn.x;
        // The low edge's corner and the slope's direction up.
        Vector3 low = alongX ? Vector3(sign > 0 ? mn.x : mx.x, y, mn.y) : Vector3(mn.x, y, sign > 0 ? mn.y : mx.y);
        Vector3 up = axis * run + Vector3(0, rise, 0);
        float len = up.magnitude();
        Vector3 slopeDir = up / len;
        Vector3 normal = Vector3::Cross(slopeDir, across);
        // The cross product points up for some directions and down for others, so it is turned
        // upwards here; both the drawn face and the collider's offset depend on that.
        if (normal.y < 0) normal = normal * -1.f;
        // Planks run along the slope unstretched: v is the distance up the slope.
        BuiltSurface* before = top ? &Surface(*top) : nullptr;
        // The surface may already hold faces from other pieces. Remembering its size limits the uv
        // rewrite below to the corners this ramp adds.
        size_t first = before ? before->vertices.size() : 0;
        Quad(top, low, across * width, up, normal, across, slopeDir);
        if (before) {
            // Quad measures uv from the world origin; here v is measured from `low`, so the
            // texture starts at the foot of the ramp. A ramp with a run of 4 and a rise of 3 is 5
            // long, so a tile of 1 repeats five times.
            BuiltSurface& s = Surface(*top);
            for (size_t i = first; i < s.vertices.size(); ++i)
                s.uv[i] = Vector2(Vector3::Dot(s.vertices[i], across) / top->tile.x,
                                  Vector3::Dot(s.vertices[i] - low, slopeDir) / top->tile.y);
        }
        // Side triangles and the back face under the high edge.
        for (int e = 0; e < 2; ++e) {
            // Pass 0 makes the side at the low end of `across`, pass 1 the one a full width
            // further, each facing away from the ramp.
            Vector3 o = low + across * (e ? width : 0.f);
            Vector3 faceN = across * (e ? 1.f : -1.f);
            Triangle(side, o, o + axis * run, o + up, faceN, alongX ? Vector3::right() : Vector3::forward(), Vector3::up());
        }
        Vector3 backO = low + axis * run;
        Quad(side, backO, across * width, Vector3(0, rise, 0), axis, across, Vector3::up());
        // The collider: a slab whose top is the slope.
        BuiltCollider c;
        c.name = _room + "/" + n;
        // The box is sized along level axes and then tilted, so its long side must lie on the axis
        // the ramp climbs along. The centre sits half a slab below the middle of the slope along
        // the normal, which puts the upper face exactly on the drawn surface.
        c.rotation = Quaternion::FromToRotation(axis, slopeDir);
        Vector3 mid = low + across * (width * 0.5f) + up * 0.5f - normal * (kSlab * 0.5f);
        c.center = mid;
        c.size = alongX ? Vector3(len, kSlab, width) : Vector3(width, kSlab, len);
        _out.colliders.push_back(c);
    }

    std::string _file, _where, _room;
    // Values of the wrong type or range read so far: an entry (a material, pit, block, flight of stairs, ramp,
    // opening, a room's own extent) with one is left out whole rather than built from a guess.
    size_t _typeErrors = 0;
    BuiltZone& _out;
    std::map<std::string, Material> _materials;
    std::vector<std::string> _materialOrder;
    float _height = 3, _wall = 0.2f;
    Vector3 _min, _max;
    // False until Grow has seen a point. While it is false Run leaves the bounds as they were,
    // because _min and _max hold nothing useful.
    bool _any = false;
};

// Numbers as an author would type them: millimetres, no float noise.
float Tidy(float v) {
    // Keeps four decimals, so 1.23456 becomes 1.2346. A tiny negative value rounds to negative
    // zero, which compares equal to 0 and is returned as plain 0, so "-0.0" does not reach the
    // scene.
    float r = std::round(v * 10000.0f) / 10000.0f;
    return r == 0 ? 0.0f : r;
}
Json TidyVec(const Vector3& v) { return Json::array({Tidy(v.x), Tidy(v.y), Tidy(v.z)}); }

}  // namespace

// Does the geometry alone: lamps and baked light are left for the caller. `file` is used in error
// messages and is not opened here. Problems come back in `errors` beside whatever could still be
// built.
BuiltZone BuildZone(const Json& description, const std::string& file) {
    BuiltZone out;
    Builder(file, out).Run(description);
    return out;
}

// The baker is copied under the lock and run after it is released, so a long bake does not block
// SetStaticLightBaker, and a baker that calls it cannot deadlock. With none installed the zone is
// left as it is.
void BakeZone(BuiltZone& zone) {
    StaticLightBaker baker;
    {
        std::lock_guard lock(BakerMutex());
        baker = Baker();
    }
    if (baker) baker(zone);
}

namespace {
// These readers fall back to `def` without a report. Types are checked before get<float>, which
// throws on a value that is not a number or boolean.
Vector3 JsonVec3(const Json& t, const char* key, Vector3 def) {
    auto it = t.find(key);
    if (it == t.end() || !it->is_array() || it->size() != 3) return def;
    for (const Json& n : *it)
        if (!n.is_number()) return def;
    return Vector3((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>());
}
float JsonNum(const Json& f, const char* key, float def) {
    auto it = f.find(key);
    return it != f.end() && it->is_number() ? it->get<float>() : def;
}
// Accepts three or more numbers; the fourth is alpha, which is 1 when absent.
Color JsonColor(const Json& f, const char* key, Color def) {
    auto it = f.find(key);
    if (it == f.end() || !it->is_array() || it->size() < 3) return def;
    for (const Json& n : *it)
        if (!n.is_number()) return def;
    return Color((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>(), it->size() > 3 ? (*it)[3].get<float>() : 1.0f);
}
// Walks the object tree and adds each usable StaticLamp in world space. The depth limit bounds the
// recursion on deeply nested input: objects nested beyond it are ignored.
void CollectLamps(const Json& objects, const Matrix4x4& parent, int depth, std::vector<ZoneLamp>& out) {
    if (!objects.is_array() || depth > 64) return;
    for (const Json& o : objects) {
        if (!o.is_object()) continue;
        // An inactive object is skipped before its children are visited, so its whole subtree
        // gives no lamps. A disabled lamp further down skips just that component.
        if (auto a = o.find("active"); a != o.end() && a->is_boolean() && !a->get<bool>()) continue;
        Matrix4x4 local = Matrix4x4::identity();
        if (auto t = o.find("transform"); t != o.end() && t->is_object())
            local = Matrix4x4::TRS(JsonVec3(*t, "position", Vector3::zero()), Quaternion::Euler(JsonVec3(*t, "euler", Vector3::zero())),
                                   JsonVec3(*t, "scale", Vector3::one()));
        // The parent stands on the left, so a child's transform is applied first and then its
        // parent's: a child at x = 1 under an unrotated, unscaled parent at x = 10 ends up at 11.
        Matrix4x4 world = parent * local;
        if (auto cs = o.find("components"); cs != o.end() && cs->is_array()) {
            for (const Json& c : *cs) {
                if (!c.is_object() || c.value("type", std::string()) != "StaticLamp") continue;
                if (auto e = c.find("enabled"); e != c.end() && e->is_boolean() && !e->get<bool>()) continue;
                Json f = c.contains("fields") && c["fields"].is_object() ? c["fields"] : Json::object();
                ZoneLamp l;
                // The object's own origin carried into the world is the lamp's place. Scale on the
                // object or its parents moves the lamp but does not change `range`.
                l.position = world.MultiplyPoint3x4(Vector3::zero());
                l.color = JsonColor(f, "color", l.color);
                l.range = JsonNum(f, "range", l.range);
                l.intensity = JsonNum(f, "intensity", l.intensity);
                // A lamp with no range or intensity is dropped here, so the baker does not have to
                // deal with a zero range from this source.
                if (l.range > 0 && l.intensity > 0) out.push_back(l);
            }
        }
        if (auto ch = o.find("children"); ch != o.end()) CollectLamps(*ch, world, depth + 1, out);
    }
}
}  // namespace

std::vector<ZoneLamp> CollectZoneLamps(const Json& objects) {
    std::vector<ZoneLamp> out;
    CollectLamps(objects, Matrix4x4::identity(), 0, out);
    return out;
}

// Replaces whatever was installed. An empty function switches baking off, since BakeZone tests for
// it. A bake already running goes on with its own copy.
void SetStaticLightBaker(StaticLightBaker baker) {
    std::lock_guard lock(BakerMutex());
    Baker() = std::move(baker);
}

// Turns a built zone into a scene object, "Building", with one child per surface and one that
// groups the colliders. `keep` receives a shared pointer to each mesh, so the meshes live at least
// as long as that list.
Json ZoneObjects(const BuiltZone& zone, const std::string& sceneName, std::vector<std::shared_ptr<void>>& keep) {
    Json children = Json::array();
    for (const BuiltSurface& s : zone.surfaces) {
        auto mesh = std::make_shared<Mesh>();
        mesh->name = sceneName + "/" + s.key;
        mesh->SetVertices(s.vertices);
        mesh->SetNormals(s.normals);
        mesh->SetUV(s.uv);
        mesh->SetColors(s.colors);
        // Light is set when a bake has filled it in, so this must run after BakeZone; otherwise
        // the mesh goes out without it.
        if (!s.light.empty()) mesh->SetBakedLight(s.light);
        mesh->SetTriangles(s.triangles);
        // The renderer's "mesh" field finds the mesh through this string, so it must be the same
        // one given to Provide. The scene name keeps equal material keys in different scenes
        // apart.
        std::string path = "built/" + sceneName + "/" + s.key;
        Resources::Provide<Mesh>(path, mesh);
        keep.push_back(mesh);
        children.push_back({{"name", "Surface_" + s.key},
                            {"static", true},
                            {"components", Json::array({{{"type", "MeshRenderer"},
                                                          {"fields", {{"mesh", path}, {"material", s.material}}}}})}});
    }
    Json colliders = Json::array();
    for (const BuiltCollider& c : zone.colliders) {
        Json t = {{"position", TidyVec(c.center)}};
        // w is the cosine of half the angle, and w and -w describe the same rotation, hence the
        // absolute value. Turns below about 0.16 degrees are left out. Of the colliders built
        // here, ramps are the ones that get a rotation.
        if (std::abs(c.rotation.w) < 0.999999f) t["euler"] = TidyVec(c.rotation.eulerAngles());
        colliders.push_back(
            {{"name", c.name},
             {"static", true},
             {"transform", t},
             {"components", Json::array({{{"type", "BoxCollider"}, {"fields", {{"size", TidyVec(c.size)}}}},
                                         {{"type", "NavMeshSource"}, {"fields", {{"size", TidyVec(c.size)}}}}})}});
    }
    children.push_back({{"name", "Colliders"}, {"static", true}, {"children", colliders}});
    return {{"name", "Building"}, {"static", true}, {"children", children}};
}

namespace {

// The lamps have to be in the zone before the bake, and the meshes are made after it so that they
// carry its light. Errors are copied after the bake too, which includes those a baker adds to the
// zone.
void ExpandBuilding(const Json& member, ParsedScene& scene) {
    BuiltZone zone = BuildZone(member, scene.file);
    if (auto o = scene.root.find("objects"); o != scene.root.end()) zone.lamps = CollectZoneLamps(*o);
    BakeZone(zone);
    scene.expandErrors.insert(scene.expandErrors.end(), zone.errors.begin(), zone.errors.end());
    scene.root["objects"].push_back(ZoneObjects(zone, scene.name, scene.generated));
}

// [{"zone": "TheBeginning", "object": {...}}, ...]: the object (name, layer, the volume's own component) gets
// a trigger box around that zone as its description builds it, so the volume follows the rooms.
void ExpandZoneVolumes(const Json& member, ParsedScene& scene) {
    auto fail = [&](const std::string& where, const std::string& msg) {
        scene.expandErrors.push_back({scene.file, where, "", msg});
    };
    if (!member.is_array()) {
        fail("zoneVolumes", "a list of {\"zone\": name, \"object\": {...}}");
        return;
    }
    for (const Json& v : member) {
        std::string zone;
        if (v.is_object()) {
            jsonread::Place at;
            at.report = [&](const std::string& m) { fail("zoneVolumes", m); };
            jsonread::String(v, "zone", zone, at);
        }
        std::string where = "zoneVolumes/" + zone;
        if (zone.empty()) {
            fail("zoneVolumes", "each entry names its \"zone\"");
            continue;
        }
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it.key() != "zone" && it.key() != "object" && it.key() != "comment")
                fail(where, "unknown member '" + it.key() + "'");
        std::string file = "scenes/" + zone + ".scene.json";
        auto text = Resources::ReadFile(file);
        Json root;
        std::string parseError;
        // A failed parse resets `root`, so a half-read document is not used. A missing file and an
        // unreadable one then both end in the error below.
        if (text && !jsonread::Parse(*text, root, parseError)) root = Json();
        if (!root.is_object() || !root.contains("building")) {
            fail(where, file + " has no \"building\" to take the volume from");
            continue;
        }
        // The zone is built in full to learn its volume and then thrown away. Nothing is baked and
        // no meshes are registered, because that happens in ZoneObjects, which is not called here.
        BuiltZone built = BuildZone(root["building"], file);  // its faults are reported with its own scene
        const Json* given = jsonread::Member(v, "object");
        if (given && !given->is_object()) {
            fail(where, "object: " + jsonread::Expected("an object", *given));
            continue;
        }
        // Works on a copy, so the members added below do not alter the description.
        Json obj = given ? *given : Json::object();
        if (!obj.contains("name")) obj["name"] = "Zone_" + zone;
        if (obj.contains("transform")) fail(where, "the volume's place comes from the zone: no \"transform\"");
        // Set after the check above, so a transform that was given is reported and then
        // overwritten. The object stands at the volume's centre because the box below has a size
        // but no offset: a volume from 0 to 10 gives position 5 and size 10.
        obj["transform"] = {{"position", TidyVec(built.volume.center)}};
        if (!obj.contains("components")) obj["components"] = Json::array();
        if (!obj["components"].is_array()) {
            fail(where, "object: components: " + jsonread::Expected("an array", obj["components"]));
            continue;
        }
        // The trigger box goes in front of the components that were given, so it comes first in
        // the object's list.
        obj["components"].insert(obj["components"].begin(),
                                 Json{{"type", "BoxCollider"},
                                      {"fields", {{"isTrigger", true}, {"size", TidyVec(built.volume.size())}}}});
        scene.root["objects"].push_back(obj);
    }
}

}  // namespace

// Ties the two scene members to their expanders. They are independent: a zone volume reads the
// other zone's file itself and does not need that scene to be expanded first.
void RegisterZoneBuilder() {
    RegisterSceneExpander("building", &ExpandBuilding);
    RegisterSceneExpander("zoneVolumes", &ExpandZoneVolumes);
}

}  // namespace bw
