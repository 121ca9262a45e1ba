// Tick rules of the composite and decorator nodes, and the node class registry.
#include "game/ai/BehaviorTree.h"

#include <algorithm>
#include <map>

namespace bw::AI {

void CompositeNode::Init(AIController* controller) {
    for (auto& c : _children)
        if (c) c->Init(controller);
}

void CompositeNode::AddChild(std::shared_ptr<BehaviorTreeNode> child) { _children.push_back(std::move(child)); }

void CompositeNode::RemoveChild(const BehaviorTreeNode* child) {
    auto it = std::find_if(_children.begin(), _children.end(), [&](const auto& c) { return c.get() == child; });
    if (it != _children.end()) _children.erase(it);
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
    if (!_child) return NodeStatus::TS_FAILURE;
    return _child->Tick(nodeRunning);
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
