// A small behaviour-tree framework: composites, decorators, a root, and the registry of node classes
// that tree texts may name. Leaves (actions, conditions) join the registry from their own code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bw::AI {

class AIController;

enum class NodeStatus : int32_t { TS_FAILURE = 0, TS_SUCCESS = 1, TS_RUNNING = 2 };

class BehaviorTreeNode {
public:
    BehaviorTreeNode() = default;
    virtual ~BehaviorTreeNode() = default;
    BehaviorTreeNode(const BehaviorTreeNode&) = delete;
    BehaviorTreeNode& operator=(const BehaviorTreeNode&) = delete;

    virtual void Init(AIController* controller) {}
    // `nodeRunning` names the node that answered running, so the controller can tick it alone next frame.
    virtual NodeStatus Tick(BehaviorTreeNode*& nodeRunning) {
        nodeRunning = nullptr;
        return NodeStatus::TS_FAILURE;
    }
    virtual void AddChild(std::shared_ptr<BehaviorTreeNode> child) {}
    virtual void RemoveChild(const BehaviorTreeNode* child) {}
    virtual void ClearChildren() {}
    virtual int GetChildCount() const { return 0; }
    virtual BehaviorTreeNode* GetChildAt(int i) const { return nullptr; }

    // The class name qualified by its namespace, as tree texts write it ("AI.Sequence").
    virtual std::string_view TypeName() const = 0;
};

// Nodes holding an ordered list of children.
class CompositeNode : public BehaviorTreeNode {
public:
    void Init(AIController* controller) override;
    void AddChild(std::shared_ptr<BehaviorTreeNode> child) override;
    void RemoveChild(const BehaviorTreeNode* child) override;
    void ClearChildren() override;
    int GetChildCount() const override { return int(_children.size()); }
    BehaviorTreeNode* GetChildAt(int i) const override;

protected:
    std::vector<std::shared_ptr<BehaviorTreeNode>> _children;
};

// Nodes holding at most one child. They count one child even when empty, and answer their child for any index.
class SingleChildNode : public BehaviorTreeNode {
public:
    void Init(AIController* controller) override;
    void AddChild(std::shared_ptr<BehaviorTreeNode> child) override;
    void RemoveChild(const BehaviorTreeNode*) override;
    void ClearChildren() override;
    int GetChildCount() const override { return 1; }
    BehaviorTreeNode* GetChildAt(int) const override { return _child.get(); }

protected:
    std::shared_ptr<BehaviorTreeNode> _child;
};

// Runs the children in order while they succeed.
class Sequence final : public CompositeNode {
public:
    NodeStatus Tick(BehaviorTreeNode*& nodeRunning) override;
    std::string_view TypeName() const override { return "AI.Sequence"; }
};

// Runs the children in order while they fail.
class Selector final : public CompositeNode {
public:
    NodeStatus Tick(BehaviorTreeNode*& nodeRunning) override;
    std::string_view TypeName() const override { return "AI.Selector"; }
};

// Swaps success and failure; without a child it fails.
class Reverter final : public SingleChildNode {
public:
    NodeStatus Tick(BehaviorTreeNode*& nodeRunning) override;
    std::string_view TypeName() const override { return "AI.Reverter"; }
};

class AlwaysSucceed final : public SingleChildNode {
public:
    NodeStatus Tick(BehaviorTreeNode*& nodeRunning) override;
    std::string_view TypeName() const override { return "AI.AlwaysSucceed"; }
};

class AlwaysFail final : public SingleChildNode {
public:
    NodeStatus Tick(BehaviorTreeNode*& nodeRunning) override;
    std::string_view TypeName() const override { return "AI.AlwaysFail"; }
};

// The root of every tree. It ticks the tree from a flat list of its leaves, each with where to go on
// success, failure and running: the composites and decorators of this file are folded into those jumps,
// so a tick costs one call per leaf reached and no walk through the nodes above it. Other node classes
// count as leaves (they tick their own children). The list is rebuilt when any tree's shape changed.
class BehaviorTree final : public SingleChildNode {
public:
    using NodeStatus = AI::NodeStatus;
    NodeStatus Tick(BehaviorTreeNode*& nodeRunning) override;
    std::string_view TypeName() const override { return "AI.BehaviorTree"; }
    // Also builds the flat list, so the first tick allocates nothing.
    void Init(AIController* controller) override;

    // The leaves the flat list holds (a leaf reached through two paths counts twice); for tests and tools.
    int CompiledLeafCount();

private:
    // Where a tick goes next: the leaf to tick (its step holds where to go on its answer), or, without one,
    // the tree's answer. `way` packs the leaf's step (or the answer) in its low 32 bits and, in bit 32,
    // whether nodeRunning is kept; a node left on the way that answered for itself cleared it.
    struct Jump {
        BehaviorTreeNode* leaf = nullptr;
        uint64_t way = uint64_t(1) << 32;
    };
    struct LeafStep {
        Jump next[3];  // by the leaf's answer: failure, success, running
    };
    void Compile();
    Jump CompileNode(BehaviorTreeNode* node, Jump onSuccess, Jump onFailure, Jump onRunning, int depth);

    std::vector<LeafStep> _steps;
    Jump _entry;
    uint64_t _compiledShape = 0;  // 0: never compiled
};

// The node classes a tree text may name. The six of this file are always there; leaf classes are added by
// the code that defines them. Nothing else can be made from a text.
class BehaviorTreeNodeRegistry {
public:
    using Factory = std::function<std::shared_ptr<BehaviorTreeNode>()>;
    // False (and nothing changes) when the name is empty or taken.
    static bool Register(std::string_view qualifiedName, Factory factory);
    template <class T>
    static bool Register(std::string_view qualifiedName) {
        return Register(qualifiedName, [] { return std::make_shared<T>(); });
    }
    // Null for a name that is not registered.
    static std::shared_ptr<BehaviorTreeNode> Create(std::string_view qualifiedName);
    static bool Contains(std::string_view qualifiedName);
};

}  // namespace bw::AI
