// The zombie's body: owns its state machine, holds its health, takes hits, deals hits to the player and to
// doors through the danger points on its hands, and roars and groans.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/math/Random.h"
#include "game/ai/EnemyStateMachine.h"

namespace bw {

class Collider;
class Doors;
class EnemyAnimatorController;
class EnemyDangerPoint;
class NavMeshAgent;
class Trap;

// The other parts are held as Ref and tested before use, so a zombie without, say, a collider or
// blood particle still runs and just lacks that effect.
class EnemyController : public Behaviour {
    BW_COMPONENT(EnemyController, Behaviour)
public:
    static constexpr float EnemyPlayerAttackDistance = 2.0f;
    static constexpr float EnemyAttackDistance = 2.0f;
    static constexpr float PerciveArrivedDistance = 0.3f;
    static constexpr float angleToPerciveFacing = 20.0f;
    static constexpr float angleToPerciveAligned = 15.0f;
    static constexpr float distanceToPercivePlayerIsTooClose = 0.15f;
    static constexpr float doorDetectionRange = 2.0f;
    static constexpr float doorDetectionRadius = 0.45f;

    Transform& GetTransform() const;
    Transform* RaycastPivot() const { return _raycastPivot.get(); }
    NavMeshAgent* NavigationAgent() const;
    EnemyAnimatorController* GetEnemyAnimatorController() const;
    Collider* GetCollider() const;
    Transform* EnemyMeshTransform() const { return _enemyMeshTransform.get(); }
    Transform* EnemyArmatureTransform() const { return _enemyArmatureTransform.get(); }
    // Hands out the live machine, not a copy. A state change made through it passes by the checks
    // in EnableEnemy and GetHurt.
    EnemyStateMachine& GetEnemyStateMachine() { return _enemyStateMachine; }
    const EnemyStateMachine& GetEnemyStateMachine() const { return _enemyStateMachine; }
    int MaxHealth() const { return _maxHealth; }
    int InitialHealth() const { return _initialHealth; }
    int CurrentHealth() const { return _currentHealth; }
    // Derived from health alone, with no separate flag, so refilling the health is what revives a
    // zombie.
    bool Alive() const { return _currentHealth > 0; }
    const Vector3& LastHitDirection() const { return _lastHitDirection; }
    Transform* BoneThatSpearShouldAttachTo() const { return _boneThatSpearShouldAttachTo.get(); }
    // The current state's name ("Idle"), for debug displays and scenario checks; "" before the first state.
    const char* CurrentStateName() const;

    void ResetEnemyController(bool resetToNone);
    // Takes health and starts the reaction only. Hurt adds the blood and the hit direction, so
    // LastHitDirection keeps its old value after a direct call here.
    void GetHurt(int damage);
    void Hurt(GameObject* source, const Vector3& position, const Vector3& direction);
    void NotifyPlayerHit(EnemyDangerPoint& enemyDangerPoint);
    void NotifyDoorHit(Doors* doors);
    void EnableEnemy();
    void DisableEnemy();
    void Warp(const Vector3& location, const Vector3& forward);
    void PerformScriptedActions(const ScriptedActionCollection& collection);
    void PrintScriptedActions();
    void AddAttachedTrap(Trap* trap);
    void SetAttackDangerRightActive(bool active);
    void SetAttackDangerLeftActive(bool active);
    bool GetNextNavAgentTarget(Vector3& position) const;
    Transform* FindClosestAnimatedTransformToObject(const Transform& target) const;

    float hitTimer() const { return _hitTimer; }
    float roarInterval() const { return _roarInterval; }
    float groanInterval() const { return _groanInterval; }

    static void DescribeFields(FieldTable& t);

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

private:
    void Subscribe();
    void Unsubscribe();

    Ref<Transform> _transform;
    Ref<Transform> _raycastPivot;
    Ref<NavMeshAgent> _navigationAgent;
    Ref<EnemyAnimatorController> _enemyAnimatorController;
    Ref<Collider> _collider;
    Ref<Transform> _enemyMeshTransform;
    Ref<Transform> _enemyArmatureTransform;
    std::vector<Ref<EnemyDangerPoint>> _enemyDangerPointsRight;
    // Limits how many entries of the list above are switched. At the default of 0 the right hand
    // never becomes dangerous, however long the list is.
    int _enemyDangerPointRightCount = 0;
    std::vector<Ref<EnemyDangerPoint>> _enemyDangerPointsLeft;
    int _enemyDangerPointLeftCount = 0;
    EnemyStateMachine _enemyStateMachine;
    int _maxHealth = 1;
    // A reset refills to this value, not to _maxHealth.
    int _initialHealth = 1;
    // Starts at 1 so that Alive() holds before the first OnEnable sets it.
    int _currentHealth = 1;
    Ref<GameObject> _hitBloodParticle;
    // Seconds since the last landed blow. Starting at zero, it also holds back hits for the first
    // 0.6 s.
    float _hitTimer = 0.0f;
    float _hitInterval = 0.6f;
    Vector3 _lastHitDirection;
    // Read at each enable: true leaves the zombie in None until EnableEnemy is called, false
    // starts it in Idle.
    bool _resetEnemyToStateNone = false;
    // Filled by AddAttachedTrap and emptied in OnDisable.
    std::vector<Ref<Trap>> _attachedTraps;
    // The interval of 100 only stands until Awake draws a real one from the bounds below.
    float _roarTimer = 0.0f, _roarInterval = 100.0f;
    float _groanTimer = 0.0f, _groanInterval = 100.0f;
    float _minRoarInterval = 4.5f, _maxRoarInterval = 15.0f;
    float _minGroanInterval = 1.5f, _maxGroanInterval = 5.0f;
    Random::State _voiceRandom{};  // roar and groan intervals, apart from the shared generator
    Ref<Transform> _boneThatSpearShouldAttachTo;

    // The animator that holds our handlers now, which can differ from _enemyAnimatorController if
    // that is reassigned.
    Ref<EnemyAnimatorController> _subscribedTo;
    // Kept so that OnDestroy removes exactly the names Start added.
    std::string _spearCommand, _wakeCommand;
    // Limits the missing rig error to one per zombie, since touches can repeat often.
    bool _reportedNoRig = false;
};

}  // namespace bw
