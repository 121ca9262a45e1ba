// Animation cost per frame: a crowd of zombie animators (20 bones, five-clip blend tree, two layers).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorInstance.h"
#include "engine/anim/Register.h"
#include "engine/core/Core.h"

namespace {

using namespace bw;
namespace fs = std::filesystem;
const fs::path kContent = fs::path(BW_SOURCE_DIR) / "content";

// A file that cannot be opened gives an empty string rather than an error here, so the trouble
// first shows in the parser that receives the text.
std::string Read(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The controller is parsed on each call, but its clips come through the callback below, which
// keeps them in a static map. A clip used by several states, or by a later call, is therefore read
// once and shared.
std::shared_ptr<AnimatorController> LoadZombie() {
    static std::map<std::string, std::shared_ptr<AnimationClip>> cache;
    std::vector<std::string> errors;
    return AnimatorController::FromJson(
        Read(kContent / "animators/Zombie.json"), "animators/Zombie",
        [&](std::string_view n) {
            std::string k(n);
            if (!cache.count(k)) cache[k] = AnimationClip::FromJson(Read(kContent / "clips" / (k + ".json")), k, &errors);
            return cache[k];
        },
        &errors);
}

// Lists the bones as slash-separated paths below the prefab's root object, parents before their
// children. The root itself is not listed: a child A holding a child B gives "A", then "A/B".
std::vector<std::string> HumanoidBones() {
    nlohmann::json j = nlohmann::json::parse(Read(kContent / "prefabs/figures/Humanoid.prefab.json"));
    std::vector<std::string> out;
    // A std::function is used because the lambda has to call itself by name.
    std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& n,
                                                                              const std::string& prefix) {
        for (const auto& c : n.value("children", nlohmann::json::array())) {
            // Skipping comes before the recursion, so everything below a "Mesh" node is left out
            // as well. BuildRig skips the same nodes, which keeps both benchmarks on the same
            // skeleton.
            if (c.value("name", "") == "Mesh") continue;
            std::string path = prefix.empty() ? c.value("name", "") : prefix + "/" + c.value("name", "");
            out.push_back(path);
            walk(c, path);
        }
    };
    walk(j["object"], "");
    return out;
}

// 50 zombies in the Movement tree, parameters drifting every frame so the blend weights keep changing
// (three to four of the five clips carry weight at any time), and the twitch layer on top.
void BM_ZombieCrowdFrame(benchmark::State& state) {
    const int count = int(state.range(0));
    auto ctl = LoadZombie();
    std::vector<std::string> bones = HumanoidBones();
    std::vector<AnimatorInstance> crowd(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        crowd[size_t(i)].Bind(bones, std::vector<BonePose>(bones.size()));
        crowd[size_t(i)].extractRootMotion = true;
        crowd[size_t(i)].SetController(ctl);
        crowd[size_t(i)].Update(0.37f * float(i));  // spread the phases
    }
    // The names are hashed once here, so the timed loop passes integers and does no string work.
    const int speed = AnimatorHash("speed"), turn = AnimatorHash("turn");
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 60;
        for (int i = 0; i < count; ++i) {
            AnimatorInstance& a = crowd[size_t(i)];
            // Each zombie runs 0.1 radians ahead of the one before. Speed then swings between 0.15
            // and 0.95 and turn between -0.3 and 0.3, with the crowd spread over those ranges at
            // any moment.
            float p = t + 0.1f * float(i);
            a.SetFloat(speed, 0.55f + 0.4f * std::sin(p));
            a.SetFloat(turn, 0.3f * std::cos(0.7f * p));
            a.Update(1.0f / 60);
        }
        benchmark::DoNotOptimize(crowd[0].pose().data());
    }
    state.counters["bones"] = double(bones.size());
    state.counters["layers"] = double(ctl->layers.size());
    state.counters["treeClips"] = double(ctl->layers[0].states[0].children.size());
    // One item is one animator update, so an iteration with 50 zombies counts 50 items and the
    // rate can be compared with the component benchmark's.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ZombieCrowdFrame)->Arg(50)->Unit(benchmark::kMicrosecond);

// The same crowd as components in a running world: evaluation plus writing 20 bone transforms each,
// root motion onto the bodies, the IK pass and look-at (the figures turn their heads to a target).
class HeadTurner : public Behaviour {
    BW_COMPONENT(HeadTurner, Behaviour)
public:
    // Needs an Animator on the same object; the benchmark adds one before this component. Every
    // figure is given the same target.
    void OnAnimatorIK(int) override {
        Animator* a = GetComponent<Animator>();
        a->SetLookAtWeight(0.8f, 0.5f, 1.0f);
        a->SetLookAtPosition(Vector3(0, 1.6f, 10));
    }
    int steps = 0;
    void Step() { ++steps; }
    // The method is registered under a name that differs from the C++ one, so renaming Step leaves
    // the registered name as it is.
    static void DescribeFields(FieldTable& t) { t.Method("SignalEnemyStep", &HeadTurner::Step); }
};

// Recreates the prefab's hierarchy as plain objects, depth first. Only names and local positions
// are taken over, not rotations or scales. Each node kept must have a transform with a position of
// three numbers, since they are read without a check.
void BuildRig(const nlohmann::json& node, Transform* parent) {
    for (const auto& c : node.value("children", nlohmann::json::array())) {
        if (c.value("name", "") == "Mesh") continue;
        GameObject* go = GameObject::Create(c.value("name", ""), parent);
        auto p = c["transform"]["position"];
        go->transform().SetLocalPosition(Vector3(p[0].get<float>(), p[1].get<float>(), p[2].get<float>()));
        BuildRig(c, &go->transform());
    }
}

void BM_ZombieCrowdComponents(benchmark::State& state) {
    const int count = int(state.range(0));
    // The content root has to be set before the controller is loaded by its relative name below.
    Resources::SetContentRoot(kContent);
    RegisterAnimComponents();
    EngineConfig cfg;
    cfg.virtualClock = true;
    Engine engine(cfg);
    SceneManager::CreateScene("Bench");
    nlohmann::json rig = nlohmann::json::parse(Read(kContent / "prefabs/figures/Humanoid.prefab.json"))["object"];
    auto ctl = Resources::Load<AnimatorController>("animators/Zombie");
    std::vector<Animator*> crowd;
    for (int i = 0; i < count; ++i) {
        GameObject* z = GameObject::Create("Zombie");
        // Places the crowd in rows of ten, one unit apart: number 23 stands at x 3, z 2.
        z->transform().SetPosition(Vector3(float(i % 10), 0, float(i / 10)));
        BuildRig(rig, &z->transform());
        auto* a = z->AddComponent<Animator>();
        a->SetController(ctl);
        a->SetApplyRootMotion(true);
        z->AddComponent<HeadTurner>();
        crowd.push_back(a);
    }
    AnimationSystem& sys = AnimationSystem::Get();
    // A pass of zero length before the loop keeps first-call work out of the timing without
    // advancing the animation.
    sys.Animate(0.0f);
    const int speed = Animator::StringToHash("speed"), turn = Animator::StringToHash("turn");
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 60;
        for (int i = 0; i < count; ++i) {
            float p = t + 0.1f * float(i);
            crowd[size_t(i)]->SetFloat(speed, 0.55f + 0.4f * std::sin(p));
            crowd[size_t(i)]->SetFloat(turn, 0.3f * std::cos(0.7f * p));
        }
        // Calls the animation system directly instead of stepping the engine, so the other phases
        // of a frame are not in the result.
        sys.Animate(1.0f / 60);
        benchmark::DoNotOptimize(crowd[0]->transform().position());
    }
    state.counters["boundBones"] = double(crowd[0]->boneCount());
    state.SetItemsProcessed(state.iterations() * count);
    crowd.clear();
}
BENCHMARK(BM_ZombieCrowdComponents)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
