// Behaviour trees against a hand-written decision of the same shape: 20 controllers ticking a 63-node tree
// each frame, and reading a 255-node tree text.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <chrono>

#include "engine/anim/Register.h"
#include "engine/core/Core.h"
#include "engine/core/SceneLoader.h"
#include "engine/nav/Nav.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Register.h"
#include "engine/render/RenderSystem.h"
#include "game/ai/AIController.h"
#include "game/ai/EnemyController.h"
#include "game/ai/Register.h"
#include "game/core/LayerManager.h"
#include "game/core/Register.h"
#include "game/core/TimeManager.h"
#include "game/player/Player.h"
#include "game/player/Register.h"
#include "game/presentation/Register.h"
#include "game/presentation/SoundManager.h"
#include "game/vr/Register.h"
#include "game/vr/VRController.h"
#include "game/ai/BehaviorTreeSerializer.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/ZombieWorld.h"

namespace bw {
namespace {

using namespace AI;

constexpr int kControllers = 20;
constexpr int kDepth = 6;  // 1 + 2 + ... + 32 = 63 nodes, 32 of them leaves

// A bench-only condition: one bit of its controller's situation word.
class BitLeaf final : public BehaviorTreeNode {
public:
    BitLeaf(const uint64_t* word, int bit) : _word(word), _bit(bit) {}
    NodeStatus Tick(BehaviorTreeNode*& nodeRunning) override {
        nodeRunning = nullptr;
        return (*_word >> _bit) & 1 ? NodeStatus::TS_SUCCESS : NodeStatus::TS_FAILURE;
    }
    std::string_view TypeName() const override { return "Bench.BitLeaf"; }

private:
    const uint64_t* _word;
    int _bit;
};

// Selectors on even levels, sequences on odd ones; leaves number themselves left to right.
std::shared_ptr<BehaviorTreeNode> Build(int level, int& nextBit, const uint64_t* word) {
    if (level == kDepth - 1) return std::make_shared<BitLeaf>(word, nextBit++);
    std::shared_ptr<BehaviorTreeNode> n =
        level % 2 == 0 ? std::shared_ptr<BehaviorTreeNode>(std::make_shared<Selector>()) : std::make_shared<Sequence>();
    n->AddChild(Build(level + 1, nextBit, word));
    n->AddChild(Build(level + 1, nextBit, word));
    return n;
}

// The same decisions written out by hand: the compiler unrolls this into straight short-circuit code.
template <int Level, int First>
inline bool Decide(uint64_t w) {
    if constexpr (Level == kDepth - 1) {
        return (w >> First) & 1;
    } else {
        constexpr int half = 1 << (kDepth - 2 - Level);
        if constexpr (Level % 2 == 0) return Decide<Level + 1, First>(w) || Decide<Level + 1, First + half>(w);
        else return Decide<Level + 1, First>(w) && Decide<Level + 1, First + half>(w);
    }
}

inline uint64_t Situation(uint64_t frame, int agent) {
    uint64_t x = frame * 0x9E3779B97F4A7C15ull + uint64_t(agent) * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 29);
}

void BM_TwentyTreesOf63Nodes(benchmark::State& state) {
    EngineConfig cfg;
    cfg.virtualClock = true;
    Engine engine(cfg);
    SceneManager::CreateScene("Bench");
    std::vector<AIController*> controllers;
    std::vector<uint64_t> words(kControllers, 0);
    for (int i = 0; i < kControllers; ++i) {
        auto* ai = GameObject::Create("Brain")->AddComponent<AIController>();
        auto tree = std::make_shared<BehaviorTree>();
        int bit = 0;
        tree->AddChild(Build(0, bit, &words[size_t(i)]));
        ai->SetBehaviorTree(tree);
        controllers.push_back(ai);
    }
    uint64_t frame = 0;
    long allocations = 0;
    for (auto _ : state) {
        test::AllocationCounter count;
        ++frame;
        for (int i = 0; i < kControllers; ++i) {
            words[size_t(i)] = Situation(frame, i);
            controllers[size_t(i)]->Tick(1.0f / 60.0f);
        }
        allocations += count.count();
    }
    state.counters["allocs"] = double(allocations);
}
BENCHMARK(BM_TwentyTreesOf63Nodes);

void BM_TwentyHandWrittenDecisions(benchmark::State& state) {
    uint64_t frame = 0;
    int yes = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < kControllers; ++i) {
            uint64_t w = Situation(frame, i);
            benchmark::DoNotOptimize(w);
            yes += Decide<0, 0>(w) ? 1 : 0;
        }
        benchmark::DoNotOptimize(yes);
    }
}
BENCHMARK(BM_TwentyHandWrittenDecisions);

std::shared_ptr<BehaviorTreeNode> Full(int level, int levels, int& k) {
    static const char* kinds[] = {"AI.Sequence", "AI.Selector"};
    static const char* leaves[] = {"AI.AlwaysSucceed", "AI.AlwaysFail", "AI.Reverter"};
    if (level == levels - 1) return BehaviorTreeNodeRegistry::Create(leaves[k++ % 3]);
    auto n = BehaviorTreeNodeRegistry::Create(kinds[level % 2]);
    n->AddChild(Full(level + 1, levels, k));
    n->AddChild(Full(level + 1, levels, k));
    return n;
}

void BM_Read255NodeText(benchmark::State& state) {
    auto tree = std::make_shared<BehaviorTree>();
    int k = 0;
    tree->AddChild(Full(0, 8, k));  // 255 nodes under the root
    auto asset = BehaviorTreeSerializer::Serialize(tree.get(), "Big");
    for (auto _ : state) {
        auto back = BehaviorTreeSerializer::Deserialize(*asset);
        benchmark::DoNotOptimize(back.get());
    }
    state.counters["bytes"] = double(asset->BehaviorTreeSerialized.size());
}
BENCHMARK(BM_Read255NodeText)->Unit(benchmark::kMicrosecond);

// Timestamps at phase borders: registered around the physics, animation and navigation systems, it tells
// the game logic (every Update, the zombies' minds and bodies) from animation (with the zombies' root-motion
// and look-at hooks), navigation and physics.
struct PhaseClock final : EngineSystem {
    using C = std::chrono::steady_clock;
    C::time_point* fixedEnd = nullptr;
    C::time_point* animStart = nullptr;
    // A frame may run no fixed step at all (60 Hz frames, 50 Hz physics): the window then opens at its start.
    void BeginFrame() override {
        if (fixedEnd) *fixedEnd = C::now();
    }
    void FixedStep(float) override {
        if (fixedEnd) *fixedEnd = C::now();
    }
    void Animate(float) override {
        if (animStart) *animStart = C::now();
    }
};

// Twenty zombies from the shipped prefab hunting the player round a 30 x 30 m hall with pillars; the player
// circles, so they keep walking, re-planning, turning and crowding. Counters: the game logic's share, the
// whole frame (logic, animation, navigation, physics), and allocations per frame after warm-up.
void BM_TwentyZombiesHunting(benchmark::State& state) {
    Resources::SetContentRoot(std::string(BW_SOURCE_DIR) + "/content");
    test::zombies::RegisterComponents();
    EngineConfig cfg;
    cfg.virtualClock = true;
    cfg.fixedFrameTime = 1.0 / 60.0;
    Engine engine(cfg);
    SceneManager::SetActiveScene(SceneManager::CreateScene("Hall"));
    GameObject::Create("Time")->AddComponent<TimeManager>();
    // As in the game: the effects go to the sound manager (no audio device here, so it plays nothing).
    GameObject::Create("SoundManager")->AddComponent<SoundManager>();
    test::zombies::Block("Floor", {0, -0.1f, 0}, {30, 0.2f, 30});
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
            if ((i + j) % 2 == 0 && (i || j)) test::zombies::Block("Pillar", {i * 5.0f, 1.5f, j * 5.0f}, {0.8f, 3, 0.8f});
    PhaseClock early;
    engine.AddSystem(&early);  // after physics (the floor's collider plugged it in), before animation
    Player* player = test::zombies::Rig({10, 0, 0});
    player->GodMode = true;
    GameObject* rig = &player->gameObject();
    std::vector<EnemyController*> zombies;
    for (int i = 0; i < 20; ++i)
        zombies.push_back(test::zombies::Zombie({-12.0f + float(i % 5) * 1.5f, 0, -12.0f + float(i / 5) * 1.5f}));
    PhaseClock::C::time_point fixedEnd, animStart;
    early.fixedEnd = &fixedEnd;
    early.animStart = &animStart;
    float angle = 0;
    auto frame = [&] {
        angle += 0.004f;  // about 0.6 m/s round a 10 m circle: the zombies keep after him
        rig->transform().SetPosition({10 * std::cos(angle), 0.9f, 10 * std::sin(angle)});
        engine.Step();
    };
    for (int i = 0; i < 600; ++i) frame();  // warm-up: bakes, paths, states, pools
    double logicNs = 0;
    long allocations = 0;
    int walking = 0;
    for (auto _ : state) {
        test::AllocationCounter count;
        frame();
        allocations += count.count();
        logicNs += double(std::chrono::duration_cast<std::chrono::nanoseconds>(animStart - fixedEnd).count());
    }
    for (EnemyController* z : zombies) walking += std::string(z->CurrentStateName()).rfind("Walk", 0) == 0 ? 1 : 0;
    state.counters["logic_us"] = benchmark::Counter(logicNs / 1000.0 / double(state.iterations()));
    state.counters["allocs_per_frame"] = benchmark::Counter(double(allocations) / double(state.iterations()));
    state.counters["walking"] = double(walking);
    early.fixedEnd = early.animStart = nullptr;
    engine.RemoveSystem(&early);
}
BENCHMARK(BM_TwentyZombiesHunting)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bw

BENCHMARK_MAIN();
