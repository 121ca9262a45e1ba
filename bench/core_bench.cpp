/*
 * Measures saving preferences and turning a record into JSON and back, then what the object model
 * adds to plain C++. The object-model figures are meant to be read in pairs: a full engine frame
 * against two bare loops of virtual calls, and a handle against a raw pointer. The preference
 * benchmarks each open a store in a fresh temporary folder, which is closed and deleted when they
 * return. The scene benchmark writes its own content folder, loads from it with a new engine each
 * time, and reports the worst frame beside the total time.
 */
#include "engine/core/Core.h"
#include <filesystem>
#include <fstream>
// Benchmarks for engine/core: preference saves and JSON state text, then the object model.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/JsonUtility.h"
#include "engine/core/PlayerPrefs.h"

// ===== PlayerPrefs and JsonUtility =====================================================================
namespace prefs_bench {

namespace fs = std::filesystem;

// A store file on the real disk (the temp folder), removed when the run ends.
struct TempStore {
    fs::path dir;
    std::string file;
    TempStore() {
        // mkdtemp overwrites the six X characters in place, so it needs this writable string,
        // which afterwards holds the real folder name.
        std::string tmpl = (fs::temp_directory_path() / "bw_prefs_bench_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        file = (dir / "prefs.sqlite").string();
    }
    ~TempStore() {
        // The store is closed before its folder is deleted, so the database file is not removed
        // while still open.
        bw::PlayerPrefs::Close();
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

std::vector<std::string> Keys(int n) {
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) keys.push_back("object" + std::to_string(i) + "_save");
    return keys;
}

// A checkpoint's worth of object states: 500 strings of 300 bytes, all changed since the last Save.
void BM_PrefsSave500Strings(benchmark::State& state) {
    TempStore store;
    bw::PlayerPrefs::Open(store.file);
    const auto keys = Keys(500);
    std::string value(300, 'x');
    long round = 0;
    for (auto _ : state) {
        // Filling in the new values is kept off the clock; the timed part is the Save call.
        state.PauseTiming();
        ++round;
        for (const auto& k : keys) {
            value.replace(0, 20, std::to_string(round) + "/" + k);
            bw::PlayerPrefs::SetString(k, value);
        }
        state.ResumeTiming();
        if (!bw::PlayerPrefs::Save()) state.SkipWithError("Save failed");
    }
    state.SetBytesProcessed(state.iterations() * 500 * 300);
}
// Real time is used because a save can spend much of its time waiting for the disk, which CPU time
// would not show.
BENCHMARK(BM_PrefsSave500Strings)->Unit(benchmark::kMillisecond)->UseRealTime();

// Settings setters save on every change; with nothing pending that must cost next to nothing.
void BM_PrefsSaveUnchanged(benchmark::State& state) {
    TempStore store;
    bw::PlayerPrefs::Open(store.file);
    for (const auto& k : Keys(500)) bw::PlayerPrefs::SetString(k, std::string(300, 'x'));
    // Writes the 500 strings out before timing starts; otherwise the first timed call would have
    // to do it.
    bw::PlayerPrefs::Save();
    for (auto _ : state) benchmark::DoNotOptimize(bw::PlayerPrefs::Save());
}
BENCHMARK(BM_PrefsSaveUnchanged);

// A sample saved state mixing vectors, a flag, a quaternion, a list and a string, so that one
// conversion exercises several field types. The names given in DescribeFields are separate from
// the member names: position is registered as "_position".
struct SavedRecord {
    bw::Vector3 position{1.5f, 0.1f, -2.25f};
    bw::Vector3 rotation{0, 90, 0};
    bw::Vector3 scale{1, 1, 1};
    bool enabled = true;
    bw::Quaternion direction{0, 0.70710677f, 0, 0.70710677f};
    std::vector<int> collected{1, 4, 7, 9};
    std::string uniqueId = "4f1c2a7e-door-cellar";
    static void DescribeFields(bw::FieldTable& t) {
        t.Serialized("_position", &SavedRecord::position);
        t.Serialized("_rotation", &SavedRecord::rotation);
        t.Serialized("_scale", &SavedRecord::scale);
        t.Serialized("_enabled", &SavedRecord::enabled);
        t.Serialized("_respawnDirection", &SavedRecord::direction);
        t.Serialized("_objectsCollected", &SavedRecord::collected);
        t.Public("UniqueID", &SavedRecord::uniqueId, bw::FieldFlags::DoNotSave);
    }
};

void BM_JsonToJsonPretty(benchmark::State& state) {
    SavedRecord r;
    for (auto _ : state) benchmark::DoNotOptimize(bw::JsonUtility::ToJson(r));
}
BENCHMARK(BM_JsonToJsonPretty);

void BM_JsonFromJsonOverwrite(benchmark::State& state) {
    SavedRecord r;
    // The text comes from the same record it is read back into, so each pass restores equal values
    // and all passes do the same work.
    const std::string text = bw::JsonUtility::ToJson(r);
    for (auto _ : state) benchmark::DoNotOptimize(bw::JsonUtility::FromJsonOverwrite(text, r));
}
BENCHMARK(BM_JsonFromJsonOverwrite);

} // namespace prefs_bench
// ===== end of PlayerPrefs and JsonUtility ==============================================================

// ===== object model, frame loop and handles ============================================================
namespace lead_bench {
using namespace bw;

// Update does almost nothing, so a frame over many of these shows the cost of reaching and calling
// them. The generated scene file further down also names this type.
class Spinner : public Behaviour {
    BW_COMPONENT(Spinner, Behaviour)
public:
    float angle = 0;
    void Update() override { angle += 0.5f; }
};

// The same trivial work through a plain virtual call, the baseline of the frame loop.
struct PlainBase {
    virtual ~PlainBase() = default;
    virtual void Update() = 0;
};
struct PlainSpinner final : PlainBase {
    float angle = 0;
    void Update() override { angle += 0.5f; }
};

// The reported time is for one pass over all 10,000 objects; divide by that for the cost of a
// single call.
void BM_PlainVirtualLoop10k(benchmark::State& state) {
    std::vector<std::unique_ptr<PlainBase>> objs;
    for (int i = 0; i < 10000; ++i) objs.push_back(std::make_unique<PlainSpinner>());
    for (auto _ : state)
        for (auto& o : objs) o->Update();
}
BENCHMARK(BM_PlainVirtualLoop10k);

void BM_EngineFrame10kBehaviours(benchmark::State& state) {
    EngineConfig cfg;
    cfg.virtualClock = true;
    auto engine = std::make_unique<Engine>(cfg);
    SceneManager::CreateScene("Bench");
    for (int i = 0; i < 10000; ++i) GameObject::Create("S")->AddComponent<Spinner>();
    // One untimed step first, so that work done only on a new component's first frame stays out of
    // the result.
    engine->Step();
    for (auto _ : state) engine->Step();
    engine.reset();
}
BENCHMARK(BM_EngineFrame10kBehaviours);

// The baseline over the very same components: a plain loop of virtual Update calls, no engine.
void BM_PlainLoopOverTheSameComponents10k(benchmark::State& state) {
    EngineConfig cfg;
    // The engine is here to hold the components and is never stepped. What separates this result
    // from the engine frame's is the engine's own work per frame.
    auto engine = std::make_unique<Engine>(cfg);
    SceneManager::CreateScene("Bench");
    std::vector<Component*> comps;
    for (int i = 0; i < 10000; ++i) comps.push_back(GameObject::Create("S")->AddComponent<Spinner>());
    for (auto _ : state)
        for (Component* c : comps) c->Update();
    engine.reset();
}
BENCHMARK(BM_PlainLoopOverTheSameComponents10k);

void BM_RefDereference(benchmark::State& state) {
    EngineConfig cfg;
    auto engine = std::make_unique<Engine>(cfg);
    SceneManager::CreateScene("Bench");
    std::vector<Ref<Spinner>> refs;
    for (int i = 0; i < 1024; ++i) refs.emplace_back(GameObject::Create("S")->AddComponent<Spinner>());
    for (auto _ : state)
        for (auto& r : refs) benchmark::DoNotOptimize(r->angle);  // the slot check, then the read
    // One item is one dereference, 1,024 per pass, the same as in the raw pointer version so that
    // the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * 1024);
    engine.reset();
}
BENCHMARK(BM_RefDereference);

void BM_RawPointerDereference(benchmark::State& state) {
    std::vector<std::unique_ptr<PlainSpinner>> objs;
    // A separate array of raw pointers is walked, so the loop does not go through the unique_ptrs
    // that own the objects.
    std::vector<PlainSpinner*> ptrs;
    for (int i = 0; i < 1024; ++i) {
        objs.push_back(std::make_unique<PlainSpinner>());
        ptrs.push_back(objs.back().get());
    }
    for (auto _ : state)
        for (auto* p : ptrs) benchmark::DoNotOptimize(p->angle);
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_RawPointerDereference);

// A 5,000-object scene file: parsed on the worker, built in slices; reports the worst main-thread frame.
void BM_Load5000ObjectScene(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / "bw_bench_scene";
    fs::create_directories(root / "scenes");
    {
        // The inner block closes the stream at its end, so the buffered text is on file before the
        // scene is loaded.
        std::ofstream out(root / "scenes" / "Big.scene.json");
        out << R"({"objects": [)";
        // The comma goes before every object but the first, because JSON allows none after the
        // last. The names run from O0 to O4999.
        for (int i = 0; i < 5000; ++i)
            out << (i ? "," : "") << R"({"name": "O)" << i << R"(", "transform": {"position": [1, 2, 3]}, "components": [{"type": "Spinner"}]})";
        out << "]}";
    }
    Resources::SetContentRoot(root);
    // The scene file refers to its component by the name "Spinner", so the type is registered
    // before loading.
    ComponentRegistry::Register<Spinner>();
    double worst = 0;
    int frames = 0;
    for (auto _ : state) {
        EngineConfig cfg;
        cfg.virtualClock = true;
        cfg.deterministicLoads = false;  // the real game: parse on the worker, build in time slices
        auto engine = std::make_unique<Engine>(cfg);
        SceneManager::SetBuildList({"Big"});
        SceneManager::CreateScene("Main");
        SceneManager::LoadSceneAsync("Big");
        // Reset for every load, so the counter reports the last load's frames, while worst keeps
        // the maximum over all of them.
        frames = 0;
        while (!SceneManager::IsSceneLoaded("Big")) {
            engine->Step();
            worst = std::max(worst, engine->lastIntegrationMs());
            ++frames;
        }
        // Only tearing down the engine is off the clock; creating it and its first scene is part
        // of the measured time.
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["worst_frame_ms"] = worst;
    state.counters["frames"] = frames;
    fs::remove_all(root);
}
// The fixed count stops the library from choosing its own number of these slow loads.
BENCHMARK(BM_Load5000ObjectScene)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace lead_bench
// ===== end of object model ==============================================================================

BENCHMARK_MAIN();
