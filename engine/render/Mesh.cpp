// Mesh data, the procedural primitives and the small text mesh format.
#include "engine/render/Mesh.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "engine/render/RenderDevice.h"

namespace bw {

namespace {
// Builds, repairs, merges and reads or writes triangle meshes, held as parallel per-vertex arrays
// plus one index list. The generators fill plain vectors and hand them to Finish, which corrects
// the winding, moves them into a Mesh and validates it; ParseText ends in the same Validate but
// keeps the winding of the text. Changes to the arrays end in MarkDirty, which raises the data
// version and drops the cached bounds. After Validate a per-vertex array is either empty or as
// long as the vertex list, and Append relies on that for normals and uv.
constexpr float kPi = 3.14159265358979f;

// Makes every triangle wind clockwise seen from the side its vertex normals point to, which is
// the front face in this left-handed frame; the generators below then need not get order right.
void FixWinding(std::vector<Vector3>& v, std::vector<Vector3>& n, std::vector<uint32_t>& idx) {
    // Testing i + 2 against the size skips an incomplete last triple and, unlike size() - 2,
    // cannot wrap round on an empty list.
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        const Vector3& a = v[idx[i]];
        const Vector3& b = v[idx[i + 1]];
        const Vector3& c = v[idx[i + 2]];
        Vector3 face = Vector3::Cross(b - a, c - a);
        Vector3 nn = n[idx[i]] + n[idx[i + 1]] + n[idx[i + 2]];
        // A negative dot product means the face points against its vertex normals, and swapping
        // two corners reverses it. A triangle without area gives 0 and stays as it is, as at the
        // bottom pole of a sphere, where a whole row of vertices coincides.
        if (Vector3::Dot(face, nn) < 0) std::swap(idx[i + 1], idx[i + 2]);
    }
}

std::shared_ptr<Mesh> Finish(std::string name, std::vector<Vector3> v, std::vector<Vector3> n,
                             std::vector<Vector2> uv, std::vector<uint32_t> idx) {
    // Has to run before the moves below, since it reads v and n and reorders idx.
    FixWinding(v, n, idx);
    auto m = std::make_shared<Mesh>();
    m->name = std::move(name);
    m->SetVertices(std::move(v));
    m->SetNormals(std::move(n));
    m->SetUV(std::move(uv));
    m->SetTriangles(std::move(idx));
    m->Validate();
    return m;
}

// A grid of (cols+1) x (rows+1) vertices from pos(u, v) with normal nrm(u, v), u and v in [0, 1].
template <class PosFn, class NrmFn>
void Grid(int cols, int rows, PosFn pos, NrmFn nrm, std::vector<Vector3>& v, std::vector<Vector3>& n,
          std::vector<Vector2>& uv, std::vector<uint32_t>& idx) {
    // Starting at the current size lets several parts share the same arrays, as the wall and caps
    // of the cylinder do.
    uint32_t base = static_cast<uint32_t>(v.size());
    // Both loops include their end value, so a closed shape repeats its first column with u = 1
    // instead of 0. Without that column the texture would run backwards across the last strip.
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            // cols and rows must be at least 1, or this divides by zero; the callers clamp them or
            // pass 1.
            float fu = float(c) / float(cols), fv = float(r) / float(rows);
            v.push_back(pos(fu, fv));
            n.push_back(nrm(fu, fv));
            uv.push_back({fu, fv});
        }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // With cols = 2 a row holds 3 vertices, so the cell r = 1, c = 1 has i0 = base + 4 and
            // i1 = base + 5, and the next row gives i2 = base + 7 and i3 = base + 8.
            uint32_t i0 = base + uint32_t(r * (cols + 1) + c), i1 = i0 + 1;
            uint32_t i2 = i0 + uint32_t(cols + 1), i3 = i2 + 1;
            idx.insert(idx.end(), {i0, i2, i1, i1, i2, i3});
        }
}

}  // namespace

Mesh::Mesh() = default;
// Gives up the GPU buffers, which is why two meshes must not hold the same _gpuData.
Mesh::~Mesh() { RenderDevice::ReleaseMesh(_gpuData); }
// _version starts at 1 and the GPU record at version 0, so the copy counts as not yet uploaded.
// The fields are listed by hand: a new one has to be added here, in operator= and, if it is mesh
// data, in Clear.
Mesh::Mesh(const Mesh& o)
    : name(o.name), dynamic(o.dynamic), _vertices(o._vertices), _normals(o._normals), _uv(o._uv),
      _colors(o._colors), _light(o._light), _indices(o._indices),
      _weights(o._weights), _bindPoses(o._bindPoses) {}
Mesh& Mesh::operator=(const Mesh& o) {
    // Self-assignment returns before MarkDirty, so it causes no needless upload.
    if (this == &o) return *this;
    name = o.name;
    dynamic = o.dynamic;
    _vertices = o._vertices;
    _normals = o._normals;
    _uv = o._uv;
    _colors = o._colors;
    _light = o._light;
    _indices = o._indices;
    _weights = o._weights;
    _bindPoses = o._bindPoses;
    // _gpuData still names this mesh's own buffers; the raised version marks their contents as out
    // of date.
    MarkDirty();
    return *this;
}

// Keeps name, dynamic and the GPU record. The vectors keep their capacity too, so a later Append
// can reuse the memory.
void Mesh::Clear() {
    _vertices.clear();
    _normals.clear();
    _uv.clear();
    _colors.clear();
    _light.clear();
    _indices.clear();
    _weights.clear();
    _bindPoses.clear();
    MarkDirty();
}

// Computes the box on the first call after a change and caches it in mutable fields, so a run of
// setter calls costs one pass over the vertices.
Bounds Mesh::bounds() const {
    if (_boundsDirty) {
        if (_vertices.empty()) {
            _bounds = {};
        } else {
            // Starts from a real vertex and not from zero, which would pull the origin into the
            // box: vertices at x = 2 and x = 5 must give 2 to 5, not 0 to 5.
            Vector3 mn = _vertices[0], mx = _vertices[0];
            for (const Vector3& p : _vertices) {
                mn = Vector3(std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z));
                mx = Vector3(std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z));
            }
            _bounds = Bounds::FromMinMax(mn, mx);
        }
        _boundsDirty = false;
    }
    return _bounds;
}

// Only drops the cached box; the next bounds() call does the work. The version stays the same, so
// this asks for no upload.
void Mesh::RecalculateBounds() { _boundsDirty = true; }

// Adds each face normal to its three corners and normalises at the end. Shading is smoothed only
// across triangles that share an index; separate vertices at the same position keep separate
// normals, so an edge built that way stays hard.
void Mesh::RecalculateNormals() {
    _normals.assign(_vertices.size(), Vector3::zero());
    for (size_t i = 0; i + 2 < _indices.size(); i += 3) {
        uint32_t a = _indices[i], b = _indices[i + 1], c = _indices[i + 2];
        // This may run before Validate has dropped bad indices, so a triangle pointing past the
        // vertex list is skipped.
        if (a >= _vertices.size() || b >= _vertices.size() || c >= _vertices.size()) continue;
        // The cross product keeps its full length, twice the triangle's area, so large faces count
        // for more: right-angled sides of 2 and 3 add a vector of length 6, sides of 1 and 1 one
        // of length 1.
        Vector3 f = Vector3::Cross(_vertices[b] - _vertices[a], _vertices[c] - _vertices[a]);
        _normals[a] += f;
        _normals[b] += f;
        _normals[c] += f;
    }
    for (Vector3& n : _normals) n = n.normalized();
    MarkDirty();
}

// The order matters: the index list is repaired first because missing normals are computed from
// it. Absent normals and uv are filled in without counting as damage, while a wrong length does
// count. Colours, light and weights are optional and stay empty if they were empty.
bool Mesh::Validate() {
    bool clean = true;
    size_t nv = _vertices.size();
    if (_indices.size() % 3 != 0) {
        // Cuts the list to whole triangles, so 7 indices become 6.
        _indices.resize(_indices.size() - _indices.size() % 3);
        clean = false;
    }
    std::vector<uint32_t> kept;
    kept.reserve(_indices.size());
    for (size_t i = 0; i + 2 < _indices.size(); i += 3) {
        // One bad corner drops the whole triangle, since removing a single index would shift all
        // that follow. Without vertices nv is 0 and no triangle is kept.
        if (_indices[i] < nv && _indices[i + 1] < nv && _indices[i + 2] < nv) {
            kept.insert(kept.end(), {_indices[i], _indices[i + 1], _indices[i + 2]});
        } else {
            clean = false;
        }
    }
    _indices = std::move(kept);
    if (_normals.size() != nv) {
        if (!_normals.empty()) clean = false;
        RecalculateNormals();
    }
    if (_uv.size() != nv) {
        if (!_uv.empty()) clean = false;
        _uv.assign(nv, Vector2::zero());
    }
    if (!_colors.empty() && _colors.size() != nv) {
        clean = false;
        // A list of the wrong length cannot be matched to its vertices, so all of it is replaced
        // rather than padded.
        _colors.assign(nv, Color::white());
    }
    if (!_light.empty() && _light.size() != nv) {
        clean = false;
        _light.clear();  // lit by the lamps at run time instead
    }
    if (!_weights.empty() && _weights.size() != nv) {
        clean = false;
        _weights.clear();  // drawn in its rest pose rather than torn apart
    }
    MarkDirty();
    return clean;
}

// The steps belong together: reversing the triangles alone would leave the normals on the old
// side, and flipping u keeps pictures from appearing mirrored when seen from there. A second call
// undoes the first, up to rounding in u.
void Mesh::ReverseNormals() {
    for (Vector2& t : _uv) t.x = 1 - t.x;
    for (size_t i = 0; i + 2 < _indices.size(); i += 3) std::swap(_indices[i + 1], _indices[i + 2]);
    for (Vector3& n : _normals) n = -n;
    MarkDirty();
}

// Only colours and light are padded for the vertices already here, so normals and uv must match
// the vertex list beforehand. o must be a different mesh, because the loops read its sizes while
// this one grows.
void Mesh::Append(const Mesh& o, const Matrix4x4& m, const Color* tint) {
    uint32_t base = static_cast<uint32_t>(_vertices.size());
    bool wantColors = !_colors.empty() || !o._colors.empty() || tint;
    // Vertices that had no colour so far become white first, so that the colours pushed below line
    // up with the new vertices.
    if (wantColors && _colors.size() != _vertices.size()) _colors.resize(_vertices.size(), Color::white());
    // A batch of baked and unbaked meshes keeps both: the unbaked vertices say so (w = 0).
    bool wantLight = !_light.empty() || !o._light.empty();
    if (wantLight && _light.size() != _vertices.size()) _light.resize(_vertices.size(), Vector4(0, 0, 0, 0));
    // Normals go through the inverse transpose so that non-uniform scale keeps them perpendicular.
    Matrix4x4 nm = m.inverse().transpose();
    // A mirroring transform flips the winding; swap back so the faces stay front faces.
    bool mirrored = m.determinant() < 0;
    for (size_t i = 0; i < o._vertices.size(); ++i) {
        _vertices.push_back(m.MultiplyPoint3x4(o._vertices[i]));
        // Scale in the matrix changes the length of a normal, hence the normalising. Source
        // vertices without a normal get one pointing up.
        _normals.push_back(i < o._normals.size() ? nm.MultiplyVector(o._normals[i]).normalized() : Vector3::up());
        _uv.push_back(i < o._uv.size() ? o._uv[i] : Vector2::zero());
        if (wantColors) {
            Color c = i < o._colors.size() ? o._colors[i] : Color::white();
            if (tint) c = c * *tint;
            _colors.push_back(c);
        }
        if (wantLight) _light.push_back(i < o._light.size() ? o._light[i] : Vector4(0, 0, 0, 0));
    }
    for (size_t i = 0; i + 2 < o._indices.size(); i += 3) {
        _indices.push_back(base + o._indices[i]);
        // With base = 24 the triangle 0 1 2 goes in as 24 25 26, or as 24 26 25 under a mirroring
        // transform.
        _indices.push_back(base + o._indices[mirrored ? i + 2 : i + 1]);
        _indices.push_back(base + o._indices[mirrored ? i + 1 : i + 2]);
    }
    MarkDirty();
}

// Every face has four vertices of its own, 24 in all, because a corner shared by three faces could
// not hold three normals.
std::shared_ptr<Mesh> Mesh::CreateBox(Vector3 s) {
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<uint32_t> idx;
    Vector3 h = s * 0.5f;
    struct Face { Vector3 normal, u, v; float su, sv; };
    const Face faces[6] = {
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, s.z, s.y}, {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, s.z, s.y},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, s.x, s.z}, {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}, s.x, s.z},
        {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, s.x, s.y}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, s.x, s.y},
    };
    for (const Face& f : faces) {
        // Scaling by h per axis puts the face at its distance from the origin. For s = (2, 4, 6)
        // the +x face has c = (1, 0, 0), du = (0, 0, 3) and dv = (0, 2, 0), so its first corner is
        // (1, -2, -3).
        Vector3 c(f.normal.x * h.x, f.normal.y * h.y, f.normal.z * h.z);
        Vector3 du(f.u.x * h.x, f.u.y * h.y, f.u.z * h.z), dv(f.v.x * h.x, f.v.y * h.y, f.v.z * h.z);
        uint32_t b = static_cast<uint32_t>(v.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (auto& k : corners) {
            v.push_back(c + du * k[0] + dv * k[1]);
            n.push_back(f.normal);
            // Maps -1..1 to 0..1, so each face spans the whole texture whatever its size.
            uv.push_back({(k[0] + 1) * 0.5f, (k[1] + 1) * 0.5f});
        }
        idx.insert(idx.end(), {b, b + 2, b + 1, b + 1, b + 2, b + 3});
    }
    return Finish("box", std::move(v), std::move(n), std::move(uv), std::move(idx));
}

// Bends a grid round the y axis: u is the turn and t climbs from the bottom pole to the top one.
// The unit direction is the normal and, times radius, the position. The default 24 segments and 16
// rings make 25 x 17 = 425 vertices.
std::shared_ptr<Mesh> Mesh::CreateSphere(float radius, int segments, int rings) {
    // Fewer than 3 segments or 2 rings enclose no volume, and 0 would divide by zero in Grid.
    segments = std::max(segments, 3);
    rings = std::max(rings, 2);
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<uint32_t> idx;
    auto dir = [](float u, float t) {
        float phi = u * 2 * kPi, theta = t * kPi;
        return Vector3(std::sin(theta) * std::cos(phi), -std::cos(theta), std::sin(theta) * std::sin(phi));
    };
    Grid(segments, rings, [&](float u, float t) { return dir(u, t) * radius; }, dir, v, n, uv, idx);
    return Finish("sphere", std::move(v), std::move(n), std::move(uv), std::move(idx));
}

namespace {
// Adds a cap with a rim of its own, because the rim needs a vertical normal here and a sideways
// one on the wall. The index order is the same for both directions; FixWinding later turns the
// triangles that need it.
void AddDisc(float y, float radius, int segments, bool up, std::vector<Vector3>& v, std::vector<Vector3>& n,
             std::vector<Vector2>& uv, std::vector<uint32_t>& idx) {
    uint32_t center = static_cast<uint32_t>(v.size());
    Vector3 nrm(0, up ? 1.f : -1.f, 0);
    v.push_back({0, y, 0});
    n.push_back(nrm);
    uv.push_back({0.5f, 0.5f});
    for (int i = 0; i <= segments; ++i) {
        float a = float(i) / float(segments) * 2 * kPi;
        v.push_back({std::cos(a) * radius, y, std::sin(a) * radius});
        n.push_back(nrm);
        uv.push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    // Triangle i joins the centre to rim vertices i and i + 1. The rim repeats its first point at
    // the end, so the last triangle needs no wrap-around.
    for (int i = 0; i < segments; ++i)
        idx.insert(idx.end(), {center, center + 1 + uint32_t(i), center + 2 + uint32_t(i)});
}
}  // namespace

// The wall is a grid one cell high, and the caps are appended after it. With 24 segments that is
// 50 wall vertices and 26 for each cap, 102 in all.
std::shared_ptr<Mesh> Mesh::CreateCylinder(float radius, float height, int segments) {
    segments = std::max(segments, 3);
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<uint32_t> idx;
    float hh = height * 0.5f;
    Grid(segments, 1,
         [&](float u, float t) {
             float a = u * 2 * kPi;
             return Vector3(std::cos(a) * radius, -hh + t * height, std::sin(a) * radius);
         },
         [&](float u, float) {
             float a = u * 2 * kPi;
             return Vector3(std::cos(a), 0, std::sin(a));
         },
         v, n, uv, idx);
    AddDisc(hh, radius, segments, true, v, n, uv, idx);
    AddDisc(-hh, radius, segments, false, v, n, uv, idx);
    return Finish("cylinder", std::move(v), std::move(n), std::move(uv), std::move(idx));
}

std::shared_ptr<Mesh> Mesh::CreateCapsule(float radius, float height, int segments) {
    segments = std::max(segments, 3);
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<uint32_t> idx;
    // Half the length of the straight part. Height 2 and radius 0.5 give 0.5, so the caps start at
    // y = -0.5 and 0.5 and end at -1 and 1. A height below twice the radius gives 0, which leaves
    // a sphere.
    float cyl = std::max(0.0f, height * 0.5f - radius);
    int half = std::max(segments / 4, 2);
    // 24 segments give half = 6 and rows = 13: rows 0 to 6 are the bottom cap and 7 to 13 the top
    // one. Rows 6 and 7 both have the full radius, and the strip between them is the wall.
    int rows = half * 2 + 1;
    // Rows 0..half are the bottom hemisphere, the middle row stretches over the cylinder part.
    auto ringInfo = [&](float t, float& y, float& r, float& ny) {
        // Grid passes only row / rows as t. Rounding recovers the row number, where cutting off
        // could land one row too low.
        int row = static_cast<int>(std::lround(t * float(rows)));
        if (row <= half) {
            float theta = -kPi / 2 + float(row) / float(half) * (kPi / 2);
            y = -cyl + std::sin(theta) * radius;
            r = std::cos(theta) * radius;
            ny = std::sin(theta);
        } else {
            int k = row - half - 1;
            float theta = float(k) / float(half) * (kPi / 2);
            y = cyl + std::sin(theta) * radius;
            r = std::cos(theta) * radius;
            ny = std::sin(theta);
        }
    };
    Grid(segments, rows,
         [&](float u, float t) {
             float y, r, ny, a = u * 2 * kPi;
             ringInfo(t, y, r, ny);
             return Vector3(std::cos(a) * r, y, std::sin(a) * r);
         },
         [&](float u, float t) {
             float y, r, ny, a = u * 2 * kPi;
             ringInfo(t, y, r, ny);
             // ny is the sine of the row's angle, so this is its cosine. The max keeps rounding
             // from putting a negative number under the root.
             float rr = std::sqrt(std::max(0.0f, 1 - ny * ny));
             return Vector3(std::cos(a) * rr, ny, std::sin(a) * rr);
         },
         v, n, uv, idx);
    return Finish("capsule", std::move(v), std::move(n), std::move(uv), std::move(idx));
}

// divisions counts cells per side: the default 10 gives 11 x 11 = 121 vertices and 200 triangles.
std::shared_ptr<Mesh> Mesh::CreatePlane(float sx, float sz, int divisions) {
    divisions = std::max(divisions, 1);
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<uint32_t> idx;
    Grid(divisions, divisions, [&](float u, float t) { return Vector3((u - 0.5f) * sx, 0, (t - 0.5f) * sz); },
         [](float, float) { return Vector3::up(); }, v, n, uv, idx);
    return Finish("plane", std::move(v), std::move(n), std::move(uv), std::move(idx));
}

std::shared_ptr<Mesh> Mesh::CreateQuad(float w, float h) {
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<uint32_t> idx;
    Grid(1, 1, [&](float u, float t) { return Vector3((u - 0.5f) * w, (t - 0.5f) * h, 0); },
         [](float, float) { return Vector3::back(); }, v, n, uv, idx);
    return Finish("quad", std::move(v), std::move(n), std::move(uv), std::move(idx));
}

// Names must match exactly, including case. Each call builds a new mesh, so changing one result
// leaves the others alone.
std::shared_ptr<Mesh> Mesh::CreatePrimitive(const std::string& kind) {
    if (kind == "box" || kind == "cube") return CreateBox();
    if (kind == "sphere") return CreateSphere();
    if (kind == "cylinder") return CreateCylinder();
    if (kind == "capsule") return CreateCapsule();
    if (kind == "plane") return CreatePlane();
    if (kind == "quad") return CreateQuad();
    return nullptr;
}

// Collects everything in local arrays and makes the mesh only after all checks, so a bad text
// never yields a half-filled one. error may be null and is left untouched on success.
std::shared_ptr<Mesh> Mesh::ParseText(const std::string& text, const std::string& where, std::string* error) {
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<Color> col;
    std::vector<uint32_t> idx;
    std::vector<BoneWeight> weights;
    std::vector<Matrix4x4> bind;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& what) -> std::shared_ptr<Mesh> {
        if (error) *error = where + ":" + std::to_string(lineNo) + ": " + what;
        return nullptr;
    };
    // A mesh file holds at most this many vertices (of each kind) and triangles: far above any prop of the
    // game, low enough that a bad file cannot take the memory of the whole machine.
    constexpr size_t kMaxVertices = 1u << 20, kMaxTriangles = 2u << 20;
    while (std::getline(in, line)) {
        ++lineNo;
        if (v.size() > kMaxVertices || n.size() > kMaxVertices || uv.size() > kMaxVertices || col.size() > kMaxVertices)
            return fail("more than " + std::to_string(kMaxVertices) + " vertices");
        if (idx.size() > 3 * kMaxTriangles) return fail("more than " + std::to_string(kMaxTriangles) + " triangles");
        size_t hash = line.find('#');
        // Cutting the comment before the line is split lets it follow data on the same line.
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream ls(line);
        std::string tag;
        if (!(ls >> tag)) continue;
        if (tag == "v" || tag == "vn") {
            float x, y, z;
            if (!(ls >> x >> y >> z) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
                return fail("'" + tag + "' needs three finite numbers");
            (tag == "v" ? v : n).push_back({x, y, z});
        } else if (tag == "vt") {
            float a, b;
            if (!(ls >> a >> b) || !std::isfinite(a) || !std::isfinite(b)) return fail("'vt' needs two finite numbers");
            uv.push_back({a, b});
        } else if (tag == "vc") {
            float r, g, b, a = 1;
            if (!(ls >> r >> g >> b)) return fail("'vc' needs three or four numbers");
            // Alpha is optional. A failed read can store 0 in a, so the default is put back.
            if (!(ls >> a)) a = 1;
            if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b) || !std::isfinite(a))
                return fail("'vc' needs finite numbers");
            col.push_back({r, g, b, a});
        } else if (tag == "vw") {
            // Read as wide signed numbers so that -1 or 300 reaches the range check; narrowed to
            // uint8_t first, 300 would pass as 44.
            long long b[4];
            float w[4];
            if (!(ls >> b[0] >> b[1] >> b[2] >> b[3] >> w[0] >> w[1] >> w[2] >> w[3]))
                return fail("'vw' needs four bone indices and four weights");
            BoneWeight bw;
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                if (b[k] < 0 || b[k] >= kMaxBones) return fail("bone index " + std::to_string(b[k]) + " is out of range");
                if (!std::isfinite(w[k]) || w[k] < 0) return fail("'vw' weights must be finite and not negative");
                bw.bone[k] = uint8_t(b[k]);
                bw.weight[k] = w[k];
                sum += w[k];
            }
            // Keeps the division below away from a zero sum.
            if (sum <= 1e-6f) return fail("'vw' weights are all zero");
            // Weights 2 1 1 0 become 0.5 0.25 0.25 0.
            for (float& x : bw.weight) x /= sum;
            weights.push_back(bw);
        } else if (tag == "bp") {
            Matrix4x4 m;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) {
                    float x;
                    if (!(ls >> x) || !std::isfinite(x)) return fail("'bp' needs sixteen finite numbers");
                    m(r, c) = x;
                }
            if (bind.size() >= size_t(kMaxBones)) return fail("more than " + std::to_string(kMaxBones) + " bones");
            bind.push_back(m);
        } else if (tag == "f") {
            long long a, b, c;
            if (!(ls >> a >> b >> c)) return fail("'f' needs three vertex indices");
            // Checked against the vertices read so far, so a face has to come after its v lines.
            for (long long k : {a, b, c})
                if (k < 0 || k >= static_cast<long long>(v.size()))
                    return fail("face index " + std::to_string(k) + " is not a vertex defined above");
            idx.insert(idx.end(), {uint32_t(a), uint32_t(b), uint32_t(c)});
        } else {
            return fail("unknown entry '" + tag + "'");
        }
    }
    auto failFile = [&](const std::string& what) -> std::shared_ptr<Mesh> {
        if (error) *error = where + ": " + what;
        return nullptr;
    };
    // Validate would quietly rebuild or drop arrays of the wrong length, so a mismatch has to be
    // reported before it runs.
    if (!n.empty() && n.size() != v.size()) return failFile("vn count differs from v count");
    if (!uv.empty() && uv.size() != v.size()) return failFile("vt count differs from v count");
    if (!col.empty() && col.size() != v.size()) return failFile("vc count differs from v count");
    if (!weights.empty() && weights.size() != v.size()) return failFile("vw count differs from v count");
    if (!weights.empty() && bind.empty()) return failFile("skin weights without bind poses ('bp')");
    // Only slots that carry weight are checked: with 3 bind poses, bone 5 passes at weight 0 and
    // fails at 0.2.
    for (const BoneWeight& w : weights)
        for (int k = 0; k < 4; ++k)
            if (w.weight[k] > 0 && w.bone[k] >= bind.size())
                return failFile("a vertex weighs bone " + std::to_string(w.bone[k]) + " of " +
                                std::to_string(bind.size()) + " bind poses");
    auto m = std::make_shared<Mesh>();
    // Names the mesh after the last part of the path: "props/crate.txt" gives "crate.txt".
    size_t slash = where.find_last_of('/');
    m->name = slash == std::string::npos ? where : where.substr(slash + 1);
    m->SetVertices(std::move(v));
    m->SetNormals(std::move(n));
    m->SetUV(std::move(uv));
    m->SetColors(std::move(col));
    m->SetTriangles(std::move(idx));
    m->SetBoneWeights(std::move(weights));
    m->SetBindPoses(std::move(bind));
    // Computes normals and zero uv if the text had none. The triangle order is not corrected, so
    // faces must already be listed clockwise as seen from the front.
    m->Validate();
    return m;
}

// Writes the lines ParseText reads; an empty array writes none. The name, the dynamic flag and
// baked light have no line in the format and are lost on a round trip.
std::string Mesh::ToText(const Mesh& m) {
    std::string out;
    char buf[160];
    for (const Vector3& p : m._vertices) {
        // %g keeps six significant digits, so 0.1234567 is written as 0.123457 and reloaded values
        // can differ slightly.
        std::snprintf(buf, sizeof buf, "v %g %g %g\n", double(p.x), double(p.y), double(p.z));
        out += buf;
    }
    for (const Vector3& p : m._normals) {
        std::snprintf(buf, sizeof buf, "vn %g %g %g\n", double(p.x), double(p.y), double(p.z));
        out += buf;
    }
    for (const Vector2& p : m._uv) {
        std::snprintf(buf, sizeof buf, "vt %g %g\n", double(p.x), double(p.y));
        out += buf;
    }
    for (const Color& c : m._colors) {
        std::snprintf(buf, sizeof buf, "vc %g %g %g %g\n", double(c.r), double(c.g), double(c.b), double(c.a));
        out += buf;
    }
    for (const BoneWeight& w : m._weights) {
        std::snprintf(buf, sizeof buf, "vw %u %u %u %u %g %g %g %g\n", w.bone[0], w.bone[1], w.bone[2], w.bone[3],
                      double(w.weight[0]), double(w.weight[1]), double(w.weight[2]), double(w.weight[3]));
        out += buf;
    }
    for (const Matrix4x4& b : m._bindPoses) {
        out += "bp";
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                std::snprintf(buf, sizeof buf, " %g", double(b(r, c)));
                out += buf;
            }
        out += "\n";
    }
    // Faces come after the vertices because ParseText refuses an index whose vertex it has not
    // read yet.
    for (size_t i = 0; i + 2 < m._indices.size(); i += 3) {
        std::snprintf(buf, sizeof buf, "f %u %u %u\n", m._indices[i], m._indices[i + 1], m._indices[i + 2]);
        out += buf;
    }
    return out;
}

}  // namespace bw
