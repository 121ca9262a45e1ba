// AnimationSystem: the per-frame order of evaluation, events, IK and root motion.
#include "engine/anim/AnimationSystem.h"

#include <algorithm>
#include <memory>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/base/Log.h"
#include "engine/core/GameObject.h"

namespace bw {

namespace {
// Runs the animation phase of a frame through one lazily built system that attaches itself to the
// running engine. Enabled components register raw pointers with it; Animate copies those into
// Refs, then steps the animators and after them the legacy animations. For an animator, Step
// evaluates and writes the pose first, then delivers events, runs the IK hooks and look-at, and
// ends with root motion. Handlers may destroy, disable or re-target the animator along the way, so
// Step checks it again after calling out.
std::unique_ptr<AnimationSystem>& Slot() {
    static std::unique_ptr<AnimationSystem> s;
    return s;
}

Variant ArgOf(const AnimationEvent& e) {
    switch (e.argType) {
        case EventArg::Int: return Variant(e.intArg);
        case EventArg::Float: return Variant(e.floatArg);
        case EventArg::String: return Variant(e.stringArg);
        case EventArg::None: break;
    }
    return {};
}

// Live, not on its way out, and its type has the hook.
bool WantsHook(Component* c, bool move) {
    if (!c || c->destroyRequested() || !c->enabledForHooks()) return false;
    const TypeInfo& t = c->GetTypeInfo();
    return move ? t.hasAnimatorMove : t.hasAnimatorIK;
}
}  // namespace

AnimationSystem::AnimationSystem() {
    _animators.reserve(128);
    _frameAnimators.reserve(128);
    _events.reserve(32);
    _fired.reserve(16);
    _hooks.reserve(8);
}

AnimationSystem::~AnimationSystem() {
    if (_engine && Engine::Instance() == _engine) _engine->RemoveSystem(this);
    // Components can outlive the system; with the flag cleared, a later Animator::OnDisable does
    // not try to unregister.
    for (Animator* a : _animators) a->_registered = false;
    for (Animation* a : _animations) a->_registered = false;
}

AnimationSystem& AnimationSystem::Get() {
    if (!Slot()) Slot().reset(new AnimationSystem());
    Slot()->EnsureAttached();
    return *Slot();
}

AnimationSystem* AnimationSystem::Instance() { return Slot().get(); }

void AnimationSystem::Terminate() { Slot().reset(); }

void AnimationSystem::EnsureAttached() {
    Engine* e = Engine::Instance();
    if (e && e != _engine) {
        e->AddSystem(this);
        _engine = e;
    }
}

void AnimationSystem::Shutdown() { _engine = nullptr; }

void AnimationSystem::Register(Animator* a) {
    // A repeated registration is ignored, since a second entry would step the animator twice a
    // frame. The list order is the evaluation order.
    if (std::find(_animators.begin(), _animators.end(), a) == _animators.end()) _animators.push_back(a);
}
void AnimationSystem::Unregister(Animator* a) {
    auto it = std::find(_animators.begin(), _animators.end(), a);
    if (it != _animators.end()) _animators.erase(it);
}
void AnimationSystem::Register(Animation* a) {
    if (std::find(_animations.begin(), _animations.end(), a) == _animations.end()) _animations.push_back(a);
}
void AnimationSystem::Unregister(Animation* a) {
    auto it = std::find(_animations.begin(), _animations.end(), a);
    if (it != _animations.end()) _animations.erase(it);
}

bool AnimationSystem::Dispatch(GameObject& from, const AnimationEvent& e) {
    Variant arg = ArgOf(e);
    // Starts at the object itself and climbs; the first object whose SendMessage succeeds ends the
    // walk, so ancestors above it are not called.
    for (Transform* t = &from.transform(); t; t = t->parent())
        if (t->gameObject().SendMessage(e.functionName, arg)) return true;
    return false;
}

void AnimationSystem::Animate(float dt) {
    // Handlers may register or unregister during the walk, which would upset iteration over the
    // live list. An animator enabled meanwhile waits for the next frame, and a destroyed one shows
    // up as a null Ref.
    _frameAnimators.assign(_animators.begin(), _animators.end());
    for (const Ref<Animator>& ref : _frameAnimators) {
        Animator* a = ref.get();
        if (!a || a->destroyRequested() || !a->isActiveAndEnabled()) continue;
        Step(*a, dt);
    }

    _frameAnimations.assign(_animations.begin(), _animations.end());
    std::vector<const AnimationEvent*>& fired = _fired;
    for (const Ref<Animation>& ref : _frameAnimations) {
        Animation* a = ref.get();
        if (!a || a->destroyRequested() || !a->isActiveAndEnabled()) continue;
        fired.clear();
        // The collected events are raw pointers, so the clip that is current before the step is
        // held here in case a handler drops it.
        std::shared_ptr<AnimationClip> keep =
            a->_current >= 0 && size_t(a->_current) < a->_clips.size() ? a->_clips[size_t(a->_current)] : nullptr;
        a->Step(dt, fired);
        for (const AnimationEvent* e : fired) {
            if (!ref) break;
            if (!Dispatch(a->gameObject(), *e))
                Debug::LogWarning("Animation on '{0}': nothing handles event '{1}' of clip '{2}'",
                                  a->gameObject().path(), e->functionName, keep ? keep->name : std::string());
        }
    }
}

void AnimationSystem::Step(Animator& a, float dt) {
    if (!a._controller || a._stopped) return;
    a.EnsureBound();
    // Turns null if a callback destroys the animator; test it before touching a again.
    Ref<Animator> self = &a;
    GameObject& go = a.gameObject();

    bool moveHook = false;
    for (Component* c : go.components()) moveHook |= WantsHook(c, true);
    // Must be set before Update, which produces the motion. It is wanted when either the transform
    // or an OnAnimatorMove hook will consume it.
    a._instance.extractRootMotion = a._applyRootMotion || moveHook;

    float step = dt * a._speed;
    a._instance.Update(std::isfinite(step) ? step : 0.0f);
    a.ApplyPose();
    a.ComputeRootMotion();

    // Events, in the order the clips passed them. The controller stays alive while handlers run,
    // even if one swaps it, since the events point into its clips.
    if (!a._instance.events().empty()) {
        std::shared_ptr<const AnimatorController> keep = a._instance.controllerPtr();
        // Copied because a handler can call Play or CrossFade on this animator while the loop
        // runs.
        _events.assign(a._instance.events().begin(), a._instance.events().end());
        for (const FiredAnimationEvent& e : _events) {
            if (!self || !go.activeInHierarchy()) return;
            if (!Dispatch(go, *e.event))
                a.ReportOnce(a._reported, AnimatorHash(e.event->functionName) ^ 0x7e7e7e7e,
                             a.Describe() + ": nothing on the object or its parents handles event '" +
                                 e.event->functionName + "' of clip '" + e.clip->name + "'",
                             LogLevel::Warning);
        }
        // The loop's test comes before a dispatch, so what the last handler did is caught here.
        if (!self || !a.isActiveAndEnabled()) return;
    }

    // IK pass: the owners set look-at goals, then the bones turn toward them.
    _hooks.clear();
    for (Component* c : go.components())
        if (WantsHook(c, false)) _hooks.emplace_back(c);
    if (std::shared_ptr<AnimatorController> ctl = a._controller; !_hooks.empty() && ctl) {
        // Goals set in the pass hold for this frame only: an owner that stops setting them lets go.
        a._lookWeight = 0;
        // With a hook present the weight is zero from here, so if no layer has ikPass the look-at
        // stays off this frame.
        for (int l = 0; l < int(ctl->layers.size()); ++l) {
            if (!ctl->layers[size_t(l)].ikPass) continue;
            for (const Ref<Component>& h : _hooks)
                if (Component* c = h.get(); c && !c->destroyRequested()) c->OnAnimatorIK(l);
            if (!self) return;
        }
        if (a.destroyRequested() || !a.isActiveAndEnabled()) return;
    }
    a.ApplyLookAt();

    // Root motion: the owner moves the body when it has the hook; otherwise the animator may.
    if (moveHook) {
        // Gathered afresh, since event and IK handlers may have added or removed components.
        // moveHook keeps its earlier value, so the animator does not move the body itself even if
        // the hook has gone.
        _hooks.clear();
        for (Component* c : go.components())
            if (WantsHook(c, true)) _hooks.emplace_back(c);
        for (const Ref<Component>& h : _hooks)
            if (Component* c = h.get(); c && !c->destroyRequested()) c->OnAnimatorMove();
    } else if (a._applyRootMotion) {
        Transform& t = a.transform();
        if (a._deltaPosition.sqrMagnitude() > 0) t.SetPosition(t.position() + a._deltaPosition);
        if (!Quaternion::ExactlyEquals(a._deltaRotation, Quaternion::identity()))
            t.SetRotation(t.rotation() * a._deltaRotation);
    }
}

}  // namespace bw
