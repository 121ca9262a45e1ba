// Navigation components in a running engine: agents, carving obstacles, bakes that follow scene loads.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include <unistd.h>

#include "engine/base/Log.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/nav/Nav.h"
#include "engine/nav/NavLog.h"

using namespace bw;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kDt = 1.0f / 60.0f;

class NavAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNavComponents();
        EngineConfig c;
        c.virtualClock = true;
        c.fixedFrameTime = kDt;
        engine = std::make_unique<Engine>(c);
        level = SceneManager::CreateScene("Level");
        SceneManager::SetActiveScene(level);
    }
    void TearDown() override { engine.reset(); }

    GameObject* Box(const char* name, Vector3 pos, Vector3 size, float yaw = 0, bool navigationOnly = false) {
        GameObject* go = GameObject::Create(name);
        go->transform().SetPosition(pos);
        go->transform().SetEulerAngles({0, yaw, 0});
        auto* src = go->AddComponent<NavMeshSource>();
        src->size = size;
        src->navigationOnly = navigationOnly;
        return go;
    }
    GameObject* Floor(Vector3 center, float sx, float sz) { return Box("Floor", center - Vector3(0, 0.1f, 0), {sx, 0.2f, sz}); }
    NavMeshAgent* Agent(Vector3 pos) {
        GameObject* go = GameObject::Create("Agent");
        go->transform().SetPosition(pos);
        return go->AddComponent<NavMeshAgent>();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Step();
    }
    // Steps until the agent is within `near` of `goal`; returns the frames it took (or -1).
    int WalkTo(NavMeshAgent* a, Vector3 goal, int maxFrames, const std::function<void()>& eachFrame = {}) {
        for (int i = 0; i < maxFrames; ++i) {
            engine->Step();
            if (eachFrame) eachFrame();
            if (Vector3::Distance(Flat(a->transform().position()), Flat(goal)) < 0.05f) return i + 1;
        }
        return -1;
    }
    static Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }

    std::unique_ptr<Engine> engine;
    Scene level;
};

}  // namespace

TEST_F(NavAgentTest, AgentWalksAroundACarvedObstacleToItsGoal) {
    Floor({0, 0, 0}, 20, 20);
    // A 4 m long crate turned across the straight line from the agent to its goal.
    GameObject* crate = GameObject::Create("Crate");
    crate->transform().SetPosition({0, 0.5f, 0});
    crate->transform().SetEulerAngles({0, 90, 0});
    auto* obstacle = crate->AddComponent<NavMeshObstacle>();
    obstacle->SetSize({4, 1, 1});
    obstacle->SetCarving(true);
    NavMeshAgent* agent = Agent({-6, 0, 0});
    Frames(1);
    ASSERT_TRUE(agent->isOnNavMesh());
    EXPECT_TRUE(obstacle->isCarvingNow());

    const Vector3 goal{6, 0, 0};
    ASSERT_TRUE(agent->SetDestination(goal));
    EXPECT_FALSE(agent->pathPending());
    EXPECT_TRUE(agent->hasPath());
    EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathComplete);
    ASSERT_GT(agent->corners().size(), 2u);
    EXPECT_NEAR(agent->corners()[0].x, -6.0f, 1e-3f);
    float startRemaining = agent->remainingDistance();
    EXPECT_GT(startRemaining, 12.5f);

    float travelled = 0;
    Vector3 last = agent->transform().position();
    int frames = WalkTo(agent, goal, 60 * 20, [&] {
        Vector3 p = agent->transform().position();
        travelled += Vector3::Distance(p, last);
        last = p;
        // The crate spans x in [-0.5, 0.5], z in [-2, 2]; the body's centre stays out of it by its radius.
        EXPECT_FALSE(std::fabs(p.x) < 0.5f + 0.25f && std::fabs(p.z) < 2.0f + 0.25f) << p.ToString();
        EXPECT_NEAR(p.y, 0.0f, 0.06f);
    });
    ASSERT_GT(frames, 0) << "never arrived; at " << agent->transform().position().ToString();
    // At 3.5 m/s a 13 m detour takes about 4 s; not much more.
    EXPECT_LT(frames, 60 * 7);
    EXPECT_GT(travelled, 12.5f);
    Frames(30);
    EXPECT_NEAR(agent->remainingDistance(), 0.0f, 0.05f);
    EXPECT_LT(agent->velocity().magnitude(), 0.05f);
    // It turned to face where it walked (last leg toward +x, give or take the approach).
    EXPECT_GT(agent->transform().forward().x, 0.5f);

    // Once the crate stops carving, the way back is straight again.
    obstacle->SetCarving(false);
    Frames(1);
    EXPECT_FALSE(obstacle->isCarvingNow());
    ASSERT_TRUE(agent->SetDestination({-6, 0, 0}));
    EXPECT_NEAR(agent->remainingDistance(), Vector3::Distance(agent->transform().position(), {-6, 0, 0}), 0.05f);
}

TEST_F(NavAgentTest, SetVelocityMovesByExactlyThatOnTheSurface) {
    Floor({0, 0, 0}, 10, 10);
    // A 20 degree ramp up toward +z starting at the floor's far edge.
    GameObject* ramp = Box("Ramp", {0, 0, 0}, {4, 0.2f, 8});
    ramp->transform().SetEulerAngles({-20, 0, 0});
    ramp->transform().SetPosition({0, std::sin(20 * 3.14159265f / 180) * 4 - 0.1f, 5 + std::cos(20 * 3.14159265f / 180) * 4});
    NavMeshAgent* agent = Agent({0, 0, -3});
    agent->SetUpdateRotation(false);
    Frames(1);
    ASSERT_TRUE(agent->isOnNavMesh());
    // A destination the other way, and stopped: the set velocity still moves the body.
    ASSERT_TRUE(agent->SetDestination({-3, 0, -3}));
    agent->SetIsStopped(true);

    Vector3 p0 = agent->transform().position();
    for (int i = 0; i < 30; ++i) {
        agent->SetVelocity({0, 5.0f, 1.5f});  // the vertical part is the surface's business
        engine->Step();
    }
    Vector3 p1 = agent->transform().position();
    EXPECT_NEAR(p1.z - p0.z, 1.5f * 30 * kDt, 1e-3f);
    EXPECT_NEAR(p1.x, p0.x, 1e-4f);
    EXPECT_NEAR(p1.y, 0.0f, 0.06f);
    EXPECT_NEAR(agent->velocity().z, 1.5f, 1e-6f);
    EXPECT_TRUE(agent->hasPath());  // still planning while driven

    // Up the ramp: the body follows the surface height.
    for (int i = 0; i < 300; ++i) {
        agent->SetVelocity({0, 0, 2.0f});
        engine->Step();
    }
    Vector3 p2 = agent->transform().position();
    ASSERT_GT(p2.z, 6.0f);
    float expected = std::tan(20 * 3.14159265f / 180) * (p2.z - 5.0f);
    EXPECT_NEAR(p2.y, expected, 0.12f) << p2.ToString();

    // Driven into the side edge, it slides along the edge and never leaves the mesh.
    for (int i = 0; i < 240; ++i) {
        agent->SetVelocity({3.0f, 0, 0});
        engine->Step();
    }
    Vector3 p3 = agent->transform().position();
    EXPECT_LT(p3.x, 2.0f - 0.25f);
    EXPECT_TRUE(agent->isOnNavMesh());
    NavMeshHit hit;
    EXPECT_TRUE(NavMesh::SamplePosition(p3, hit, 0.05f, NavMesh::AllAreas));

    // With no velocity set and stopped, the agent does not walk by itself.
    Vector3 p4 = agent->transform().position();
    Frames(30);
    EXPECT_LT(Vector3::Distance(agent->transform().position(), p4), 0.05f);
}

TEST_F(NavAgentTest, UnloadingAZoneUnderAPathDoesNotCrash) {
    // The agent lives in a scene of its own; the floors come with two zone scenes.
    Scene a = SceneManager::CreateScene("ZoneA");
    Scene b = SceneManager::CreateScene("ZoneB");
    SceneManager::SetActiveScene(a);
    Floor({5, 0, 0}, 10, 6);
    SceneManager::SetActiveScene(b);
    Floor({15, 0, 0}, 10, 6);
    SceneManager::SetActiveScene(level);
    NavMeshAgent* agent = Agent({2, 0, 0});
    Frames(1);
    ASSERT_TRUE(agent->isOnNavMesh());
    ASSERT_TRUE(agent->SetDestination({18, 0, 0}));
    EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathComplete);
    Frames(30);  // on the way, the path crossing into B

    SceneManager::UnloadSceneAsync("ZoneB");
    Frames(2);
    EXPECT_FALSE(SceneManager::GetSceneByName("ZoneB").IsValid());
    EXPECT_TRUE(agent->isOnNavMesh());
    EXPECT_TRUE(agent->hasPath());
    EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathPartial);
    EXPECT_LT(agent->corners().back().x, 10.0f);
    NavMeshPath p;
    EXPECT_TRUE(NavMesh::CalculatePath({2, 0, 0}, {18, 0, 0}, NavMesh::AllAreas, p));
    EXPECT_EQ(p.status, NavMeshPathStatus::PathPartial);
    Frames(60 * 5);  // walks to the end of what is left
    EXPECT_LT(agent->transform().position().x, 10.0f);
    EXPECT_GT(agent->transform().position().x, 9.0f);

    // The agent's own floor goes: off the mesh, no path, no motion, no crash.
    SceneManager::UnloadSceneAsync("ZoneA");
    Frames(2);
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->hasPath());
    EXPECT_FALSE(agent->SetDestination({5, 0, 0}));
    Vector3 here = agent->transform().position();
    agent->SetVelocity({1, 0, 0});
    Frames(10);
    EXPECT_EQ(agent->transform().position(), here);
    EXPECT_FALSE(NavMesh::CalculatePath(here, {5, 0, 0}, NavMesh::AllAreas, p));
    EXPECT_EQ(p.status, NavMeshPathStatus::PathInvalid);
}

TEST_F(NavAgentTest, AgentsWalkStraightAlongTileSeams) {
    // Tiles are 6.4 m; lines through the origin run exactly on their borders, where a body can
    // step into the polygon beside its corridor.
    Floor({0, 0, 0}, 20, 20);
    Floor({25, 0, 0}, 10, 6);
    struct Case {
        Vector3 from, to;
    } cases[] = {{{-8, 0, 0}, {8, 0, 0}},
                 {{0, 0, 8}, {0, 0, -8}},
                 {{-6.4f, 0, -6.4f}, {6.4f, 0, 6.4f}},
                 {{22, 0, 0}, {29.7f, 0, 0}}};
    NavMeshAgent* agent = Agent(cases[0].from);
    Frames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.ToString());
        ASSERT_TRUE(agent->Warp(c.from));
        ASSERT_TRUE(agent->SetDestination(c.to));
        float seconds = Vector3::Distance(c.from, c.to) / agent->speed();
        int frames = WalkTo(agent, c.to, int(seconds * 60 * 1.5f));
        EXPECT_GT(frames, 0) << "stuck at " << agent->transform().position().ToString();
    }
}

TEST_F(NavAgentTest, WarpAttachesOrWaitsForAMesh) {
    Floor({0, 0, 0}, 10, 10);
    NavMeshAgent* agent = Agent({0, 0, 0});
    Frames(1);
    ASSERT_TRUE(agent->SetDestination({4, 0, 4}));

    // Onto the mesh from a head's height: snapped to the floor, path cleared.
    EXPECT_TRUE(agent->Warp({-3, 1.5f, 2}));
    EXPECT_TRUE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->hasPath());
    EXPECT_NEAR(agent->transform().position().y, 0.0f, 0.06f);
    EXPECT_NEAR(agent->nextPosition().x, -3.0f, 1e-3f);

    // Somewhere with no mesh yet: the body goes there and the agent waits.
    EXPECT_FALSE(agent->Warp({40, 0, 0}));
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_EQ(agent->transform().position(), Vector3(40, 0, 0));
    Frames(2);
    EXPECT_FALSE(agent->isOnNavMesh());
    Floor({40, 0, 0}, 6, 6);  // its zone arrives
    Frames(1);
    EXPECT_TRUE(agent->isOnNavMesh());
    EXPECT_TRUE(agent->SetDestination({42, 0, 2}));

    // A disabled agent is not on the mesh and plans nothing; enabled again it attaches where it is.
    agent->SetEnabled(false);
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->hasPath());
    agent->transform().SetPosition({38, 0, -1});
    agent->SetEnabled(true);
    EXPECT_TRUE(agent->isOnNavMesh());
    EXPECT_NEAR(agent->nextPosition().x, 38.0f, 1e-3f);

    // A teleport of the transform by code is followed.
    agent->transform().SetPosition({41, 0, 1});
    Frames(1);
    EXPECT_NEAR(agent->nextPosition().x, 41.0f, 1e-3f);
    EXPECT_NEAR(agent->nextPosition().z, 1.0f, 1e-3f);
}

TEST_F(NavAgentTest, NonFiniteInputToAgentsAndObstaclesIsRefused) {
    Floor({0, 0, 0}, 10, 10);
    NavMeshAgent* agent = Agent({0, 0, 0});
    GameObject* door = GameObject::Create("Door");
    auto* obstacle = door->AddComponent<NavMeshObstacle>();
    Frames(1);
    ASSERT_TRUE(agent->SetDestination({3, 0, 0}));
    const Vector3 before = agent->transform().position();

    struct Case {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"destination NaN", [&] { EXPECT_FALSE(agent->SetDestination({kNaN, 0, 0})); }},
        {"destination infinite", [&] { EXPECT_FALSE(agent->SetDestination({0, 0, kInf})); }},
        {"warp NaN", [&] { EXPECT_FALSE(agent->Warp({0, kNaN, 0})); }},
        {"velocity NaN", [&] { agent->SetVelocity({kNaN, 0, 0}); }},
        {"speed NaN", [&] { agent->SetSpeed(kNaN); }},
        {"speed negative", [&] { agent->SetSpeed(-1); }},
        {"acceleration infinite", [&] { agent->SetAcceleration(kInf); }},
        {"obstacle size NaN", [&] { obstacle->SetSize({1, kNaN, 1}); }},
        {"obstacle size zero", [&] { obstacle->SetSize({1, 0, 1}); }},
        {"obstacle centre infinite", [&] { obstacle->SetCenter({kInf, 0, 0}); }},
        {"path to NaN", [&] { NavMeshPath p; EXPECT_FALSE(NavMesh::CalculatePath({0, 0, 0}, {kNaN, 0, 0}, -1, p)); }},
        {"sample NaN", [&] { NavMeshHit h; EXPECT_FALSE(NavMesh::SamplePosition({kNaN, 0, 0}, h, kInf, -1)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        int errors = nav::loggedErrorCount();
        c.call();
        EXPECT_EQ(nav::loggedErrorCount(), errors + 1);
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
    }
    EXPECT_EQ(agent->speed(), 3.5f);
    EXPECT_EQ(agent->acceleration(), 8.0f);
    EXPECT_EQ(obstacle->size(), Vector3(1, 1, 1));
    EXPECT_EQ(obstacle->center(), Vector3(0, 0, 0));
    EXPECT_EQ(agent->destination(), Vector3(3, 0, 0));
    EXPECT_EQ(agent->transform().position(), before);
    // The refused velocity moved nothing; the agent carries on toward its goal.
    Frames(120);
    EXPECT_NEAR(agent->transform().position().x, 3.0f, 0.05f);
}

TEST_F(NavAgentTest, DoorObstacleFollowsItsLeafAndCarvesOnlyWhileAsked) {
    // Two rooms joined by a 1.2 m doorway at z = 0.
    Floor({0, 0, 0}, 10, 20);
    Box("WallL", {-2.8f, 1.5f, 0}, {4.4f, 3, 0.2f});
    Box("WallR", {2.8f, 1.5f, 0}, {4.4f, 3, 0.2f});
    GameObject* leaf = GameObject::Create("Leaf");
    leaf->transform().SetPosition({0, 1, 0});
    auto* obstacle = leaf->AddComponent<NavMeshObstacle>();
    obstacle->SetSize({1.2f, 2, 0.1f});
    Frames(1);
    NavMeshPath p;
    auto status = [&] {
        NavMesh::CalculatePath({0, 0, -6}, {0, 0, 6}, NavMesh::AllAreas, p);
        return p.status;
    };
    EXPECT_EQ(status(), NavMeshPathStatus::PathComplete);  // enabled but not carving: inert
    obstacle->SetCarving(true);
    Frames(1);
    EXPECT_EQ(status(), NavMeshPathStatus::PathPartial);

    // The leaf swings open by 90 degrees about its hinge: the doorway is free, the leaf's new place is cut.
    leaf->transform().SetPosition({-0.6f, 1, 0.6f});
    leaf->transform().SetEulerAngles({0, 90, 0});
    Frames(1);
    EXPECT_EQ(status(), NavMeshPathStatus::PathComplete);
    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::SamplePosition({-0.6f, 0, 1.0f}, hit, 2.0f, NavMesh::AllAreas));
    EXPECT_GT(Vector3::Distance(Flat(hit.position), Vector3(-0.6f, 0, 1.0f)), 0.2f);

    // Back shut, then the object deactivated: the carve goes with it.
    leaf->transform().SetPosition({0, 1, 0});
    leaf->transform().SetEulerAngles({0, 0, 0});
    Frames(1);
    EXPECT_EQ(status(), NavMeshPathStatus::PathPartial);
    leaf->SetActive(false);
    Frames(1);
    EXPECT_EQ(status(), NavMeshPathStatus::PathComplete);
    leaf->SetActive(true);
    Frames(1);
    EXPECT_EQ(status(), NavMeshPathStatus::PathPartial);
    Object::Destroy(leaf);
    Frames(2);
    EXPECT_EQ(status(), NavMeshPathStatus::PathComplete);
}

TEST_F(NavAgentTest, TwentyAgentsShareAFloorAndAllArrive) {
    Floor({0, 0, 0}, 30, 30);
    for (int i = -2; i <= 2; ++i) Box("Pillar", {i * 5.0f, 1.5f, 0}, {1, 3, 1});
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 20; ++i) agents.push_back(Agent({-12.0f + float(i), 0, -10}));
    Frames(1);
    for (int i = 0; i < 20; ++i) {
        agents[size_t(i)]->SetSpeed(2.0f + 0.1f * float(i));
        ASSERT_TRUE(agents[size_t(i)]->SetDestination({12.0f - float(i), 0, 10}));
    }
    Frames(60 * 20);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(Vector3::Distance(Flat(agents[size_t(i)]->transform().position()), Vector3(12.0f - float(i), 0, 10)), 0.05f);
    }
}

// ---------------------------------------------------------------------------------------------
// Bakes that follow real scene files.

namespace {

// Bake-only geometry that removes its object before the first frame, as the game's helpers do.
class DestroyAtAwake : public Behaviour {
    BW_COMPONENT(DestroyAtAwake, Behaviour)
protected:
    void Awake() override { Object::Destroy(&gameObject()); }
};

}  // namespace

TEST(NavScenes, ZonesBakeOnLoadKeepBakeOnlyGeometryAndGoOnUnload) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("bw_nav_scenes_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "scenes");
    // Hall: a floor, plus a bake-only bridge to an island that destroys itself at start.
    std::ofstream(root / "scenes/Hall.scene.json") << R"({ "scene": "Hall", "objects": [
      { "id": "floor", "name": "Floor", "transform": { "position": [0, -0.1, 0] },
        "components": [ { "type": "NavMeshSource", "fields": { "size": [10, 0.2, 10] } } ] },
      { "id": "bridge", "name": "Bridge", "transform": { "position": [8, -0.1, 0] },
        "components": [ { "type": "NavMeshSource", "fields": { "size": [7, 0.2, 2], "navigationOnly": true } },
                        { "type": "DestroyAtAwake" } ] },
      { "id": "hidden", "name": "Hidden", "active": false, "transform": { "position": [0, -0.1, 8] },
        "components": [ { "type": "NavMeshSource", "fields": { "size": [2, 0.2, 7], "navigationOnly": true } } ] },
      { "id": "bad", "name": "Bad", "transform": { "position": [0, -0.1, -20] },
        "components": [ { "type": "NavMeshSource", "fields": { "size": [0, 0.2, 7] } } ] } ] })";
    std::ofstream(root / "scenes/Island.scene.json") << R"({ "scene": "Island", "objects": [
      { "id": "floor", "name": "Floor", "transform": { "position": [14, -0.1, 0] },
        "components": [ { "type": "NavMeshSource", "fields": { "size": [6, 0.2, 6] } } ] } ] })";

    fs::path oldRoot = Resources::contentRoot();
    Resources::SetContentRoot(root);
    RegisterNavComponents();
    ComponentRegistry::Register<DestroyAtAwake>();
    {
        EngineConfig c;
        c.virtualClock = true;
        Engine engine(c);
        SceneManager::SetBuildList({"Hall", "Island"});
        {
            LogCapture log;
            ASSERT_TRUE(SceneManager::LoadSceneAdditive("Hall"));
            EXPECT_TRUE(log.Contains(LogLevel::Error, "Bad"));  // the zero-size box is named and skipped
        }
        ASSERT_TRUE(SceneManager::LoadSceneAdditive("Island"));
        engine.Step();
        engine.Step();
        EXPECT_EQ(GameObject::Find("Bridge"), nullptr);  // gone, its geometry kept

        NavMeshPath p;
        ASSERT_TRUE(NavMesh::CalculatePath({0, 0, 0}, {15, 0, 1}, NavMesh::AllAreas, p));
        EXPECT_EQ(p.status, NavMeshPathStatus::PathComplete);
        ASSERT_TRUE(NavMesh::CalculatePath({0, 0, 0}, {0, 0, 10}, NavMesh::AllAreas, p));
        EXPECT_EQ(p.status, NavMeshPathStatus::PathComplete);  // the inactive bake-only strip

        // A source added later rebakes the zone; the destroyed bridge is still in it.
        GameObject* extra = GameObject::Create("Extra");
        SceneManager::MoveGameObjectToScene(extra, SceneManager::GetSceneByName("Hall"));
        extra->transform().SetPosition({-8, -0.1f, 0});
        extra->AddComponent<NavMeshSource>()->size = {6, 0.2f, 2};
        engine.Step();
        ASSERT_TRUE(NavMesh::CalculatePath({-10, 0, 0}, {15, 0, 1}, NavMesh::AllAreas, p));
        EXPECT_EQ(p.status, NavMeshPathStatus::PathComplete);

        SceneManager::UnloadSceneAsync("Island");
        engine.Step();
        engine.Step();
        ASSERT_TRUE(NavMesh::CalculatePath({0, 0, 0}, {15, 0, 1}, NavMesh::AllAreas, p));
        EXPECT_EQ(p.status, NavMeshPathStatus::PathPartial);
        SceneManager::UnloadSceneAsync("Hall");
        engine.Step();
        engine.Step();
        EXPECT_EQ(NavMesh::world().polygonCount(), 0);
    }
    Resources::SetContentRoot(oldRoot);
    fs::remove_all(root);
}

// A zone streamed in by LoadSceneAsync is baked on a worker and its tiles are added in later frames;
// with deterministic loads (headless runs) the frame waits for the worker, so the mesh is there at the end
// of the frame the zone goes live, every run.
TEST(NavScenes, StreamedZoneIsBakedOffTheMainThreadAndJoinsTheMesh) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("bw_nav_stream_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "scenes");
    std::ofstream(root / "scenes/Hall.scene.json") << R"({ "scene": "Hall", "objects": [
      { "name": "Floor", "transform": { "position": [0, -0.1, 0] },
        "components": [ { "type": "NavMeshSource", "fields": { "size": [10, 0.2, 10] } } ] } ] })";
    std::ofstream(root / "scenes/Wing.scene.json") << R"({ "scene": "Wing", "objects": [
      { "name": "Floor", "transform": { "position": [20, -0.1, 0] },
        "components": [ { "type": "NavMeshSource", "fields": { "size": [30, 0.2, 6] } } ] } ] })";
    fs::path oldRoot = Resources::contentRoot();
    Resources::SetContentRoot(root);
    RegisterNavComponents();
    for (bool deterministic : {true, false}) {
        SCOPED_TRACE(deterministic ? "deterministic loads" : "sliced loads");
        EngineConfig c;
        c.virtualClock = true;
        c.deterministicLoads = deterministic;
        Engine engine(c);
        SceneManager::SetBuildList({"Hall", "Wing"});
        ASSERT_TRUE(SceneManager::LoadSceneAdditive("Hall"));
        EXPECT_FALSE(NavMesh::world().bakesPending()) << "a synchronous load bakes inside the call";
        SceneManager::LoadSceneAsync("Wing");
        // Sliced loads wait for worker threads: step until done, within a generous real-time bound.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!SceneManager::IsSceneLoaded("Wing") && std::chrono::steady_clock::now() < deadline) engine.Step();
        ASSERT_TRUE(SceneManager::IsSceneLoaded("Wing"));
        if (!deterministic)
            while (NavMesh::world().bakesPending() && std::chrono::steady_clock::now() < deadline) engine.Step();
        EXPECT_FALSE(NavMesh::world().bakesPending());
        NavMeshPath p;
        ASSERT_TRUE(NavMesh::CalculatePath({0, 0, 0}, {30, 0, 1}, NavMesh::AllAreas, p));
        EXPECT_EQ(p.status, NavMeshPathStatus::PathComplete);
    }
    Resources::SetContentRoot(oldRoot);
    fs::remove_all(root);
}

TEST_F(NavAgentTest, CanReachMatchesTheAgentsOwnPathSearch) {
    Floor({0, 0, 0}, 10, 10);
    Floor({20, 0, 0}, 4, 4);  // out of reach
    NavMeshAgent* agent = Agent({-3, 0, 0});
    EXPECT_FALSE(agent->CanReach({3, 0, 0}));  // not attached before the first step
    Frames(1);
    ASSERT_TRUE(agent->isOnNavMesh());
    for (Vector3 target : {Vector3{3, 0, 2}, Vector3{20, 0, 0}, Vector3{0, 0, 40}, Vector3{4, 1.5f, -4}}) {
        NavMeshPath p;
        agent->CalculatePath(target, p);
        EXPECT_EQ(agent->CanReach(target), p.status == NavMeshPathStatus::PathComplete) << target.ToString();
    }
    agent->SetEnabled(false);
    EXPECT_FALSE(agent->CanReach({3, 0, 2}));
}

TEST_F(NavAgentTest, SeparationPushesOverlappingAgentsApartOnTheMesh) {
    Floor({0, 0, 0}, 6, 6);
    struct Case {
        const char* what;
        bool firstOn, secondOn;
        bool parted;
    } cases[] = {
        {"both opted in", true, true, true},
        {"only one opted in", true, false, false},
        {"neither", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavMeshAgent* a = Agent({0, 0, 0});
        NavMeshAgent* b = Agent({0.1f, 0, 0});
        a->SetSeparation(c.firstOn);
        b->SetSeparation(c.secondOn);
        // Both walk into each other by set velocities, as root motion drives them.
        for (int i = 0; i < 30; ++i) {
            a->SetVelocity({0.5f, 0, 0});
            b->SetVelocity({-0.5f, 0, 0});
            Frames(1);
        }
        float gap = Vector3::Distance(Flat(a->transform().position()), Flat(b->transform().position()));
        // Without separation they walk through each other and come out on the far sides.
        bool crossed = a->transform().position().x > b->transform().position().x;
        EXPECT_EQ(crossed, !c.parted);
        if (c.parted) {
            EXPECT_GE(gap, a->radius() + b->radius() - 0.02f);
        }
        Object::Destroy(&a->gameObject());
        Object::Destroy(&b->gameObject());
        Frames(1);
    }
}

TEST_F(NavAgentTest, SeparationNeverPushesABodyOffTheMesh) {
    Floor({0, 0, 0}, 2, 2);
    // Four bodies stacked on one spot in a room barely larger than two of them.
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 4; ++i) {
        agents.push_back(Agent({0.7f, 0, 0.01f * float(i)}));
        agents.back()->SetSeparation(true);
    }
    Frames(60);
    for (NavMeshAgent* a : agents) {
        Vector3 p = a->transform().position();
        EXPECT_TRUE(a->isOnNavMesh());
        EXPECT_LE(std::fabs(p.x), 1.0f) << p.ToString();
        EXPECT_LE(std::fabs(p.z), 1.0f) << p.ToString();
        EXPECT_NEAR(p.y, 0.0f, 0.06f);
    }
    // They did spread out.
    float spread = Vector3::Distance(Flat(agents[0]->transform().position()), Flat(agents[3]->transform().position()));
    EXPECT_GT(spread, 0.3f);
}
