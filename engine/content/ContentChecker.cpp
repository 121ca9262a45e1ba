// The content checker: every scene and template built without hooks, then the cross-scene rules.
#include "engine/content/ContentChecker.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/core/ContentCheck.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/render/Renderers.h"

namespace bw {

namespace {

// Where an object sits in the content, as errors print it: the file it was built from and its
// slash-separated path from the scene root.
struct Where {
    std::string file, path;
};

struct Triangle {
    Vector3 a, b, c;
};

// Möller-Trumbore, both faces; the distance along the ray or a negative value.
float RayTriangle(const Vector3& o, const Vector3& d, const Triangle& t) {
    Vector3 e1 = t.b - t.a, e2 = t.c - t.a;
    Vector3 p = Vector3::Cross(d, e2);
    float det = Vector3::Dot(e1, p);
    // A determinant near zero means the ray runs parallel to the triangle's plane; dividing by it
    // would blow up, so that counts as a miss. A vertical drop therefore never hits an upright
    // wall triangle.
    if (std::abs(det) < 1e-9f) return -1;
    float inv = 1.0f / det;
    Vector3 s = o - t.a;
    float u = Vector3::Dot(s, p) * inv;
    if (u < 0 || u > 1) return -1;
    Vector3 q = Vector3::Cross(s, e1);
    float v = Vector3::Dot(d, q) * inv;
    if (v < 0 || u + v > 1) return -1;
    // Measured in lengths of d, so it is a distance only for a unit d. A triangle behind the
    // origin comes out negative, which callers already treat as a miss.
    return Vector3::Dot(e2, q) * inv;
}

// Slab test in the box's space; the entry distance (0 when the origin is inside) or a negative value.
float RayBox(const Vector3& o, const Vector3& d, const ContentCheck::Box& b) {
    // Turning the ray by the inverse rotation, instead of turning the box, lets each axis be
    // tested against plain -h and h.
    Quaternion inv = Quaternion::Inverse(b.rotation);
    Vector3 lo = inv * (o - b.center), ld = inv * d;
    // Starting tmin at 0 makes an origin inside the box return 0, and a box wholly behind the
    // origin end with tmin above tmax, a miss.
    float tmin = 0, tmax = 1e30f;
    for (int i = 0; i < 3; ++i) {
        float oi = lo[i], di = ld[i], h = b.halfExtents[i];
        // A ray parallel to this pair of faces never crosses them: it misses if it starts outside
        // them, otherwise the axis sets no limit. This also avoids dividing by zero.
        if (std::abs(di) < 1e-9f) {
            if (oi < -h || oi > h) return -1;
            continue;
        }
        // For a drop from y = 3 onto a box with h = 0.5 at the origin, t1 = 3.5 and t2 = 2.5; the
        // swap makes 2.5 the entry.
        float t1 = (-h - oi) / di, t2 = (h - oi) / di;
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return -1;
    }
    return tmin;
}

// Two triangles in the xz plane share area (not just an edge or a corner): separating axis test.
bool OverlapXZ(const Triangle& p, const Triangle& q, float eps) {
    const Vector3* tp[3] = {&p.a, &p.b, &p.c};
    const Vector3* tq[3] = {&q.a, &q.b, &q.c};
    // The candidate axes are the normals of all six edges, three from each triangle; one axis on
    // which the projections stay apart proves there is no shared area.
    for (int pass = 0; pass < 2; ++pass) {
        const Vector3* const* t = pass == 0 ? tp : tq;
        for (int i = 0; i < 3; ++i) {
            const Vector3& e0 = *t[i];
            const Vector3& e1 = *t[(i + 1) % 3];
            float nx = -(e1.z - e0.z), nz = e1.x - e0.x;
            // The normal is scaled to unit length so that the projections, and with them eps, are
            // in world units whatever the edge's length.
            float len = std::sqrt(nx * nx + nz * nz);
            // An edge with no length in the xz plane gives no axis, and its triangle has no area
            // there to share.
            if (len < 1e-9f) return false;
            nx /= len;
            nz /= len;
            float amin = 1e30f, amax = -1e30f, bmin = 1e30f, bmax = -1e30f;
            for (int k = 0; k < 3; ++k) {
                float pa = tp[k]->x * nx + tp[k]->z * nz, pb = tq[k]->x * nx + tq[k]->z * nz;
                amin = std::min(amin, pa), amax = std::max(amax, pa);
                bmin = std::min(bmin, pb), bmax = std::max(bmax, pb);
            }
            // Shared length of the two projections: [0, 2] and [1.5, 4] share 0.5, while [0, 2]
            // and [2, 4] share 0, so neighbours that only touch along an edge pass as separate.
            if (std::min(amax, bmax) - std::max(amin, bmin) <= eps) return false;
        }
    }
    return true;
}

// One level mesh triangle in world space. y is the height of its first corner, and up tells which
// side shows, since faces looking opposite ways are not compared.
struct FlatFace {
    Triangle t;
    float y;
    bool up;
    const Renderer* renderer;
    std::string file;
};

// Holds raw pointers to the gathered objects and components, so these must outlive each check.
// Gather has to run for all scenes first: the queries and the checks read only what it collected.
class Checker final : public ContentCheck {
public:
    std::vector<ContentError> errors, warnings;
    std::set<std::string> seen;  // one report per text, however many paths lead to it
    std::unordered_map<const GameObject*, Where> where;
    std::vector<Component*> components;
    std::vector<Box> solids;
    std::vector<Triangle> solidTriangles;
    std::set<std::string> standalone;  // scene files opened on their own, never beside another scene

    // The full text is the identity of an error, so the same fault found twice in one place is
    // kept once, in the order first found.
    void Add(ContentError e) {
        if (seen.insert(e.ToString()).second) errors.push_back(std::move(e));
    }

    void Fail(const Component& c, std::string_view field, std::string_view message) override {
        Where w = Locate(c.gameObject());
        std::string f = c.GetTypeInfo().name;
        // The label reads "Type.field", or just "Type" when the check names no field.
        if (!field.empty()) f += "." + std::string(field);
        Add({w.file, w.path, f, std::string(message)});
    }

    void Warn(const Component& c, std::string_view field, std::string_view message) override {
        Where w = Locate(c.gameObject());
        std::string f = c.GetTypeInfo().name;
        if (!field.empty()) f += "." + std::string(field);
        ContentError e{w.file, w.path, f, std::string(message)};
        // The prefix keeps warnings apart from errors in the shared set, so a warning is not
        // swallowed by an error with the same text.
        if (seen.insert("warning " + e.ToString()).second) warnings.push_back(std::move(e));
    }

    std::string FileOf(const Component& c) const override { return Locate(c.gameObject()).file; }

    // Covers the object's own colliders, not its children's. Unlike solids, the result includes
    // triggers, marked by isTrigger, and disabled colliders; mesh colliders add nothing because
    // AppendBox has no box for them.
    std::vector<Box> ColliderBoxes(const GameObject& go) const override {
        std::vector<Box> out;
        for (Component* c : go.components())
            if (auto* col = dynamic_cast<Collider*>(c)) AppendBox(*col, out);
        return out;
    }

    // Tests the point against all gathered solids and returns the shortest drop, or nothing when
    // that is beyond maxDrop. A drop of exactly maxDrop still counts, and a point inside a box
    // gives 0.
    std::optional<float> FloorBelow(const Vector3& point, float maxDrop) const override {
        const Vector3 down(0, -1, 0);
        float best = 1e30f;
        for (const Box& b : solids) {
            float t = RayBox(point, down, b);
            if (t >= 0) best = std::min(best, t);
        }
        for (const Triangle& tri : solidTriangles) {
            float t = RayTriangle(point, down, tri);
            if (t >= 0) best = std::min(best, t);
        }
        if (best <= maxDrop) return best;
        return std::nullopt;
    }

    std::vector<const Component*> AllOfType(std::string_view type) const override {
        std::vector<const Component*> out;
        const TypeInfo* t = ComponentRegistry::Find(type);
        // An unregistered type name gives an empty list, the same answer as a type with no
        // instances.
        if (!t) return out;
        for (Component* c : components)
            if (c->GetTypeInfo().IsA(*t)) out.push_back(c);
        return out;
    }

    Where Locate(const GameObject& go) const {
        // Climbs from the object towards the root until it meets one that Gather recorded. A
        // gathered object matches at once; one below it gets the missing names added.
        for (const GameObject* g = &go; g; g = g->transform().parent() ? &g->transform().parent()->gameObject() : nullptr)
            if (auto it = where.find(g); it != where.end()) {
                // The path of `go` below the nearest object whose place is known.
                std::string path = it->second.path;
                std::vector<std::string> below;
                // Names are collected from the bottom up, then added in reverse: with "Yard/House"
                // recorded, a handle under a door yields "Yard/House/Door/Handle". The loop ends
                // at g, an ancestor of go, so the parent is never null here.
                for (const GameObject* h = &go; h != g; h = &h->transform().parent()->gameObject()) below.push_back(h->name());
                for (auto b = below.rbegin(); b != below.rend(); ++b) path += "/" + *b;
                return {it->second.file, path};
            }
        // With no recorded ancestor the file stays empty and the bare name is the best place to
        // give.
        return {"", go.name()};
    }

    // Appends a world-space box that encloses the collider, rotated with its object. Spheres and
    // capsules are widened to boxes, so a floor test near their rounded edges can hit where the
    // shape itself would not.
    static void AppendBox(const Collider& col, std::vector<Box>& out) {
        const Transform& tr = col.transform();
        Vector3 s = tr.lossyScale();
        // Mirrored objects have negative scale; without the absolute value their half extents
        // would turn negative. A size of 2 at scale -3 gives a half extent of 3.
        Vector3 as(std::abs(s.x), std::abs(s.y), std::abs(s.z));
        Box b;
        b.rotation = tr.rotation();
        b.isTrigger = col.isTrigger();
        if (auto* bc = dynamic_cast<const BoxCollider*>(&col)) {
            b.center = tr.localToWorldMatrix().MultiplyPoint3x4(bc->center());
            Vector3 sz = bc->size();
            b.halfExtents = Vector3(std::abs(sz.x) * as.x, std::abs(sz.y) * as.y, std::abs(sz.z) * as.z) * 0.5f;
        } else if (auto* sc = dynamic_cast<const SphereCollider*>(&col)) {
            b.center = tr.localToWorldMatrix().MultiplyPoint3x4(sc->center());
            // A sphere stays a sphere under uneven scale by taking the largest axis: radius 0.5 at
            // scale (1, 2, 1) becomes 1.
            float r = sc->radius() * std::max({as.x, as.y, as.z});
            b.halfExtents = Vector3(r, r, r);
        } else if (auto* cc = dynamic_cast<const CapsuleCollider*>(&col)) {
            b.center = tr.localToWorldMatrix().MultiplyPoint3x4(cc->center());
            float r = cc->radius() * std::max({as.x, as.y, as.z});
            Vector3 h(r, r, r);
            // The height includes the round ends, so half of it reaches from centre to tip. It
            // never drops below the radius: radius 0.5 with height 0.6 is boxed as a sphere of
            // 0.5.
            h[cc->direction()] = std::max(r, cc->height() * 0.5f * as[cc->direction()]);
            b.halfExtents = h;
        } else {
            return;
        }
        out.push_back(b);
    }

    // Mesh colliders' triangles from their fields (the physics shape is made only when enabled).
    void AppendMeshCollider(const MeshCollider& mc) {
        const TypeInfo& t = mc.GetTypeInfo();
        const FieldInfo* fv = t.FindField("vertices");
        const FieldInfo* ft = t.FindField("triangles");
        if (!fv || !ft) return;
        Json jv, jt;
        // The fields are read through their reflected JSON form, the way CheckUniqueIds reads ids.
        fv->access->Write(jv, fv->Addr(static_cast<const Component*>(&mc)));
        ft->access->Write(jt, ft->Addr(static_cast<const Component*>(&mc)));
        std::vector<Vector3> v;
        for (const Json& p : jv) {
            // A vertex may be written as [x, y, z] or as an object with x, y and z, where a
            // missing coordinate counts as 0.
            if (p.is_array() && p.size() == 3) v.emplace_back(p[0].get<float>(), p[1].get<float>(), p[2].get<float>());
            else if (p.is_object()) v.emplace_back(p.value("x", 0.0f), p.value("y", 0.0f), p.value("z", 0.0f));
        }
        const Matrix4x4& m = mc.transform().localToWorldMatrix();
        // Stopping at i + 2 ignores a trailing group of fewer than three indices.
        for (size_t i = 0; i + 2 < jt.size(); i += 3) {
            int a = jt[i].get<int>(), b = jt[i + 1].get<int>(), c = jt[i + 2].get<int>();
            // Indices come straight from content, so a triangle that points outside the vertex
            // list is dropped before it is used.
            if (a < 0 || b < 0 || c < 0 || size_t(a) >= v.size() || size_t(b) >= v.size() || size_t(c) >= v.size()) continue;
            solidTriangles.push_back({m.MultiplyPoint3x4(v[size_t(a)]), m.MultiplyPoint3x4(v[size_t(b)]),
                                      m.MultiplyPoint3x4(v[size_t(c)])});
        }
    }

    // Records the object's place, its components and its solid colliders, then descends into the
    // children. Triggers and disabled colliders are left out of the solids, so FloorBelow never
    // lands on them.
    void Gather(GameObject* go, const std::string& file, const std::string& path) {
        where[go] = {file, path};
        for (Component* c : go->components()) {
            components.push_back(c);
            if (auto* col = dynamic_cast<Collider*>(c); col && !col->isTrigger() && col->enabled()) {
                if (auto* mc = dynamic_cast<MeshCollider*>(col)) AppendMeshCollider(*mc);
                else AppendBox(*col, solids);
            }
        }
        Transform& t = go->transform();
        for (int i = 0; i < t.childCount(); ++i) {
            GameObject& child = t.GetChild(i)->gameObject();
            Gather(&child, file, path + "/" + child.name());
        }
    }

    // Finds ids by the field name "UniqueID", whatever the component type, and compares them over
    // all gathered scenes together.
    void CheckUniqueIds() {
        std::map<std::string, Where> first;
        for (Component* c : components) {
            const FieldInfo* fi = c->GetTypeInfo().FindField("UniqueID");
            if (!fi) continue;
            Json id;
            fi->access->Write(id, fi->Addr(c));
            if (!id.is_string()) continue;
            std::string s = id.get<std::string>();
            if (s.empty()) Fail(*c, "UniqueID", "empty save id");
            else if (s.find("%%%") != std::string::npos) Fail(*c, "UniqueID", "a save id must not hold \"%%%\"");
            // The map keeps the first holder, so later ones are all reported against it: three
            // doors sharing an id in different places give two errors, both naming the first door.
            auto [it, fresh] = first.emplace(s, Locate(c->gameObject()));
            if (!fresh)
                Fail(*c, "UniqueID", "save id '" + s + "' is already used by " + it->second.file + ": " + it->second.path);
        }
    }

    // Horizontal faces of different surfaces at one height, facing the same way, sharing area: they
    // flicker against each other in the depth buffer.
    void CheckCoplanarFaces() {
        std::vector<FlatFace> faces;
        for (Component* c : components) {
            auto* r = dynamic_cast<MeshRenderer*>(c);
            if (!r || !r->enabled() || !r->gameObject().activeSelf()) continue;
            const Mesh* mesh = r->drawMesh();
            if (!mesh) continue;
            const Matrix4x4& m = r->transform().localToWorldMatrix();
            std::string file = Locate(r->gameObject()).file;
            const auto& v = mesh->vertices();
            const auto& idx = mesh->triangles();
            const auto& n = mesh->normals();
            for (size_t i = 0; i + 2 < idx.size(); i += 3) {
                // Faces with an index outside the vertex list cannot be placed and are skipped.
                if (idx[i] >= v.size() || idx[i + 1] >= v.size() || idx[i + 2] >= v.size()) continue;
                Triangle t{m.MultiplyPoint3x4(v[idx[i]]), m.MultiplyPoint3x4(v[idx[i + 1]]), m.MultiplyPoint3x4(v[idx[i + 2]])};
                // Only triangles level in world space matter here; corners may differ by 0.0001 to
                // absorb rounding in the transform.
                if (std::abs(t.a.y - t.b.y) > 1e-4f || std::abs(t.a.y - t.c.y) > 1e-4f) continue;
                Vector3 cross = Vector3::Cross(t.b - t.a, t.c - t.a);
                // The cross product's length is twice the area, so this drops slivers too small to
                // have a usable facing.
                if (cross.magnitude() < 1e-8f) continue;
                float facing = cross.y;
                // With one normal per vertex, their sum decides the facing; otherwise the winding
                // order does.
                if (n.size() == v.size()) facing = m.MultiplyVector(n[idx[i]] + n[idx[i + 1]] + n[idx[i + 2]]).y;
                faces.push_back({t, t.a.y, facing > 0, r, file});
            }
        }
        // Sorting by height lets the inner loop stop at the first face 0.001 or more above: with
        // heights 0, 0.0005 and 0.2, the first face is compared with the second only.
        std::sort(faces.begin(), faces.end(), [](const FlatFace& a, const FlatFace& b) { return a.y < b.y; });
        std::set<std::pair<const Renderer*, const Renderer*>> reported;
        for (size_t i = 0; i < faces.size(); ++i)
            for (size_t j = i + 1; j < faces.size() && faces[j].y - faces[i].y < 1e-3f; ++j) {
                const FlatFace &a = faces[i], &b = faces[j];
                if (a.up != b.up) continue;
                // A standalone scene is never open beside another, so its faces can clash only
                // with faces from its own file.
                if (a.file != b.file && (standalone.count(a.file) || standalone.count(b.file))) continue;
                if (!OverlapXZ(a.t, b.t, 1e-3f)) continue;
                // Ordering the two pointers gives both directions one key, so a pair of renderers
                // is reported once however many of their triangles overlap.
                auto key = std::minmax(a.renderer, b.renderer);
                if (!reported.insert(key).second) continue;
                Where other = Locate(b.renderer->gameObject());
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.3f", a.y);
                Fail(*a.renderer, "", std::string(a.up ? "upward" : "downward") + " face at height " + buf +
                                          " overlaps one of " + (a.renderer == b.renderer ? std::string("its own")
                                                                                          : other.file + ": " + other.path) +
                                          " in the same plane");
            }
    }

    // Runs the check of each component's type and then of its base types. Each check gets this
    // object as its ContentCheck, so it can ask for floors, boxes and other components.
    void RunComponentChecks() {
        for (Component* c : components)
            for (const TypeInfo* t = &c->GetTypeInfo(); t; t = t->base)
                if (t->check) t->check(*c, *this);
    }
};

std::vector<std::string> BuildList(Checker& k) {
    std::vector<std::string> names;
    auto text = Resources::ReadFile("build.json");
    if (!text) {
        k.Add({"build.json", "", "", "file not found"});
        return names;
    }
    try {
        Json j = Json::parse(*text);
        // A missing "scenes" key or an entry that is not a string throws. Names read before that
        // are kept, so those scenes are still checked alongside the error.
        for (const Json& n : j.at("scenes")) names.push_back(n.get<std::string>());
    } catch (const std::exception& e) {
        k.Add({"build.json", "", "", std::string("malformed: ") + e.what()});
    }
    return names;
}

std::vector<std::string> PrefabPaths() {
    std::vector<std::string> out;
    // Resolve answers files only; the folder is the root's own, so no path can leave it.
    std::error_code ec;
    auto dir = std::optional<std::filesystem::path>(Resources::contentRoot() / "prefabs");
    // Having no prefabs folder is not a fault; there is simply nothing to build.
    if (!std::filesystem::is_directory(*dir, ec)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(*dir)) {
        // The path below the folder, with forward slashes on each platform:
        // props/Crate.prefab.json becomes "props/Crate".
        std::string rel = std::filesystem::relative(e.path(), *dir).generic_string();
        const std::string ext = ".prefab.json";
        if (e.is_regular_file() && rel.size() > ext.size() && rel.compare(rel.size() - ext.size(), ext.size(), ext) == 0)
            out.push_back(rel.substr(0, rel.size() - ext.size()));
    }
    // Directory iteration has no fixed order; sorting keeps the reports in the same order from run
    // to run.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// Builds each scene and keeps all of them alive together, so that the rules across scenes can
// compare them, then builds the templates, runs the checks and destroys everything it built.
std::vector<ContentError> CheckContent(const ContentCheckOptions& options) {
    Checker k;
    // The builder logs each fault as it finds it; the checker reports them once, as records.
    const bool console = Debug::ConsoleEnabled();
    Debug::SetConsoleEnabled(false);
    // Errors the loaders log (a material's texture, a malformed mesh) belong to the file being built.
    std::string currentFile;
    std::vector<std::string> logged;
    // Captures locals by reference, so the sink must be removed before this function returns.
    int sink = Debug::AddSink([&](LogLevel level, std::string_view msg) {
        if (level == LogLevel::Error) logged.emplace_back(msg);
    });
    auto takeLogged = [&](const std::vector<ContentError>& builderErrors) {
        // A builder error is also logged; lines whose text matches one are dropped, leaving those
        // that only the log knows about. Clearing afterwards keeps them from being charged to the
        // next file.
        std::set<std::string> known;
        for (const auto& e : builderErrors) known.insert(e.ToString());
        for (auto& m : logged)
            if (!known.count(m)) k.Add({currentFile, "", "", m});
        logged.clear();
    };

    std::vector<GameObject*> built;
    std::vector<std::string> scenes = options.scenes.empty() ? BuildList(k) : options.scenes;
    for (const std::string& name : scenes) {
        auto parsed = ParseSceneFile(name);
        currentFile = parsed->file;
        // Asking a root that is not an object for a key would throw, so its type is tested first.
        if (parsed->root.is_object() && parsed->root.value("standalone", false)) k.standalone.insert(parsed->file);
        SceneBuilder b(parsed, 0);
        b.Build(1e12);
        for (const auto& e : b.errors()) k.Add(e);
        takeLogged(b.errors());
        for (GameObject* r : b.roots()) {
            k.Gather(r, parsed->file, r->name());
            built.push_back(r);
        }
    }
    if (options.prefabs)
        for (const std::string& p : PrefabPaths()) {
            std::string file = "prefabs/" + p + ".prefab.json";
            currentFile = file;
            auto text = Resources::ReadFile(file);
            Json j;
            try {
                j = Json::parse(*text);
            } catch (const std::exception& e) {
                k.Add({file, "", "", std::string("malformed JSON: ") + e.what()});
                continue;
            }
            std::vector<ContentError> errs;
            // A template file holds its object either under "object" or directly as the root.
            const Json& obj = j.contains("object") ? j["object"] : j;
            auto roots = BuildObjectsNow(Json::array({obj}), file, 0, nullptr, &errs);
            for (const auto& e : errs) k.Add(e);
            takeLogged(errs);
            // Templates are kept only for cleanup and never gathered, so the checks below see
            // scene objects alone.
            built.insert(built.end(), roots.begin(), roots.end());
        }
    Debug::RemoveSink(sink);
    Debug::SetConsoleEnabled(console);

    k.CheckUniqueIds();
    k.CheckCoplanarFaces();
    k.RunComponentChecks();

    // Only now may the objects go: the checks above follow raw pointers into them.
    for (GameObject* r : built) Object::DestroyImmediate(r);
    PrefabCache::Clear();
    if (options.warnings) *options.warnings = k.warnings;
    return k.errors;
}

int RunContentCheck(const ContentCheckOptions& options) {
    std::vector<ContentError> warnings;
    ContentCheckOptions o = options;
    // The options are copied so that warnings can go to the local list when the caller supplied
    // none; either way they are logged below.
    if (!o.warnings) o.warnings = &warnings;
    auto errors = CheckContent(o);
    // Passed as an argument, not as the format, so braces inside a message are printed as they
    // are.
    for (const auto& w : *o.warnings) Debug::LogWarning("{0}", w.ToString());
    for (const auto& e : errors) Debug::LogError("{0}", e.ToString());
    if (errors.empty()) Debug::Log("Content check: no faults in {0}", Resources::contentRoot().string());
    else Debug::LogError("Content check: {0} fault(s)", errors.size());
    // Warnings do not affect the exit status.
    return errors.empty() ? 0 : 1;
}

}  // namespace bw
