// Behaviour trees against a hand-written decision of the same shape: 20 controllers ticking a 63-node tree
// each frame, and reading a 255-node tree text.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/Core.h"
#include "game/ai/AIController.h"
#include "game/ai/BehaviorTreeSerializer.h"
#include "tests/support/CountingAllocator.h"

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

}  // namespace
}  // namespace bw

BENCHMARK_MAIN();
