// The game spine against its budgets: a whole checkpoint write with 300 save items, and one frame of the
// running game with two zones loaded, headless and without rendering.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>

#include "engine/core/Core.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Application.h"
#include "game/Register.h"
#include "game/ai/EnemyController.h"
#include "engine/core/SceneLoader.h"
#include "tests/support/CountingAllocator.h"
#include "game/flow/CheckpointTrigger.h"
#include "game/flow/GameController.h"
#include "game/core/SaveItem.h"
#include "game/flow/ZoneLoader.h"
#include "game/player/Equipment.h"
#include "game/player/Player.h"
#include "game/player/TorchPlayer.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// A checkpoint listing 300 objects, each moved since the last one, written to an SQLite store on disk.
void BM_Checkpoint300Items(benchmark::State& state) {
    const fs::path store = fs::temp_directory_path() / ("bw_bench_save_" + std::to_string(::getpid()) + ".sqlite");
    fs::remove(store);
    PlayerPrefs::Open(store.string());
    RegisterGameComponents();
    {
        EngineConfig cfg;
        cfg.virtualClock = true;
        Engine engine(cfg);
        SceneManager::SetBuildList({"Main"});
        SceneManager::CreateScene("Main");
        GameObject::Create("GC")->AddComponent<GameController>();
        GameObject* rig = GameObject::Create("PlayerRig");
        Player* player = rig->AddComponent<Player>();
        player->UniqueID = "Player/Player";
        GameObject::Create("Equipment")->AddComponent<Equipment>()->UniqueID = "Player/Equipment";
        GameObject::Create("Torch")->AddComponent<TorchPlayer>()->UniqueID = "Player/Torch";

        GameObject* cpObject = GameObject::Create("CP");
        cpObject->SetActive(false);
        cpObject->AddComponent<BoxCollider>()->SetSize({2, 2, 2});
        auto* cp = cpObject->AddComponent<CheckpointTrigger>();
        cp->UniqueID = "Main/CP";
        auto& list = *static_cast<std::vector<Ref<SaveItem>>*>(
            cp->GetTypeInfo().FindField("_objectsToSave")->Addr(static_cast<Component*>(cp)));
        std::vector<SaveItem*> items;
        for (int i = 0; i < 297; ++i) {  // with the player, the torch and the equipment: 300
            auto* s = GameObject::Create("Item")->AddComponent<SaveItem>();
            s->UniqueID = "Zone/Item" + std::to_string(i);
            items.push_back(s);
            list.emplace_back(s);
        }
        cpObject->SetActive(true);
        // Two zone volumes around it, as in the building.
        for (int z = 0; z < 2; ++z) {
            GameObject* v = GameObject::Create("Zone");
            v->SetLayer(LayerMask::NameToLayer("Ignore Raycast"));
            v->SetActive(false);
            v->transform().SetPosition({float(z) * 3, 0, 0});
            auto* box = v->AddComponent<BoxCollider>();
            box->SetIsTrigger(true);
            box->SetSize({20, 6, 20});
            v->AddComponent<ZoneVolume>();
            v->SetActive(true);
        }
        engine.Step();
        float x = 0;
        for (auto _ : state) {
            x += 1;
            for (auto* s : items) s->transform().SetPosition({x, 1, 2});
            cp->SaveGameState(player);
        }
        state.SetItemsProcessed(state.iterations() * 300);
        engine.Quit();
    }
    PlayerPrefs::Close();
    fs::remove(store);
}
BENCHMARK(BM_Checkpoint300Items)->Unit(benchmark::kMillisecond);

// The shipped game, headless and without a picture or sound, on the fixed frame time: through the menu into a
// new game, its first zone in and settled. `until` runs frames until `done` or `maxFrames`.
struct HeadlessGame {
    explicit HeadlessGame(benchmark::State& state) : app(Options()) {
        app.SetGameSetup([](Application& a) { SetUpGame(a); });
        if (!app.Init()) {
            state.SkipWithError("the application did not start");
            return;
        }
        if (!until([] { return SceneManager::IsSceneLoaded("NewMenu"); }, 6000)) {
            state.SkipWithError("no menu");
            return;
        }
        until([] { return false; }, 120);
        GameController::Instance()->StartNewGame();
        until([] { return SceneManager::IsSceneLoaded("TheBeginning"); }, 6000);
        until([] { return false; }, 120);
        started = true;
    }
    static AppOptions Options() {
        AppOptions o;
        o.headless = true;
        o.noRender = true;
        o.noAudio = true;
        o.memoryPrefs = true;
        o.fixedDt = 1.0 / 60.0;
        o.content = (fs::path(BW_SOURCE_DIR) / "content").string();
        return o;
    }
    template <class Done>
    bool until(Done done, int maxFrames) {
        for (int i = 0; i < maxFrames && !done(); ++i) app.Frame();
        return done();
    }
    Application app;
    bool started = false;
};

// One frame of the running game: a new game with the player standing where both zones' volumes overlap.
void BM_SpineFrameTwoZones(benchmark::State& state) {
    HeadlessGame game(state);
    if (!game.started) return;
    Application& app = game.app;
    auto until = [&](auto done, int maxFrames) { return game.until(done, maxFrames); };
    Player::Instance()->transform().SetPosition({39, 0.9f, 3});
    if (!until([] { return SceneManager::IsSceneLoaded("FirstPart_Corridor"); }, 6000)) {
        state.SkipWithError("the second zone did not load");
        return;
    }
    until([] { return false; }, 120);
    for (auto _ : state) app.Frame();
    if (!SceneManager::IsSceneLoaded("TheBeginning") || !SceneManager::IsSceneLoaded("FirstPart_Corridor"))
        state.SkipWithError("a zone went away while measuring");
}
BENCHMARK(BM_SpineFrameTwoZones)->Unit(benchmark::kMicrosecond);

// Timestamps at phase borders inside the application's frame: after the fixed steps (or the frame's start
// when none runs) and before animation, so the span between is the frame's game logic (every Update).
struct LogicWindow final : EngineSystem {
    using C = std::chrono::steady_clock;
    C::time_point fixedEnd, animStart;
    void BeginFrame() override { fixedEnd = C::now(); }
    void FixedStep(float) override { fixedEnd = C::now(); }
    void Animate(float) override { animStart = C::now(); }
};

// Twenty zombies (the argument) from the shipped prefab hunting the player in the zombies' test zone as the game loads it
// (rooms from the zone builder, its navigation baked on the loader's worker), the player circling the yard;
// the zone's own two zombies stand by, seated and passive. Counters: the frame's game logic (every Update of
// the running game, the zombies' minds and bodies among them), the whole headless frame, allocations.
void BM_TwentyZombiesInTheCreatureYard(benchmark::State& state) {
    HeadlessGame game(state);
    if (!game.started) return;
    Application& app = game.app;
    auto until = [&](auto done, int maxFrames) { return game.until(done, maxFrames); };
    Player* player = Player::Instance();
    player->GodMode = true;
    const Vector3 centre(301, 0.9f, -1);
    player->transform().SetPosition(centre + Vector3(4, 0, 0));
    if (!until([] { return SceneManager::IsSceneLoaded("CreatureYard"); }, 6000)) {
        state.SkipWithError("the yard did not load");
        return;
    }
    until([] { return false; }, 120);
    GameObject* prefab = PrefabCache::Get("Zombie");
    if (!prefab) {
        state.SkipWithError("no zombie prefab");
        return;
    }
    // Ten down the corridor's east leg, ten along the yard's north side.
    for (int i = 0; i < int(state.range(0)); ++i) {
        Vector3 at = i < 10 ? Vector3(308.5f + float(i % 5) * 1.2f, 0, i < 5 ? -0.5f : 0.5f)
                            : Vector3(298.0f + float(i % 5) * 1.6f, 0, i < 15 ? 3.0f : 5.0f);
        Object::Instantiate(*prefab, at, Quaternion::identity());
    }
    float angle = 0;
    auto frame = [&] {
        angle += 0.004f;  // about 1 m/s round a 4 m circle: the zombies keep after him
        player->transform().SetPosition(centre + Vector3(4 * std::cos(angle), 0, 4 * std::sin(angle)));
        app.Frame();
    };
    for (int i = 0; i < 600; ++i) frame();  // warm-up: paths, states, pools
    LogicWindow window;
    app.engine().AddSystem(&window);
    double logicNs = 0, frameNs = 0;
    long allocations = 0;
    for (auto _ : state) {
        test::AllocationCounter count;
        const auto t0 = LogicWindow::C::now();
        frame();
        frameNs += double(std::chrono::duration_cast<std::chrono::nanoseconds>(LogicWindow::C::now() - t0).count());
        allocations += count.count();
        logicNs += double(std::chrono::duration_cast<std::chrono::nanoseconds>(window.animStart - window.fixedEnd).count());
    }
    app.engine().RemoveSystem(&window);
    int hunting = 0;
    std::vector<GameObject*> roots;
    SceneManager::GetSceneByName("CreatureYard").GetRootGameObjects(roots);
    SceneManager::GetActiveScene().GetRootGameObjects(roots);
    std::vector<EnemyController*> all, some;
    for (GameObject* root : roots) {
        some.clear();
        root->GetComponentsInChildren<EnemyController>(some, false);
        all.insert(all.end(), some.begin(), some.end());
    }
    for (EnemyController* z : all) {
        std::string s = z->CurrentStateName();
        hunting += s.rfind("Walk", 0) == 0 || s == "Attack" ? 1 : 0;
    }
    state.counters["logic_us"] = benchmark::Counter(logicNs / 1000.0 / double(state.iterations()));
    state.counters["frame_us"] = benchmark::Counter(frameNs / 1000.0 / double(state.iterations()));
    state.counters["allocs_per_frame"] = benchmark::Counter(double(allocations) / double(state.iterations()));
    state.counters["hunting"] = double(hunting);
}
// With none added, the same frame of the game is the yardstick: the difference is what twenty zombies cost.
BENCHMARK(BM_TwentyZombiesInTheCreatureYard)->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bw

BENCHMARK_MAIN();
