// Footsteps: the body's step sound, once per step length walked, never while movement is blocked.
#pragma once
#include "engine/audio/AudioSource.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace bw {

class Footsteps : public Behaviour {
    BW_COMPONENT(Footsteps, Behaviour)
public:
    static void DescribeFields(FieldTable& t) {
        t.Editor("_source", &Footsteps::_source);
        t.Editor("_stepLength", &Footsteps::_stepLength);
    }

protected:
    void Start() override;
    // After the body moved this frame.
    void LateUpdate() override;

private:
    Ref<AudioSource> _source;
    float _stepLength = 0.7f;
    float _walked = 0;
    Vector3 _last;
};

}  // namespace bw
