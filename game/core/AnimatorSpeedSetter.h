// Makes the animator on its object follow the game's own frame step (slow motion and the hitch cap included).
// The animator already advances by the engine's scaled frame step, slow motion included; the speed makes up
// only the difference between that and the game's step, so slow motion slows an animation once.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace bw {

class Animator;

class AnimatorSpeedSetter : public Behaviour {
    BW_COMPONENT(AnimatorSpeedSetter, Behaviour)
public:
    // gameStep / engineStep (the game's frame step over the one the animator advances by), or 1 when either
    // is 0.
    static float SpeedFor(float gameStep, float engineStep);

protected:
    void Start() override;
    void Update() override;

private:
    Ref<Animator> _animator;
};

}  // namespace bw
