// The static light bake of a 40 x 40 m zone (sixteen rooms, doorways between them, a lamp and a crate in
// each): on one thread, on four, and read back from the cache. Also the zone build alone, which every
// bake includes, as the yardstick.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "engine/zone/LightBake.h"

using namespace bw;

namespace {

// Times the static light bake on a generated grid of rooms. The JSON description goes through
// BuildZone once per iteration, lamps are added to the result, and the bake then works on that
// fresh zone. The build therefore sits inside every timed loop, and BM_ZoneBuild shows how much of
// the other figures it accounts for. The cache benchmark first needs an untimed bake to fill its
// directory.
constexpr int kRooms = 4;        // per side
constexpr float kPitch = 10.0f;  // metres per room, wall included

Json Zone40() {
    Json rooms = Json::array();
    for (int i = 0; i < kRooms; ++i)
        for (int j = 0; j < kRooms; ++j) {
            // Room (1, 2) starts at x 10, z 20 and ends 9.8 m further on, which leaves 0.2 m to
            // the next room.
            float x0 = i * kPitch, z0 = j * kPitch;
            Json walls = Json::object();
            // Doorways east and north; the neighbour's facing wall opens without a threshold.
            if (i + 1 < kRooms) walls["east"] = {{"openings", {{{"at", 4.0}, {"width", 1.4}, {"height", 2.2}}}}};
            if (i > 0) walls["west"] = {{"openings", {{{"at", 3.8}, {"width", 1.8}, {"height", 2.4}, {"threshold", false}}}}};
            if (j + 1 < kRooms) walls["north"] = {{"openings", {{{"at", 4.0}, {"width", 1.4}, {"height", 2.2}}}}};
            if (j > 0) walls["south"] = {{"openings", {{{"at", 3.8}, {"width", 1.8}, {"height", 2.4}, {"threshold", false}}}}};
            rooms.push_back({{"name", "R" + std::to_string(i) + "_" + std::to_string(j)},
                             {"min", {x0, z0}},
                             {"max", {x0 + kPitch - 0.2f, z0 + kPitch - 0.2f}},
                             {"walls", walls},
                             {"blocks", {{{"name", "Crate"}, {"min", {x0 + 1, z0 + 1}}, {"max", {x0 + 2.2f, z0 + 2}}, {"top", 0.9}}}},
                             {"trim", {{"height", 0.12}, {"depth", 0.03}}}});
        }
    return {{"materials",
             {{"floor", "materials/wood_floor"}, {"wall", "materials/brick_wall"}, {"ceiling", "materials/plaster_ceiling"},
              {"trim", "materials/wood_crate"}}},
            {"rooms", rooms}};
}

BuiltZone Built() {
    // Static, so the JSON is assembled on the first call only and later iterations time BuildZone
    // without it.
    static const Json description = Zone40();
    BuiltZone z = BuildZone(description, "bench");
    for (int i = 0; i < kRooms; ++i)
        for (int j = 0; j < kRooms; ++j) {
            ZoneLamp l;
            // Room (0, 0) gets its lamp at (5, 2.6, 5). A range of 9 reaches beyond the room, so
            // neighbouring rooms matter to the bake as well.
            l.position = Vector3(i * kPitch + 5, 2.6f, j * kPitch + 5);
            l.range = 9;
            l.intensity = 6;
            z.lamps.push_back(l);
        }
    return z;
}

void BM_ZoneBuild(benchmark::State& state) {
    for (auto _ : state) {
        BuiltZone z = Built();
        benchmark::DoNotOptimize(z.surfaces.data());
    }
}
BENCHMARK(BM_ZoneBuild)->Unit(benchmark::kMillisecond);

void BM_LightBake(benchmark::State& state) {
    LightBakeSettings st;
    st.threads = int(state.range(0));
    LightBakeStats stats;
    for (auto _ : state) {
        BuiltZone z = Built();
        BakeStaticLight(z, st, &stats);
        benchmark::DoNotOptimize(z.surfaces.data());
    }
    state.counters["vertices"] = stats.vertices;
    state.counters["rays"] = double(stats.rays);
}
// Real time, because the CPU time measured by default is the main thread's and would leave out
// work done on other threads.
BENCHMARK(BM_LightBake)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LightBakeFromCache(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "bw_bench_lightbake";
    // Entries left by an interrupted run would otherwise be there before the warming bake.
    fs::remove_all(dir);
    fs::create_directories(dir);
    LightBakeSettings st;
    st.cacheDir = dir.string();
    {
        BuiltZone warm = Built();
        BakeStaticLight(warm, st);
    }
    LightBakeStats stats;
    for (auto _ : state) {
        BuiltZone z = Built();
        BakeStaticLight(z, st, &stats);
        benchmark::DoNotOptimize(z.surfaces.data());
    }
    // Without this check a cache miss would pass off the time of a full bake as that of a read.
    if (!stats.fromCache) state.SkipWithError("the bake was not read from the cache");
    fs::remove_all(dir);
}
BENCHMARK(BM_LightBakeFromCache)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
