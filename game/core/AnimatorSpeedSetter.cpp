// The speed that turns the engine's frame step into the game's for an animator.
#include "game/core/AnimatorSpeedSetter.h"

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/core/TimeManager.h"

namespace bw {

float AnimatorSpeedSetter::SpeedFor(float gameStep, float engineStep) {
    if (gameStep == 0.0f || engineStep == 0.0f) return 1.0f;
    return gameStep / engineStep;
}

void AnimatorSpeedSetter::Start() { _animator = GetComponent<Animator>(); }

void AnimatorSpeedSetter::Update() {
    if (Animator* animator = _animator.get())
        animator->SetSpeed(SpeedFor(TimeManager::deltaTime(), Time::deltaTime()));
}

}  // namespace bw
