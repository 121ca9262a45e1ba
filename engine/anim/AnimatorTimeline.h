// AnimatorTimeline: sets animator parameters or plays states at fixed times (test scenes, simple props).
#pragma once

#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace bw {

struct AnimatorCue {
    float time = 0;          // seconds after the timeline starts (or restarts)
    std::string action;      // "float", "int", "bool", "trigger" or "play"
    std::string name;        // parameter or state
    float value = 0;         // for float, int (rounded) and bool (non-zero), or play's normalised time
    static void DescribeFields(FieldTable& t);
};

class AnimatorTimeline : public Behaviour {
    BW_COMPONENT(AnimatorTimeline, Behaviour)
public:
    float elapsed() const { return _elapsed; }
    static void DescribeFields(FieldTable& t);

protected:
    void Start() override;
    void Update() override;

private:
    void Apply(const AnimatorCue& cue);

    Ref<Animator> _animator;         // left empty: the object's own animator, else the first below it
    std::vector<AnimatorCue> _cues;
    float _loopAfter = 0;            // restart after this many seconds; 0 plays once
    float _elapsed = 0;
};

}  // namespace bw
