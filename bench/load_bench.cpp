// A zone streaming in beside a running frame, as the player walks into it: a 40 x 40 m zone (floor and
// walls with colliders and navigation boxes; props each with a box collider, a five-field component, a
// child with its own collider and a reference to another prop) loaded by LoadSceneAsync on the real clock
// with time-sliced loading, while the frame keeps running. Reports, per load, the worst frame's
// main-thread time and the sum of all frames' main-thread time until the zone is live and its navigation
// mesh is in, against the 16.7 ms frame budget (target: no frame above 4 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <sys/resource.h>

#include "engine/core/Core.h"
#include "engine/nav/NavSystem.h"
#include "engine/nav/NavWorld.h"
#include "engine/nav/Nav.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Register.h"

namespace bw {
namespace {

// A prop's script: a few tuning values and a reference to a neighbour, as the game's machinery has.
class Prop : public Behaviour {
    BW_COMPONENT(Prop, Behaviour)
public:
    float weight = 1;
    int count = 0;
    bool lit = false;
    std::string label;
    Vector3 offset;
    Ref<GameObject> neighbour;
    static void DescribeFields(FieldTable& t) {
        t.Public("weight", &Prop::weight);
        t.Public("count", &Prop::count);
        t.Public("lit", &Prop::lit);
        t.Public("label", &Prop::label);
        t.Public("offset", &Prop::offset);
        t.Public("neighbour", &Prop::neighbour);
    }
};

std::string ZoneJson(int props) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-19, 19);
    std::string s = R"({"scene": "Zone", "objects": [)";
    auto box = [&](const std::string& name, float x, float y, float z, float sx, float sy, float sz, bool nav) {
        s += R"({"name": ")" + name + R"(", "transform": {"position": [)" + std::to_string(x) + "," + std::to_string(y) +
             "," + std::to_string(z) + R"(]}, "components": [{"type": "BoxCollider", "fields": {"size": [)" +
             std::to_string(sx) + "," + std::to_string(sy) + "," + std::to_string(sz) + "]}}";
        if (nav)
            s += R"(, {"type": "NavMeshSource", "fields": {"size": [)" + std::to_string(sx) + "," + std::to_string(sy) +
                 "," + std::to_string(sz) + "]}}";
        s += "]},";
    };
    box("Floor", 0, -0.1f, 0, 40, 0.2f, 40, true);
    box("WallN", 0, 1.5f, 20, 40, 3, 0.2f, true);
    box("WallS", 0, 1.5f, -20, 40, 3, 0.2f, true);
    box("WallE", 20, 1.5f, 0, 0.2f, 3, 40, true);
    box("WallW", -20, 1.5f, 0, 0.2f, 3, 40, true);
    for (int i = 0; i < 24; ++i) box("Pillar" + std::to_string(i), u(rng), 1.5f, u(rng), 0.6f, 3, 0.6f, true);
    for (int i = 0; i < props; ++i) {
        std::string id = "p" + std::to_string(i);
        s += R"({"id": ")" + id + R"(", "name": "Prop )" + std::to_string(i) + R"(", "transform": {"position": [)" +
             std::to_string(u(rng)) + ",0.25," + std::to_string(u(rng)) + R"(]}, "components": [)" +
             R"({"type": "BoxCollider", "fields": {"size": [0.5, 0.5, 0.5]}},)" +
             R"({"type": "Prop", "fields": {"weight": 2.5, "count": 3, "lit": true, "label": "crate", "offset": [0, 1, 0])" +
             (i ? R"(, "neighbour": {"ref": "p)" + std::to_string(i - 1) + R"("})" : std::string()) + "}}]," +
             R"("children": [{"name": "Lid", "transform": {"position": [0, 0.3, 0]}, "components": [)" +
             R"({"type": "BoxCollider", "fields": {"size": [0.5, 0.05, 0.5]}}]}]})";
        if (i + 1 < props) s += ",";
    }
    s += "]}";
    return s;
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
// CPU time of the calling thread: on a loaded machine a frame's wall time also counts the time the
// scheduler gave to other processes; this is what the frame itself cost.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

// The calling thread's context switches so far: voluntary ones (it waited: a lock, a join, a read) and
// involuntary ones (the scheduler gave its core to another thread). They tell a frame that waited from
// one that was only preempted.
struct Switches {
    long waited = 0, preempted = 0;
};
Switches ThreadSwitches() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return {u.ru_nvcsw, u.ru_nivcsw};
}

void BM_ZoneStreamsInBesideTheFrame(benchmark::State& state) {
    namespace fs = std::filesystem;
    const int props = int(state.range(0));
    fs::path root = fs::temp_directory_path() / ("bw_bench_zone_" + std::to_string(::getpid()));
    fs::create_directories(root / "scenes");
    std::ofstream(root / "scenes" / "Zone.scene.json") << ZoneJson(props);
    Resources::SetContentRoot(root);
    RegisterPhysicsComponents();
    RegisterNavComponents();
    ComponentRegistry::Register<Prop>();
    FrameTimes worstTimes, worstCpuTimes;
    double after = 0;
    double worst = 0, total = 0, baseline = 0, worstLoading = 0, worstNav = 0, worstCpu = 0, totalCpu = 0;
    int frames = 0;
    Switches worstSwitches, loadSwitches;
    for (auto _ : state) {
        state.PauseTiming();
        EngineConfig cfg;
        cfg.virtualClock = false;  // the shipped game: real clock, loads sliced by main-thread time
        cfg.deterministicLoads = false;
        auto engine = std::make_unique<Engine>(cfg);
        SceneManager::SetBuildList({"Main", "Zone"});
        SceneManager::CreateScene("Main");
        PhysicsSystem::Get();
        NavSystem::Get();
        for (int i = 0; i < 30; ++i) engine->Step();
        auto b0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 30; ++i) engine->Step();
        baseline = Ms(std::chrono::steady_clock::now() - b0) / 30;
        state.ResumeTiming();

        SceneManager::LoadSceneAsync("Zone");
        worst = total = worstCpu = totalCpu = 0;
        frames = 0;
        loadSwitches = {};
        for (;;) {
            const Switches s0 = ThreadSwitches();
            auto t0 = std::chrono::steady_clock::now();
            double c0 = ThreadCpuMs();
            engine->Step();
            double ms = Ms(std::chrono::steady_clock::now() - t0);
            double cpu = ThreadCpuMs() - c0;
            const Switches s1 = ThreadSwitches();
            const Switches frameSwitches{s1.waited - s0.waited, s1.preempted - s0.preempted};
            loadSwitches.waited += frameSwitches.waited;
            loadSwitches.preempted += frameSwitches.preempted;
            if (cpu > worstCpu) {
                worstCpu = cpu;
                worstCpuTimes = engine->lastFrameTimes();
            }
            totalCpu += cpu;
            if (ms > worst) {
                worst = ms;
                worstSwitches = frameSwitches;
                worstLoading = engine->lastFrameTimes()[FramePhase::Loading];
                worstNav = engine->lastFrameTimes()[FramePhase::Navigation];
                worstTimes = engine->lastFrameTimes();
            }
            total += ms;
            ++frames;
            if (SceneManager::IsSceneLoaded("Zone") && !NavSystem::Get().world().bakesPending()) break;
            if (frames > 100000) {
                state.SkipWithError("the zone never finished loading");
                break;
            }
        }
        state.PauseTiming();
        // The zone's steady cost afterwards, to tell a one-off of the load from the zone's running cost.
        auto a0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 60; ++i) engine->Step();
        after = Ms(std::chrono::steady_clock::now() - a0) / 60;
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["worst_frame_ms"] = worst;
    state.counters["load_total_ms"] = total;
    state.counters["worst_frame_cpu_ms"] = worstCpu;
    state.counters["load_total_cpu_ms"] = totalCpu;
    state.counters["frames"] = frames;
    // The main thread's context switches in the worst frame and over the whole load.
    state.counters["worst_frame_waits"] = double(worstSwitches.waited);
    state.counters["worst_frame_preempted"] = double(worstSwitches.preempted);
    state.counters["load_waits"] = double(loadSwitches.waited);
    state.counters["load_preempted"] = double(loadSwitches.preempted);
    state.counters["idle_frame_ms"] = baseline;
    state.counters["loaded_frame_ms"] = after;
    // Where the worst frame went: scene building and waking, or adding navigation tiles.
    state.counters["worst_loading_ms"] = worstLoading;
    state.counters["worst_nav_ms"] = worstNav;
    for (FramePhase p : {FramePhase::Start, FramePhase::Physics, FramePhase::Update, FramePhase::Destroy})
        state.counters[std::string("worst_") + FramePhaseName(p) + "_ms"] = worstTimes[p];
    // And where the frame of the most main-thread CPU time went.
    for (FramePhase p : {FramePhase::Loading, FramePhase::Navigation, FramePhase::Start, FramePhase::Physics,
                         FramePhase::Update, FramePhase::Destroy})
        state.counters[std::string("cpu_worst_") + FramePhaseName(p) + "_ms"] = worstCpuTimes[p];
    fs::remove_all(root);
}
BENCHMARK(BM_ZoneStreamsInBesideTheFrame)->ArgName("props")->Arg(1000)->Arg(2500)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace bw

BENCHMARK_MAIN();
