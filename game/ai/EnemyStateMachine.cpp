// The objective stack, the perception and navigation queries, and the nine states.
#include "game/ai/EnemyStateMachine.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "game/ai/EnemyAnimatorController.h"
#include "game/ai/EnemyController.h"
#include "game/ai/EnemyStandIns.h"
#include "game/core/LayerManager.h"
#include "game/core/MxMath.h"
#include "game/core/TimeManager.h"
#include "game/core/Waypoint.h"
#include "game/player/Player.h"
#include "game/vr/VRController.h"

namespace bw {

using Objective = EnemyStateMachine::HighOrderObjectiveType;

namespace {
// Drops the height and scales to length 1. A vector that is vertical or nearly zero gives zero
// instead of a division by a tiny length.
Vector3 FlatNormal(const Vector3& v) {
    Vector3 f{v.x, 0, v.z};
    float m = f.magnitude();
    return m > 1e-6f ? f / m : Vector3::zero();
}
const char* ObjectiveName(Objective o) {
    switch (o) {
        case Objective::None: return "None";
        case Objective::Walk: return "Walk";
        case Objective::Attack: return "Attack";
        case Objective::AttackPoint: return "AttackPoint";
        case Objective::ReachPose: return "ReachPose";
    }
    // Reached only by a value outside the enum, since each named objective returns above.
    return "?";
}
}  // namespace

// ---- setup and objectives ----

void EnemyStateMachine::Init(GameObject* owner) {
    // The states about to be discarded may still be subscribed to the animation's events; an event raised
    // after this would reach freed states.
    if (EnemyAnimatorController* a = _enemyAnimatorController.get()) {
        a->OnEnemyAttackFinished.UnsubscribeAll(this);
        a->OnEnemyHurtFinished.UnsubscribeAll(this);
        a->OnEnemyAttackDangerRightChanged.UnsubscribeAll(this);
        a->OnEnemyAttackDangerLeftChanged.UnsubscribeAll(this);
    }
    StateMachine::Init(owner);
    _encounteredDoors.clear();
    _highOrderObjectives.clear();
    // A null owner or a missing controller leaves both references null; the queries below check
    // for that and fall back to neutral answers.
    _enemyController = owner ? owner->GetComponent<EnemyController>() : nullptr;
    _enemyAnimatorController = _enemyController ? _enemyController->GetEnemyAnimatorController() : nullptr;
    if (EnemyAnimatorController* a = _enemyAnimatorController.get()) {
        // The lookup may have found another animator controller than the one cleared above, so
        // this machine's subscriptions are dropped there as well before the states are made anew.
        a->OnEnemyAttackFinished.UnsubscribeAll(this);
        a->OnEnemyHurtFinished.UnsubscribeAll(this);
        a->OnEnemyAttackDangerRightChanged.UnsubscribeAll(this);
        a->OnEnemyAttackDangerLeftChanged.UnsubscribeAll(this);
        a->OnEnemyAttackFinished.Reserve(4);
        a->OnEnemyHurtFinished.Reserve(4);
        a->OnEnemyAttackDangerRightChanged.Reserve(4);
        a->OnEnemyAttackDangerLeftChanged.Reserve(4);
    }
    // Room for eight entries each, so pushes in play do not allocate until a list grows beyond
    // that.
    _highOrderObjectives.reserve(8);
    _encounteredDoors.reserve(8);
    // Every state made now, with room in the table, so a zombie's first swing, reach or fall in play allocates
    // nothing (the first attack of a hunt came minutes into it).
    ReserveStates(16);
    Prepare<EnemyStates::None>();
    Prepare<EnemyStates::Idle>();
    Prepare<EnemyStates::WalkToTarget>();
    Prepare<EnemyStates::WalkToPoint>();
    Prepare<EnemyStates::Reach>();
    Prepare<EnemyStates::Attack>();
    Prepare<EnemyStates::ScriptedActions>();
    Prepare<EnemyStates::Hurt>();
    Prepare<EnemyStates::Dead>();
}

Objective EnemyStateMachine::CurrentHighOrderObjective() const {
    // The back of the list is the top of the stack. An empty stack reads as None, which the states
    // treat as hunting the player.
    return _highOrderObjectives.empty() ? Objective::None : _highOrderObjectives.back().highOrderObjectiveType;
}
GameObject* EnemyStateMachine::Target() const {
    // Null can mean an empty stack, a target that is gone, or an objective pushed with only a
    // point, so callers check the objective type first.
    return _highOrderObjectives.empty() ? nullptr : _highOrderObjectives.back().target.get();
}
Vector3 EnemyStateMachine::TargetPoint() const {
    // An empty stack gives the origin, which is also a valid point; the objective type tells the
    // two apart.
    return _highOrderObjectives.empty() ? Vector3::zero() : _highOrderObjectives.back().targetPoint;
}

void EnemyStateMachine::PushHighOrderObjective(Objective type, GameObject* target) {
    PushHighOrderObjective(HighOrderObjectiveInfo(type, target));
}
void EnemyStateMachine::PushHighOrderObjective(Objective type, const Vector3& point) {
    PushHighOrderObjective(HighOrderObjectiveInfo(type, point));
}
// Both other overloads end here. Every push goes through Idle because Idle is the state that reads
// the top objective and chooses what to do about it.
void EnemyStateMachine::PushHighOrderObjective(const HighOrderObjectiveInfo& info) {
    _highOrderObjectives.push_back(info);
    ChangeState<EnemyStates::Idle>();
}

void EnemyStateMachine::PopHighOrderObjective() {
    if (_highOrderObjectives.empty()) return;
    // Read before pop_back, which destroys the entry holding the reference.
    GameObject* target = _highOrderObjectives.back().target.get();
    _highOrderObjectives.pop_back();
    if (!target) return;
    // A popped door is remembered, once, so that CheckIfFacingDoor does not push it again as soon
    // as the zombie looks at it. The pop changes no state; that is left to the caller.
    if (Doors* d = target->GetComponent<Doors>(); d && !HasEncountered(d)) _encounteredDoors.emplace_back(d);
}

bool EnemyStateMachine::HasEncountered(const Doors* doors) const {
    for (const auto& d : _encounteredDoors)
        if (d.get() == doors) return true;
    return false;
}

void EnemyStateMachine::ResetEnemyStateMachine() {
    _highOrderObjectives.clear();
    _encounteredDoors.clear();
    ChangeState<EnemyStates::Idle>();
}

void EnemyStateMachine::TraverseEncounteredDoors() {
    // Keeps only doors that are open, opening or destroyed. A door still shut is forgotten and can
    // become a target again: one that took 1 of 3 needed blows before its objective was popped is
    // skipped until this runs.
    std::erase_if(_encounteredDoors, [](const Ref<Doors>& r) {
        const Doors* d = r.get();
        return !d || !(d->AreOpened() || d->AreOpening() || d->WasDestroyed());
    });
}

void EnemyStateMachine::PerformScriptedActions(const ScriptedActionCollection& collection) {
    // Stored before the state change, because ScriptedActions::OnEnter reads it from the machine.
    scriptedActionCollection = collection.Copy();
    ChangeState<EnemyStates::ScriptedActions>();
}

void EnemyStateMachine::PrintScriptedActions() {
    // The cast gives null in any other state, and then nothing is printed.
    if (auto* s = dynamic_cast<EnemyStates::ScriptedActions*>(CurrentStateObject())) s->PrintActions();
}

void EnemyStateMachine::UpdateObjectives() {
    _objectives.clear();
    // Walked from the back, so the current objective comes first: an AttackPoint pushed over a
    // Walk lists the AttackPoint, then the Walk.
    for (auto it = _highOrderObjectives.rbegin(); it != _highOrderObjectives.rend(); ++it) {
        GameObject* t = it->target.get();
        _objectives.push_back("(" + std::string(ObjectiveName(it->highOrderObjectiveType)) + "," +
                              (t ? t->name() : std::string("null")) + ");");
    }
}

EnemyController* EnemyStateMachine::enemyController() const { return _enemyController.get(); }
EnemyAnimatorController* EnemyStateMachine::animatorController() const { return _enemyAnimatorController.get(); }

// ---- queries ----

GameObject* EnemyStateMachine::RigObject() {
    // The rig stands for the player in the distance and navigation queries. It is null while there
    // is no VRController, and callers must check.
    VRController* vr = VRController::Instance();
    return vr ? &vr->gameObject() : nullptr;
}

Vector3 EnemyStateMachine::Position() const {
    EnemyController* c = _enemyController.get();
    return c ? c->GetTransform().position() : Vector3::zero();
}

Vector3 EnemyStateMachine::Forward() const {
    EnemyController* c = _enemyController.get();
    if (!c) return Vector3::forward();
    // The mesh's facing is preferred to the root's, so turn and alignment tests follow the body
    // that is seen.
    Transform* mesh = c->EnemyMeshTransform();
    return mesh ? mesh->forward() : c->GetTransform().forward();
}

void EnemyStateMachine::StopAgent() const {
    EnemyController* c = _enemyController.get();
    if (NavMeshAgent* a = c ? c->NavigationAgent() : nullptr; a && a->isOnNavMesh()) a->SetIsStopped(true);
}

// ScriptedActions switches the agent off for its run; Idle and the walking states switch it on
// again when they are entered.
void EnemyStateMachine::EnableAgent(bool on) const {
    EnemyController* c = _enemyController.get();
    if (NavMeshAgent* a = c ? c->NavigationAgent() : nullptr) a->SetEnabled(on);
}

bool EnemyStateMachine::FindTarget(Vector3& position) const {
    // With no objective the rig is the target. Otherwise the top objective's object is used, not
    // its TargetPoint, so an objective with only a point answers false. On false, position is left
    // untouched.
    if (CurrentHighOrderObjective() == Objective::None) {
        GameObject* rig = RigObject();
        if (!rig) return false;
        position = rig->transform().position();
        return true;
    }
    GameObject* t = Target();
    if (!t) return false;
    position = t->transform().position();
    return true;
}

bool EnemyStateMachine::CheckIfFacingTarget() const {
    Vector3 target;
    if (!FindTarget(target)) return false;
    const Vector3 pos = Position();
    // Very close to the target the direction to it swings wildly with small steps, so nearness
    // alone counts as facing.
    if (MxMath::FlatDistance(target, pos) < EnemyController::distanceToPercivePlayerIsTooClose) return true;
    // Both directions are flattened, so a target higher or lower than the zombie does not widen
    // the angle.
    Vector3 d = FlatNormal(target - pos), f = FlatNormal(Forward());
    return Vector3::Angle(d, f) < EnemyController::angleToPerciveFacing;
}

bool EnemyStateMachine::CheckIfEnemyIsAlignedWith(const Vector3& direction) const {
    return MxMath::FlatAngle(Forward(), direction) < EnemyController::angleToPerciveAligned;
}

float EnemyStateMachine::TurnValue(const Vector3& forward, const Vector3& direction) {
    Vector3 f = FlatNormal(forward), d = FlatNormal(direction);
    // The height part of the cross product tells the side: positive when the direction lies to the
    // right of forward, negative to the left, zero when the two are in line.
    float side = Vector3::Cross(f, d).y;
    float sign = side > 0 ? 1.0f : (side < 0 ? -1.0f : 0.0f);
    // Straight behind: no side to prefer, so turn right rather than not at all.
    if (sign == 0 && Vector3::Dot(f, d) < 0) sign = 1.0f;
    // The turn grows with the angle up to full strength at 45 degrees, and never drops below 0.35
    // so that small errors still get closed. To the right, 30 degrees gives 0.67, 5 degrees gives
    // 0.35 and 90 degrees gives 1.
    return sign * std::clamp(MxMath::FlatAngle(f, d) / 45.0f, 0.35f, 1.0f);
}

bool EnemyStateMachine::CheckIfFacingAndRotate(const Vector3& point) {
    Vector3 d = FlatNormal(point - Position());
    // When aligned, the animator's turn is left as it was; the caller has to zero it, as
    // Attack::Update does. Only the unaligned path sets a turn.
    if (CheckIfEnemyIsAlignedWith(d)) return true;
    if (EnemyAnimatorController* a = _enemyAnimatorController.get()) a->SetAnimatorTurn(TurnValue(Forward(), d));
    return false;
}

bool EnemyStateMachine::CheckIfFacingDoor() {
    EnemyController* c = _enemyController.get();
    if (!c) return false;
    Transform* pivot = c->RaycastPivot();
    // Without a pivot the cast starts 1.2 above the root, so it does not run along the floor.
    Vector3 origin = pivot ? pivot->position() : c->GetTransform().position() + Vector3(0, 1.2f, 0);
    // Only the door layer is cast against and triggers are ignored. Hits beyond the size of
    // _castHits are not reported, and n says how many entries are fresh.
    int n = Physics::SphereCastNonAlloc(origin, EnemyController::doorDetectionRadius, Forward(), _castHits,
                                        EnemyController::doorDetectionRange, 1 << LayerManager::DoorLayer(),
                                        QueryTriggerInteraction::Ignore);
    for (int i = 0; i < n; ++i) {
        Collider* col = _castHits[size_t(i)].collider.get();
        if (!col) continue;
        // The collider may sit on a leaf below the object that carries Doors, so the parents are
        // searched too.
        Doors* d = col->gameObject().GetComponentInParent<Doors>();
        if (!d || d->AreOpened() || HasEncountered(d)) continue;
        Vector3 centre = d->GetDoorsCenterPoint();
        // Keeps one door from being pushed twice. After the push TargetPoint equals this centre,
        // so a second collider of the same door, or the same door seen next frame, is passed over.
        if (centre != TargetPoint()) {
            // Built by hand because it needs both parts: the object, so the pop can remember the
            // door, and the centre as the point to walk to and strike.
            HighOrderObjectiveInfo info(Objective::AttackPoint, &d->gameObject());
            info.targetPoint = centre;
            PushHighOrderObjective(info);
        }
    }
    return false;
}

bool EnemyStateMachine::CheckIfTargetIsReachableViaNavMesh(GameObject* target) const {
    // A null argument falls back to the top objective's target and then to the rig. Idle relies on
    // this: with an empty stack its call without an argument asks about the player.
    if (!target) target = Target();
    if (!target) target = RigObject();
    if (!target) return false;
    EnemyController* c = _enemyController.get();
    NavMeshAgent* agent = c ? c->NavigationAgent() : nullptr;
    // An agent that is off the mesh cannot plan a path, so the target counts as unreachable.
    if (!agent || !agent->isOnNavMesh()) return false;
    return agent->CanReach(target->transform().position());
}

bool EnemyStateMachine::FindClosestPointOnNavMesh() {
    GameObject* target = Target();
    if (!target) target = RigObject();
    if (!target) return false;
    NavMeshHit hit;
    // The search radius is unlimited, so the nearest mesh point is taken however far the target is
    // from the mesh.
    if (!NavMesh::SamplePosition(target->transform().position(), hit, std::numeric_limits<float>::infinity(),
                                 NavMesh::AllAreas))
        return false;
    // Kept on the machine for WalkToPoint, which reads it through WalkTargetPoint. A failed search
    // leaves the earlier point in place.
    _walkTargetPoint = hit.position;
    return true;
}

bool EnemyStateMachine::FindClosestReachPoint() {
    GameObject* rig = RigObject();
    const Vector3 rigPos = rig ? rig->transform().position() : Vector3::zero();
    // Candidates are gathered around the zombie, but ranked below by their distance to the rig.
    int n = Physics::OverlapSphereNonAlloc(Position(), distanceToCastForReachPoints, _overlaps,
                                           1 << LayerManager::EnemyInteractionLayer(), QueryTriggerInteraction::Collide);
    GameObject* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (int i = 0; i < n; ++i) {
        Collider* col = _overlaps[size_t(i)];
        if (!col) continue;
        GameObject& go = col->gameObject();
        // Other things share this layer, so a candidate must carry a Waypoint and the agent must
        // be able to get there.
        if (!go.GetComponent<Waypoint>() || !CheckIfTargetIsReachableViaNavMesh(&go)) continue;
        float d = Vector3::Distance(go.transform().position(), rigPos);
        // Of two waypoints 2 and 6 from the zombie but 5 and 1 from the rig, the second wins. On a
        // tie the first one found stays.
        if (d < bestDistance) {
            bestDistance = d;
            best = &go;
        }
    }
    // Nothing found leaves the stack alone, including an earlier ReachPose.
    if (!best) return false;
    // The new waypoint replaces the old one, so repeated searches do not pile up ReachPose
    // entries. An objective of another type stays beneath it.
    if (CurrentHighOrderObjective() == Objective::ReachPose) _highOrderObjectives.pop_back();
    // Added directly, not through PushHighOrderObjective, which would force Idle. WalkState and
    // Reach call this while running and decide for themselves whether to leave.
    _highOrderObjectives.emplace_back(Objective::ReachPose, best);
    return true;
}

namespace EnemyStates {

namespace {
// These helpers accept a missing machine, controller or animator, so the states can call them
// without checks of their own.
EnemyAnimatorController* Anim(EnemyStateMachine* m) { return m ? m->animatorController() : nullptr; }
NavMeshAgent* Agent(EnemyStateMachine* m) {
    EnemyController* c = m ? m->enemyController() : nullptr;
    return c ? c->NavigationAgent() : nullptr;
}
void SetSpeed(EnemyStateMachine* m, float v) {
    if (auto* a = Anim(m)) a->SetAnimatorSpeed(v);
}
void SetTurn(EnemyStateMachine* m, float v) {
    if (auto* a = Anim(m)) a->SetAnimatorTurn(v);
}
float Flat(const Vector3& a, const Vector3& b) { return MxMath::FlatDistance(a, b); }
}  // namespace

// ---- None ----

void None::OnEnter(StateMachine& machine) {
    EnemyState::OnEnter(machine);
    if (auto* a = Anim(enemyStateMachine)) a->ResetAnimatorToDefault(false);
}

// ---- Idle ----

void Idle::OnEnter(StateMachine& machine) {
    EnemyState::OnEnter(machine);
    if (auto* a = Anim(enemyStateMachine)) a->ResetAnimatorToDefault(false);
    enemyStateMachine->StopAgent();
    SetSpeed(enemyStateMachine, 0);
    // Needed after a script, which leaves the agent disabled; the reachability tests in Update
    // depend on a working agent.
    enemyStateMachine->EnableAgent(true);
}

// Idle is the crossroads of the machine: other states come back here when their work ends or no
// longer fits, and the top objective picks the next one. Where no state fits, it stays and asks
// again on the next update.
void Idle::Update(StateMachine& machine) {
    EnemyStateMachine& m = *enemyStateMachine;
    const Vector3 pos = m.Position();
    auto attackOrWalk = [&](const Vector3& p) {
        // The distance is flat, so the height of a door's centre does not count: a point 1 ahead
        // and 1 up is 1 away, not 1.41.
        if (Flat(pos, p) < EnemyController::EnemyAttackDistance) m.ChangeState<Attack>();
        else m.ChangeState<WalkToTarget>();
    };
    switch (m.CurrentHighOrderObjective()) {
        case Objective::None: {
            // Whenever it stays it stands: a walking state leaving for here keeps asking for speed 1.
            Player* player = Player::Instance();
            if (!player || player->IsDead()) {
                SetSpeed(&m, 0);
                return;
            }
            if (m.CheckIfTargetIsReachableViaNavMesh()) {
                // Measured in three dimensions, unlike attackOrWalk, so a player on a higher level
                // counts as farther away.
                if (Vector3::Distance(player->transform().position(), pos) < EnemyController::EnemyPlayerAttackDistance)
                    m.ChangeState<Attack>();
                else
                    m.ChangeState<WalkToTarget>();
                return;
            }
            // The player cannot be reached, so a waypoint near them is tried. Success has already
            // put ReachPose on the stack; the state stays Idle and the next update takes that
            // case.
            if (m.FindClosestReachPoint()) {
                SetSpeed(&m, 0);
                return;
            }
            // Last resort: walk to the mesh point nearest the player and wait there for a way to
            // open.
            if (m.FindClosestPointOnNavMesh()) {
                m.ChangeState<WalkToPoint>();
                return;
            }
            SetSpeed(&m, 0);
            return;
        }
        case Objective::Walk: {
            GameObject* t = m.Target();
            // Nothing to walk to: the objective is dropped and the next frame decides again.
            if (!t) {
                m.PopHighOrderObjective();
                return;
            }
            // On arrival only the pop happens here; the next update reads whatever objective lay
            // beneath.
            if (Flat(t->transform().position(), pos) < EnemyStateMachine::distanceToPerciveTargetReached)
                m.PopHighOrderObjective();
            else
                m.ChangeState<WalkToTarget>();
            return;
        }
        case Objective::Attack: {
            GameObject* t = m.Target();
            if (!t) {
                m.PopHighOrderObjective();
                return;
            }
            attackOrWalk(t->transform().position());
            return;
        }
        // Uses the stored point and not the target object, so it works with or without one.
        case Objective::AttackPoint: attackOrWalk(m.TargetPoint()); return;
        case Objective::ReachPose: {
            GameObject* t = m.Target();
            if (!t) {
                m.PopHighOrderObjective();
                return;
            }
            // Close enough to the waypoint to take up its pose; otherwise walk there first, and
            // Idle repeats this test on return.
            if (Flat(t->transform().position(), pos) < EnemyStateMachine::distanceToPerciveTargetReached)
                m.ChangeState<Reach>();
            else
                m.ChangeState<WalkToTarget>();
            return;
        }
    }
}

// ---- walking ----

void WalkState::OnEnter(StateMachine& machine) {
    EnemyState::OnEnter(machine);
    // The first destination is therefore set one full interval after entering, not at once.
    _recalculateTimer = 0;
    enemyStateMachine->EnableAgent(true);
    // Held until HuntPlayer has a path and releases it.
    if (NavMeshAgent* a = Agent(enemyStateMachine)) a->SetIsStopped(true);
}

void WalkState::Update(StateMachine& machine) {
    EnemyStateMachine& m = *enemyStateMachine;
    _recalculateTimer += TimeManager::deltaTime();
    // Runs every frame, ahead of the timer. It may push an AttackPoint, and the switch below then
    // already sees the door as the objective.
    m.CheckIfFacingDoor();
    NavMeshAgent* agent = Agent(&m);
    // Path requests are costly, so destinations and arrival tests run once per interval, not each
    // frame.
    if (_recalculateTimer > _recalculateInterval) {
        _recalculateTimer = 0;
        const Vector3 pos = m.Position();
        auto go = [&](const Vector3& p) {
            // A disabled agent is left alone; the next interval tries again.
            if (agent && agent->isActiveAndEnabled()) agent->SetDestination(p);
        };
        switch (m.CurrentHighOrderObjective()) {
            // The one part that differs between the two walking states: WalkToTarget goes for the
            // rig, WalkToPoint for the nearest mesh point.
            case Objective::None: HuntPlayer(); break;
            case Objective::Walk: {
                GameObject* t = m.Target();
                if (!t) {
                    m.PopHighOrderObjective();
                    m.ChangeState<Idle>();
                    break;
                }
                go(t->transform().position());
                if (Flat(t->transform().position(), pos) < EnemyStateMachine::distanceToPerciveTargetReached) {
                    m.PopHighOrderObjective();
                    m.ChangeState<Idle>();
                }
                break;
            }
            case Objective::Attack: {
                GameObject* t = m.Target();
                if (!t) {
                    // No state change here: the walk goes on and the next interval follows the
                    // objective beneath.
                    m.PopHighOrderObjective();
                    break;
                }
                go(t->transform().position());
                // The objective stays on the stack, so Idle measures the distance again and moves
                // on to Attack.
                if (Flat(t->transform().position(), pos) < EnemyController::EnemyAttackDistance) m.ChangeState<Idle>();
                break;
            }
            case Objective::AttackPoint:
                go(m.TargetPoint());
                // Goes straight to Attack, without the detour through Idle, and the objective
                // stays on the stack to supply the point to strike.
                if (Flat(m.TargetPoint(), pos) < EnemyController::EnemyAttackDistance) m.ChangeState<Attack>();
                break;
            case Objective::ReachPose: {
                // The waypoint was only a substitute for the player. Once the rig can be reached
                // it is dropped, and Idle starts the hunt.
                if (m.CheckIfTargetIsReachableViaNavMesh(EnemyStateMachine::RigObject())) {
                    if (m.CurrentHighOrderObjective() == Objective::ReachPose) m.PopHighOrderObjective();
                    m.ChangeState<Idle>();
                    break;
                }
                // The player may have moved, so the best waypoint is chosen again. It can replace
                // the top entry, which is why the target is read only afterwards.
                m.FindClosestReachPoint();
                GameObject* t = m.Target();
                if (!t) break;
                go(t->transform().position());
                if (Flat(t->transform().position(), pos) < EnemyController::EnemyAttackDistance) m.ChangeState<Idle>();
                break;
            }
        }
    }
    // The walk animation follows the path, not the objective. It is set every frame since a path
    // can appear or end between two intervals.
    SetSpeed(&m, agent && agent->hasPath() ? 1.0f : 0.0f);
}

void WalkState::OnExit(StateMachine& machine) { SetSpeed(enemyStateMachine, 0); }

void WalkToTarget::HuntPlayer() {
    EnemyStateMachine& m = *enemyStateMachine;
    GameObject* rig = EnemyStateMachine::RigObject();
    // Handing over to Idle lets it look for a waypoint or a mesh point instead.
    if (!rig || !m.CheckIfTargetIsReachableViaNavMesh(rig)) {
        m.ChangeState<Idle>();
        return;
    }
    NavMeshAgent* agent = Agent(&m);
    const Vector3 rigPos = rig->transform().position();
    // Released only when the destination was accepted and a path exists; otherwise the next
    // interval tries again.
    if (agent && agent->SetDestination(rigPos) && agent->hasPath()) agent->SetIsStopped(false);
    // Near is not enough: a zombie facing away keeps walking until it has turned towards the rig.
    if (Flat(rigPos, m.Position()) < EnemyController::EnemyPlayerAttackDistance && m.CheckIfFacingTarget())
        m.ChangeState<Idle>();
}

void WalkToPoint::HuntPlayer() {
    EnemyStateMachine& m = *enemyStateMachine;
    // The reverse of WalkToTarget's test: this state is left as soon as a way to the player opens.
    if (m.CheckIfTargetIsReachableViaNavMesh(EnemyStateMachine::RigObject())) {
        m.ChangeState<Idle>();
        return;
    }
    // Sampled anew each time because the nearest point moves with the player. On failure the agent
    // keeps its former destination.
    if (!m.FindClosestPointOnNavMesh()) return;
    NavMeshAgent* agent = Agent(&m);
    if (agent && agent->isActiveAndEnabled() && agent->SetDestination(m.WalkTargetPoint()) && agent->hasPath())
        agent->SetIsStopped(false);
}

// ---- Reach ----

void Reach::OnEnter(StateMachine& machine) {
    EnemyState::OnEnter(machine);
    _isAlignedWithPoint = false;
    _timer = 0;
    SetSpeed(enemyStateMachine, 0);
    SetTurn(enemyStateMachine, 0);
}

void Reach::Update(StateMachine& machine) {
    EnemyStateMachine& m = *enemyStateMachine;
    auto leave = [&] {
        // Only a ReachPose is popped, so an objective pushed on top in the meantime is not lost.
        if (m.CurrentHighOrderObjective() == Objective::ReachPose) m.PopHighOrderObjective();
        m.ChangeState<Idle>();
    };
    GameObject* t = m.Target();
    if (!t) {
        leave();
        return;
    }
    // Alignment is settled once per entry; after that the pose is held and no further turn is
    // asked for.
    if (!_isAlignedWithPoint) {
        // This is the waypoint's own forward, not the direction to it: the waypoint's rotation
        // sets which way the zombie reaches.
        Vector3 w = t->transform().forward();
        if (m.CheckIfEnemyIsAlignedWith(w)) {
            _isAlignedWithPoint = true;
            SetTurn(&m, 0);
            // The reach starts only once the body is aligned, and is held off in the other branch
            // while it turns.
            if (auto* a = Anim(&m)) a->SetAnimatorReach(true);
        } else {
            SetTurn(&m, EnemyStateMachine::TurnValue(m.Forward(), w));
            if (auto* a = Anim(&m)) a->SetAnimatorReach(false);
        }
    }
    _timer += TimeManager::deltaTime();
    if (_timer <= _checkInterval) return;
    _timer = 0;
    if (m.CheckIfTargetIsReachableViaNavMesh(EnemyStateMachine::RigObject())) {
        leave();
        return;
    }
    // May swap the target for a waypoint nearer to the player, so it is read again below.
    m.FindClosestReachPoint();
    GameObject* now = m.Target();
    // Still at the chosen waypoint: keep reaching. If the choice moved elsewhere, Idle sends the
    // zombie walking to it.
    if (now && Flat(now->transform().position(), m.Position()) < EnemyStateMachine::distanceToPerciveTargetReached) return;
    if (now) {
        m.ChangeState<Idle>();
        return;
    }
    m.PopHighOrderObjective();
    m.ChangeState<Idle>();
}

void Reach::OnExit(StateMachine& machine) {
    // Cleared on every way out, so a reach cut short by a hit or a push does not carry over into
    // the next state.
    if (auto* a = Anim(enemyStateMachine)) a->SetAnimatorReach(false);
    SetTurn(enemyStateMachine, 0);
}

// ---- Attack ----

void Attack::OnEnter(StateMachine& machine) {
    EnemyState::OnEnter(machine);
    _attakInProgres = false;
    // The first decision, and so the first swing, comes after a full think length.
    _thinkTimer = 0;
    _attackTimer = 0;
    if (NavMeshAgent* a = Agent(enemyStateMachine)) a->SetIsStopped(true);
    SetSpeed(enemyStateMachine, 0);
    // The callback holds this state's pointer, so the subscription must end before the state is
    // freed: OnExit drops it by its token, and Init clears whatever is left.
    if (auto* a = Anim(enemyStateMachine))
        _subscription = a->OnEnemyAttackFinished.Subscribe(enemyStateMachine, [this] { HandleAttackFinished(); });
}

void Attack::Update(StateMachine& machine) {
    EnemyStateMachine& m = *enemyStateMachine;
    const float dt = TimeManager::deltaTime();
    _thinkTimer += dt;
    _attackTimer += dt;
    if (_thinkTimer <= _thinkLength) return;
    _thinkTimer = 0;
    Vector3 p;
    switch (m.CurrentHighOrderObjective()) {
        case Objective::None: {
            GameObject* rig = EnemyStateMachine::RigObject();
            if (!rig) {
                m.ChangeState<Idle>();
                return;
            }
            p = rig->transform().position();
            break;
        }
        // A walk is not something to strike at; Idle picks the right state.
        case Objective::Walk: m.ChangeState<Idle>(); return;
        case Objective::Attack: {
            GameObject* t = m.Target();
            if (!t) {
                m.ChangeState<Idle>();
                return;
            }
            p = t->transform().position();
            break;
        }
        case Objective::AttackPoint: p = m.TargetPoint(); break;
        case Objective::ReachPose: return;
    }
    // The opposite of Idle's "less than" test, so a target at exactly the attack distance counts
    // as out of range in both and the two states agree.
    if (Flat(m.Position(), p) >= EnemyController::EnemyAttackDistance) {
        m.ChangeState<Idle>();
        return;
    }
    if (m.CheckIfFacingAndRotate(p)) {
        // Faced: stop turning, or the turn carried from the last think swings it past the target.
        SetTurn(&m, 0);
        // One swing at a time: the flag stays set until the finished event or the timeout clears
        // it.
        if (!_attakInProgres) {
            PerformAttack();
            return;
        }
    }
    // Stands in for a finished event that does not come. It also covers a zombie that cannot turn
    // to its target in time: an Attack or AttackPoint objective is then given up without a swing.
    if (_attackTimer > _attackTimeout) {
        _attackTimer = 0;
        HandleAttackFinished();
    }
}

void Attack::PerformAttack() {
    if (auto* a = Anim(enemyStateMachine)) a->SetAnimatorAttackTrigger(-1);
    _attakInProgres = true;
    // Restarted here so that the timeout measures this swing and not the turning before it.
    _attackTimer = 0;
}

void Attack::HandleAttackFinished() {
    _attakInProgres = false;
    EnemyStateMachine& m = *enemyStateMachine;
    Objective o = m.CurrentHighOrderObjective();
    // These objectives are good for one swing. The pop also marks a door as encountered, and Idle
    // takes up what lies beneath. When hunting the player the state stays, and a later think
    // swings again.
    if (o == Objective::Attack || o == Objective::AttackPoint) {
        m.PopHighOrderObjective();
        m.ChangeState<Idle>();
    }
}

void Attack::OnExit(StateMachine& machine) {
    if (auto* a = Anim(enemyStateMachine)) a->OnEnemyAttackFinished.Unsubscribe(_subscription);
    _subscription = 0;
}

// ---- ScriptedActions ----

void ScriptedActions::OnEnter(StateMachine& machine) {
    EnemyState::OnEnter(machine);
    EnemyStateMachine& m = *enemyStateMachine;
    _currentActionIndex = 0;
    // Emptied first, so entering without a script does not replay the last one.
    _scriptedActionCollection = ::bw::ScriptedActionCollection{};
    if (!m.scriptedActionCollection.collection.empty()) {
        _scriptedActionCollection = m.scriptedActionCollection;
        // Runs on the state's own collection and before the first action is fetched from it.
        _scriptedActionCollection.Convert();
        if (auto* first = _scriptedActionCollection[0]) first->OnEnter(m);
    }
    // The agent is off during a script so that it does not steer against the actions.
    m.EnableAgent(false);
}

void ScriptedActions::Update(StateMachine& machine) {
    EnemyStateMachine& m = *enemyStateMachine;
    // An empty script ends here on its first update.
    if (_currentActionIndex >= _scriptedActionCollection.Count()) {
        m.ChangeState<Idle>();
        return;
    }
    auto* action = _scriptedActionCollection[_currentActionIndex];
    // One failed action ends the whole script; the ones after it are not run.
    if (action->IsError()) {
        EnemyController* c = m.enemyController();
        Debug::LogError("Error {0} performing scripter action ({1}): {2}.", c ? c->gameObject().name() : std::string(),
                        _currentActionIndex, action->ToJson());
        m.ChangeState<Idle>();
        return;
    }
    // The first action was entered by OnEnter and the later ones are entered here. The Initialized
    // test keeps an action from being entered twice.
    if (!action->Initialized()) action->OnEnter(m);
    // Tested before OnStay, and at most one action ends per update: three that are done at once
    // take three updates, and the fourth goes to Idle.
    if (action->IsDone()) {
        action->Exit(m);
        ++_currentActionIndex;
    } else {
        action->OnStay(m, TimeManager::deltaTime());
    }
}

void ScriptedActions::OnExit(StateMachine& machine) {
    // A script cut short (a hit, a warp, a reset) still lets its running action undo what it set up.
    if (auto* action = _scriptedActionCollection[_currentActionIndex]; action && action->Initialized())
        action->Exit(*enemyStateMachine);
    // Marks the script as finished, so its actions are not run on from this point.
    _currentActionIndex = _scriptedActionCollection.Count();
}

void ScriptedActions::PrintActions() const {
    Debug::Log("Scripted actions:");
    for (int i = 0; i < _scriptedActionCollection.Count(); ++i)
        Debug::Log("{0}", Format("actionType: {0}", std::string(_scriptedActionCollection[i]->TypeName())));
}

// ---- Hurt and Dead ----

void Hurt::OnEnter(StateMachine& machine) {
    EnemyState::OnEnter(machine);
    // Cleared before the hit animation is triggered, so a finish left from an earlier hurt cannot
    // end this one.
    hurtFinished = false;
    enemyStateMachine->StopAgent();
    EnemyController* c = enemyStateMachine->enemyController();
    if (auto* a = Anim(enemyStateMachine)) {
        a->SetAnimatorHitTrigger(c ? c->LastHitDirection() : Vector3::zero());
        // The callback only sets a flag; the state change waits for Update and does not happen in
        // the middle of the event's call.
        _subscription = a->OnEnemyHurtFinished.Subscribe(enemyStateMachine, [this] { hurtFinished = true; });
    }
}

void Hurt::Update(StateMachine& machine) {
    if (!hurtFinished) return;
    EnemyController* c = enemyStateMachine->enemyController();
    // Health is read after the hurt animation, so a killing blow still shows its reaction first. A
    // missing controller counts as dead.
    if (!c || c->CurrentHealth() <= 0) enemyStateMachine->ChangeState<Dead>();
    else enemyStateMachine->ChangeState<Idle>();
}

void Hurt::OnExit(StateMachine& machine) {
    if (auto* a = Anim(enemyStateMachine)) a->OnEnemyHurtFinished.Unsubscribe(_subscription);
    _subscription = 0;
}

void Dead::OnEnter(StateMachine& machine) {
    EnemyState::OnEnter(machine);
    // The agent is stopped but stays enabled.
    enemyStateMachine->StopAgent();
    if (auto* a = Anim(enemyStateMachine)) a->SetAnimatorAlive(false);
}

}  // namespace EnemyStates

}  // namespace bw
