// Makes the animator on its object follow the game's own frame step (slow motion and the hitch cap included).
#include "game/core/AnimatorSpeedSetter.h"

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "game/core/TimeManager.h"

namespace bw {

float AnimatorSpeedSetter::SpeedFor(float deltaTime, float targetDeltaTime) {
    if (deltaTime == 0.0f || targetDeltaTime == 0.0f) return 1.0f;
    return deltaTime / targetDeltaTime;
}

void AnimatorSpeedSetter::Start() { _animator = GetComponent<Animator>(); }

void AnimatorSpeedSetter::Update() {
    if (Animator* animator = _animator.get())
        animator->SetSpeed(SpeedFor(TimeManager::deltaTime(), TimeManager::targetDeltaTime));
}

}  // namespace bw
