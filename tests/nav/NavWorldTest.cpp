// Navigation world: zone bakes, joins between zones, carving, queries and the tile cache on disk.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>
#include <chrono>

#include <unistd.h>

#include "engine/nav/NavLog.h"
#include "engine/nav/NavWorld.h"

using namespace bw;

namespace {

constexpr int kAll = NavAreas::AllAreas;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float PathLength(const NavMeshPath& p) {
    float len = 0;
    for (size_t i = 1; i < p.corners.size(); ++i) len += Vector3::Distance(p.corners[i - 1], p.corners[i]);
    return len;
}

// Does segment a-b pass through the rectangle [minx,maxx] x [minz,maxz] on the ground plane?
bool SegmentCrossesRect(Vector3 a, Vector3 b, float minx, float maxx, float minz, float maxz) {
    for (int i = 0; i <= 200; ++i) {
        Vector3 p = Vector3::Lerp(a, b, float(i) / 200.0f);
        if (p.x > minx && p.x < maxx && p.z > minz && p.z < maxz) return true;
    }
    return false;
}

// A 20 x 20 floor around the origin, plus a 4 x 4 island 10 m east of it, out of reach.
NavGeometry RoomAndIsland() {
    NavGeometry g;
    g.AddBox({0, -0.1f, 0}, {20, 0.2f, 20});
    g.AddBox({24, -0.1f, 0}, {4, 0.2f, 4});
    return g;
}

}  // namespace

TEST(NavWorld, PathStatusCompletePartialInvalid) {
    NavWorld world;
    ASSERT_TRUE(world.AddZone("room", RoomAndIsland()));
    ASSERT_GT(world.polygonCount(), 0);

    struct Case {
        const char* what;
        Vector3 from, to;
        NavMeshPathStatus status;
        bool returns;
    } cases[] = {
        {"across the room", {-8, 0, -8}, {8, 0, 8}, NavMeshPathStatus::PathComplete, true},
        {"target a head's height above the floor", {-8, 0, 0}, {8, 1.6f, 0}, NavMeshPathStatus::PathComplete, true},
        {"island not connected", {0, 0, 0}, {24, 0, 0}, NavMeshPathStatus::PathPartial, true},
        {"target in the void", {0, 0, 0}, {0, 0, 40}, NavMeshPathStatus::PathPartial, true},
        {"start in the void", {0, 0, 40}, {0, 0, 0}, NavMeshPathStatus::PathInvalid, false},
        {"start far below", {0, -30, 0}, {1, 0, 1}, NavMeshPathStatus::PathInvalid, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavMeshPath path;
        EXPECT_EQ(world.CalculatePath(c.from, c.to, kAll, path), c.returns);
        EXPECT_EQ(path.status, c.status);
        if (c.status == NavMeshPathStatus::PathInvalid) {
            EXPECT_TRUE(path.corners.empty());
            continue;
        }
        ASSERT_GE(path.corners.size(), 2u);
        // Corner 0 is the start on the floor.
        EXPECT_NEAR(path.corners.front().x, c.from.x, 0.05f);
        EXPECT_NEAR(path.corners.front().z, c.from.z, 0.05f);
        EXPECT_NEAR(path.corners.front().y, 0.0f, 0.15f);
        if (c.status == NavMeshPathStatus::PathComplete) {
            EXPECT_NEAR(path.corners.back().x, c.to.x, 0.05f);
            EXPECT_NEAR(path.corners.back().z, c.to.z, 0.05f);
        } else {
            // Partial paths end on the room's edge nearest to the target.
            EXPECT_LT(std::fabs(path.corners.back().x), 10.0f);
            EXPECT_LT(std::fabs(path.corners.back().z), 10.0f);
        }
    }
}

TEST(NavWorld, CarvedObstacleIsWalkedAroundAndReleased) {
    NavWorld world;
    NavGeometry g;
    g.AddBox({0, -0.1f, 0}, {20, 0.2f, 20});
    ASSERT_TRUE(world.AddZone("room", g));
    const Vector3 from{-6, 0, 0}, to{6, 0, 0};

    NavMeshPath straight;
    ASSERT_TRUE(world.CalculatePath(from, to, kAll, straight));
    EXPECT_NEAR(PathLength(straight), 12.0f, 0.01f);

    // A 4 m x 1 m box turned 90 degrees so its long side stands across the straight line.
    uint64_t before = world.revision();
    NavObstacleId id = world.AddBoxObstacle({0, 0.5f, 0}, {2.0f, 1.0f, 0.5f}, 90.0f);
    ASSERT_NE(id, 0u);
    world.Update();
    EXPECT_GT(world.revision(), before);

    NavMeshPath around;
    ASSERT_TRUE(world.CalculatePath(from, to, kAll, around));
    EXPECT_EQ(around.status, NavMeshPathStatus::PathComplete);
    EXPECT_GT(around.corners.size(), 2u);
    EXPECT_GT(PathLength(around), 12.5f);
    // The turned box spans x in [-0.5, 0.5] and z in [-2, 2].
    for (size_t i = 1; i < around.corners.size(); ++i)
        EXPECT_FALSE(SegmentCrossesRect(around.corners[i - 1], around.corners[i], -0.5f, 0.5f, -2.0f, 2.0f));

    world.RemoveObstacle(id);
    world.Update();
    NavMeshPath again;
    ASSERT_TRUE(world.CalculatePath(from, to, kAll, again));
    EXPECT_NEAR(PathLength(again), 12.0f, 0.01f);
}

TEST(NavWorld, ObstacleYawTurnsLikeTheEngine) {
    // A positive yaw turns +z toward +x, so a bar 6 m along its local x, turned by +45 degrees,
    // runs from (-x, +z) to (+x, -z).
    NavWorld world;
    NavGeometry g;
    g.AddBox({0, -0.1f, 0}, {12, 0.2f, 12});
    ASSERT_TRUE(world.AddZone("room", g));
    world.AddBoxObstacle({0, 0.5f, 0}, {3, 1, 0.1f}, 45);
    world.Update();
    NavMeshHit hit;
    struct Case {
        Vector3 p;
        bool carved;
    } cases[] = {{{1.5f, 0, -1.5f}, true}, {{-1.5f, 0, 1.5f}, true}, {{1.5f, 0, 1.5f}, false}, {{-1.5f, 0, -1.5f}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p.ToString());
        ASSERT_TRUE(world.SamplePosition(c.p, hit, 3, kAll));
        Vector3 d = hit.position - c.p;
        float flat = std::sqrt(d.x * d.x + d.z * d.z);
        if (c.carved) EXPECT_GT(flat, 0.2f);
        else EXPECT_LT(flat, 0.01f);
    }
}

TEST(NavWorld, DoorObstacleClosesTheOnlyWay) {
    // Two rooms joined by a 1.2 m doorway in a wall along z = 0.
    NavWorld world;
    NavGeometry g;
    g.AddBox({0, -0.1f, 0}, {10, 0.2f, 20});
    g.AddBox({-2.8f, 1.5f, 0}, {4.4f, 3, 0.2f});
    g.AddBox({2.8f, 1.5f, 0}, {4.4f, 3, 0.2f});
    ASSERT_TRUE(world.AddZone("house", g));
    NavMeshPath path;
    ASSERT_TRUE(world.CalculatePath({0, 0, -6}, {0, 0, 6}, kAll, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);

    NavObstacleId door = world.AddBoxObstacle({0, 1, 0}, {0.6f, 1, 0.05f}, 0);
    world.Update();
    ASSERT_TRUE(world.CalculatePath({0, 0, -6}, {0, 0, 6}, kAll, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);

    // Rebaking the zone keeps the door shut: the obstacle is carried over to the new tiles.
    ASSERT_TRUE(world.AddZone("house", g));
    ASSERT_TRUE(world.CalculatePath({0, 0, -6}, {0, 0, 6}, kAll, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);

    world.RemoveObstacle(door);
    world.Update();
    ASSERT_TRUE(world.CalculatePath({0, 0, -6}, {0, 0, 6}, kAll, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
}

TEST(NavWorld, SamplePositionLimitedAndUnlimited) {
    NavWorld world;
    ASSERT_TRUE(world.AddZone("room", RoomAndIsland()));
    NavMeshHit hit;

    // 30 m above the island's side of the world: too far for 5 m, found without a limit.
    const Vector3 far{40, 0, 0};
    EXPECT_FALSE(world.SamplePosition(far, hit, 5.0f, kAll));
    EXPECT_FALSE(hit.hit);
    ASSERT_TRUE(world.SamplePosition(far, hit, kInf, kAll));
    EXPECT_TRUE(hit.hit);
    // The island (x up to 26, minus the agent radius) is nearer than the room.
    EXPECT_GT(hit.position.x, 25.0f);
    EXPECT_LT(hit.position.x, 26.0f);
    EXPECT_NEAR(hit.distance, Vector3::Distance(far, hit.position), 1e-3f);
    EXPECT_EQ(hit.mask, 1 << NavAreas::Walkable);

    // Far out in another direction the room wins, and a limit just over the distance finds it.
    const Vector3 north{0, 5, 300};
    ASSERT_TRUE(world.SamplePosition(north, hit, kInf, kAll));
    EXPECT_NEAR(hit.position.z, 9.7f, 0.15f);
    float d = hit.distance;
    EXPECT_TRUE(world.SamplePosition(north, hit, d + 0.5f, kAll));
    EXPECT_FALSE(world.SamplePosition(north, hit, d - 0.5f, kAll));

    // An empty world has nothing to find.
    NavWorld empty;
    EXPECT_FALSE(empty.SamplePosition({0, 0, 0}, hit, kInf, kAll));
    // An area the mesh does not have is never found.
    EXPECT_FALSE(world.SamplePosition({0, 0, 0}, hit, kInf, 1 << NavAreas::Jump));
}

TEST(NavWorld, ZonesJoinAcrossTheirBorderAndSplitWhenOneUnloads) {
    NavWorld world;
    NavGeometry a, b;
    a.AddBox({5, -0.1f, 0}, {10, 0.2f, 8});    // x in [0, 10]
    b.AddBox({15, -0.1f, 0}, {10, 0.2f, 8});   // x in [10, 20]
    ASSERT_TRUE(world.AddZone("A", a));
    ASSERT_TRUE(world.AddZone("B", b));
    NavMeshPath path;
    ASSERT_TRUE(world.CalculatePath({2, 0, 0}, {18, 0, 0}, kAll, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    EXPECT_NEAR(PathLength(path), 16.0f, 0.1f);

    world.RemoveZone("B");
    EXPECT_FALSE(world.HasZone("B"));
    ASSERT_TRUE(world.CalculatePath({2, 0, 0}, {18, 0, 0}, kAll, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
    EXPECT_LT(path.corners.back().x, 10.0f);
    // Starting on the unloaded side is no path at all.
    EXPECT_FALSE(world.CalculatePath({18, 0, 0}, {2, 0, 0}, kAll, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);

    // The shared tiles went back to A's floor alone; A's side is still whole.
    ASSERT_TRUE(world.CalculatePath({1, 0, -3}, {9, 0, 3}, kAll, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);

    world.RemoveZone("A");
    EXPECT_EQ(world.polygonCount(), 0);
    EXPECT_EQ(world.tileCount(), 0);
}

// A zone baked on a worker: until its tiles are swapped in, queries see the mesh as it was (here the
// neighbour zone alone); the tiles then go in a column per slice, and the result is the mesh a
// synchronous bake gives. A synchronous change meanwhile finishes the pending bake first.
TEST(NavWorld, AsyncBakeSwapsTilesInBySlicesAndEndsAsTheSyncBake) {
    NavGeometry a, b;
    a.AddBox({5, -0.1f, 0}, {10, 0.2f, 8});    // x in [0, 10]
    b.AddBox({25, -0.1f, 0}, {30, 0.2f, 8});   // x in [10, 40]: several tile columns
    NavWorld sync;
    ASSERT_TRUE(sync.AddZone("A", a));
    ASSERT_TRUE(sync.AddZone("B", b));

    NavWorld world;
    ASSERT_TRUE(world.AddZone("A", a));
    const int polysOfA = world.polygonCount();
    ASSERT_TRUE(world.AddZoneAsync("B", b));
    EXPECT_TRUE(world.HasZone("B"));
    EXPECT_TRUE(world.bakesPending());
    NavMeshPath path;
    ASSERT_TRUE(world.CalculatePath({2, 0, 0}, {35, 0, 0}, kAll, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial) << "B's tiles are in before they were swapped in";
    EXPECT_EQ(world.polygonCount(), polysOfA);

    while (!world.ApplyBakes(0, false) && world.bakesPending()) {
        // Budget 0: one column per call; wait for the worker between calls without spinning hard.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(world.bakesPending());
    EXPECT_EQ(world.polygonCount(), sync.polygonCount());
    EXPECT_EQ(world.tileCount(), sync.tileCount());
    ASSERT_TRUE(world.CalculatePath({2, 0, 0}, {35, 0, 0}, kAll, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    EXPECT_NEAR(PathLength(path), 33.0f, 0.1f);

    // Removing a zone whose bake is still running waits for it, then takes it out.
    ASSERT_TRUE(world.AddZoneAsync("C", a));  // replaces nothing: a second copy under another name
    world.RemoveZone("B");
    EXPECT_FALSE(world.bakesPending());
    ASSERT_TRUE(world.CalculatePath({2, 0, 0}, {35, 0, 0}, kAll, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
}

TEST(NavWorld, NonFiniteInputIsRefusedAndLogged) {
    NavWorld world;
    ASSERT_TRUE(world.AddZone("room", RoomAndIsland()));
    const Vector3 nan{kNaN, 0, 0}, inf{0, kInf, 0};
    NavMeshPath path;
    NavMeshHit hit;
    Vector3 out;

    struct Case {
        const char* what;
        std::function<bool()> call;  // returns whether the call claimed success
    } cases[] = {
        {"path from NaN", [&] { return world.CalculatePath(nan, {0, 0, 0}, kAll, path); }},
        {"path to infinity", [&] { return world.CalculatePath({0, 0, 0}, inf, kAll, path); }},
        {"sample NaN", [&] { return world.SamplePosition(nan, hit, 10, kAll); }},
        {"sample with NaN distance", [&] { return world.SamplePosition({0, 0, 0}, hit, kNaN, kAll); }},
        {"raycast to NaN", [&] { return !world.Raycast({0, 0, 0}, nan, hit, kAll) && hit.hit; }},
        {"project NaN", [&] { return world.ProjectPoint(nan, kAll, out); }},
        {"obstacle at NaN", [&] { return world.AddBoxObstacle(nan, {1, 1, 1}, 0) != 0; }},
        {"obstacle of NaN size", [&] { return world.AddBoxObstacle({0, 0, 0}, {1, kNaN, 1}, 0) != 0; }},
        {"obstacle with infinite yaw", [&] { return world.AddBoxObstacle({0, 0, 0}, {1, 1, 1}, kInf) != 0; }},
        {"zone with a NaN vertex", [&] {
             NavGeometry g;
             g.AddQuad({0, 0, 0}, 4, 4);
             g.vertices[1].y = kNaN;
             return world.AddZone("bad", g);
         }},
        {"zone with an index out of range", [&] {
             NavGeometry g;
             g.AddQuad({0, 0, 0}, 4, 4);
             g.indices[2] = 99;
             return world.AddZone("bad", g);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int errors = nav::loggedErrorCount();
        EXPECT_FALSE(c.call());
        EXPECT_EQ(nav::loggedErrorCount(), errors + 1);
    }
    EXPECT_FALSE(world.HasZone("bad"));
    EXPECT_EQ(world.obstacleCount(), 0);
    // A refused path is reported as invalid, not as a leftover of an earlier query.
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
    // The world still answers.
    EXPECT_TRUE(world.CalculatePath({-5, 0, 0}, {5, 0, 0}, kAll, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
}

TEST(NavWorld, RaycastStopsAtTheMeshEdge) {
    NavWorld world;
    NavGeometry g;
    g.AddBox({0, -0.1f, 0}, {10, 0.2f, 10});
    ASSERT_TRUE(world.AddZone("room", g));
    NavMeshHit hit;
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {3, 0, 2}, hit, kAll));
    EXPECT_NEAR(hit.position.x, 3.0f, 1e-3f);
    EXPECT_NEAR(hit.position.z, 2.0f, 1e-3f);

    EXPECT_TRUE(world.Raycast({0, 0, 0}, {20, 0, 0}, hit, kAll));
    EXPECT_NEAR(hit.position.x, 4.7f, 0.15f);  // edge eroded by the agent radius
    EXPECT_NEAR(hit.normal.x, -1.0f, 0.05f);
    EXPECT_NEAR(hit.distance, hit.position.x, 1e-3f);
}

TEST(NavWorld, WalkabilityFollowsSlopeFacingAndArea) {
    NavWorld world;
    NavGeometry g;
    // A floor facing down (wound the other way) cannot be walked.
    g.AddTriangle({-2, 0, -2}, {2, 0, 2}, {-2, 0, 2});
    g.AddTriangle({-2, 0, -2}, {2, 0, -2}, {2, 0, 2});
    ASSERT_TRUE(world.AddZone("ceiling", g));
    EXPECT_EQ(world.polygonCount(), 0);

    NavGeometry steep, blocked, jump;
    Quaternion tilt = Quaternion::AngleAxis(60, {1, 0, 0});
    steep.AddBox({0, 0, 0}, {4, 0.2f, 4}, tilt);
    ASSERT_TRUE(world.AddZone("steep", steep));
    EXPECT_EQ(world.polygonCount(), 0);
    blocked.AddBox({10, 0, 0}, {4, 0.2f, 4}, Quaternion::identity(), NavAreas::NotWalkable);
    ASSERT_TRUE(world.AddZone("blocked", blocked));
    EXPECT_EQ(world.polygonCount(), 0);

    jump.AddBox({20, 0, 0}, {4, 0.2f, 4}, Quaternion::identity(), NavAreas::Jump);
    ASSERT_TRUE(world.AddZone("jump", jump));
    NavMeshHit hit;
    ASSERT_TRUE(world.SamplePosition({20, 1, 0}, hit, 2, kAll));
    EXPECT_EQ(hit.mask, 1 << NavAreas::Jump);
    EXPECT_FALSE(world.SamplePosition({20, 1, 0}, hit, 2, 1 << NavAreas::Walkable));
    EXPECT_EQ(NavAreas::FromName("Walkable"), NavAreas::Walkable);
    EXPECT_EQ(NavAreas::FromName("Jump"), NavAreas::Jump);
    EXPECT_EQ(NavAreas::FromName("Lava"), -1);
}

TEST(NavWorld, DebugLinesOutlineTheFloor) {
    NavWorld world;
    NavGeometry g;
    g.AddBox({0, -0.1f, 0}, {12, 0.2f, 12});
    ASSERT_TRUE(world.AddZone("room", g));
    NavDebugLines lines;
    world.BuildDebugLines(lines);
    ASSERT_FALSE(lines.borders.empty());
    ASSERT_EQ(lines.borders.size() % 2, 0u);
    ASSERT_EQ(lines.edges.size() % 2, 0u);
    // Every border lies on the outline (the floor eroded by the agent radius); tile seams are not borders.
    float length = 0;
    for (size_t i = 0; i < lines.borders.size(); i += 2) {
        Vector3 a = lines.borders[i], b = lines.borders[i + 1];
        for (Vector3 p : {a, b}) {
            float edge = std::max(std::fabs(p.x), std::fabs(p.z));
            EXPECT_NEAR(edge, 5.7f, 0.15f) << p.ToString();
        }
        length += Vector3::Distance(a, b);
    }
    EXPECT_NEAR(length, 4 * 11.4f, 0.8f);
}

TEST(NavWorld, TileCacheOnDiskIsReusedAndSurvivesDamage) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("bw_nav_cache_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    NavWorldSettings s;
    s.cacheDir = dir.string();
    NavGeometry g = RoomAndIsland();

    NavWorld first(s);
    ASSERT_TRUE(first.AddZone("room", g));
    const int built = first.lastBakeStats().columnsBuilt;
    EXPECT_GT(built, 0);
    EXPECT_EQ(first.lastBakeStats().columnsCached, 0);
    NavMeshPath p1;
    ASSERT_TRUE(first.CalculatePath({-8, 0, -8}, {8, 0, 7}, kAll, p1));

    NavWorld second(s);
    ASSERT_TRUE(second.AddZone("room", g));
    EXPECT_EQ(second.lastBakeStats().columnsBuilt, 0);
    EXPECT_EQ(second.lastBakeStats().columnsCached, built);
    EXPECT_EQ(second.polygonCount(), first.polygonCount());
    NavMeshPath p2;
    ASSERT_TRUE(second.CalculatePath({-8, 0, -8}, {8, 0, 7}, kAll, p2));
    ASSERT_EQ(p1.corners.size(), p2.corners.size());

    // Changed geometry misses the cache; damaged files are baked again.
    int damaged = 0;
    for (auto& e : fs::directory_iterator(dir)) {
        if (damaged++ % 2) continue;
        std::ofstream(e.path(), std::ios::binary | std::ios::trunc) << "garbage";
    }
    NavWorld third(s);
    ASSERT_TRUE(third.AddZone("room", g));
    EXPECT_GT(third.lastBakeStats().columnsBuilt, 0);
    EXPECT_EQ(third.lastBakeStats().columnsBuilt + third.lastBakeStats().columnsCached, built);
    EXPECT_EQ(third.polygonCount(), first.polygonCount());
    fs::remove_all(dir);
}
