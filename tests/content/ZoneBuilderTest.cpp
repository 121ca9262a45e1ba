// The zone builder: what a compact room description becomes (surfaces with world-size uv, colliders that
// match them, the volume), its errors, and its expansion into scene objects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/content/ContentChecker.h"
#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Modules.h"
#include "engine/render/Renderers.h"
#include "engine/zone/ZoneBuilder.h"
#include "support/ContentFolderFixture.h"

namespace bw {
namespace {

const char* kMaterials = R"("materials": { "floor": { "material": "materials/plain", "tile": [2, 2] },
                                           "wall": { "material": "materials/plain", "tile": [0.5, 0.25] },
                                           "ceiling": "materials/plain" })";

Json Building(const std::string& rooms, const std::string& extra = "") {
    return Json::parse(std::string("{ ") + kMaterials + ", \"rooms\": [" + rooms + "]" + extra + " }");
}

// Colliders whose box contains the point.
std::vector<const BuiltCollider*> At(const BuiltZone& z, Vector3 p) {
    std::vector<const BuiltCollider*> out;
    for (const auto& c : z.colliders) {
        Vector3 l = Quaternion::Inverse(c.rotation) * (p - c.center);
        if (std::abs(l.x) <= c.size.x / 2 + 1e-4f && std::abs(l.y) <= c.size.y / 2 + 1e-4f && std::abs(l.z) <= c.size.z / 2 + 1e-4f)
            out.push_back(&c);
    }
    return out;
}

TEST(ZoneBuilder, WallsAreSolidExceptAtTheirOpenings) {
    // A 10 x 6 room; the east wall has a doorway (z 1..3) and a window (z -2..-1, from 1 m to 2 m).
    BuiltZone z = BuildZone(Building(R"({ "name": "R", "min": [0, -3], "max": [10, 3],
        "walls": { "east": { "openings": [ { "at": 4, "width": 2, "height": 2.2 },
                                           { "at": 1, "width": 1, "sill": 1, "height": 2 } ] } } })"),
                            "scenes/T.scene.json");
    ASSERT_TRUE(z.errors.empty()) << z.errors[0].ToString();
    struct Probe {
        const char* what;
        Vector3 p;
        bool solid;
    };
    const Probe probes[] = {
        {"west wall", {-0.1f, 1, 0}, true},
        {"south wall", {5, 1, -3.1f}, true},
        {"north-west corner", {-0.1f, 1, 3.1f}, true},
        {"east wall beside the door", {10.1f, 1, 0}, true},
        {"doorway", {10.1f, 1, 2}, false},
        {"above the doorway", {10.1f, 2.6f, 2}, true},
        {"window", {10.1f, 1.5f, -1.5f}, false},
        {"below the window", {10.1f, 0.5f, -1.5f}, true},
        {"above the window", {10.1f, 2.5f, -1.5f}, true},
        {"inside the room", {5, 1, 0}, false},
        {"the floor", {5, -0.1f, 0}, true},
        {"the doorway's threshold", {10.1f, -0.1f, 2}, true},
    };
    for (const Probe& p : probes) EXPECT_EQ(!At(z, p.p).empty(), p.solid) << p.what;
    // Volume: the bounds (walls outside the room, floor slab below) grown by nothing.
    EXPECT_NEAR(z.volume.min().x, -0.2f, 1e-4f);
    EXPECT_NEAR(z.volume.max().x, 10.2f, 1e-4f);
    EXPECT_NEAR(z.volume.max().y, 3.0f, 1e-4f);
}

TEST(ZoneBuilder, TextureCoordinatesFollowWorldSize) {
    BuiltZone z = BuildZone(Building(R"({ "name": "R", "min": [0, 0], "max": [6, 4],
        "walls": { "south": { "openings": [ { "at": 2, "width": 1 } ] } } })"), "t");
    ASSERT_TRUE(z.errors.empty());
    const BuiltSurface* wall = nullptr;
    for (const auto& s : z.surfaces)
        if (s.key == "wall") wall = &s;
    ASSERT_NE(wall, nullptr);
    // Every vertex of a face along x (the south and north walls): u = x / 0.5, v = y / 0.25, whichever piece
    // it belongs to, so the bricks run on across the doorway.
    int checked = 0;
    for (size_t i = 0; i < wall->vertices.size(); ++i) {
        if (std::abs(std::abs(wall->normals[i].z) - 1) > 1e-4f) continue;
        EXPECT_NEAR(wall->uv[i].x, wall->vertices[i].x / 0.5f, 1e-4f);
        EXPECT_NEAR(wall->uv[i].y, wall->vertices[i].y / 0.25f, 1e-4f);
        ++checked;
    }
    EXPECT_GT(checked, 8);
    // Floors by x and z over the floor tile; every vertex has the white light channel.
    for (const auto& s : z.surfaces) {
        ASSERT_EQ(s.colors.size(), s.vertices.size());
        for (const Color& c : s.colors) EXPECT_EQ(c, Color::white());
        if (s.key != "floor") continue;
        for (size_t i = 0; i < s.vertices.size(); ++i)
            if (s.normals[i].y > 0.99f) {
                EXPECT_NEAR(s.uv[i].y, s.vertices[i].z / 2, 1e-4f);
            }
    }
}

TEST(ZoneBuilder, FacesPointTheWayTheirWindingSays) {
    // Front faces wind clockwise seen from outside (the renderer culls the others): the winding's normal
    // (u x v = -n for the engine's primitives) must agree with the stored normal on every triangle.
    BuiltZone z = BuildZone(Building(R"({ "name": "R", "min": [0, 0], "max": [6, 4],
        "pits": [ { "min": [2, 1], "max": [3, 2], "depth": 1 } ],
        "ramps": [ { "min": [4, 0], "max": [6, 1], "up": "east", "rise": 0.5 } ],
        "stairs": [ { "min": [0, 3], "max": [1, 4], "up": "west", "rise": 0.4, "steps": 2 } ],
        "walls": { "north": { "openings": [ { "at": 2, "width": 1 } ] } } })"), "t");
    ASSERT_TRUE(z.errors.empty()) << z.errors[0].ToString();
    auto box = Mesh::CreateBox();
    auto sign = [](const std::vector<Vector3>& v, const std::vector<Vector3>& n, const std::vector<uint32_t>& t, size_t i) {
        Vector3 w = Vector3::Cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
        return Vector3::Dot(w, n[t[i]]) > 0 ? 1 : -1;
    };
    const int expected = sign(box->vertices(), box->normals(), box->triangles(), 0);
    for (const auto& s : z.surfaces)
        for (size_t i = 0; i + 2 < s.triangles.size(); i += 3) {
            ASSERT_EQ(sign(s.vertices, s.normals, s.triangles, i), expected) << s.key;
        }
}

TEST(ZoneBuilder, PitsStairsAndRamps) {
    BuiltZone z = BuildZone(Building(R"({ "name": "R", "min": [0, 0], "max": [10, 10],
        "pits": [ { "min": [4, 4], "max": [6, 6], "depth": 1.5 } ],
        "stairs": [ { "min": [0, 0], "max": [2, 1], "up": "east", "rise": 0.6, "steps": 3 } ],
        "ramps": [ { "min": [7, 0], "max": [10, 2], "up": "north", "rise": 1 } ] })"), "t");
    ASSERT_TRUE(z.errors.empty()) << z.errors[0].ToString();
    // The pit: no floor at floor level, its bottom 1.5 below, walled below the floor.
    EXPECT_TRUE(At(z, {5, -0.1f, 5}).empty());
    EXPECT_FALSE(At(z, {5, -1.6f, 5}).empty());
    EXPECT_FALSE(At(z, {3.9f, -1.0f, 5}).empty());
    // Stairs: three steps of 0.2, rising east.
    for (int k = 0; k < 3; ++k) {
        float x = 2.0f / 3 * (k + 0.5f);
        EXPECT_FALSE(At(z, {x, 0.2f * (k + 1) - 0.01f, 0.5f}).empty()) << k;
        EXPECT_TRUE(At(z, {x, 0.2f * (k + 1) + 0.01f, 0.5f}).empty()) << k;
    }
    // The ramp's collider top is the slope: solid just below it, free just above it, along its length.
    for (float f : {0.1f, 0.5f, 0.9f}) {
        Vector3 on(8.5f, 0.5f * f * 2, 2 * f);
        on.y = 1.0f * f;  // rise 1 over the run of 2
        EXPECT_FALSE(At(z, on - Vector3(0, 0.02f, 0)).empty()) << f;
        EXPECT_TRUE(At(z, on + Vector3(0, 0.02f, 0)).empty()) << f;
    }
}

TEST(ZoneBuilder, DescriptionErrorsNameTheirPlace) {
    struct Case {
        const char* rooms;
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {R"({ "name": "R", "min": [0, 0], "max": [4, 4], "colour": 1 })", "building/rooms/R", "unknown member 'colour'"},
        {R"({ "name": "R", "min": [4, 0], "max": [0, 4] })", "building/rooms/R", "\"min\" [x, z] below \"max\""},
        {R"({ "name": "R", "min": [0, 0], "max": [4, 4], "floorMaterial": "marble" })", "building/rooms/R",
         "no material 'marble'"},
        {R"({ "name": "R", "min": [0, 0], "max": [4, 4], "walls": { "east": { "openings": [ { "at": 3.5, "width": 2 } ] } } })",
         "building/rooms/R/walls/east/openings/0", "leaves its wall"},
        {R"({ "name": "R", "min": [0, 0], "max": [4, 4], "walls": { "east": { "openings": [ { "at": 1, "width": 1, "height": 4 } ] } } })",
         "building/rooms/R/walls/east/openings/0", "does not fit"},
        {R"({ "name": "R", "min": [0, 0], "max": [4, 4], "stairs": [ { "min": [0, 0], "max": [1, 1], "up": "east", "rise": 1, "steps": 2 } ] })",
         "building/rooms/R/stairs/0", "higher than 0.2 m"},
        {R"({ "name": "R", "min": [0, 0], "max": [4, 4], "ramps": [ { "min": [0, 0], "max": [1, 1], "up": "upwards" } ] })",
         "building/rooms/R/ramps/0", "'up' must be"},
        {R"({ "name": "R", "min": [0, 0], "max": [4, 4], "pits": [ { "min": [3, 3], "max": [5, 5] } ] })",
         "building/rooms/R/pits/0", "leaves its room"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rooms);
        BuiltZone z = BuildZone(Building(c.rooms), "scenes/T.scene.json");
        ASSERT_FALSE(z.errors.empty());
        EXPECT_EQ(z.errors[0].file, "scenes/T.scene.json");
        EXPECT_EQ(z.errors[0].objectPath, c.path);
        EXPECT_NE(z.errors[0].message.find(c.message), std::string::npos) << z.errors[0].message;
    }
}

// A value of the wrong type or range is reported as every loader reports it and leaves out the entry that holds
// it (never the whole building, never an exception out of the scene's parse).
TEST(ZoneBuilder, AWrongTypedValueLeavesOutItsEntryAndTheRestIsBuilt) {
    struct Case {
        const char* room;   // members added to room R (0..6 x 0..6)
        const char* extra;  // members added to the building
        const char* line;   // the first error, as the console prints it
        const char* gone;   // a collider the bad entry would have made
        bool roomBuilt;
    };
    const Case cases[] = {
        {R"("blocks": [ { "name": "Dais", "min": [1, 1], "max": [2, 2], "top": "high" } ])", "",
         "building/rooms/R/blocks/0: top: expected a number, got a string", "R/Dais", true},
        {R"("blocks": [ { "name": 7, "min": [1, 1], "max": [2, 2] } ])", "",
         "building/rooms/R/blocks/0: name: expected a string, got a number", "R/block0", true},
        {R"("blocks": [ 3 ])", "", "building/rooms/R/blocks/0: expected an object, got a number", "R/block0", true},
        {R"("stairs": [ { "min": [1, 1], "max": [2, 2], "up": "east", "rise": 0.3, "steps": 1e300 } ])", "",
         "building/rooms/R/stairs/0: steps: the number is outside [1, 256]", "R/stairs0_0", true},
        {R"("stairs": [ { "min": [1, 1], "max": [2, 2], "up": 3, "rise": 0.3 } ])", "",
         "building/rooms/R/stairs/0: up: expected a string, got a number", "R/stairs0_0", true},
        {R"("ramps": [ { "min": [1, 1], "max": [3, 2], "up": "east", "rise": "1" } ])", "",
         "building/rooms/R/ramps/0: rise: expected a number, got a string", "R/ramp0", true},
        {R"("pits": [ { "min": [1, 1], "max": [2, 2], "depth": [1] } ])", "",
         "building/rooms/R/pits/0: depth: expected a number, got an array", "R/pit0_bottom", true},
        {R"("pits": 5)", "", "building/rooms/R: pits: expected an array, got a number", "R/pit0_bottom", true},
        {R"("walls": { "east": { "openings": [ { "at": 1, "width": 1, "threshold": 1 } ] } })", "",
         "building/rooms/R/walls/east/openings/0: threshold: expected true or false, got a number", "R/east_1_threshold",
         true},
        {R"("walls": { "east": { "openings": [ { "at": "1", "width": 1 } ] } })", "",
         "building/rooms/R/walls/east/openings/0: at: expected a number, got a string", "R/east_1_threshold", true},
        {R"("floor": "0")", "", "building/rooms/R: floor: expected a number, got a string", "R/floor0_0", false},
        {R"("height": 1e39)", "", "building/rooms/R: height: the number", "R/floor0_0", false},
        {R"("trim": 1)", "", "building/rooms/R: trim: expected an object, got a number", "", true},
        {"", R"(, "volume": { "grow": 1e300 })", "building/volume: grow: the number", "", true},
        {"", R"(, "volume": { "min": [0, 0, "a"], "max": [1, 1, 1] })",
         "building/volume: min: expected a number, got a string", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.room) + c.extra);
        std::string room = R"({ "name": "R", "min": [0, 0], "max": [6, 6])";
        if (*c.room) room += std::string(", ") + c.room;
        room += " }";
        BuiltZone z;
        ASSERT_NO_THROW(z = BuildZone(Building(room, c.extra), "scenes/T.scene.json"));
        ASSERT_FALSE(z.errors.empty());
        EXPECT_EQ(z.errors[0].ToString().rfind(std::string("scenes/T.scene.json: ") + c.line, 0), 0u)
            << z.errors[0].ToString();
        bool gone = true, floor = false;
        for (const auto& col : z.colliders) {
            gone = gone && col.name != c.gone;
            floor = floor || col.name == "R/floor0_0";
        }
        EXPECT_TRUE(gone) << c.gone;
        EXPECT_EQ(floor, c.roomBuilt);
    }
    // A material whose path is not a string is left out, and the rooms that use it say so.
    BuiltZone z = BuildZone(Json::parse(R"({ "materials": { "floor": { "material": 5 } },
        "rooms": [ { "name": "R", "min": [0, 0], "max": [1, 1], "walls": { "west": "none", "east": "none",
                     "south": "none", "north": "none" }, "ceilingMaterial": null } ] })"), "scenes/T.scene.json");
    ASSERT_GE(z.errors.size(), 2u);
    EXPECT_EQ(z.errors[0].ToString(), "scenes/T.scene.json: building/materials/floor: material: expected a string, got a number");
    EXPECT_NE(z.errors[1].message.find("no material 'floor'"), std::string::npos) << z.errors[1].ToString();
}

class ZoneSceneTest : public test::ContentFolderTest {
protected:
    void SetUp() override {
        ContentFolderTest::SetUp();
        Write("materials/plain.material.json", R"({ "shader": "Lit" })");
    }
};

// Two rooms of two zones meeting as content/README.md says: the cell's doorway in its wall, the corridor's
// opening without a threshold. Built through the scene loader: no coplanar floors, one renderer per material.
TEST_F(ZoneSceneTest, TwoZonesMeetWithoutOverlapAndBuildIntoObjects) {
    Write("scenes/A.scene.json", std::string(R"({ "scene": "A", "building": { )") + kMaterials + R"(,
        "rooms": [ { "name": "Cell", "min": [0, -2], "max": [10, 2],
                     "walls": { "east": { "openings": [ { "at": 1.5, "width": 1, "height": 2.2 } ] } } } ],
        "volume": { "grow": 3 } }, "objects": [] })");
    Write("scenes/B.scene.json", std::string(R"({ "scene": "B", "building": { )") + kMaterials + R"(,
        "rooms": [ { "name": "Hall", "min": [10.2, -5], "max": [20, 5],
                     "walls": { "west": { "openings": [ { "at": 2.8, "width": 4.4, "height": 3, "threshold": false } ] } } } ] },
        "objects": [] })");
    Write("scenes/Main.scene.json", R"({ "scene": "Main", "zoneVolumes": [
        { "zone": "A", "object": { "name": "Zone_A", "layer": "Ignore Raycast" } } ], "objects": [] })");
    Write("build.json", R"({ "scenes": ["Main", "A", "B"] })");
    auto errors = CheckContent();
    for (const auto& e : errors) ADD_FAILURE() << e.ToString();

    auto parsed = ParseSceneFile("A");
    SceneBuilder b(parsed, 0);
    b.Build(1e12);
    EXPECT_TRUE(b.errors().empty());
    ASSERT_EQ(b.roots().size(), 1u);
    Transform* building = &b.roots()[0]->transform();
    EXPECT_EQ(building->gameObject().name(), "Building");
    std::vector<MeshRenderer*> renderers;
    building->gameObject().GetComponentsInChildren<MeshRenderer>(renderers);
    ASSERT_EQ(renderers.size(), 3u);  // floor, wall, ceiling: one draw each
    for (MeshRenderer* r : renderers) {
        ASSERT_NE(r->drawMesh(), nullptr);
        EXPECT_GT(r->drawMesh()->triangleCount(), 0);
        EXPECT_TRUE(r->gameObject().isStatic());
    }
    std::vector<BoxCollider*> boxes;
    building->gameObject().GetComponentsInChildren<BoxCollider>(boxes);
    EXPECT_EQ(boxes.size(), BuildZone(parsed->root["building"], "").colliders.size());
    for (GameObject* r : b.roots()) Object::DestroyImmediate(r);

    // The volume in the persistent scene: the zone's bounds grown by 3 on every side, a trigger.
    auto main = ParseSceneFile("Main");
    SceneBuilder m(main, 0);
    m.Build(1e12);
    ASSERT_EQ(m.roots().size(), 1u);
    GameObject* vol = m.roots()[0];
    EXPECT_EQ(vol->name(), "Zone_A");
    auto* box = vol->GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger());
    EXPECT_NEAR(box->size().x, 10.4f + 6, 1e-3f);
    EXPECT_NEAR(box->size().z, 4.4f + 6, 1e-3f);
    EXPECT_NEAR(vol->transform().position().x, 5, 1e-3f);
    for (GameObject* r : m.roots()) Object::DestroyImmediate(r);

    // Rooms laid over each other are caught.
    Write("scenes/B.scene.json", std::string(R"({ "scene": "B", "building": { )") + kMaterials + R"(,
        "rooms": [ { "name": "Hall", "min": [8, -5], "max": [20, 5] } ] }, "objects": [] })");
    errors = CheckContent();
    bool overlap = false;
    for (const auto& e : errors) overlap = overlap || e.message.find("in the same plane") != std::string::npos;
    EXPECT_TRUE(overlap);
}

}  // namespace
}  // namespace bw
