// AnimatorTimeline: cues fire once each as the clock passes them, in list order for equal times.
#include "engine/anim/AnimatorTimeline.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace bw {

// Plays a list of timed cues against an animator. Start picks the animator, rewinds the clock and
// applies the cues at or before time 0. Each Update then moves the clock on and hands Apply the
// cues whose times it has just passed, where the action string selects the animator call. With a
// positive _loopAfter the clock wraps and the next round begins in the same step.
void AnimatorCue::DescribeFields(FieldTable& t) {
    t.Public("time", &AnimatorCue::time);
    t.Public("action", &AnimatorCue::action);
    t.Public("name", &AnimatorCue::name);
    t.Public("value", &AnimatorCue::value);
}

void AnimatorTimeline::DescribeFields(FieldTable& t) {
    t.Editor("_animator", &AnimatorTimeline::_animator);
    t.Editor("_cues", &AnimatorTimeline::_cues);
    t.Editor("_loopAfter", &AnimatorTimeline::_loopAfter);
}

void AnimatorTimeline::Start() {
    if (!_animator) _animator = GetComponent<Animator>();
    if (!_animator) _animator = GetComponentInChildren<Animator>();
    if (!_animator) Debug::LogError("AnimatorTimeline on '{0}': no animator to drive", gameObject().path());
    _elapsed = 0;
    // Cues at time 0 take effect before the first animation step.
    for (const AnimatorCue& c : _cues)
        if (c.time <= 0) Apply(c);
}

// Without an animator the cue is dropped silently, since Start has already logged the problem.
void AnimatorTimeline::Apply(const AnimatorCue& c) {
    Animator* a = _animator.get();
    if (!a) return;
    if (c.action == "float") a->SetFloat(c.name, c.value);
    else if (c.action == "int") a->SetInteger(c.name, int(std::lround(c.value)));
    else if (c.action == "bool") a->SetBool(c.name, c.value != 0);
    else if (c.action == "trigger") a->SetTrigger(c.name);
    else if (c.action == "play") a->Play(c.name, -1, c.value);
    else Debug::LogError("AnimatorTimeline on '{0}': unknown action '{1}'", gameObject().path(), c.action);
}

void AnimatorTimeline::Update() {
    float dt = Time::deltaTime();
    if (dt <= 0) return;
    float prev = _elapsed;
    _elapsed += dt;
    // The window excludes prev and includes _elapsed, so a cue on a frame boundary fires once and
    // cues at 0 don't repeat after Start.
    for (const AnimatorCue& c : _cues)
        if (c.time > prev && c.time <= _elapsed) Apply(c);
    if (_loopAfter > 0 && _elapsed >= _loopAfter) {
        // Subtracting keeps the overshoot: with _loopAfter 2, a step from 1.75 to 2.25 leaves
        // 0.25, and cues from 0 to 0.25 fire now.
        _elapsed -= _loopAfter;
        for (const AnimatorCue& c : _cues)
            if (c.time <= _elapsed) Apply(c);  // includes the cues at 0 of the new round
    }
}

}  // namespace bw
