// Soak: the whole play loop (new game, both checkpoints, the corridor unloaded and loaded again, a death and
// the respawn, back to the menu) repeated, with the resident memory read after a warm-up and at the end.
// Run: build/release/bench/bench_soak_bench --benchmark_filter=BM_Soak/1000
#include <benchmark/benchmark.h>

#include "tests/soak/SoakLoop.h"

namespace bw {
namespace {

void BM_Soak(benchmark::State& state) {
    const int loops = int(state.range(0));
    const int warmup = std::min(50, loops / 5);
    Debug::SetConsoleEnabled(false);  // a thousand loops print a million lines; only the figures matter here
    for (auto _ : state) {
        soak::SoakGame game;
        std::string error;
        if (!game.Start(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        double warm = 0, lowest = 1e300, highest = 0, warmAll = 0;
        for (int i = 0; i < loops; ++i) {
            if (!game.Loop(error)) {
                state.SkipWithError(("loop " + std::to_string(i) + ": " + error).c_str());
                return;
            }
            if (i + 1 == warmup) {
                warm = soak::AnonResidentBytes();
                warmAll = soak::ResidentBytes();
            }
            if (i + 1 >= warmup) {
                double r = soak::AnonResidentBytes();
                lowest = std::min(lowest, r);
                highest = std::max(highest, r);
            }
        }
        const double end = soak::AnonResidentBytes();
        // Growth and spread of the anonymous resident memory; the whole resident size for reference.
        state.counters["rss_all_warm_MB"] = warmAll / 1048576.0;
        state.counters["rss_all_end_MB"] = soak::ResidentBytes() / 1048576.0;
        state.counters["rss_warm_MB"] = warm / 1048576.0;
        state.counters["rss_end_MB"] = end / 1048576.0;
        state.counters["growth_MB"] = (end - warm) / 1048576.0;
        state.counters["spread_MB"] = (highest - lowest) / 1048576.0;
        state.counters["frames"] = double(game.frames());
        game.Stop();
    }
}
BENCHMARK(BM_Soak)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace bw

BENCHMARK_MAIN();
