// AnimatorInstance: one running copy of a controller over a bone array (parameters, states, fades, pose).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorController.h"

namespace bw {

struct AnimatorStateInfo {
    int nameHash = 0;
    int fullPathHash = 0;
    const std::string* name = nullptr;
    float normalizedTime = 0;  // keeps growing past 1 (loops count whole cycles, clamped clips hold)
    float length = 0;          // seconds, for the state's current blend
    float speed = 1;
    bool loop = false;

    bool IsName(std::string_view n) const {
        int h = AnimatorHash(n);
        return h == nameHash || h == fullPathHash;
    }
    std::string_view shortName() const { return name ? std::string_view(*name) : std::string_view(); }
};

struct FiredAnimationEvent {
    const AnimationEvent* event = nullptr;
    const AnimationClip* clip = nullptr;
    int layer = 0;
};

class AnimatorInstance {
public:
    AnimatorInstance();

    // Resets parameters to their defaults and every layer to its default state.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    const AnimatorController* controller() const { return _controller.get(); }
    const std::shared_ptr<const AnimatorController>& controllerPtr() const { return _controller; }

    // Bone paths are relative to the animator's object ("Armature/Hips"); bindPose holds their local
    // poses at rest and is what bones no clip drives keep.
    void Bind(std::vector<std::string> bonePaths, std::vector<BonePose> bindPose);
    int boneCount() const { return int(_bonePaths.size()); }
    const std::vector<std::string>& bonePaths() const { return _bonePaths; }
    int FindBone(std::string_view path) const;

    // Parameters. Setters and getters answer false for an unknown name or a parameter of another type.
    int ParameterIndex(int hash) const;
    bool SetFloat(int hash, float value);
    bool SetInteger(int hash, int value);
    bool SetBool(int hash, bool value);
    bool SetTrigger(int hash);
    bool ResetTrigger(int hash);
    bool GetFloat(int hash, float& out) const;
    bool GetInteger(int hash, int& out) const;
    bool GetBool(int hash, bool& out) const;  // triggers read as bools too

    // Jumps to a state with no fade; the pose is evaluated at once, no events fire for the jump.
    // layer -1 picks the first layer that has the state. False when the state or layer is unknown.
    bool Play(int stateHash, int layer = -1, float normalizedTime = 0);
    // Fades from whatever the layer shows now into the state over durationSeconds.
    bool CrossFade(int stateHash, float durationSeconds, int layer = -1, float normalizedTime = 0);

    // Advances by dt seconds of animator time (already scaled by the animator's speed): state
    // times, transitions, events and root motion, then the pose. A dt of 0 changes nothing but
    // the pose (so parameter and Play changes still show) and fires no event.
    void Update(float dt);
    void EvaluatePose();

    const std::vector<BonePose>& pose() const { return _pose; }
    std::vector<BonePose>& mutablePose() { return _pose; }
    // Of the last Update; zero after a step of 0.
    const RootMotion& rootMotion() const { return _rootMotion; }
    const std::vector<FiredAnimationEvent>& events() const { return _events; }

    // Strip the root bone's horizontal travel and yaw from the pose; the motion is left to the owner.
    bool extractRootMotion = false;

    int layerCount() const { return int(_layers.size()); }
    void SetLayerWeight(int layer, float weight);
    float GetLayerWeight(int layer) const;
    AnimatorStateInfo CurrentStateInfo(int layer) const;
    AnimatorStateInfo NextStateInfo(int layer) const;  // empty (nameHash 0) outside a transition
    bool IsInTransition(int layer) const;

private:
    struct Playback {
        int state = -1;
        float time = 0;  // normalised
        float prev = 0;
        bool fresh = true;  // no non-zero step yet: a mark at the start time still counts
    };
    struct LayerRun {
        Playback cur, next;
        bool fading = false;
        bool fromFrozen = false;  // the fade starts from a held pose (a transition was interrupted)
        float fadeTime = 0, fadeDuration = 0;
        float weight = 1;
        std::vector<uint8_t> mask;        // per bone
        std::vector<BonePose> out;        // the layer's last result
        std::vector<BonePose> frozen;     // held pose while fading out of an interrupted transition
    };
    struct Value {
        float f = 0;
        int i = 0;
        bool b = false;
    };
    struct Accum {
        Vector3 position;
        Quaternion rotation;  // weighted sum, normalised at the end
        Vector3 scale;
        float weight = 0;
    };

    const AnimatorState& State(int layer, int state) const;
    int Weights(const AnimatorState& s, float* w) const;  // returns the child count
    float StateLength(const AnimatorState& s) const;
    float StateSpeed(const AnimatorState& s) const;
    bool StateLoops(const AnimatorState& s) const;
    float ClipLength(int clip) const;
    AnimatorStateInfo Info(int layer, const Playback& p) const;

    void Advance(Playback& p, const AnimatorState& s, float dt);
    void CollectEvents(const Playback& p, const AnimatorState& s, int layer);
    void AddRootMotion(const Playback& p, const AnimatorState& s, float weight);
    bool ConditionsHold(const AnimatorTransition& t) const;
    static bool ExitTimeReached(const AnimatorTransition& t, const Playback& p);
    void Consume(const AnimatorTransition& t);
    void Begin(int layer, int destination, float duration, float offset);
    void CheckTransitions(int layer);

    void AccumulateClip(int clip, float time, float weight, const std::vector<BonePose>& base,
                        const std::vector<uint8_t>& mask);
    void AccumulateState(const Playback& p, const AnimatorState& s, float weight,
                         const std::vector<BonePose>& base, const std::vector<uint8_t>& mask);
    void RebuildBindings();
    void ResetLayers();

    std::shared_ptr<const AnimatorController> _controller;
    std::vector<std::string> _bonePaths;
    std::vector<BonePose> _bind;
    std::vector<BonePose> _pose;
    std::vector<Accum> _acc;
    std::vector<std::vector<int16_t>> _trackBone;  // per controller clip: bone index of each track
    std::vector<Value> _values;
    std::vector<LayerRun> _layers;
    std::vector<FiredAnimationEvent> _events;
    RootMotion _rootMotion;
};

}  // namespace bw
