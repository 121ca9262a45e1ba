// Runs a behaviour tree on its object: the whole tree every TickDelay seconds, or, while a node is
// running, that node alone every frame until it finishes.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Reflection.h"
#include "game/ai/BehaviorTree.h"

namespace bw::AI {

class AIController : public Behaviour {
    BW_COMPONENT(AIController, Behaviour)
public:
    // The asset's name under BehaviorTrees/ ("TestTree").
    std::string BehaviorTreeAsset;
    float TickDelay = 0.0f;

    static void DescribeFields(FieldTable& t) {
        t.Public("BehaviorTreeAsset", &AIController::BehaviorTreeAsset);
        t.Public("TickDelay", &AIController::TickDelay);
    }

    virtual void Reset() { _timer = 0.0f; }

    BehaviorTree* behaviorTree() const { return _behaviorTree.get(); }
    BehaviorTreeNode* nodeRunning() const { return _nodeRunning; }
    float timer() const { return _timer; }
    // Runs a tree built in code instead of the asset's (tools, tests); Init is called on it.
    void SetBehaviorTree(std::shared_ptr<BehaviorTree> tree);

    // The per-frame step with an explicit frame time (Update passes the engine's).
    void Tick(float dt);

protected:
    void OnEnable() override;
    void Update() override;

private:
    std::shared_ptr<BehaviorTree> _behaviorTree;
    BehaviorTreeNode* _nodeRunning = nullptr;  // owned by _behaviorTree
    float _timer = 0.0f;
};

}  // namespace bw::AI
