// The content checker against small broken content folders: each fault is found and named by file,
// object path and field; clean content passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/content/ContentChecker.h"
#include "engine/core/ContentCheck.h"
#include "engine/core/Core.h"
#include "engine/platform/Modules.h"
#include "support/ContentFolderFixture.h"

namespace bw {

// A component of the tests' own: a reference, a ranged number, a save id and a content check of its own.
class CheckProbe : public Behaviour {
    BW_COMPONENT(CheckProbe, Behaviour)
public:
    // The scene text fills this with { "ref": id }. The clean scene points it at the probe's own
    // object, and the broken case names an id that no object has.
    Ref<GameObject> target;
    // The default lies inside the range declared below, so a probe that leaves the field out
    // passes. Both ends belong to the range: 1 is accepted in the clean scene, while -0.5 is
    // reported.
    float level = 0.5f;
    // The checker compares this field across all scenes of the build. Left empty in the scene
    // file, it is filled in from the scene name and object path, as the save id test shows.
    std::string UniqueID;
    // Off by default, so that probes placed for other faults do not also fail the floor check.
    bool needsFloor = false;
    // The names given here are the keys used under "fields" in the scene text, and they return in
    // the reports after the component's name, as in "CheckProbe.level". Renaming one breaks the
    // expected errors below.
    static void DescribeFields(FieldTable& t) {
        t.Public("target", &CheckProbe::target);
        t.Public("level", &CheckProbe::level).Range(0, 1);
        t.Public("UniqueID", &CheckProbe::UniqueID);
        t.Public("needsFloor", &CheckProbe::needsFloor);
    }
    // The component's own rule, run by the checker on the built object, since it needs a world
    // position and the colliders around it. The empty field name makes the report read
    // "CheckProbe" alone, without a dot and a field.
    static void CheckContent(const CheckProbe& self, ContentCheck& check) {
        if (self.needsFloor && !check.FloorBelow(self.transform().position(), 2.0f))
            check.Fail(self, "", "no floor within 2 m below");
    }
};

namespace {

// Each test writes a small content folder with Scenes or Write, runs CheckContent over it and
// compares the errors returned. The files have to be written before the call, and a test may
// rewrite one and check again.
class ContentCheckerTest : public test::ContentFolderTest {
protected:
    // The probe must be registered before any check runs; otherwise its type name in the scene
    // text would itself be reported as an unknown component.
    void SetUp() override {
        ContentFolderTest::SetUp();
        ComponentRegistry::Register<CheckProbe>();
        Write("materials/plain.material.json", R"({ "shader": "Lit", "color": [1, 1, 1, 1] })");
    }
    // A build list of the given scenes, each {"scene": name, "objects": [objects]}.
    void Scenes(const std::vector<std::pair<std::string, std::string>>& scenes) {
        // Names and objects are pasted into the JSON as they are, without escaping, so a name may
        // not hold a quote, and several objects need their own commas between them.
        std::string list;
        for (const auto& [name, objects] : scenes) {
            // The separator goes in front of every name but the first: scenes A and B give "A",
            // "B" with no trailing comma, which would make build.json malformed.
            list += (list.empty() ? "\"" : ", \"") + name + "\"";
            Write("scenes/" + name + ".scene.json", "{ \"scene\": \"" + name + "\", \"objects\": [" + objects + "] }");
        }
        // Written after the loop, when the list holds every scene. The names keep the order of the
        // argument, and the save id test depends on it: A is read before B.
        Write("build.json", "{ \"scenes\": [" + list + "] }");
    }
    // One error per line in the console form. It serves as the message of failed expectations, and
    // the template test also searches it for a complete line.
    std::string All(const std::vector<ContentError>& errors) {
        std::string s;
        for (const auto& e : errors) s += e.ToString() + "\n";
        return s;
    }
};

// The floor is 0.1 thick and centred at -0.05, so its top is at 0 and the probe at 0.9 finds it
// within 2 m. Level 1 is the upper end of the range and has to pass.
TEST_F(ContentCheckerTest, CleanContentPasses) {
    Scenes({{"A", R"({ "name": "Floor", "transform": { "position": [0, -0.05, 0] },
                        "components": [ { "type": "BoxCollider", "fields": { "size": [10, 0.1, 10] } } ] },
                      { "name": "Probe", "id": "p", "transform": { "position": [0, 0.9, 0] },
                        "components": [ { "type": "CheckProbe", "fields": { "target": { "ref": "p" }, "needsFloor": true,
                                                                              "level": 1 } } ] })"}});
    auto errors = CheckContent();
    EXPECT_TRUE(errors.empty()) << All(errors);
}

// One broken object per case: the fault is reported with the file, the object path and the field.
TEST_F(ContentCheckerTest, EachFaultNamesItsFileObjectAndField) {
    struct Case {
        const char* what;
        const char* objects;
        ContentError expected;  // message: a part of it
    };
    // The field is empty when the object itself is at fault, "Type.field" for one value, and the
    // type alone for a whole component. In the last case F1 covers x -2..2 and F2 covers 1..5,
    // both with their tops at 0, so they share the strip from 1 to 2.
    const Case cases[] = {
        {"unknown type", R"({ "name": "Room", "children": [ { "name": "Lamp", "components": [ { "type": "Lampp" } ] } ] })",
         {"scenes/S.scene.json", "Room/Lamp", "", "unknown component 'Lampp'"}},
        {"unknown field", R"({ "name": "Box", "components": [ { "type": "BoxCollider", "fields": { "sise": [1, 1, 1] } } ] })",
         {"scenes/S.scene.json", "Box", "BoxCollider.sise", "unknown field"}},
        {"unknown object member", R"({ "name": "Box", "colour": 3 })",
         {"scenes/S.scene.json", "Box", "", "unknown member 'colour'"}},
        {"reference that does not resolve",
         R"({ "name": "P", "components": [ { "type": "CheckProbe", "fields": { "target": { "ref": "nobody" } } } ] })",
         {"scenes/S.scene.json", "P", "CheckProbe.target", "unknown reference 'nobody'"}},
        {"missing material", R"({ "name": "M", "components": [ { "type": "MeshRenderer",
                                   "fields": { "mesh": "box", "material": "materials/none" } } ] })",
         {"scenes/S.scene.json", "M", "MeshRenderer.material", "missing asset 'materials/none'"}},
        {"missing mesh", R"({ "name": "M", "components": [ { "type": "MeshRenderer", "fields": { "mesh": "meshes/none" } } ] })",
         {"scenes/S.scene.json", "M", "MeshRenderer.mesh", "missing asset 'meshes/none'"}},
        {"missing clip", R"({ "name": "A", "components": [ { "type": "AudioSource", "fields": { "clip": "audio/None" } } ] })",
         {"scenes/S.scene.json", "A", "AudioSource.clip", "missing asset 'audio/None'"}},
        {"value above its range", R"({ "name": "A", "components": [ { "type": "AudioSource", "fields": { "volume": 2 } } ] })",
         {"scenes/S.scene.json", "A", "AudioSource.volume", "value 2 is outside [0, 1]"}},
        {"negative box size", R"({ "name": "B", "components": [ { "type": "BoxCollider", "fields": { "size": [1, -1, 1] } } ] })",
         {"scenes/S.scene.json", "B", "BoxCollider.size", "outside [0, inf]"}},
        {"range of a component of our own", R"({ "name": "P", "components": [ { "type": "CheckProbe", "fields": { "level": -0.5 } } ] })",
         {"scenes/S.scene.json", "P", "CheckProbe.level", "outside [0, 1]"}},
        {"component check", R"({ "name": "Pose", "transform": { "position": [0, 5, 0] },
                                 "components": [ { "type": "CheckProbe", "fields": { "needsFloor": true } } ] })",
         {"scenes/S.scene.json", "Pose", "CheckProbe", "no floor within 2 m below"}},
        {"overlapping coplanar floors",
         R"({ "name": "F1", "transform": { "position": [0, -0.05, 0], "scale": [4, 0.1, 4] },
              "components": [ { "type": "MeshRenderer", "fields": { "mesh": "box" } } ] },
            { "name": "F2", "transform": { "position": [3, -0.05, 0], "scale": [4, 0.1, 4] },
              "components": [ { "type": "MeshRenderer", "fields": { "mesh": "box" } } ] })",
         {"scenes/S.scene.json", "F1", "MeshRenderer", "overlaps one of scenes/S.scene.json: F2 in the same plane"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every round writes scene S anew, so a case sees only its own objects.
        Scenes({{"S", c.objects}});
        auto errors = CheckContent();
        bool found = false;
        // The whole list is searched, so further errors caused by the same fault do not fail a
        // case. File, path and field must match exactly, but the message only has to contain the
        // expected part.
        for (const auto& e : errors)
            found = found || (e.file == c.expected.file && e.objectPath == c.expected.objectPath &&
                              e.field == c.expected.field && e.message.find(c.expected.message) != std::string::npos);
        EXPECT_TRUE(found) << "expected " << c.expected.ToString() << "\ngot:\n" << All(errors);
    }
}

// F1 ends at x = 2, where F2 begins, so they share an edge but no area. The step reaches from 0 to
// 0.2: its underside lies in the plane of F1's top, yet that pair must not be reported, and its
// own top is higher.
TEST_F(ContentCheckerTest, FloorsThatMeetAtAnEdgeOrDifferInHeightPass) {
    Scenes({{"S", R"({ "name": "F1", "transform": { "position": [0, -0.05, 0], "scale": [4, 0.1, 4] },
                       "components": [ { "type": "MeshRenderer", "fields": { "mesh": "box" } } ] },
                     { "name": "F2", "transform": { "position": [4, -0.05, 0], "scale": [4, 0.1, 4] },
                       "components": [ { "type": "MeshRenderer", "fields": { "mesh": "box" } } ] },
                     { "name": "Step", "transform": { "position": [0, 0.1, 0], "scale": [1, 0.2, 1] },
                       "components": [ { "type": "MeshRenderer", "fields": { "mesh": "box" } } ] })"}});
    auto errors = CheckContent();
    EXPECT_TRUE(errors.empty()) << All(errors);
}

TEST_F(ContentCheckerTest, FloorsOfTwoZonesOverlapUnlessOneSceneStandsAlone) {
    const char* floor = R"({ "name": "Floor", "transform": { "position": [0, -0.05, 0], "scale": [4, 0.1, 4] },
                            "components": [ { "type": "MeshRenderer", "fields": { "mesh": "box" } } ] })";
    // The same floor stands at the same place in two scenes of one build, so the checker has to
    // compare surfaces across files and not just within each one.
    Scenes({{"A", floor}, {"B", floor}});
    auto errors = CheckContent();
    ASSERT_EQ(errors.size(), 1u) << All(errors);  // one report per pair of surfaces
    // The report is booked on the first scene of the pair, and the other surface is named in the
    // message.
    EXPECT_EQ(errors[0].file, "scenes/A.scene.json");
    EXPECT_NE(errors[0].message.find("scenes/B.scene.json: Floor"), std::string::npos);

    // Written directly because Scenes has no way to add a member at the root. The build list still
    // names both scenes, so only the "standalone" flag can make the overlap go away.
    Write("scenes/B.scene.json", std::string(R"({ "scene": "B", "standalone": true, "objects": [)") + floor + "] }");
    errors = CheckContent();
    EXPECT_TRUE(errors.empty()) << All(errors);
}

TEST_F(ContentCheckerTest, SaveIdsAreUniqueAcrossScenesAndMadeFromScenePathWhenNotGiven) {
    // Same object names in two scenes: the ids made from scene and path differ; a hand-typed id that
    // repeats another scene's id is a fault in the second file.
    Scenes({{"A", R"({ "name": "Room", "children": [ { "name": "Crate", "components": [ { "type": "CheckProbe" } ] } ] })"},
            {"B", R"({ "name": "Room", "children": [ { "name": "Crate", "components": [ { "type": "CheckProbe" } ] } ] },
                     { "name": "Copy", "components": [ { "type": "CheckProbe", "fields": { "UniqueID": "A/Room/Crate" } } ] },
                     { "name": "Bad", "components": [ { "type": "CheckProbe", "fields": { "UniqueID": "B/x%%%y" } } ] })"}});
    auto errors = CheckContent();
    // Exactly two: B's own crate gets "B/Room/Crate" and so does not clash with A's, which leaves
    // Copy and Bad.
    ASSERT_EQ(errors.size(), 2u) << All(errors);
    // The full text is compared here, because it must name both places: the object that repeats
    // the id and the one that had it first.
    EXPECT_EQ(errors[0].ToString(),
              "scenes/B.scene.json: Copy: CheckProbe.UniqueID: save id 'A/Room/Crate' is already used by "
              "scenes/A.scene.json: Room/Crate");
    EXPECT_EQ(errors[1].objectPath, "Bad");

    // The id an author leaves out is stored as the author would have typed it.
    auto parsed = ParseSceneFile("A");
    // The checker only reports, so the scene is built here to see which id is really stored in the
    // component.
    SceneBuilder b(parsed, 0);
    b.Build(1e12);
    // Stops the test before the next line indexes the roots.
    ASSERT_EQ(b.roots().size(), 1u);
    auto* probe = b.roots()[0]->transform().Find("Crate")->gameObject().GetComponent<CheckProbe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->UniqueID, "A/Room/Crate");
    // The test built these objects itself, so it also destroys them.
    for (GameObject* r : b.roots()) Object::DestroyImmediate(r);
}

// These faults lie in the file as a whole, so the scene text is written raw; Scenes would always
// produce a well-formed root. The third case has a valid empty "objects" beside the misspelt
// member, so the misspelling is its only fault.
TEST_F(ContentCheckerTest, FileLevelFaults) {
    struct Case {
        const char* what;
        const char* scene;  // the text of scenes/S.scene.json
        const char* message;
    };
    const Case cases[] = {
        {"malformed JSON", "{ \"scene\": \"S\", \"objects\": [ ", "malformed JSON"},
        {"no objects", "{ \"scene\": \"S\" }", "a scene file is an object with an \"objects\" array"},
        {"unknown root member", "{ \"scene\": \"S\", \"objcts\": [], \"objects\": [] }", "unknown member 'objcts'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("build.json", R"({ "scenes": ["S"] })");
        Write("scenes/S.scene.json", c.scene);
        auto errors = CheckContent();
        // Guards errors[0]. The fault has to come first, though other errors may follow it.
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0].file, "scenes/S.scene.json");
        EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << All(errors);
    }
    // A scene named in the build that has no file.
    Write("build.json", R"({ "scenes": ["Nowhere"] })");
    auto errors = CheckContent();
    ASSERT_EQ(errors.size(), 1u) << All(errors);
    // With no object path and no field the line is just the file and the message; the empty parts
    // leave no stray colons.
    EXPECT_EQ(errors[0].ToString(), "scenes/Nowhere.scene.json: file not found");
}

TEST_F(ContentCheckerTest, TemplatesAndLoggedLoaderErrorsAreChecked) {
    Scenes({{"S", R"({ "name": "M", "components": [ { "type": "MeshRenderer", "fields": { "mesh": "box",
                                                        "material": "materials/broken" } } ] })"}});
    // A material whose texture kind does not exist: the loader logs it, the checker fails on it.
    Write("materials/broken.material.json", R"({ "shader": "Lit", "mainTexture": { "procedural": "nonsense" } })");
    // No scene uses this template, so the error can only come from checking the prefab files
    // themselves.
    Write("prefabs/props/Lamp.prefab.json", R"({ "name": "Lamp", "components": [ { "type": "StaticLamp",
                                                   "fields": { "range": -3 } } ] })");
    auto errors = CheckContent();
    std::string all = All(errors);
    EXPECT_NE(all.find("prefabs/props/Lamp.prefab.json: Lamp: StaticLamp.range: value -3 is outside [0, inf]"),
              std::string::npos) << all;
    bool material = false;
    // The loader's message is booked on the scene that uses the material, not on the material
    // file.
    for (const auto& e : errors) material = material || (e.file == "scenes/S.scene.json" && e.message.find("nonsense") != std::string::npos);
    EXPECT_TRUE(material) << all;
}

}  // namespace
}  // namespace bw
