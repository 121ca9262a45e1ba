// The game spine against its budgets: a whole checkpoint write with 300 save items, and one frame of the
// running game with two zones loaded, headless and without rendering.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "engine/core/Core.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Application.h"
#include "game/Register.h"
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

// One frame of the running game: a new game with the player standing where both zones' volumes overlap.
void BM_SpineFrameTwoZones(benchmark::State& state) {
    AppOptions o;
    o.headless = true;
    o.noRender = true;
    o.noAudio = true;
    o.memoryPrefs = true;
    o.fixedDt = 1.0 / 60.0;
    o.content = (fs::path(BW_SOURCE_DIR) / "content").string();
    Application app(o);
    app.SetGameSetup([](Application& a) { SetUpGame(a); });
    if (!app.Init()) {
        state.SkipWithError("the application did not start");
        return;
    }
    auto until = [&](auto done, int maxFrames) {
        for (int i = 0; i < maxFrames && !done(); ++i) app.Frame();
        return done();
    };
    if (!until([] { return SceneManager::IsSceneLoaded("NewMenu"); }, 6000)) {
        state.SkipWithError("no menu");
        return;
    }
    until([] { return false; }, 120);
    GameController::Instance()->StartNewGame();
    until([] { return SceneManager::IsSceneLoaded("TheBeginning"); }, 6000);
    until([] { return false; }, 120);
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

}  // namespace
}  // namespace bw

BENCHMARK_MAIN();
