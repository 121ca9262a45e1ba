// The zombie's animated model: eases "speed" and "turn" toward what the states ask, turns root motion into
// motion along the navigation path, points the head at the player, and relays the clips' events.
#pragma once

#include <cstdint>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Reflection.h"
#include "engine/math/Vector3.h"
#include "game/ai/EnemyEvents.h"

namespace bw {

class Animator;
class EnemyController;

class EnemyAnimatorController : public Behaviour {
    BW_COMPONENT(EnemyAnimatorController, Behaviour)
public:
    static constexpr const char* animationParam_speed = "speed";
    static constexpr const char* animationParam_turn = "turn";
    static constexpr const char* animationParam_attackType = "attackType";
    static constexpr int attackTypeCount = 3;
    static constexpr const char* animationParam_attack = "attack";
    static constexpr const char* animationParam_hit = "hit";
    static constexpr const char* animationParam_hitDirection = "hitDirection";
    static constexpr const char* animationParam_alive = "alive";
    static constexpr const char* animationParam_reach = "reach";
    static constexpr const char* defaultStateName = "Movement";
    static constexpr float maxSpeedValueChange = 4.0f;
    static constexpr float maxTurnValueChange = 5.0f;
    static constexpr float maxDeltaRotation = 180.0f;
    static constexpr float minSpeedToPerciveInMove = 1.0f;
    // How long the living twitch takes to fade out of a falling body.
    static constexpr float twitchFadeSeconds = 0.5f;
    // Bodies are built a little smaller or bigger than the authored figure, each by its own factor.
    static constexpr float minBodyScale = 0.95f;
    static constexpr float maxBodyScale = 1.08f;

    EnemyEvent<> OnEnemyAttackFinished;
    EnemyEvent<> OnEnemyHurtFinished;
    EnemyEvent<bool> OnEnemyAttackDangerRightChanged;
    EnemyEvent<bool> OnEnemyAttackDangerLeftChanged;

    void Start() override;

    Animator* animator() const;
    EnemyController* enemyController() const;
    float Speed() const { return _speed; }
    float Turn() const { return _turn; }
    float targetSpeed() const { return _targetSpeedValue; }
    float targetTurn() const { return _targetTurnValue; }
    // The factor a body with this instance id is built at, in [minBodyScale, maxBodyScale).
    static float BodyScaleFor(uint32_t instanceId);
    // Scales the model (this object) by `scale` times its authored size; Start applies BodyScaleFor.
    void SetBodyScale(float scale);
    float bodyScale() const { return _bodyScale; }

    void ResetAnimatorToDefault(bool instant);
    void SetAnimatorSpeed(float value) { _targetSpeedValue = value; }
    void SetAnimatorTurn(float value) { _targetTurnValue = value; }
    void SetAnimatorAttackTrigger(int attackTypeIndex);
    void SetAnimatorHitTrigger(const Vector3& worldDirection);
    void SetAnimatorAlive(bool alive);
    void SetAnimatorReach(bool reach);
    // Angle of the ground-plane direction from +x toward +z, in [0, 2pi); the zero vector gives 3pi/2.
    static float WorldDirectionToRad(const Vector3& direction);
    // The "hitDirection" value for a hit from this world direction seen by a body whose right is `right`.
    static float HitDirectionValue(const Vector3& worldDirection, const Vector3& right);

    // Animation events.
    void SignalEnemyStep();
    void SignalEnemyAttackFinished() { OnEnemyAttackFinished.Raise(); }
    void SignalEnemyHurtFinished();
    void SignalEnemyAttackDangerRightOn() { OnEnemyAttackDangerRightChanged.Raise(true); }
    void SignalEnemyAttackDangerRightOff() { OnEnemyAttackDangerRightChanged.Raise(false); }
    void SignalEnemyAttackDangerLeftOn() { OnEnemyAttackDangerLeftChanged.Raise(true); }
    void SignalEnemyAttackDangerLeftOff() { OnEnemyAttackDangerLeftChanged.Raise(false); }

    // The root-motion step with an explicit animation travel (OnAnimatorMove passes the animator's).
    void ApplyRootMotion(const Vector3& deltaPosition, const Quaternion& deltaRotation, float dt);

    static void DescribeFields(FieldTable& t);

protected:
    void Update() override;
    void OnAnimatorMove() override;
    void OnAnimatorIK(int layerIndex) override;

private:
    Animator* Ready() const;
    void VarySkin();
    void SetTwitching(Animator& a, bool on);
    Ref<Animator> _animator;
    Ref<EnemyController> _enemyController;
    float _targetSpeedValue = 0.0f;
    float _targetTurnValue = 0.0f;
    float _speed = 0.0f;
    float _turn = 0.0f;
    float _twitchFade = 0.0f;
    float _bodyScale = 1.0f;
    Vector3 _authoredScale = Vector3::one();
    bool _authoredScaleKnown = false;  // the twitch layer's weight while it fades out of a dying body
};

}  // namespace bw
