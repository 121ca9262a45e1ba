// The static light bake: lamps shadowed by the zone's own walls and blocks, occlusion in corners, the same
// bytes whatever the thread count or the cache, and the lamps as a scene file places them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/base/Log.h"
#include "engine/core/Core.h"
#include "engine/platform/Modules.h"
#include "engine/render/Renderers.h"
#include "engine/zone/LightBake.h"

namespace bw {
namespace {

// Two rooms side by side with a solid wall between them, a lamp in the west one, a block on its floor.
Json TwoRooms() {
    return Json::parse(R"({ "materials": { "floor": "materials/plain", "wall": "materials/plain", "ceiling": "materials/plain" },
        "rooms": [ { "name": "West", "min": [0, 0], "max": [6, 4],
                     "blocks": [ { "name": "Crate", "min": [1, 1], "max": [1.5, 3], "top": 1 } ] },
                   { "name": "East", "min": [6.2, 0], "max": [12, 4] } ] })");
}

BuiltZone Zone(Vector3 lamp = Vector3(3, 2.5f, 2)) {
    BuiltZone z = BuildZone(TwoRooms(), "scenes/T.scene.json");
    ZoneLamp l;
    l.position = lamp;
    l.color = Color(1, 1, 1, 1);
    l.range = 9;
    l.intensity = 4;
    z.lamps = {l};
    return z;
}

// The baked value at the floor vertex (normal up) at `p`.
Vector4 FloorAt(const BuiltZone& z, Vector3 p) {
    for (const BuiltSurface& s : z.surfaces)
        for (size_t i = 0; i < s.vertices.size(); ++i)
            if ((s.vertices[i] - p).sqrMagnitude() < 1e-6f && s.normals[i].y > 0.9f) return s.light.at(i);
    ADD_FAILURE() << "no floor vertex at " << p.x << ", " << p.y << ", " << p.z;
    return {};
}

float Sum(const Vector4& v) { return v.x + v.y + v.z; }

TEST(LightBake, WallsAndBlocksShadowTheLampAndCornersAreOccluded) {
    BuiltZone z = Zone();
    LightBakeStats stats;
    ASSERT_TRUE(BakeStaticLight(z, {}, &stats));
    EXPECT_FALSE(stats.fromCache);
    EXPECT_GT(stats.rays, stats.vertices);
    for (const BuiltSurface& s : z.surfaces) ASSERT_EQ(s.light.size(), s.vertices.size()) << s.key;

    Vector4 under = FloorAt(z, {3, 0, 2});
    Vector4 open = FloorAt(z, {5.5f, 0, 2});      // 2.5 m from under the lamp, nothing in the way
    Vector4 shadowed = FloorAt(z, {0.5f, 0, 2});  // as far on the other side, behind the crate
    Vector4 beyond = FloorAt(z, {7, 0, 2});       // in range, but through the wall
    EXPECT_GT(Sum(under), Sum(open));
    EXPECT_GT(Sum(open), 0.05f);
    EXPECT_LT(Sum(shadowed), 0.3f * Sum(open));
    EXPECT_EQ(Sum(beyond), 0.0f);
    // w is 1 + the occlusion: open floor sees the whole room, a corner much less of it.
    Vector4 corner = FloorAt(z, {0, 0, 0});
    EXPECT_GT(under.w, 1.9f);
    EXPECT_LT(corner.w, under.w - 0.25f);
    EXPECT_GT(corner.w, 1.0f);
    // The surfaces were cut into cells: no edge longer than a cell's diagonal.
    for (const BuiltSurface& s : z.surfaces)
        for (size_t i = 0; i + 2 < s.triangles.size(); i += 3)
            for (int k = 0; k < 3; ++k) {
                Vector3 e = s.vertices[s.triangles[i + k]] - s.vertices[s.triangles[i + (k + 1) % 3]];
                ASSERT_LE(e.magnitude(), 0.5f * 1.42f) << s.key;
            }
}

TEST(LightBake, SameContentSameBytesWhateverTheThreadsAndTheCache) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("bw_lightbake_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

    BuiltZone one = Zone(), four = Zone(), cached = Zone(), moved = Zone(Vector3(4, 2.5f, 2));
    LightBakeSettings st;
    st.threads = 1;
    ASSERT_TRUE(BakeStaticLight(one, st));
    st.threads = 4;
    st.cacheDir = dir.string();
    LightBakeStats stats;
    ASSERT_TRUE(BakeStaticLight(four, st, &stats));
    EXPECT_FALSE(stats.fromCache);
    const std::vector<uint8_t> bytes = BakedSurfaceBytes(one);
    EXPECT_EQ(BakedSurfaceBytes(four), bytes);

    ASSERT_TRUE(BakeStaticLight(cached, st, &stats));
    EXPECT_TRUE(stats.fromCache);
    EXPECT_EQ(BakedSurfaceBytes(cached), bytes);

    // A moved lamp is other content: other bytes, another cache file.
    ASSERT_TRUE(BakeStaticLight(moved, st, &stats));
    EXPECT_FALSE(stats.fromCache);
    EXPECT_NE(BakedSurfaceBytes(moved), bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);

    // A damaged cache file is baked again, with a warning, to the same bytes.
    for (const auto& f : fs::directory_iterator(dir)) fs::resize_file(f.path(), fs::file_size(f.path()) / 2);
    std::vector<std::string> warnings;
    int sink = Debug::AddSink([&](LogLevel level, std::string_view m) {
        if (level == LogLevel::Warning) warnings.emplace_back(m);
    });
    BuiltZone again = Zone();
    ASSERT_TRUE(BakeStaticLight(again, st, &stats));
    Debug::RemoveSink(sink);
    EXPECT_FALSE(stats.fromCache);
    EXPECT_EQ(BakedSurfaceBytes(again), bytes);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("damaged"), std::string::npos) << warnings[0];
    fs::remove_all(dir);
}

TEST(LightBake, LampsAsTheSceneFilePlacesThem) {
    Json objects = Json::parse(R"([
        { "name": "Hall", "transform": { "position": [10, 0, 0], "euler": [0, 90, 0] },
          "children": [ { "name": "Lamp", "transform": { "position": [2, 2.5, 0] },
                          "components": [ { "type": "StaticLamp", "fields": { "color": [1, 0, 0, 1], "range": 5, "intensity": 2 } } ] } ] },
        { "name": "Off", "active": false,
          "components": [ { "type": "StaticLamp", "fields": {} } ] },
        { "name": "Disabled", "components": [ { "type": "StaticLamp", "enabled": false, "fields": {} } ] },
        { "name": "Default", "transform": { "position": [0, 3, 0] }, "components": [ { "type": "StaticLamp" } ] } ])");
    std::vector<ZoneLamp> lamps = CollectZoneLamps(objects);
    ASSERT_EQ(lamps.size(), 2u);
    // Turned 90 degrees about y, the child's +x goes to the parent's -z.
    EXPECT_NEAR(lamps[0].position.x, 10, 1e-4f);
    EXPECT_NEAR(lamps[0].position.y, 2.5f, 1e-4f);
    EXPECT_NEAR(lamps[0].position.z, -2, 1e-4f);
    EXPECT_EQ(lamps[0].color.g, 0.0f);
    EXPECT_EQ(lamps[0].range, 5.0f);
    EXPECT_EQ(lamps[0].intensity, 2.0f);
    EXPECT_EQ(lamps[1].range, ZoneLamp{}.range);
}

// Through the scene loader: the built meshes carry the baked light of the scene's own lamp.
TEST(LightBake, ABuiltSceneCarriesItsBakedLight) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("bw_lightbake_scene_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "materials");
    std::ofstream(root / "materials/plain.material.json") << R"({ "shader": "Lit" })";
    Resources::SetContentRoot(root);
    EngineConfig cfg;
    cfg.virtualClock = true;
    auto engine = std::make_unique<Engine>(cfg);
    RegisterEngineComponents();
    Json scene = {{"scene", "T"}, {"building", TwoRooms()},
                  {"objects", Json::parse(R"([ { "name": "Lamp", "transform": { "position": [3, 2.5, 2] },
                                               "components": [ { "type": "StaticLamp" } ] } ])")}};
    auto parsed = ParseSceneText("T", "scenes/T.scene.json", scene.dump());
    SceneBuilder b(parsed, 0);
    b.Build(1e12);
    std::vector<MeshRenderer*> renderers;
    for (GameObject* r : b.roots()) r->GetComponentsInChildren<MeshRenderer>(renderers);
    ASSERT_FALSE(renderers.empty());
    float lit = 0;
    for (MeshRenderer* r : renderers) {
        const Mesh* m = r->drawMesh();
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->bakedLight().size(), size_t(m->vertexCount())) << m->name;
        for (const Vector4& l : m->bakedLight()) {
            ASSERT_GE(l.w, 1.0f);
            lit = std::max(lit, Sum(l));
        }
    }
    EXPECT_GT(lit, 0.5f);
    for (GameObject* r : b.roots()) Object::DestroyImmediate(r);
    engine.reset();
    fs::remove_all(root);
}

}  // namespace
}  // namespace bw
