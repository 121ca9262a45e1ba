// The small pieces of a zombie: hand hit volumes, the seated zombie's sight volume, the trigger that calls a
// platform, the hand marker, and the self-contained walker for zombie figures without a controller.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"

namespace bw {

class Animator;
class Collider;
class EnemyController;
class MovingPlatform;
class NavMeshAgent;
class SittingController;

// A hand's hit volume: a trigger switched on only while the hand strikes.
class EnemyDangerPoint : public Behaviour {
    BW_COMPONENT(EnemyDangerPoint, Behaviour)
public:
    void SetDangerActive(bool active);
    bool dangerActive() const;
    EnemyController* enemyController() const;

    static void DescribeFields(FieldTable& t);

protected:
    void OnTriggerEnter(Collider& other) override;

private:
    Ref<Transform> _transform;
    Ref<Collider> _collider;
    Ref<EnemyController> _enemyController;
};

// The seated zombie's sight: the player walking in wakes it, once.
class EnemySeesPlayerTrigger : public Behaviour {
    BW_COMPONENT(EnemySeesPlayerTrigger, Behaviour)
public:
    static void DescribeFields(FieldTable& t);

protected:
    void OnTriggerEnter(Collider& other) override;

private:
    Ref<SittingController> _sittingController;
};

// A zombie walking in calls the platform.
class EnemyDisablePlatformTrigger : public Behaviour {
    BW_COMPONENT(EnemyDisablePlatformTrigger, Behaviour)
public:
    static void DescribeFields(FieldTable& t);

protected:
    void OnTriggerEnter(Collider& other) override;

private:
    Ref<MovingPlatform> _platform;
};

// Marks a hand bone; no behaviour.
class EnemyHandDangerPoint : public Behaviour {
    BW_COMPONENT(EnemyHandDangerPoint, Behaviour)
};

// Walks a figure by its animation's root motion through a navigation agent above it, and turns its head,
// and in place its body, toward the player. No mind: nothing sets it a destination.
class ZombieSteps : public Behaviour {
    BW_COMPONENT(ZombieSteps, Behaviour)
public:
    float SpeedMultiplier = 1.0f;
    bool LookAtPlayer = true;
    bool RotateToLookAtPlayer = true;

    void SignalEnemyStep();
    // The root-motion step with an explicit travel (OnAnimatorMove passes the animator's).
    void ApplyRootMotion(const Vector3& deltaPosition, float dt);
    // The in-place turn of the look-at pass.
    void ApplyLookAt(float dt);
    float walkedDistance() const { return _walkedDistance; }

    static void DescribeFields(FieldTable& t);

protected:
    void Awake() override;
    void OnAnimatorMove() override;
    void OnAnimatorIK(int layerIndex) override;

private:
    Ref<NavMeshAgent> _navigationAgent;
    Ref<Animator> _meshAnimator;
    float _walkedDistance = 0.0f;
    float _stepLength = 1.0f;
};

}  // namespace bw
