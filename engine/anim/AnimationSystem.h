// AnimationSystem: the Animate phase. Evaluates animators and legacy animations, delivers their events,
// runs the IK pass and the root-motion hook.
#pragma once

#include <vector>

#include "engine/anim/AnimatorInstance.h"
#include "engine/core/Engine.h"
#include "engine/core/Ref.h"

namespace bw {

class Animator;
class Animation;
class GameObject;
class Component;

class AnimationSystem final : public EngineSystem {
public:
    SystemOrder order() const override { return SystemOrder::Animation; }
    // The system, created and hooked into the running engine on first use.
    static AnimationSystem& Get();
    static AnimationSystem* Instance();
    static void Terminate();
    ~AnimationSystem() override;

    // Per enabled animator, in the order they were enabled: evaluate (states, transitions, pose),
    // fire its events, OnAnimatorIK(layer) for layers with an IK pass and the look-at, then
    // OnAnimatorMove on the components that have it, or else root motion onto the transform when
    // applyRootMotion is on. Then the legacy animations.
    void Animate(float dt) override;
    void Shutdown() override;

    // Calls the event's function on the components of `from`; when none of them has it, on the
    // nearest ancestor that does (a door whose handle carries the animator). False when nobody had it.
    static bool Dispatch(GameObject& from, const AnimationEvent& e);

    // ---- used by the components ----
    void Register(Animator* a);
    void Unregister(Animator* a);
    void Register(Animation* a);
    void Unregister(Animation* a);
    void EnsureAttached();
    int animatorCount() const { return int(_animators.size()); }

private:
    AnimationSystem();
    void Step(Animator& a, float dt);

    std::vector<Animator*> _animators;
    std::vector<Animation*> _animations;
    // Reused every frame so hooks may enable, disable or destroy animators while the list is walked.
    std::vector<Ref<Animator>> _frameAnimators;
    std::vector<Ref<Animation>> _frameAnimations;
    std::vector<FiredAnimationEvent> _events;
    std::vector<const AnimationEvent*> _fired;
    std::vector<Ref<Component>> _hooks;
    Engine* _engine = nullptr;
};

}  // namespace bw
