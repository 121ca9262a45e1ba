// The zombie's mind: a stack of objectives (hunt the player, batter a door, pose at a reach point) and the
// nine states that walk, turn, attack, react to hits, die and run scripted action lists.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Physics.h"
#include "game/ai/ScriptedAction.h"
#include "game/core/StateMachine.h"

namespace bw {

// Keeps what a zombie is after apart from what it is doing: the machine holds a stack of typed
// objectives with an object or a point in each, while the state classes below carry out the
// behaviour. A state receives the machine in OnEnter, stores it, and from then on goes through it
// for the controller, the animator, navigation checks and target points. Entry must therefore come
// before any other call that uses the stored pointer. The scripted state is the exception in what
// it follows: it works through its own collection of actions, and those actions write their target
// point back into the machine.
class Doors;
class EnemyController;
class EnemyAnimatorController;
class GameObject;

class EnemyStateMachine : public StateMachine {
public:
    // The numbers are written out and the width is fixed at 32 bits, so reordering the names does
    // not change their values. None is 0 and is also the default in HighOrderObjectiveInfo.
    enum class HighOrderObjectiveType : int32_t { None = 0, Walk = 1, Attack = 2, AttackPoint = 3, ReachPose = 4 };

    // An entry carries either an object or a point, depending on the constructor used; the other
    // field keeps its default value. There is no default constructor, so an entry cannot be made
    // without naming its type. Check the type before deciding which field to read.
    struct HighOrderObjectiveInfo {
        HighOrderObjectiveType highOrderObjectiveType = HighOrderObjectiveType::None;
        Ref<GameObject> target;
        Vector3 targetPoint;
        HighOrderObjectiveInfo(HighOrderObjectiveType type, GameObject* t) : highOrderObjectiveType(type), target(t) {}
        HighOrderObjectiveInfo(HighOrderObjectiveType type, const Vector3& point)
            : highOrderObjectiveType(type), targetPoint(point) {}
    };

    static constexpr float distanceToPerciveTargetReached = 0.3f;
    static constexpr float distanceToCastForReachPoints = 30.0f;

    void Init(GameObject* owner) override;

    // ---- objectives ----
    HighOrderObjectiveType CurrentHighOrderObjective() const;
    GameObject* Target() const;
    Vector3 TargetPoint() const;
    // Returns a reference to the live member, so a caller that needs the point to stay fixed while
    // the machine runs must copy it.
    const Vector3& WalkTargetPoint() const { return _walkTargetPoint; }
    const Vector3& ScriptedActionTargetPoint() const { return _scriptedActionTargetPoint; }
    // ScriptedActions::Idle passes the machine's own Position() here on entry, so the scripted
    // target becomes the spot where the zombie stands.
    void SetScriptedActionTargetPoint(const Vector3& p) { _scriptedActionTargetPoint = p; }
    void PushHighOrderObjective(HighOrderObjectiveType type, GameObject* target);
    void PushHighOrderObjective(HighOrderObjectiveType type, const Vector3& point);
    void PushHighOrderObjective(const HighOrderObjectiveInfo& info);
    void PopHighOrderObjective();
    void ResetEnemyStateMachine();
    void TraverseEncounteredDoors();
    void PerformScriptedActions(const ScriptedActionCollection& collection);
    void PrintScriptedActions();
    void UpdateObjectives();
    // Counts the typed stack in _highOrderObjectives. objectives() returns a different vector, of
    // strings, so do not use the index of one to read the other.
    size_t objectiveCount() const { return _highOrderObjectives.size(); }
    const std::vector<std::string>& objectives() const { return _objectives; }
    bool HasEncountered(const Doors* doors) const;

    // ---- perception and navigation ----
    bool FindTarget(Vector3& position) const;
    bool CheckIfFacingTarget() const;
    bool CheckIfEnemyIsAlignedWith(const Vector3& direction) const;
    // Unlike the two const checks above, this one and CheckIfFacingDoor may change the machine, so
    // do not call them as plain queries.
    bool CheckIfFacingAndRotate(const Vector3& point);
    bool CheckIfFacingDoor();
    bool CheckIfTargetIsReachableViaNavMesh(GameObject* target = nullptr) const;
    bool FindClosestPointOnNavMesh();
    bool FindClosestReachPoint();

    // sign(y of F x D) x clamp(flat angle / 45, 0.35, 1): the turn that brings forward F round to D.
    static float TurnValue(const Vector3& forward, const Vector3& direction);

    // ---- for the states ----
    EnemyController* enemyController() const;
    EnemyAnimatorController* animatorController() const;
    // Marks the agent stopped when it is on the mesh.
    void StopAgent() const;
    // Being const does not make this free of effects: it leaves the machine's own fields alone but
    // still switches the agent.
    void EnableAgent(bool on) const;
    Vector3 Position() const;
    Vector3 Forward() const;
    // The VR rig's object and position; false without a rig.
    static GameObject* RigObject();

    // Copying or assigning a collection takes only the stored type and data pairs. Action objects
    // already built by Convert stay behind, so the receiving copy has a Count() of 0 until it is
    // converted itself.
    ScriptedActionCollection scriptedActionCollection;

private:
    Ref<EnemyController> _enemyController;
    Ref<EnemyAnimatorController> _enemyAnimatorController;
    std::vector<Ref<Doors>> _encounteredDoors;
    std::vector<std::string> _objectives;
    std::vector<HighOrderObjectiveInfo> _highOrderObjectives;
    Vector3 _walkTargetPoint;
    Vector3 _scriptedActionTargetPoint;
    // Fixed storage for 16 hits here and 64 colliders below. A query that fills either array must
    // be limited to its size, and results beyond that have no place to go.
    std::array<RaycastHit, 16> _castHits;
    std::array<Collider*, 64> _overlaps{};
};

namespace EnemyStates {

// Every enemy state keeps its machine from OnEnter on, and names itself without allocating.
class EnemyState : public StateMachine::State {
public:
    // The cast is to a reference, so a machine of another type throws std::bad_cast instead of
    // leaving a null pointer. An override in a derived state has to call this version before it
    // touches enemyStateMachine.
    void OnEnter(StateMachine& machine) override { enemyStateMachine = &dynamic_cast<EnemyStateMachine&>(machine); }
    virtual const char* Name() const = 0;

protected:
    // Borrowed, not owned, and null until the first OnEnter.
    EnemyStateMachine* enemyStateMachine = nullptr;
};

// Overrides entry only, so each update falls through to the base State.
class None final : public EnemyState {
public:
    void OnEnter(StateMachine& machine) override;
    const char* Name() const override { return "None"; }
};

class Idle final : public EnemyState {
public:
    void OnEnter(StateMachine& machine) override;
    void Update(StateMachine& machine) override;
    const char* Name() const override { return "Idle"; }
};

// The two walking states differ only in what they do while hunting the player.
class WalkState : public EnemyState {
public:
    static constexpr float _recalculateInterval = 0.013f;
    void OnEnter(StateMachine& machine) override;
    void Update(StateMachine& machine) override;
    void OnExit(StateMachine& machine) override;

protected:
    // The step that varies inside the shared walk. Entry, update and exit live in WalkState, so a
    // change there affects both WalkToTarget and WalkToPoint, while a change to one hunting rule
    // belongs in that class's override.
    virtual void HuntPlayer() = 0;
    float _recalculateTimer = 0.0f;
};

class WalkToTarget final : public WalkState {
public:
    const char* Name() const override { return "WalkToTarget"; }

protected:
    void HuntPlayer() override;
};

class WalkToPoint final : public WalkState {
public:
    const char* Name() const override { return "WalkToPoint"; }

protected:
    void HuntPlayer() override;
};

class Reach final : public EnemyState {
public:
    void OnEnter(StateMachine& machine) override;
    void Update(StateMachine& machine) override;
    void OnExit(StateMachine& machine) override;
    const char* Name() const override { return "Reach"; }

private:
    // These fields belong to the state object, not to one visit. If the same object is entered
    // again, they still hold their last values unless OnEnter resets them.
    float _timer = 0.0f;
    float _checkInterval = 0.2f;
    bool _isAlignedWithPoint = false;
};

class Attack final : public EnemyState {
public:
    void OnEnter(StateMachine& machine) override;
    void Update(StateMachine& machine) override;
    void OnExit(StateMachine& machine) override;
    const char* Name() const override { return "Attack"; }
    void HandleAttackFinished();
    bool attackInProgress() const { return _attakInProgres; }

private:
    void PerformAttack();
    bool _attakInProgres = false;
    float _thinkTimer = 0.0f;
    float _thinkLength = 0.5f;
    float _attackTimer = 0.0f;
    float _attackTimeout = 3.0f;
    // Kept as a member so that the id outlives the call that obtained it; 0 is its value before
    // that.
    uint32_t _subscription = 0;
};

// Inside EnemyStates the plain name ScriptedActions means this class and hides the namespace
// bw::ScriptedActions. Code here that needs the action types has to qualify them from bw, as the
// ::bw:: on the collection does.
class ScriptedActions final : public EnemyState {
public:
    void OnEnter(StateMachine& machine) override;
    void Update(StateMachine& machine) override;
    void OnExit(StateMachine& machine) override;
    const char* Name() const override { return "ScriptedActions"; }
    int CurrentActionIndex() const { return _currentActionIndex; }
    // Hand this on by reference. A copy would lose the converted actions and report a Count() of
    // 0.
    const ::bw::ScriptedActionCollection& GetScriptedActionCollection() const { return _scriptedActionCollection; }
    void PrintActions() const;

private:
    // The collection's index operator gives null outside 0 to Count() - 1, so an index that has
    // moved one past the last action yields null and does not read beyond the list.
    int _currentActionIndex = 0;
    ::bw::ScriptedActionCollection _scriptedActionCollection;
};

class Hurt final : public EnemyState {
public:
    void OnEnter(StateMachine& machine) override;
    void Update(StateMachine& machine) override;
    void OnExit(StateMachine& machine) override;
    const char* Name() const override { return "Hurt"; }
    bool hurtFinished = false;

private:
    uint32_t _subscription = 0;
};

// Has neither Update nor OnExit of its own, so its specific work has to be started from OnEnter.
class Dead final : public EnemyState {
public:
    void OnEnter(StateMachine& machine) override;
    const char* Name() const override { return "Dead"; }
};

}  // namespace EnemyStates

}  // namespace bw
