/*
 * Turns trigger contacts and animation callbacks into actions on other objects. Each trigger first
 * filters by the layer of what entered, then passes the event on: a striking hand to its
 * controller, which decides whether the blow counts, the others to a seated zombie or a platform.
 * The walker needs no controller. Its animator's movement becomes the agent's velocity, the
 * agent's wish steers the body, and a separate look-at pass turns the head toward the player.
 */
#include "game/ai/EnemyParts.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "game/ai/EnemyController.h"
#include "game/ai/EnemyStandIns.h"
#include "game/core/LayerManager.h"
#include "game/core/TimeManager.h"
#include "game/player/SittingController.h"
#include "game/presentation/SoundManager.h"
#include "game/vr/VRController.h"

namespace bw {

// ---- EnemyDangerPoint ----

void EnemyDangerPoint::DescribeFields(FieldTable& t) {
    t.Editor("_transform", &EnemyDangerPoint::_transform);
    t.Editor("_collider", &EnemyDangerPoint::_collider);
    t.Editor("_enemyController", &EnemyDangerPoint::_enemyController);
}

EnemyController* EnemyDangerPoint::enemyController() const { return _enemyController.get(); }

// The collider's enabled flag is the only record of danger, and dangerActive reads it back.
// Without a collider the hand counts as harmless.
void EnemyDangerPoint::SetDangerActive(bool active) {
    if (Collider* c = _collider.get()) c->SetEnabled(active);
}

bool EnemyDangerPoint::dangerActive() const {
    Collider* c = _collider.get();
    return c && c->enabled();
}

void EnemyDangerPoint::OnTriggerEnter(Collider& other) {
    const int layer = other.gameObject().layer();
    EnemyController* enemy = _enemyController.get();
    Transform& at = _transform.get() ? *_transform.get() : transform();
    if (layer == LayerManager::PlayerLayer()) {
        if (!enemy || !enemy->Alive()) return;
        enemy->NotifyPlayerHit(*this);
        EnemySound::SpawnEffect(SoundManager::SFX::ZombieAttack, &at);
    } else if (layer == LayerManager::DoorLayer()) {
        // Searches upward because the collider that was touched may sit on a child of the object
        // holding Doors.
        Doors* doors = other.gameObject().GetComponentInParent<Doors>();
        if (!doors || !enemy || !enemy->Alive()) return;
        enemy->NotifyDoorHit(doors);
        EnemySound::SpawnEffect(SoundManager::SFX::ZombieAttack, &at);
    }
}

// ---- triggers ----

void EnemySeesPlayerTrigger::DescribeFields(FieldTable& t) {
    t.Editor("_sittingController", &EnemySeesPlayerTrigger::_sittingController);
}

void EnemyDisablePlatformTrigger::DescribeFields(FieldTable& t) { t.Editor("_platform", &EnemyDisablePlatformTrigger::_platform); }

void EnemySeesPlayerTrigger::OnTriggerEnter(Collider& other) {
    if (other.gameObject().layer() != LayerManager::PlayerLayer()) return;
    SittingController* s = _sittingController.get();
    if (!s) return;
    s->PlayerSeen();
    // Switching off its own object is what makes this happen once. Without a sitting controller it
    // returns earlier and stays on.
    gameObject().SetActive(false);
}

void EnemyDisablePlatformTrigger::OnTriggerEnter(Collider& other) {
    if (other.gameObject().layer() != LayerManager::ZombieLayer()) return;
    if (MovingPlatform* p = _platform.get()) p->Use();
}

// ---- ZombieSteps ----

void ZombieSteps::DescribeFields(FieldTable& t) {
    t.Public("SpeedMultiplier", &ZombieSteps::SpeedMultiplier);
    t.Public("LookAtPlayer", &ZombieSteps::LookAtPlayer);
    t.Public("RotateToLookAtPlayer", &ZombieSteps::RotateToLookAtPlayer);
    t.Editor("_stepLength", &ZombieSteps::_stepLength);
    t.Method("SignalEnemyStep", &ZombieSteps::SignalEnemyStep);
}

void ZombieSteps::Awake() {
    _navigationAgent = gameObject().GetComponentInParent<NavMeshAgent>();
    _meshAnimator = gameObject().GetComponent<Animator>();
    if (Animator* a = _meshAnimator.get()) a->SetApplyRootMotion(true);
}

void ZombieSteps::SignalEnemyStep() { EnemySound::SpawnEffect(SoundManager::SFX::ZombieStep, &transform()); }

void ZombieSteps::OnAnimatorMove() {
    if (Animator* a = _meshAnimator.get()) ApplyRootMotion(a->deltaPosition(), TimeManager::deltaTime());
}

void ZombieSteps::ApplyRootMotion(const Vector3& deltaPosition, float dt) {
    NavMeshAgent* agent = _navigationAgent.get();
    if (agent && agent->isActiveAndEnabled()) {
        // Dividing by dt makes the agent cover the distance the animation moved: 0.03 in 0.02 s
        // gives a speed of 1.5. A zero dt, as in a pause, gives zero velocity instead of a
        // division by zero.
        agent->SetVelocity(dt > 0 ? deltaPosition / dt : Vector3::zero());
        Vector3 desired = agent->desiredVelocity();
        if (desired != Vector3::zero()) {
            Quaternion want = Quaternion::LookRotation(desired.normalized());
            // Turns by a share of the remaining angle, 4% at a dt of 0.02, so it slows as it lines
            // up.
            transform().SetRotation(Quaternion::Slerp(transform().rotation(), want, 2.0f * dt));
        }
    }
    _walkedDistance += deltaPosition.magnitude();
    // Wraps to zero and drops the excess, so this is the distance within the current step, not a
    // total.
    if (_walkedDistance > _stepLength) _walkedDistance = 0;
}

void ZombieSteps::OnAnimatorIK(int layerIndex) { ApplyLookAt(TimeManager::deltaTime()); }

void ZombieSteps::ApplyLookAt(float dt) {
    Animator* a = _meshAnimator.get();
    if (!LookAtPlayer) {
        if (a) a->SetLookAtWeight(0);
        return;
    }
    VRController* rig = VRController::Instance();
    if (!rig) return;
    Vector3 rigPos = rig->transform().position();
    Vector3 d = rigPos - transform().position();
    // Flattened so the body turns only about the vertical. A player straight above or below leaves
    // no direction, and the pass ends.
    d.y = 0;
    if (d.sqrMagnitude() < 1e-8f) return;
    Quaternion look = Quaternion::LookRotation(d.normalized());
    float angle = Quaternion::Angle(transform().rotation(), look);
    if (a) {
        // The head follows less the further it must turn: full weight up to 9 degrees, 0.6 at 45
        // (45/90 - 0.1 = 0.4), none from 99.
        a->SetLookAtWeight(1.0f - std::clamp(angle / 90.0f - 0.1f, 0.0f, 1.0f), a->GetBool("reach") ? 0.1f : 0.5f, 2.5f);
        a->SetLookAtPosition(rigPos + Vector3(0, 0.5f, 0));
    }
    // Far off and standing still: it turns on the spot to face the player.
    const float speed = a ? a->GetFloat("speed") : 0.0f;
    // The turn stops at 65 degrees, not when facing the player; within that the head does the
    // rest. Without an animator the speed counts as zero, so the figure may still turn.
    if (RotateToLookAtPlayer && angle > 65.0f && speed == 0.0f) {
        Quaternion from = a ? a->rootRotation() : transform().rotation();
        transform().SetRotation(Quaternion::Slerp(from, look, dt));
    }
}

}  // namespace bw
