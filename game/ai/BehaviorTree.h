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
    void ClearChildren() override { _children.clear(); }
    int GetChildCount() const override { return int(_children.size()); }
    BehaviorTreeNode* GetChildAt(int i) const override;

protected:
    std::vector<std::shared_ptr<BehaviorTreeNode>> _children;
};

// Nodes holding at most one child. They count one child even when empty, and answer their child for any index.
class SingleChildNode : public BehaviorTreeNode {
public:
    void Init(AIController* controller) override;
    void AddChild(std::shared_ptr<BehaviorTreeNode> child) override { _child = std::move(child); }
    void RemoveChild(const BehaviorTreeNode*) override { _child.reset(); }
    void ClearChildren() override { _child.reset(); }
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

// The root of every tree.
class BehaviorTree final : public SingleChildNode {
public:
    using NodeStatus = AI::NodeStatus;
    NodeStatus Tick(BehaviorTreeNode*& nodeRunning) override;
    std::string_view TypeName() const override { return "AI.BehaviorTree"; }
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
