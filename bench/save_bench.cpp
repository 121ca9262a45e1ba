// Restoring the list of objects met on continue and respawn: 200,000 identifiers read back from the store and
// asked for one by one, as every save item's start step asks.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/Core.h"
#include "engine/core/PlayerPrefs.h"
#include "game/Register.h"
#include "game/flow/GameController.h"

namespace bw {
namespace {

void BM_RestoreObjectsMet(benchmark::State& state) {
    const int n = int(state.range(0));
    PlayerPrefs::OpenInMemory();
    RegisterGameComponents();
    EngineConfig cfg;
    cfg.virtualClock = true;
    Engine engine(cfg);
    SceneManager::SetBuildList({"Main"});
    SceneManager::CreateScene("Main");
    auto* gc = GameObject::Create("GC")->AddComponent<GameController>();
    std::string met;
    for (int i = 0; i < n; ++i) met += "Zone" + std::to_string(i % 40) + "/Object " + std::to_string(i) + "%%%";
    PlayerPrefs::SetString(GameController::OBJECTS_MET_KEY, met);
    for (auto _ : state) {
        gc->LoadGameState();
        // Every object's start step asks, then marks itself met again.
        for (int i = 0; i < n; i += 97) {
            const std::string id = "Zone" + std::to_string(i % 40) + "/Object " + std::to_string(i);
            benchmark::DoNotOptimize(gc->ShouldObjectLoadState(id));
            gc->SetObjectMet(id);
        }
    }
    if (gc->objectsMet().size() != size_t(n)) state.SkipWithError("the list lost entries");
    engine.Quit();
    PlayerPrefs::Close();
}
BENCHMARK(BM_RestoreObjectsMet)->Arg(25000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bw

BENCHMARK_MAIN();
