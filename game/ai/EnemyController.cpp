// The zombie's health, hits dealt and taken, sounds, and the frame that runs its mind.
#include "game/ai/EnemyController.h"

#include <cmath>
#include <limits>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/math/Random.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/ai/EnemyAnimatorController.h"
#include "game/ai/EnemyParts.h"
#include "game/ai/EnemyStandIns.h"
#include "game/core/LayerManager.h"
#include "game/core/TimeManager.h"
#include "game/presentation/SoundManager.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/VRController.h"

namespace bw {

// Registers the fields that are set from outside under the names given here. _hitInterval,
// _currentHealth and the timers are left out, so they start from their header defaults and change
// only in code.
void EnemyController::DescribeFields(FieldTable& t) {
    t.Editor("_transform", &EnemyController::_transform);
    t.Editor("_raycastPivot", &EnemyController::_raycastPivot);
    t.Editor("_navigationAgent", &EnemyController::_navigationAgent);
    t.Editor("_enemyAnimatorController", &EnemyController::_enemyAnimatorController);
    t.Editor("_collider", &EnemyController::_collider);
    t.Editor("_enemyMeshTransform", &EnemyController::_enemyMeshTransform);
    t.Editor("_enemyArmatureTransform", &EnemyController::_enemyArmatureTransform);
    t.Editor("_enemyDangerPointsRight", &EnemyController::_enemyDangerPointsRight);
    t.Editor("_enemyDangerPointRightCount", &EnemyController::_enemyDangerPointRightCount);
    t.Editor("_enemyDangerPointsLeft", &EnemyController::_enemyDangerPointsLeft);
    t.Editor("_enemyDangerPointLeftCount", &EnemyController::_enemyDangerPointLeftCount);
    t.Editor("_maxHealth", &EnemyController::_maxHealth);
    t.Editor("_initialHealth", &EnemyController::_initialHealth);
    t.Editor("_hitBloodParticle", &EnemyController::_hitBloodParticle);
    t.Editor("_resetEnemyToStateNone", &EnemyController::_resetEnemyToStateNone);
    t.Editor("_minRoarInterval", &EnemyController::_minRoarInterval);
    t.Editor("_maxRoarInterval", &EnemyController::_maxRoarInterval);
    t.Editor("_minGroanInterval", &EnemyController::_minGroanInterval);
    t.Editor("_maxGroanInterval", &EnemyController::_maxGroanInterval);
    t.Editor("_boneThatSpearShouldAttachTo", &EnemyController::_boneThatSpearShouldAttachTo);
}

NavMeshAgent* EnemyController::NavigationAgent() const { return _navigationAgent.get(); }
EnemyAnimatorController* EnemyController::GetEnemyAnimatorController() const { return _enemyAnimatorController.get(); }
Collider* EnemyController::GetCollider() const { return _collider.get(); }

// Falls back to the component's own transform when _transform is unset, so callers get a usable
// reference and need no null check.
Transform& EnemyController::GetTransform() const {
    Transform* t = _transform.get();
    return t ? *t : transform();
}

// The cast gives null both before the first state and for a state object that is not an
// EnemyState. Either way the caller gets an empty string, not a null pointer.
const char* EnemyController::CurrentStateName() const {
    auto* s = dynamic_cast<const EnemyStates::EnemyState*>(_enemyStateMachine.CurrentStateObject());
    return s ? s->Name() : "";
}

void EnemyController::Awake() {
    Subscribe();
    // The voice draws from a stream of its own, started from one draw of the shared generator: when a roar
    // falls depends on how many frames the zone took to stream in, and it must not move which blows the
    // zombie picks after that (a seeded run would then hang on the machine's load).
    {
        const uint32_t seed = Random::NextUInt();
        // The state is saved after the seed is drawn, so restoring it leaves the shared generator
        // exactly one draw further on. Saved before the draw, it would hand the same number out
        // again, and the next zombie to wake would get the same voice.
        const Random::State shared = Random::GetState();
        Random::InitState(seed);
        _voiceRandom = Random::GetState();
        Random::SetState(shared);
    }
    RandomScope voice(_voiceRandom);
    _roarInterval = Random::Range(_minRoarInterval, _maxRoarInterval);
    _groanInterval = Random::Range(_minGroanInterval, _maxGroanInterval);
    _attachedTraps.reserve(4);
}

// Runs from both Awake and OnEnable, so it returns early when this animator is already subscribed;
// otherwise each enable would add a second pair of handlers. If the animator reference has
// changed, the old one is released first.
void EnemyController::Subscribe() {
    EnemyAnimatorController* a = _enemyAnimatorController.get();
    if (!a || _subscribedTo.get() == a) return;
    Unsubscribe();
    a->OnEnemyAttackDangerRightChanged.Subscribe(this, [this](bool on) { SetAttackDangerRightActive(on); });
    a->OnEnemyAttackDangerLeftChanged.Subscribe(this, [this](bool on) { SetAttackDangerLeftActive(on); });
    _subscribedTo = a;
}

// Works on _subscribedTo, not on the current animator reference, which may point elsewhere by now.
// The handlers capture a raw this, so they have to be off the lists before the controller is gone.
// Calling it with nothing subscribed does nothing.
void EnemyController::Unsubscribe() {
    if (EnemyAnimatorController* a = _subscribedTo.get()) {
        a->OnEnemyAttackDangerRightChanged.UnsubscribeAll(this);
        a->OnEnemyAttackDangerLeftChanged.UnsubscribeAll(this);
    }
    _subscribedTo.Reset();
}

void EnemyController::Start() {
    // Development commands: one strikes this zombie as a spear from the front would.
    _spearCommand = "Test/Spear " + gameObject().name();
    // The commands capture a Ref and test it on each call, where a raw this could dangle if a
    // command ran after the zombie was destroyed.
    Ref<EnemyController> self(this);
    MxDebugMenu::AddCommand(_spearCommand, [self] {
        EnemyController* z = self.get();
        if (!z) return;
        Transform* at = z->_raycastPivot.get();
        Transform* mesh = z->_enemyMeshTransform.get();
        // The direction is the way the blow travels, so a hit from the front is the negated
        // facing: a zombie looking along (0, 0, 1) is struck along (0, 0, -1).
        z->Hurt(nullptr, at ? at->position() : z->GetTransform().position(),
                -(mesh ? mesh->forward() : z->GetTransform().forward()));
        Debug::LogWithContext(z->gameObject().path(), "speared (test command)");
    });
    // And one that wakes it from standing passive, as a trigger of the building would.
    _wakeCommand = "Test/Wake " + gameObject().name();
    MxDebugMenu::AddCommand(_wakeCommand, [self] {
        if (EnemyController* z = self.get()) z->EnableEnemy();
    });
}

// An empty command name means Start never ran, so there is nothing to remove. The stored names are
// used because the object may have been renamed since.
void EnemyController::OnDestroy() {
    Unsubscribe();
    if (!_spearCommand.empty()) MxDebugMenu::RemoveCommand(_spearCommand);
    if (!_wakeCommand.empty()) MxDebugMenu::RemoveCommand(_wakeCommand);
}

// Each enable is a fresh start: health is refilled and the state chosen anew. Init has to come
// before the reset, which already changes state on the machine.
void EnemyController::OnEnable() {
    Subscribe();
    _enemyStateMachine.Init(&gameObject());
    ResetEnemyController(_resetEnemyToStateNone);
}

// Lets go of the traps stuck to the zombie, skipping those that no longer exist. Clearing the list
// keeps the next disable from resetting them again. The animator subscription stays until
// OnDestroy.
void EnemyController::OnDisable() {
    for (auto& t : _attachedTraps)
        if (Trap* trap = t.get()) trap->ResetPhysics();
    _attachedTraps.clear();
}

void EnemyController::Update() {
    const float dt = TimeManager::deltaTime();
    // Counts on even for a dead zombie; only a blow that lands on the player or a door sets it
    // back to zero.
    _hitTimer += dt;
    _enemyStateMachine.Update();
    _enemyStateMachine.TraverseEncounteredDoors();
    if (Alive()) {
        _roarTimer += dt;
        if (_roarTimer > _roarInterval) {
            _roarTimer = 0;
            float length = EnemySound::SpawnEffect(SoundManager::SFX::ZombieRoar, &GetTransform());
            RandomScope voice(_voiceRandom);
            // Adding the length of the sound makes the random part a pause after it ends. A roar
            // of 2 s and a draw of 6 give 8, so the next roar starts 8 s after this one, following
            // 6 s without roaring. Groans work alike on their own timer, so the two can overlap.
            _roarInterval = length + Random::Range(_minRoarInterval, _maxRoarInterval);
        }
        _groanTimer += dt;
        if (_groanTimer > _groanInterval) {
            _groanTimer = 0;
            float length = EnemySound::SpawnEffect(SoundManager::SFX::ZombieGroan, &GetTransform());
            RandomScope voice(_voiceRandom);
            _groanInterval = length + Random::Range(_minGroanInterval, _maxGroanInterval);
        }
    }
    // The body's collider follows Alive(): it goes off in the first Update after death and comes
    // back on after a reset refills the health. The comparison avoids setting it again each frame.
    if (Collider* c = _collider.get(); c && c->enabled() != Alive()) c->SetEnabled(Alive());
}

// Brings the zombie back to its starting condition, dead or not. Health comes first so that
// Alive() already holds when the new state is entered. The hit, roar and groan timers keep
// running.
void EnemyController::ResetEnemyController(bool resetToNone) {
    _currentHealth = _initialHealth;
    if (EnemyAnimatorController* a = _enemyAnimatorController.get()) a->ResetAnimatorToDefault(true);
    _enemyStateMachine.ResetEnemyStateMachine();
    if (resetToNone) _enemyStateMachine.ChangeState<EnemyStates::None>();
    else _enemyStateMachine.ChangeState<EnemyStates::Idle>();
    // Done after the state change, so the hands end up harmless whatever state was left or
    // entered.
    SetAttackDangerRightActive(false);
    SetAttackDangerLeftActive(false);
}

void EnemyController::GetHurt(int damage) {
    // The dead take no more hits: a hit reaction queued now would play when the zombie is revived.
    if (!Alive()) return;
    // Clamped at zero: health 3 with damage 5 gives max(0, -2) = 0. The test for a killing blow
    // below compares with exactly zero and relies on this.
    _currentHealth = std::max(0, _currentHealth - damage);
    // A reaction cuts the swing short before its window closes; the hands must not stay lethal.
    SetAttackDangerRightActive(false);
    SetAttackDangerLeftActive(false);
    // The animator learns of the death before the Hurt state is entered. That state is entered for
    // a killing blow as well as for a survivable one.
    if (_currentHealth == 0)
        if (EnemyAnimatorController* a = _enemyAnimatorController.get()) a->SetAnimatorAlive(false);
    _enemyStateMachine.ChangeState<EnemyStates::Hurt>();
}

// The direction is stored before GetHurt, so it is already current when the Hurt state is entered.
// Blood appears for a hit on a dead zombie too, since only GetHurt checks for life. Each call
// costs one point of health.
void EnemyController::Hurt(GameObject* source, const Vector3& position, const Vector3& direction) {
    _lastHitDirection = direction;
    if (GameObject* blood = _hitBloodParticle.get()) {
        GameObject* copy = Object::Instantiate(*blood, position, Quaternion::identity());
        if (copy) copy->SetActive(true);
    }
    GetHurt(1);
}

// Called by a danger point when it touches the player. The timer must have passed 0.6 s since the
// last landed blow, so both hands touching in one swing count once. Doors share the same timer.
void EnemyController::NotifyPlayerHit(EnemyDangerPoint& enemyDangerPoint) {
    if (_hitTimer <= _hitInterval || !Alive()) return;
    VRController* rig = VRController::Instance();
    if (!rig) {
        if (!_reportedNoRig) {
            _reportedNoRig = true;
            Debug::LogErrorWithContext(gameObject().path(), "a zombie hand touched the player, but there is no VR rig; no hit");
        }
        return;
    }
    const Vector3 rigPos = rig->transform().position();
    const Vector3 handPos = enemyDangerPoint.transform().position();
    // No blow through a wall or a closed door: the chest must see the player's body.
    if (Transform* pivot = _raycastPivot.get()) {
        Vector3 from = pivot->position();
        Vector3 to = rigPos;
        Vector3 d = to - from;
        float len = d.magnitude();
        // The ray is as long as the gap between chest and rig, so a wall behind the player does
        // not block. Under a millimetre the test is skipped, as dividing by len would be
        // meaningless. A blocked blow returns before the timer is reset, so it costs no waiting
        // time.
        if (len > 1e-3f &&
            Physics::Raycast(from, d / len, len, (1 << LayerManager::DefaultLayer()) | (1 << LayerManager::DoorLayer()),
                             QueryTriggerInteraction::Ignore))
            return;
    }
    _hitTimer = 0;
    Vector3 dir = rigPos - handPos;
    // With hand and rig less than 0.1 mm apart there is no usable direction, and the hit is passed
    // on with a zero vector.
    dir = dir.sqrMagnitude() > 1e-8f ? dir.normalized() : Vector3::zero();
    EnemySound::SpawnEffect(SoundManager::SFX::ZombieAttack, &enemyDangerPoint.transform());
    PlayerHits::Hit(dir, 10);
}

void EnemyController::NotifyDoorHit(Doors* doors) {
    if (_hitTimer <= _hitInterval || !doors) return;
    _hitTimer = 0;
    Transform* mesh = _enemyMeshTransform.get();
    // The push follows the facing, flattened to the ground and tilted slightly up. Facing (0, 0,
    // 1) becomes (0, 0.1, 1), normalized to about (0, 0.0995, 0.995). A mesh looking straight up
    // or down leaves nothing after flattening, so world forward is used.
    Vector3 f = mesh ? mesh->forward() : GetTransform().forward();
    Vector3 b{f.x, 0, f.z};
    b = b.sqrMagnitude() > 1e-8f ? b.normalized() : Vector3::forward();
    b.y = 0.1f;
    doors->Breach(b.normalized(), 1250, mesh);
}

// Acts only on a zombie standing in None, so waking an active one does not interrupt it. Unlike
// ResetEnemyController it leaves health as it is.
void EnemyController::EnableEnemy() {
    if (!_enemyStateMachine.IsInState<EnemyStates::None>()) return;
    _enemyStateMachine.ResetEnemyStateMachine();
    _enemyStateMachine.ChangeState<EnemyStates::Idle>();
}

void EnemyController::DisableEnemy() { _enemyStateMachine.ChangeState<EnemyStates::None>(); }

void EnemyController::Warp(const Vector3& location, const Vector3& forward) {
    // An active agent has to make the jump itself, or its own position would disagree with the
    // transform. The transform is set directly only when the agent is missing or switched off.
    if (NavMeshAgent* a = _navigationAgent.get(); a && a->isActiveAndEnabled()) a->Warp(location);
    else GetTransform().SetPosition(location);
    // A zero forward means keep the present rotation.
    if (forward != Vector3::zero()) GetTransform().SetRotation(Quaternion::LookRotation(forward));
    _enemyStateMachine.ResetEnemyStateMachine();
}

void EnemyController::PerformScriptedActions(const ScriptedActionCollection& collection) {
    _enemyStateMachine.PerformScriptedActions(collection);
}

void EnemyController::PrintScriptedActions() { _enemyStateMachine.PrintScriptedActions(); }

void EnemyController::AddAttachedTrap(Trap* trap) { _attachedTraps.emplace_back(trap); }

// Bounded by both the count and the list: a count of 1 with three entries switches only the first,
// and a count of 5 with two entries stops after two. Empty entries are skipped.
void EnemyController::SetAttackDangerRightActive(bool active) {
    for (int i = 0; i < _enemyDangerPointRightCount && i < int(_enemyDangerPointsRight.size()); ++i)
        if (EnemyDangerPoint* p = _enemyDangerPointsRight[size_t(i)].get()) p->SetDangerActive(active);
}

void EnemyController::SetAttackDangerLeftActive(bool active) {
    for (int i = 0; i < _enemyDangerPointLeftCount && i < int(_enemyDangerPointsLeft.size()); ++i)
        if (EnemyDangerPoint* p = _enemyDangerPointsLeft[size_t(i)].get()) p->SetDangerActive(active);
}

// Gives the corner after the path's first one. Callers must check the result: on failure position
// is set to zero, which could also be a real place.
bool EnemyController::GetNextNavAgentTarget(Vector3& position) const {
    NavMeshAgent* a = _navigationAgent.get();
    if (a && a->isOnNavMesh() && a->hasPath() && a->corners().size() > 1) {
        position = a->corners()[1];
        return true;
    }
    position = Vector3::zero();
    return false;
}

namespace {
// Walks the whole hierarchy depth first, parent before children. The strict comparison keeps the
// first one visited when two are equally far.
void Closest(Transform& t, const Vector3& target, Transform*& best, float& bestDistance) {
    float d = Vector3::Distance(t.position(), target);
    if (d < bestDistance) {
        bestDistance = d;
        best = &t;
    }
    for (int i = 0; i < t.childCount(); ++i) Closest(*t.GetChild(i), target, best, bestDistance);
}
}  // namespace

Transform* EnemyController::FindClosestAnimatedTransformToObject(const Transform& target) const {
    Transform* best = nullptr;
    // Starting from infinity lets the armature root be accepted first, so a null result points to
    // an unset armature, not to a target too far away.
    float bestDistance = std::numeric_limits<float>::infinity();
    if (Transform* armature = _enemyArmatureTransform.get()) Closest(*armature, target.position(), best, bestDistance);
    if (!best)
        Debug::LogErrorWithContext(gameObject().path(),
                                   "SAY FUCKING WHAT?\nMake sure that the first child of Zombie object is zombie modded and "
                                   "the first child of zombie modded is the animated skeleton");
    return best;
}

}  // namespace bw
