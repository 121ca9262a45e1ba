// Tick rules of the composite and decorator nodes, and the node class registry.
#include "game/ai/BehaviorTree.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <typeinfo>

namespace bw::AI {

namespace {
// Bumped by every change of children anywhere; trees compare it with the shape they compiled. Trees may be
// read on loading workers, hence atomic.
std::atomic<uint64_t> g_shapeRevision{1};
void ShapeChanged() { g_shapeRevision.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

void CompositeNode::Init(AIController* controller) {
    for (auto& c : _children)
        if (c) c->Init(controller);
}

void CompositeNode::AddChild(std::shared_ptr<BehaviorTreeNode> child) {
    _children.push_back(std::move(child));
    ShapeChanged();
}

void CompositeNode::RemoveChild(const BehaviorTreeNode* child) {
    auto it = std::find_if(_children.begin(), _children.end(), [&](const auto& c) { return c.get() == child; });
    if (it != _children.end()) _children.erase(it);
    ShapeChanged();
}

void CompositeNode::ClearChildren() {
    _children.clear();
    ShapeChanged();
}

void SingleChildNode::AddChild(std::shared_ptr<BehaviorTreeNode> child) {
    _child = std::move(child);
    ShapeChanged();
}

void SingleChildNode::RemoveChild(const BehaviorTreeNode*) {
    _child.reset();
    ShapeChanged();
}

void SingleChildNode::ClearChildren() {
    _child.reset();
    ShapeChanged();
}

BehaviorTreeNode* CompositeNode::GetChildAt(int i) const {
    return i >= 0 && i < int(_children.size()) ? _children[size_t(i)].get() : nullptr;
}

void SingleChildNode::Init(AIController* controller) {
    if (_child) _child->Init(controller);
}

NodeStatus Sequence::Tick(BehaviorTreeNode*& nodeRunning) {
    for (auto& c : _children) {
        if (!c) continue;
        NodeStatus s = c->Tick(nodeRunning);
        if (s == NodeStatus::TS_FAILURE) {
            nodeRunning = nullptr;
            return s;
        }
        if (s == NodeStatus::TS_RUNNING) return s;
    }
    nodeRunning = nullptr;
    return NodeStatus::TS_SUCCESS;
}

NodeStatus Selector::Tick(BehaviorTreeNode*& nodeRunning) {
    for (auto& c : _children) {
        if (!c) continue;
        NodeStatus s = c->Tick(nodeRunning);
        if (s == NodeStatus::TS_SUCCESS) {
            nodeRunning = nullptr;
            return s;
        }
        if (s == NodeStatus::TS_RUNNING) return s;
    }
    nodeRunning = nullptr;
    return NodeStatus::TS_FAILURE;
}

NodeStatus Reverter::Tick(BehaviorTreeNode*& nodeRunning) {
    if (!_child) {
        nodeRunning = nullptr;
        return NodeStatus::TS_FAILURE;
    }
    NodeStatus s = _child->Tick(nodeRunning);
    if (s == NodeStatus::TS_RUNNING) return s;
    nodeRunning = nullptr;
    return s == NodeStatus::TS_SUCCESS ? NodeStatus::TS_FAILURE : NodeStatus::TS_SUCCESS;
}

NodeStatus AlwaysSucceed::Tick(BehaviorTreeNode*& nodeRunning) {
    if (_child) _child->Tick(nodeRunning);
    nodeRunning = nullptr;
    return NodeStatus::TS_SUCCESS;
}

NodeStatus AlwaysFail::Tick(BehaviorTreeNode*& nodeRunning) {
    if (_child) _child->Tick(nodeRunning);
    nodeRunning = nullptr;
    return NodeStatus::TS_FAILURE;
}

NodeStatus BehaviorTree::Tick(BehaviorTreeNode*& nodeRunning) {
    nodeRunning = nullptr;
    if (_compiledShape != g_shapeRevision.load(std::memory_order_relaxed)) Compile();
    // Nothing a leaf does rebuilds the list during this tick, so its start stays in a register.
    const LeafStep* const steps = _steps.data();
    Jump at = _entry;
    for (;;) {
        const uintptr_t keepMask = uintptr_t(0) - uintptr_t(at.way >> 32);
        nodeRunning = reinterpret_cast<BehaviorTreeNode*>(reinterpret_cast<uintptr_t>(nodeRunning) & keepMask);
        const auto target = uint32_t(at.way);
        if (!at.leaf) return NodeStatus(target);
        // Both usual ways on are read while the leaf runs, and its answer picks one without a branch:
        // the answers of conditions are as good as random to a predictor, and the next leaf starts at once.
        const LeafStep& step = steps[target];
        const uintptr_t failLeaf = reinterpret_cast<uintptr_t>(step.next[0].leaf);
        const uintptr_t succLeaf = reinterpret_cast<uintptr_t>(step.next[1].leaf);
        const uint64_t failWay = step.next[0].way, succWay = step.next[1].way;
        const NodeStatus answer = at.leaf->Tick(nodeRunning);
        if (answer == NodeStatus::TS_RUNNING) {
            at = step.next[2];
            continue;
        }
#if defined(__x86_64__) && defined(__GNUC__)
        // Two conditional moves: the compiler turns the plain choice into a branch, and the masks below cost
        // three more steps on the path from one leaf's answer to the next leaf's start.
        uintptr_t leaf = failLeaf;
        at.way = failWay;
        asm("cmpl $1, %k[answer]\n\t"
            "cmove %[succLeaf], %[leaf]\n\t"
            "cmove %[succWay], %[way]"
            : [leaf] "+r"(leaf), [way] "+r"(at.way)
            : [answer] "r"(int32_t(answer)), [succLeaf] "r"(succLeaf), [succWay] "r"(succWay)
            : "cc");
        at.leaf = reinterpret_cast<BehaviorTreeNode*>(leaf);
#else
        const uint64_t pick = uint64_t(0) - uint64_t(answer == NodeStatus::TS_SUCCESS);  // anything else fails
        at.leaf = reinterpret_cast<BehaviorTreeNode*>((succLeaf & pick) | (failLeaf & ~pick));
        at.way = (succWay & pick) | (failWay & ~pick);
#endif
    }
}

void BehaviorTree::Init(AIController* controller) {
    SingleChildNode::Init(controller);
    Compile();
}

int BehaviorTree::CompiledLeafCount() {
    if (_compiledShape != g_shapeRevision.load(std::memory_order_relaxed)) Compile();
    return int(_steps.size());
}

void BehaviorTree::Compile() {
    _compiledShape = g_shapeRevision.load(std::memory_order_relaxed);
    _steps.clear();
    auto answer = [](NodeStatus s) { return Jump{nullptr, (uint64_t(1) << 32) | uint32_t(s)}; };
    // As this node's own Tick: clear, then the child's answer is the tree's.
    _entry = _child ? CompileNode(_child.get(), answer(NodeStatus::TS_SUCCESS), answer(NodeStatus::TS_FAILURE),
                                  answer(NodeStatus::TS_RUNNING), 0)
                    : answer(NodeStatus::TS_FAILURE);
}

// Where a tick goes on entering `node`, given where it goes when the node answers. Each rule mirrors that
// node class's Tick above, including which exits clear nodeRunning.
BehaviorTree::Jump BehaviorTree::CompileNode(BehaviorTreeNode* node, Jump onSuccess, Jump onFailure, Jump onRunning,
                                             int depth) {
    auto cleared = [](Jump j) {
        j.way &= 0xffffffffu;
        return j;
    };
    const std::type_info& type = typeid(*node);
    // Past any depth a text can reach, a node built in code into a cycle keeps its own (endless) Tick.
    const bool folded = depth < 256;
    if (folded && type == typeid(Sequence)) {
        Jump next = cleared(onSuccess);
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            if (BehaviorTreeNode* child = node->GetChildAt(i))
                next = CompileNode(child, next, cleared(onFailure), onRunning, depth + 1);
        return next;
    }
    if (folded && type == typeid(Selector)) {
        Jump next = cleared(onFailure);
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            if (BehaviorTreeNode* child = node->GetChildAt(i))
                next = CompileNode(child, cleared(onSuccess), next, onRunning, depth + 1);
        return next;
    }
    if (folded && type == typeid(Reverter)) {
        BehaviorTreeNode* child = node->GetChildAt(0);
        if (!child) return cleared(onFailure);
        return CompileNode(child, cleared(onFailure), cleared(onSuccess), onRunning, depth + 1);
    }
    if (folded && (type == typeid(AlwaysSucceed) || type == typeid(AlwaysFail))) {
        BehaviorTreeNode* child = node->GetChildAt(0);
        const Jump done = cleared(type == typeid(AlwaysSucceed) ? onSuccess : onFailure);
        if (!child) return done;
        return CompileNode(child, done, done, done, depth + 1);
    }
    if (folded && type == typeid(BehaviorTree)) {
        BehaviorTreeNode* child = node->GetChildAt(0);
        if (!child) return cleared(onFailure);
        return cleared(CompileNode(child, onSuccess, onFailure, onRunning, depth + 1));
    }
    LeafStep step;
    step.next[int(NodeStatus::TS_FAILURE)] = onFailure;
    step.next[int(NodeStatus::TS_SUCCESS)] = onSuccess;
    step.next[int(NodeStatus::TS_RUNNING)] = onRunning;
    _steps.push_back(step);
    return Jump{node, (uint64_t(1) << 32) | uint32_t(_steps.size() - 1)};
}

namespace {
std::map<std::string, BehaviorTreeNodeRegistry::Factory, std::less<>>& Table() {
    static std::map<std::string, BehaviorTreeNodeRegistry::Factory, std::less<>> table = [] {
        std::map<std::string, BehaviorTreeNodeRegistry::Factory, std::less<>> t;
        t["AI.BehaviorTree"] = [] { return std::make_shared<BehaviorTree>(); };
        t["AI.Sequence"] = [] { return std::make_shared<Sequence>(); };
        t["AI.Selector"] = [] { return std::make_shared<Selector>(); };
        t["AI.Reverter"] = [] { return std::make_shared<Reverter>(); };
        t["AI.AlwaysSucceed"] = [] { return std::make_shared<AlwaysSucceed>(); };
        t["AI.AlwaysFail"] = [] { return std::make_shared<AlwaysFail>(); };
        return t;
    }();
    return table;
}
}  // namespace

bool BehaviorTreeNodeRegistry::Register(std::string_view qualifiedName, Factory factory) {
    if (qualifiedName.empty() || !factory) return false;
    auto& t = Table();
    if (t.find(qualifiedName) != t.end()) return false;
    t.emplace(std::string(qualifiedName), std::move(factory));
    return true;
}

std::shared_ptr<BehaviorTreeNode> BehaviorTreeNodeRegistry::Create(std::string_view qualifiedName) {
    auto& t = Table();
    auto it = t.find(qualifiedName);
    return it == t.end() ? nullptr : it->second();
}

bool BehaviorTreeNodeRegistry::Contains(std::string_view qualifiedName) {
    auto& t = Table();
    return t.find(qualifiedName) != t.end();
}

}  // namespace bw::AI
