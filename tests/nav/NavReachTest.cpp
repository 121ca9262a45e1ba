// Reachability answered from island labels must agree with a full path search everywhere: on random
// pairs over a maze of islands, across a border between two zones, and while a door carves the only way.
#include <gtest/gtest.h>

#include <random>

#include "engine/nav/NavWorld.h"

using namespace bw;

namespace {

constexpr int kAll = NavAreas::AllAreas;

bool Complete(NavWorld& w, Vector3 a, Vector3 b, int mask = kAll) {
    NavMeshPath p;
    w.CalculatePath(a, b, mask, p);
    return p.status == NavMeshPathStatus::PathComplete;
}

// Compares both answers on `n` random pairs over [-half, half]^2 (some points off the mesh on purpose).
void ExpectAgreementOnRandomPairs(NavWorld& w, float half, int n, unsigned seed, int mask = kAll) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-half, half);
    int reachable = 0, unreachable = 0;
    for (int i = 0; i < n; ++i) {
        Vector3 a{d(rng), 0.2f, d(rng)}, b{d(rng), 0.2f, d(rng)};
        bool want = Complete(w, a, b, mask);
        ASSERT_EQ(w.IsReachable(a, b, mask), want) << a.ToString() << " -> " << b.ToString();
        (want ? reachable : unreachable)++;
    }
    // The layout must exercise both answers, or the agreement says little.
    EXPECT_GT(reachable, n / 10);
    EXPECT_GT(unreachable, n / 10);
}

// Four rooms split by walls, two of them joined by a gap, plus a raised ledge out of climbing reach and
// a floor of a second area kind that a mask can leave out.
NavGeometry Maze() {
    NavGeometry g;
    g.AddBox({0, -0.1f, 0}, {30, 0.2f, 30});
    g.AddBox({0, 1.5f, 0}, {30, 3, 0.4f});            // wall along x: north and south halves
    g.AddBox({-4.5f, 1.5f, 7.5f}, {0.4f, 3, 15});     // north half split in two
    g.AddBox({0, 1.5f, -7.5f}, {0.4f, 3, 13});        // south half split, with a gap at its far end
    g.AddBox({10, 1.0f, 10}, {4, 2, 4});              // ledge two metres up
    g.AddBox({-10, 0.0f, -10}, {4, 0.2f, 4}, Quaternion::identity(), NavAreas::Jump);  // other area kind
    return g;
}

}  // namespace

TEST(NavReach, AgreesWithPathSearchOnRandomPairs) {
    NavWorld w;
    ASSERT_TRUE(w.AddZone("maze", Maze()));
    ExpectAgreementOnRandomPairs(w, 16, 1500, 11);
    // Under a mask without the second area kind its patch is no floor at all.
    ExpectAgreementOnRandomPairs(w, 16, 800, 12, 1 << NavAreas::Walkable);
    EXPECT_TRUE(w.IsReachable({-10, 0.2f, -10}, {-3, 0, -3}, kAll));
    EXPECT_FALSE(w.IsReachable({-10, 0.2f, -10}, {-3, 0, -3}, 1 << NavAreas::Walkable));
}

TEST(NavReach, FollowsZonesJoiningAndSplitting) {
    NavWorld w;
    NavGeometry a, b;
    a.AddBox({0, -0.1f, 0}, {10, 0.2f, 10});
    b.AddBox({10, -0.1f, 0}, {10, 0.2f, 10});  // shares the border x = 5
    ASSERT_TRUE(w.AddZone("a", a));
    const Vector3 west{-3, 0, 1}, east{12, 0, -2};
    EXPECT_FALSE(w.IsReachable(west, east, kAll));
    ASSERT_TRUE(w.AddZone("b", b));
    EXPECT_TRUE(w.IsReachable(west, east, kAll));
    EXPECT_EQ(w.IsReachable(west, east, kAll), Complete(w, west, east));
    // Both sides of the seam, right at it.
    EXPECT_TRUE(w.IsReachable({4.9f, 0, 0}, {5.1f, 0, 0}, kAll));
    ExpectAgreementOnRandomPairs(w, 12, 400, 13);
    w.RemoveZone("b");
    EXPECT_FALSE(w.IsReachable(west, east, kAll));
    EXPECT_EQ(w.IsReachable(west, east, kAll), Complete(w, west, east));
}

TEST(NavReach, FollowsACarvedDoorway) {
    NavWorld w;
    NavGeometry g;
    g.AddBox({0, -0.1f, 0}, {20, 0.2f, 8});
    g.AddBox({0, 1.5f, 2.5f}, {0.3f, 3, 3.0f});   // wall across the hall with a 2 m doorway in the middle
    g.AddBox({0, 1.5f, -2.5f}, {0.3f, 3, 3.0f});
    ASSERT_TRUE(w.AddZone("hall", g));
    const Vector3 west{-6, 0, 0}, east{6, 0, 0};
    ASSERT_TRUE(w.IsReachable(west, east, kAll));
    // Calling twice at one revision must not relabel into a different answer.
    ASSERT_TRUE(w.IsReachable(west, east, kAll));
    NavObstacleId door = w.AddBoxObstacle({0, 1, 0}, {0.2f, 1, 1.2f}, 0);
    w.Update();
    EXPECT_FALSE(w.IsReachable(west, east, kAll));
    EXPECT_FALSE(Complete(w, west, east));
    EXPECT_TRUE(w.IsReachable(west, {-1, 0, 3}, kAll));
    ExpectAgreementOnRandomPairs(w, 9, 300, 14);
    w.RemoveObstacle(door);
    w.Update();
    EXPECT_TRUE(w.IsReachable(west, east, kAll));
    EXPECT_TRUE(Complete(w, west, east));
}

TEST(NavReach, EndsOffTheMeshAreNeverReachable) {
    NavWorld w;
    NavGeometry g;
    g.AddBox({0, -0.1f, 0}, {10, 0.2f, 10});
    ASSERT_TRUE(w.AddZone("room", g));
    struct Case {
        const char* what;
        Vector3 from, to;
        bool want;
    } cases[] = {
        {"both on the floor", {-3, 0, 0}, {3, 0, 0}, true},
        {"same spot", {1, 0, 1}, {1, 0, 1}, true},
        {"a head above the floor", {-3, 0, 0}, {3, 1.7f, 0}, true},
        {"target in the void", {0, 0, 0}, {0, 0, 30}, false},
        {"start in the void", {0, 0, 30}, {0, 0, 0}, false},
        {"target far above", {0, 0, 0}, {0, 8, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(w.IsReachable(c.from, c.to, kAll), c.want);
        EXPECT_EQ(Complete(w, c.from, c.to), c.want);
    }
    NavWorld empty;
    EXPECT_FALSE(empty.IsReachable({0, 0, 0}, {1, 0, 0}, kAll));
}
