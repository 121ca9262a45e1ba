// Parameter easing, root motion along the navigation path, head look-at and the clips' events.
#include "game/ai/EnemyAnimatorController.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/math/Random.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "game/ai/EnemyController.h"
#include "game/ai/EnemyStandIns.h"
#include "game/core/TimeManager.h"
#include "game/presentation/SoundManager.h"
#include "game/vr/VRController.h"

namespace bw {

namespace {
const int kSpeed = Animator::StringToHash("speed");
const int kTurn = Animator::StringToHash("turn");
const int kAttackType = Animator::StringToHash("attackType");
const int kAttack = Animator::StringToHash("attack");
const int kHit = Animator::StringToHash("hit");
const int kHitDirection = Animator::StringToHash("hitDirection");
const int kAlive = Animator::StringToHash("alive");
const int kReach = Animator::StringToHash("reach");
const int kMovement = Animator::StringToHash("Movement");
constexpr const char* kTwitchLayer = "Twitch";
const int kTwitchState = Animator::StringToHash("Twitch");
constexpr float kPi = std::numbers::pi_v<float>;

// A value in [0, 1) fixed by the object and a salt: what makes one body differ from the next without a draw
// from the game's generator.
float ObjectUnit(uint32_t id, uint32_t salt) {
    uint32_t h = (id ^ salt) * 0x9E3779B1u;
    h ^= h >> 15;
    h *= 0x85EBCA77u;
    h ^= h >> 13;
    return float(h >> 8) / float(1u << 24);
}

float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}
}  // namespace

Animator* EnemyAnimatorController::animator() const { return _animator.get(); }

Animator* EnemyAnimatorController::Ready() const {
    Animator* a = _animator.get();
    // The body is enabled before its model: parameters set then would find the controller not yet installed.
    if (a && a->instance().controller() != a->runtimeAnimatorController().get()) a->SetController(a->runtimeAnimatorController());
    return a;
}
EnemyController* EnemyAnimatorController::enemyController() const { return _enemyController.get(); }

void EnemyAnimatorController::DescribeFields(FieldTable& t) {
    t.Editor("_animator", &EnemyAnimatorController::_animator);
    t.Editor("_enemyController", &EnemyAnimatorController::_enemyController);
    t.Method("SignalEnemyStep", &EnemyAnimatorController::SignalEnemyStep);
    t.Method("SignalEnemyAttackFinished", &EnemyAnimatorController::SignalEnemyAttackFinished);
    t.Method("SignalEnemyHurtFinished", &EnemyAnimatorController::SignalEnemyHurtFinished);
    t.Method("SignalEnemyAttackDangerRightOn", &EnemyAnimatorController::SignalEnemyAttackDangerRightOn);
    t.Method("SignalEnemyAttackDangerRightOff", &EnemyAnimatorController::SignalEnemyAttackDangerRightOff);
    t.Method("SignalEnemyAttackDangerLeftOn", &EnemyAnimatorController::SignalEnemyAttackDangerLeftOn);
    t.Method("SignalEnemyAttackDangerLeftOff", &EnemyAnimatorController::SignalEnemyAttackDangerLeftOff);
}

void EnemyAnimatorController::Start() {
    VarySkin();
    SetBodyScale(BodyScaleFor(uint32_t(gameObject().GetInstanceID())));
}

float EnemyAnimatorController::BodyScaleFor(uint32_t instanceId) {
    return minBodyScale + (maxBodyScale - minBodyScale) * ObjectUnit(instanceId, 0x3Cu);
}

// The model is scaled, not the body: the capsule and the agent keep the sizes the navigation mesh was baked
// for. The animator turns the clips' travel into world space through the model's transform, so a bigger
// body covers more ground a step and its planted feet stay planted.
void EnemyAnimatorController::SetBodyScale(float scale) {
    if (!_authoredScaleKnown) {
        _authoredScale = transform().localScale();
        _authoredScaleKnown = true;
    }
    _bodyScale = scale;
    transform().SetLocalScale(_authoredScale * scale);
}

// Bodies made from one prefab must not look cast from one mould: each gets its own shade of the skin, a
// little darker or paler, more grey or more sallow. Like the twitch phase it comes from the object, not the
// generator, so it moves no draw of the game's; the copy of the material is made once, here.
void EnemyAnimatorController::VarySkin() {
    auto* skin = gameObject().GetComponent<SkinnedMeshRenderer>();
    if (!skin || !skin->sharedMaterial()) return;
    const uint32_t id = uint32_t(gameObject().GetInstanceID());
    auto unit = [id](uint32_t salt) { return ObjectUnit(id, salt); };
    const float shade = 0.86f + 0.14f * unit(0x51u);
    const float sallow = (unit(0xA7u) - 0.5f) * 0.12f;
    Material* m = skin->material();
    const Color c = m->color();
    m->SetColor(Color(c.r * shade * (1 + sallow), c.g * shade, c.b * shade * (1 - sallow), c.a));
}

void EnemyAnimatorController::Update() {
    Animator* a = Ready();
    if (!a) return;
    const float dt = TimeManager::deltaTime();
    _speed = MoveTowards(a->GetFloat(kSpeed), _targetSpeedValue, maxSpeedValueChange * dt);
    a->SetFloat(kSpeed, _speed);
    _turn = MoveTowards(a->GetFloat(kTurn), _targetTurnValue, maxTurnValueChange * dt);
    a->SetFloat(kTurn, _turn);
    if (_twitchFade > 0) {
        // Gone within the death clip's first half second, long before the body comes to rest.
        const int layer = a->GetLayerIndex(kTwitchLayer);
        _twitchFade = std::max(0.0f, _twitchFade - dt / twitchFadeSeconds);
        if (layer > 0) a->SetLayerWeight(layer, _twitchFade);
    }
}

void EnemyAnimatorController::ResetAnimatorToDefault(bool instant) {
    Animator* a = Ready();
    if (instant) {
        _speed = 0;
        if (a) {
            a->SetFloat(kSpeed, 0);
            a->Play(kMovement);
            // A reset starts clean: no swing or hit reaction left queued from before.
            a->ResetTrigger(kHit);
            a->ResetTrigger(kAttack);
        }
    }
    _targetSpeedValue = 0;
    if (a) {
        a->SetBool(kReach, false);
        a->SetBool(kAlive, true);
        a->SetFloat(kHitDirection, 0);
        SetTwitching(*a, true);
    }
    OnEnemyAttackFinished.Clear();
}

void EnemyAnimatorController::SetAnimatorAttackTrigger(int attackTypeIndex) {
    if (attackTypeIndex < 0) attackTypeIndex = Random::Range(0, attackTypeCount);
    if (Animator* a = Ready()) {
        a->SetInteger(kAttackType, attackTypeIndex);
        a->SetTrigger(kAttack);
    }
}

float EnemyAnimatorController::WorldDirectionToRad(const Vector3& direction) {
    Vector3 f{direction.x, 0, direction.z};
    float m = f.magnitude();
    float x = m > 0 ? f.x / m : 0, z = m > 0 ? f.z / m : 0;
    if (x == 0) return z > 0 ? kPi / 2 : 3 * kPi / 2;
    float r = std::atan(std::fabs(z / x));
    if (x > 0 && z >= 0) return r;
    if (x < 0 && z >= 0) return kPi - r;
    if (x < 0 && z < 0) return kPi + r;
    return 2 * kPi - r;
}

float EnemyAnimatorController::HitDirectionValue(const Vector3& worldDirection, const Vector3& right) {
    if (worldDirection == Vector3::zero()) return 0.25f;
    float h = (WorldDirectionToRad(-worldDirection) - WorldDirectionToRad(right)) / (2 * kPi);
    if (h < 0) h += 1;
    else if (h > 1) h -= 1;
    return h;
}

void EnemyAnimatorController::SetAnimatorHitTrigger(const Vector3& worldDirection) {
    EnemyController* c = _enemyController.get();
    Vector3 right = c ? c->GetTransform().right() : transform().right();
    if (Animator* a = Ready()) {
        a->SetFloat(kHitDirection, HitDirectionValue(worldDirection, right));
        a->SetTrigger(kHit);
    }
}

void EnemyAnimatorController::SetAnimatorAlive(bool alive) {
    if (Animator* a = Ready()) {
        a->SetBool(kAlive, alive);
        if (alive) a->SetFloat(kHitDirection, 0);
        SetTwitching(*a, alive);
    }
}

void EnemyAnimatorController::SetTwitching(Animator& a, bool on) {
    // The twitch layer plays over every other state, the death clip's still end included: a corpse whose
    // head and hands keep jerking reads as a zombie about to rise. The layer fades with the fall.
    const int layer = a.GetLayerIndex(kTwitchLayer);
    if (layer <= 0) return;
    const auto& controller = a.runtimeAnimatorController();
    const float authored = controller && size_t(layer) < controller->layers.size()
                               ? controller->layers[size_t(layer)].defaultWeight
                               : 1.0f;
    _twitchFade = on ? 0.0f : a.GetLayerWeight(layer);
    if (!on) return;
    a.SetLayerWeight(layer, authored);
    // Each body twitches at its own point of the clip, so a crowd does not jerk in step. The phase comes from
    // the object, not the generator, and so moves no draw of the game's.
    const float phase = std::fmod(float(uint32_t(gameObject().GetInstanceID())) * 0.6180339887f, 1.0f);
    a.Play(kTwitchState, layer, phase);
}

void EnemyAnimatorController::SetAnimatorReach(bool reach) {
    if (Animator* a = Ready()) a->SetBool(kReach, reach);
}

void EnemyAnimatorController::SignalEnemyStep() {
    EnemyController* c = _enemyController.get();
    if (c && c->Alive()) EnemySound::SpawnEffect(SoundManager::SFX::ZombieStep, &c->GetTransform());
}

void EnemyAnimatorController::SignalEnemyHurtFinished() {
    if (Animator* a = Ready()) a->SetFloat(kHitDirection, 0);
    OnEnemyHurtFinished.Raise();
}

void EnemyAnimatorController::OnAnimatorMove() {
    Animator* a = Ready();
    if (!a) return;
    ApplyRootMotion(a->deltaPosition(), a->deltaRotation(), TimeManager::deltaTime());
}

void EnemyAnimatorController::ApplyRootMotion(const Vector3& deltaPosition, const Quaternion& deltaRotation, float dt) {
    EnemyController* c = _enemyController.get();
    Animator* a = Ready();
    if (!c) return;
    Transform& body = c->GetTransform();
    NavMeshAgent* agent = c->NavigationAgent();
    const EnemyStateMachine& m = c->GetEnemyStateMachine();
    const bool scripted = m.IsInState<EnemyStates::ScriptedActions>();
    const float s = a ? a->GetFloat(kSpeed) : _speed;
    if (s > 0) {
        const float v = dt > 0 ? deltaPosition.magnitude() / dt : 0.0f;
        if (v > minSpeedToPerciveInMove) {
            Vector3 point;
            bool steer = false;
            if (m.IsInState<EnemyStates::WalkToTarget>() || m.IsInState<EnemyStates::WalkToPoint>()) {
                steer = c->GetNextNavAgentTarget(point);
            } else if (scripted) {
                point = m.ScriptedActionTargetPoint();
                steer = true;
            }
            if (steer) {
                Vector3 d = point - body.position();
                d.y = 0;
                if (d.sqrMagnitude() > 1e-8f) {
                    Quaternion want = Quaternion::LookRotation(d.normalized());
                    body.SetRotation(Quaternion::RotateTowards(body.rotation(), want, maxDeltaRotation * dt));
                }
            }
        }
        Transform* mesh = c->EnemyMeshTransform();
        Vector3 f = mesh ? mesh->forward() : body.forward();
        if (scripted) body.SetPosition(body.position() + f * (v * dt));
        else if (agent && agent->isActiveAndEnabled()) agent->SetVelocity(f * v);
        if (v > minSpeedToPerciveInMove) return;
    } else if (agent && agent->isActiveAndEnabled()) {
        agent->SetVelocity(Vector3::zero());
    }
    body.SetRotation(body.rotation() * deltaRotation);
}

void EnemyAnimatorController::OnAnimatorIK(int layerIndex) {
    Animator* a = Ready();
    if (!a) return;
    EnemyController* c = _enemyController.get();
    VRController* rig = VRController::Instance();
    if (!rig || (c && !c->Alive())) {
        a->SetLookAtWeight(0);
        return;
    }
    Vector3 rigPos = rig->transform().position();
    Vector3 d = rigPos - transform().position();
    d.y = 0;
    Quaternion look = d.sqrMagnitude() > 1e-8f ? Quaternion::LookRotation(d.normalized()) : transform().rotation();
    float angle = Quaternion::Angle(transform().rotation(), look);
    float weight = 1.0f - std::clamp(angle / 90.0f - 0.1f, 0.0f, 1.0f);
    a->SetLookAtWeight(weight, a->GetBool(kReach) ? 0.1f : 0.5f, 2.5f);
    a->SetLookAtPosition(rigPos + Vector3(0, 0.5f, 0));
}

}  // namespace bw
