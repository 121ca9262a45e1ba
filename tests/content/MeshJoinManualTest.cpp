// The mesh joiner: groups per material, the joined mesh, the vertex limit, restore and clean-up.
#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/core/Core.h"
#include "engine/platform/Modules.h"
#include "engine/zone/MeshJoinManual.h"

namespace bw {
namespace {

// Every test starts with a joiner named "Props" and no sources. A test adds sources with Source,
// joins them, and reads the result through Groups.
class MeshJoinTest : public ::testing::Test {
protected:
    // The engine comes first, then the component types and a scene, because the objects created at
    // the end live in them. The material names matter: the joiner builds its group names from
    // them, as in "Props_Stone".
    void SetUp() override {
        EngineConfig cfg;
        cfg.virtualClock = true;
        engine = std::make_unique<Engine>(cfg);
        RegisterEngineComponents();
        SceneManager::CreateScene("Main");
        stone = std::make_shared<Material>(nullptr);
        stone->name = "Stone";
        wood = std::make_shared<Material>(nullptr);
        wood->name = "Wood";
        joiner = GameObject::Create("Props");
        join = joiner->AddComponent<MeshJoinManual>();
    }
    void TearDown() override { engine.reset(); }
    // Makes a child of the joiner that draws one mesh with one material. The position is in world
    // space, so it does not shift with a joiner that has been moved.
    GameObject* Source(const std::string& name, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat, Vector3 at) {
        GameObject* go = GameObject::Create(name, &joiner->transform());
        go->transform().SetPosition(at);
        go->AddComponent<MeshFilter>()->SetMesh(std::move(mesh));
        go->AddComponent<MeshRenderer>()->SetSharedMaterial(std::move(mat));
        return go;
    }
    // The group objects are the joiner's direct children that carry its tag, in child order. The
    // tests rely on that order: stone sources are added first, so groups[0] is the stone one. An
    // empty result means nothing is joined.
    std::vector<GameObject*> Groups() const {
        std::vector<GameObject*> out;
        for (int i = 0; i < joiner->transform().childCount(); ++i) {
            GameObject& c = joiner->transform().GetChild(i)->gameObject();
            if (c.CompareTag(MeshJoinManual::PARENT_TAG)) out.push_back(&c);
        }
        return out;
    }
    std::unique_ptr<Engine> engine;
    std::shared_ptr<Material> stone, wood;
    // Plain pointers to objects made in SetUp; the fixture does not delete them and they must not
    // be used after TearDown.
    GameObject* joiner = nullptr;
    MeshJoinManual* join = nullptr;
};

TEST_F(MeshJoinTest, OneGroupPerMaterialJoinedInTheJoinersSpace) {
    // Moved off the origin so that world and local positions differ. The cubes at 10, 12 and 14
    // become 0, 2 and 4; left in world space, the bounds would run from 9.5 to 14.5.
    joiner->transform().SetPosition(Vector3(10, 0, 0));
    auto box = Mesh::CreateBox();
    GameObject* a = Source("A", box, stone, {10, 0, 0});
    Source("B", box, stone, {12, 0, 0});
    Source("C", box, stone, {14, 0, 0});
    GameObject* s = Source("S", Mesh::CreateSphere(), wood, {10, 3, 0});
    join->Combine(false);
    ASSERT_TRUE(join->isCurrentlyCombined());
    auto groups = Groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->name(), "Props_Stone");
    EXPECT_TRUE(groups[0]->isStatic());
    const Mesh* joined = groups[0]->GetComponent<MeshFilter>()->sharedMesh.get();
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->vertexCount(), 3 * box->vertexCount());
    // In the joiner's space: the first cube sits at its origin, the last 4 m along x.
    Bounds b = joined->bounds();
    EXPECT_NEAR(b.min().x, -0.5f, 1e-4f);
    EXPECT_NEAR(b.max().x, 4.5f, 1e-4f);
    // The joined mesh now draws this cube, so its own renderer has to be off or it would be drawn
    // twice.
    EXPECT_FALSE(a->GetComponent<MeshRenderer>()->enabled());
    EXPECT_EQ(a->transform().parent(), &groups[0]->transform());
    EXPECT_NEAR(a->transform().position().x, 10, 1e-4f);  // moved under its group, not in the world
    // The sphere's group has one source: it keeps it as it is, drawn by itself.
    EXPECT_EQ(groups[1]->GetComponent<MeshFilter>()->sharedMesh, nullptr);
    EXPECT_TRUE(s->GetComponent<MeshRenderer>()->enabled());

    // Twice does nothing; a joiner that starts over a joined subtree knows it is joined.
    join->Combine(false);
    EXPECT_EQ(Groups().size(), 2u);
    auto* again = joiner->AddComponent<MeshJoinManual>();
    // The second joiner looks at its children when it starts, which takes a frame.
    engine->Step();
    EXPECT_TRUE(again->isCurrentlyCombined());

    // Restore: sources back under the joiner, visible, where they were; no groups.
    join->Restore();
    EXPECT_FALSE(join->isCurrentlyCombined());
    EXPECT_TRUE(Groups().empty());
    EXPECT_EQ(a->transform().parent(), &joiner->transform());
    EXPECT_TRUE(a->GetComponent<MeshRenderer>()->enabled());
    EXPECT_NEAR(a->transform().position().x, 10, 1e-4f);
    // The four sources A, B, C and S; a group left behind would raise the count.
    EXPECT_EQ(joiner->transform().childCount(), 4);
}

TEST_F(MeshJoinTest, VertexLimitAbortsOnlyThatGroup) {
    // Only the vertex count matters, so all vertices lie at one point. The single triangle uses
    // indices 0 to 2, so at least three vertices are needed.
    auto sized = [](int vertices) {
        auto m = std::make_shared<Mesh>();
        m->SetVertices(std::vector<Vector3>(size_t(vertices), Vector3::zero()));
        m->SetTriangles({0, 1, 2});
        return m;
    };
    struct Case {
        int first, second;
        bool joined;
    };
    // 65000 + 534 = 65534 vertices still join, and one more aborts the group.
    for (const Case& c : {Case{65000, 534, true}, Case{65000, 535, false}}) {
        SCOPED_TRACE(c.second);
        // Brings the sources of the previous round back under the joiner, where the loop below can
        // delete them. In the first round nothing is joined and it has no effect.
        join->Restore();
        // Counts down because each destroyed child leaves the list and shifts those after it.
        for (int i = joiner->transform().childCount() - 1; i >= 0; --i)
            Object::DestroyImmediate(&joiner->transform().GetChild(i)->gameObject());
        GameObject* a = Source("A", sized(c.first), stone, {});
        Source("B", sized(c.second), stone, {});
        Source("W1", Mesh::CreateBox(), wood, {});
        Source("W2", Mesh::CreateBox(), wood, {});
        LogCapture log;
        join->Combine(false);
        auto groups = Groups();
        // An aborted group still exists as an object; it just has no mesh, and its sources stay
        // visible.
        ASSERT_EQ(groups.size(), 2u);
        const Mesh* stoneMesh = groups[0]->GetComponent<MeshFilter>()->sharedMesh.get();
        EXPECT_EQ(stoneMesh != nullptr, c.joined);
        EXPECT_EQ(a->GetComponent<MeshRenderer>()->enabled(), !c.joined);
        EXPECT_EQ(log.Contains("Joined meshes' vertex count exceeds MAX_VERTICES. Aborting merge."), !c.joined);
        // The other material's group is joined either way.
        EXPECT_NE(groups[1]->GetComponent<MeshFilter>()->sharedMesh, nullptr);
    }
}

TEST_F(MeshJoinTest, CleanupLeavesOnlyTheJoinedMeshes) {
    auto box = Mesh::CreateBox();
    GameObject* a = Source("A", box, stone, {});
    GameObject* b = Source("B", box, stone, {1, 0, 0});
    join->Cleanup();  // not joined: nothing happens
    EXPECT_NE(a->GetComponent<MeshRenderer>(), nullptr);
    join->Combine(false);
    join->Cleanup();
    // Cleaning up keeps the joined state, as the joined mesh is still in use.
    EXPECT_TRUE(join->isCurrentlyCombined());
    // The source objects themselves survive; they lose only their renderer and mesh filter.
    for (GameObject* g : {a, b}) {
        EXPECT_EQ(g->GetComponent<MeshRenderer>(), nullptr);
        EXPECT_EQ(g->GetComponent<MeshFilter>(), nullptr);
    }
    ASSERT_EQ(Groups().size(), 1u);
    EXPECT_EQ(Groups()[0]->GetComponent<MeshFilter>()->sharedMesh->vertexCount(), 2 * box->vertexCount());

    // An empty joiner says so and changes nothing.
    GameObject* empty = GameObject::Create("Empty");
    auto* j = empty->AddComponent<MeshJoinManual>();
    LogCapture log;
    j->Combine(false);
    EXPECT_TRUE(log.Contains("Error: Empty does not contain any sub-meshes."));
    EXPECT_FALSE(j->isCurrentlyCombined());
}

}  // namespace
}  // namespace bw
