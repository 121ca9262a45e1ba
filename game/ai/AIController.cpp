/*
 * Drives one behaviour tree from frame updates; installing a tree drops the running node first,
 * since that raw pointer leads into the old tree.
 */
#include "game/ai/AIController.h"

#include "engine/core/Time.h"
#include "game/ai/BehaviorTreeSerializer.h"

namespace bw::AI {

void AIController::OnEnable() {
    Reset();
    if (BehaviorTreeAsset.empty()) return;
    _nodeRunning = nullptr;
    _behaviorTree = BehaviorTreeSerializer::Deserialize(BehaviorTreeAsset);
    if (_behaviorTree) _behaviorTree->Init(this);
}

void AIController::SetBehaviorTree(std::shared_ptr<BehaviorTree> tree) {
    _nodeRunning = nullptr;
    _behaviorTree = std::move(tree);
    if (_behaviorTree) _behaviorTree->Init(this);
}

void AIController::Update() { Tick(bw::Time::deltaTime()); }

void AIController::Tick(float dt) {
    if (!_behaviorTree) return;
    _timer += dt;
    if (_nodeRunning) {
        _nodeRunning->Tick(_nodeRunning);
        return;
    }
    // Time also adds up while a node runs alone, so one that outlasts TickDelay is followed by a
    // whole-tree tick the next frame.
    if (_timer > TickDelay) {
        _behaviorTree->Tick(_nodeRunning);
        _timer = 0.0f;
    }
}

}  // namespace bw::AI
