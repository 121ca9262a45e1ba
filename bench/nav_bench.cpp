// Navigation benchmarks: our path query against raw Detour, zone bake time, agents per frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/nav/Nav.h"
#include "engine/nav/NavDetour.h"

using namespace bw;

namespace {

// A 40 x 40 m hall with rows of pillars and three long walls with gaps, so paths bend.
NavGeometry Hall(float ox = 0, float oz = 0) {
    NavGeometry g;
    // Boxes are given as centre and full size: the floor is 0.2 m thick and centred at y = -0.1,
    // so its top lies at y = 0, the height from which Cases samples.
    g.AddBox({ox, -0.1f, oz}, {40, 0.2f, 40});
    // Keeping only even sums of i and j leaves a chequerboard of 25 pillars out of 49 places. The
    // 1.3 and 1.1 offsets move the grid off the hall's centre.
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j)
            if ((i + j) % 2 == 0) g.AddBox({ox + i * 5.0f + 1.3f, 1.5f, oz + j * 5.0f + 1.1f}, {0.8f, 3, 0.8f});
    for (int w = -1; w <= 1; ++w) {
        float z = oz + w * 10.0f + 2.5f;
        // Each wall is two boxes with a 2 m opening centred on gap, which shifts by 9 m from wall
        // to wall. For w = -1 and ox = 0 the gap is at -9: the left box runs from -20 to -10
        // (centre -15, length 10), the right one from -8 to 20 (centre 6, length 28).
        float gap = ox + w * 9.0f;
        g.AddBox({(ox - 20 + gap - 1) * 0.5f, 1.5f, z}, {gap - 1 - (ox - 20), 3, 0.3f});
        g.AddBox({(gap + 1 + ox + 20) * 0.5f, 1.5f, z}, {ox + 20 - (gap + 1), 3, 0.3f});
    }
    return g;
}

struct PathCase {
    Vector3 from, to;
};

// Draws n start and end pairs that lie on the mesh. The fixed seed gives the benchmarks that share
// a world the same pairs, so their times compare. The loop ends only when n pairs are found, so
// the zone must be baked before the call.
std::vector<PathCase> Cases(NavWorld& world, int n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-19, 19);
    std::vector<PathCase> out;
    NavMeshHit a, b;
    while (int(out.size()) < n) {
        // Braced arguments are evaluated left to right, so x takes the first random number and z
        // the second, which keeps the sequence fixed.
        if (!world.SamplePosition({d(rng), 0, d(rng)}, a, 0.5f, NavAreas::AllAreas)) continue;
        if (!world.SamplePosition({d(rng), 0, d(rng)}, b, 0.5f, NavAreas::AllAreas)) continue;
        // A pair less than 15 m apart is dropped and both ends are drawn again, which keeps very
        // short paths out of the averages.
        if (Vector3::Distance(a.position, b.position) < 15) continue;
        out.push_back({a.position, b.position});
    }
    return out;
}

NavWorld& SharedWorld() {
    static NavWorld world;
    // A static initialiser runs once, so the first caller pays for the bake and later ones get the
    // finished world. It must stay below the world it fills.
    static bool baked = world.AddZone("hall", Hall());
    (void)baked;
    return world;
}

void BM_PathOurs(benchmark::State& state) {
    NavWorld& world = SharedWorld();
    auto cases = Cases(world, 64);
    NavMeshPath path;
    // One path object serves all queries, with room for 128 corners reserved before the timed
    // loop.
    path.corners.reserve(128);
    size_t i = 0, corners = 0;
    for (auto _ : state) {
        const PathCase& c = cases[i++ % cases.size()];
        world.CalculatePath(c.from, c.to, NavAreas::AllAreas, path);
        corners += path.corners.size();
        benchmark::DoNotOptimize(path.corners.data());
    }
    // Mean corners per query; BM_PathRawDetour reports the same figure, so a difference shows that
    // the two are not producing the same paths.
    state.counters["corners"] = benchmark::Counter(double(corners) / double(state.iterations()));
}
BENCHMARK(BM_PathOurs);

// Reachability of the same pairs as BM_PathOurs: two nearest-polygon lookups and an island label compare.
void BM_IsReachable(benchmark::State& state) {
    NavWorld& world = SharedWorld();
    auto cases = Cases(world, 64);
    world.IsReachable(cases[0].from, cases[0].to, NavAreas::AllAreas);  // labels built outside the loop
    size_t i = 0, yes = 0;
    for (auto _ : state) {
        const PathCase& c = cases[i++ % cases.size()];
        yes += world.IsReachable(c.from, c.to, NavAreas::AllAreas) ? 1 : 0;
    }
    benchmark::DoNotOptimize(yes);
}
BENCHMARK(BM_IsReachable);

// Relabelling after every change of the mesh: what one door carve costs the next reachability query.
void BM_IslandRelabel(benchmark::State& state) {
    NavWorld& world = SharedWorld();
    NavWorld::Impl& m = world.impl();
    auto cases = Cases(world, 1);
    for (auto _ : state) {
        // Only the revision number moves, not the tiles, so the labels count as out of date and
        // the time covers one relabelling plus one query.
        m.revision++;
        benchmark::DoNotOptimize(world.IsReachable(cases[0].from, cases[0].to, NavAreas::AllAreas));
    }
    state.counters["polys"] = double(world.polygonCount());
}
BENCHMARK(BM_IslandRelabel)->Unit(benchmark::kMicrosecond);

// The same queries straight on Detour: find the end polygons, findPath, findStraightPath.
void BM_PathRawDetour(benchmark::State& state) {
    NavWorld& world = SharedWorld();
    auto cases = Cases(world, 64);
    NavWorld::Impl& m = world.impl();
    dtNavMeshQuery* q = m.query;
    // A default dtQueryFilter accepts polygons with any flag set and gives every area a cost of 1.
    dtQueryFilter filter;
    // Detour takes half extents, so the search box around each point is 1.2 x 4 x 1.2 m.
    const float ext[3] = {0.6f, 2.0f, 0.6f};
    dtPolyRef polys[512];
    float straight[128 * 3];
    unsigned char flags[128];
    dtPolyRef refs[128];
    size_t i = 0, corners = 0;
    for (auto _ : state) {
        const PathCase& c = cases[i++ % cases.size()];
        dtPolyRef s = 0, e = 0;
        float sp[3], ep[3];
        // Detour reads three floats from the address of x, so Vector3 must keep x, y and z next to
        // each other. The nearest point on the polygon comes back in sp and is what the path
        // search starts from.
        q->findNearestPoly(&c.from.x, ext, &filter, &s, sp);
        q->findNearestPoly(&c.to.x, ext, &filter, &e, ep);
        int np = 0, ns = 0;
        q->findPath(s, e, sp, ep, &filter, polys, &np, 512);
        q->findStraightPath(sp, ep, polys, np, straight, flags, refs, &ns, 128);
        corners += size_t(ns);
        benchmark::DoNotOptimize(straight);
    }
    state.counters["corners"] = benchmark::Counter(double(corners) / double(state.iterations()));
}
BENCHMARK(BM_PathRawDetour);

// Raw findPath + findStraightPath alone, with the end polygons looked up beforehand.
void BM_PathRawDetourKnownPolys(benchmark::State& state) {
    NavWorld& world = SharedWorld();
    auto cases = Cases(world, 64);
    NavWorld::Impl& m = world.impl();
    dtNavMeshQuery* q = m.query;
    dtQueryFilter filter;
    const float ext[3] = {0.6f, 2.0f, 0.6f};
    struct Known {
        dtPolyRef s, e;
        float sp[3], ep[3];
    };
    std::vector<Known> known(cases.size());
    // These lookups stay outside the timed loop, so the difference from BM_PathRawDetour is
    // roughly the cost of two findNearestPoly calls.
    for (size_t k = 0; k < cases.size(); ++k) {
        q->findNearestPoly(&cases[k].from.x, ext, &filter, &known[k].s, known[k].sp);
        q->findNearestPoly(&cases[k].to.x, ext, &filter, &known[k].e, known[k].ep);
    }
    dtPolyRef polys[512];
    float straight[128 * 3];
    unsigned char flags[128];
    dtPolyRef refs[128];
    size_t i = 0;
    for (auto _ : state) {
        const Known& c = known[i++ % known.size()];
        int np = 0, ns = 0;
        q->findPath(c.s, c.e, c.sp, c.ep, &filter, polys, &np, 512);
        q->findStraightPath(c.sp, c.ep, polys, np, straight, flags, refs, &ns, 128);
        benchmark::DoNotOptimize(straight);
    }
}
BENCHMARK(BM_PathRawDetourKnownPolys);

// Times a nearest-point search with no distance limit, from points well off the mesh: they lie on
// a circle of radius 60 m, while the hall's corners are about 28 m from its centre.
void BM_SamplePositionUnlimited(benchmark::State& state) {
    NavWorld& world = SharedWorld();
    NavMeshHit hit;
    float a = 0;
    for (auto _ : state) {
        // The first query is at 0.37 rad, about x = 55.9, z = 21.7. Seventeen steps make 6.29 rad,
        // just over a full turn, so each round lands slightly beside the last.
        a += 0.37f;
        world.SamplePosition({60 * std::cos(a), 3, 60 * std::sin(a)}, hit, std::numeric_limits<float>::infinity(),
                             NavAreas::AllAreas);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_SamplePositionUnlimited);

// Bake of one 40 x 40 m zone, without the disk cache, on 1 and on 4 threads.
void BM_Bake40x40(benchmark::State& state) {
    NavGeometry g = Hall();
    NavWorldSettings s;
    s.bakeThreads = int(state.range(0));
    for (auto _ : state) {
        // A new world per iteration makes each one a full bake; its destruction is timed too.
        NavWorld world(s);
        world.AddZone("hall", g);
        benchmark::DoNotOptimize(world.polygonCount());
        state.counters["tiles"] = world.tileCount();
        state.counters["polys"] = world.polygonCount();
    }
    state.SetLabel("40 x 40 m zone, 0.1 m cells");
}
// Real time is needed because the default CPU time covers the main thread only and would miss work
// done on the bake threads.
BENCHMARK(BM_Bake40x40)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bake with every tile column already in the disk cache.
void BM_Bake40x40FromDiskCache(benchmark::State& state) {
    NavGeometry g = Hall();
    NavWorldSettings s;
    s.cacheDir = "/tmp/bw_nav_bench_cache";
    std::filesystem::create_directories(s.cacheDir);
    {
        // This untimed bake fills the cache directory. The timed worlds use the same geometry and
        // settings, so they find their columns there.
        NavWorld warm(s);
        warm.AddZone("hall", g);
    }
    for (auto _ : state) {
        NavWorld world(s);
        world.AddZone("hall", g);
        // Shows that the cache was really used: at zero, the time would be that of an ordinary
        // bake.
        state.counters["cached"] = world.lastBakeStats().columnsCached;
    }
    std::filesystem::remove_all(s.cacheDir);
}
BENCHMARK(BM_Bake40x40FromDiskCache)->Unit(benchmark::kMillisecond);

// A door obstacle toggled: carve and release, each applied to the tiles.
void BM_ObstacleToggle(benchmark::State& state) {
    NavWorld& world = SharedWorld();
    for (auto _ : state) {
        // The box is centred in the middle wall's opening (w = 0: x from -1 to 1 at z = 2.5). Each
        // change gets its own Update, and the obstacle is gone again at the end of the iteration,
        // so the shared world is left without it.
        NavObstacleId id = world.AddBoxObstacle({0.5f, 1, 2.5f}, {0.6f, 1, 0.05f}, 0);
        world.Update();
        world.RemoveObstacle(id);
        world.Update();
    }
}
BENCHMARK(BM_ObstacleToggle)->Unit(benchmark::kMicrosecond);

// One navigate phase with 20 agents walking the hall (each re-targeted when it arrives).
// With `zombie` set, every agent also gets a destination and a velocity each frame, as root motion does.
void AgentsFrame(benchmark::State& state, bool zombie) {
    RegisterNavComponents();
    EngineConfig c;
    c.virtualClock = true;
    Engine engine(c);
    SceneManager::SetActiveScene(SceneManager::CreateScene("Hall"));
    NavSystem& sys = NavSystem::Get();
    // The agents walk the NavSystem's own world, not SharedWorld. The zone must be added before
    // the first pick, which loops until a random point is within 0.5 m of the mesh.
    sys.world().AddZone("hall", Hall());
    std::vector<NavMeshAgent*> agents;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-18, 18);
    auto pick = [&] {
        NavMeshHit h;
        while (!sys.world().SamplePosition({d(rng), 0, d(rng)}, h, 0.5f, NavAreas::AllAreas)) {}
        return h.position;
    };
    std::vector<Vector3> goals;
    for (int i = 0; i < 20; ++i) {
        GameObject* go = GameObject::Create("Agent");
        go->transform().SetPosition(pick());
        agents.push_back(go->AddComponent<NavMeshAgent>());
        goals.push_back(pick());
        agents.back()->SetDestination(goals.back());
    }
    const float dt = 1.0f / 60.0f;
    for (auto _ : state) {
        for (size_t i = 0; i < agents.size(); ++i) {
            NavMeshAgent* a = agents[i];
            if (a->remainingDistance() < 0.1f) {
                // The new goal is sampled inside the timed loop, so a frame in which an agent
                // arrives also carries that cost.
                goals[i] = pick();
                a->SetDestination(goals[i]);
            } else if (zombie) {
                a->SetDestination(goals[i]);
                // The size check guards the index. The velocity points from the agent to corner 1
                // with length 1.2: an offset of (3, 0, 4) gives (0.72, 0, 0.96).
                if (a->corners().size() > 1) a->SetVelocity((a->corners()[1] - a->nextPosition()).normalized() * 1.2f);
            }
        }
        // Only the navigation phase runs, not a whole engine step, with a fixed 1/60 s so that the
        // agents' progress does not depend on the machine's speed.
        sys.Navigate(dt);
    }
    state.SetLabel("20 agents, one frame");
}
void BM_Agents20(benchmark::State& state) { AgentsFrame(state, false); }
void BM_Agents20RootMotion(benchmark::State& state) { AgentsFrame(state, true); }
BENCHMARK(BM_Agents20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Agents20RootMotion)->Unit(benchmark::kMicrosecond);

}  // namespace

// A command-line filter can run any benchmark alone, which works because each one gets its world
// from SharedWorld or builds its own.
BENCHMARK_MAIN();
