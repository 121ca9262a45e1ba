// Makes the animator on its object follow the game's own frame step (slow motion and the hitch cap included).
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace bw {

class Animator;

class AnimatorSpeedSetter : public Behaviour {
    BW_COMPONENT(AnimatorSpeedSetter, Behaviour)
public:
    // deltaTime / targetDeltaTime, or 1 when either is 0.
    static float SpeedFor(float deltaTime, float targetDeltaTime);

protected:
    void Start() override;
    void Update() override;

private:
    Ref<Animator> _animator;
};

}  // namespace bw
