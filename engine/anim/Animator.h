// Animator: plays a controller asset on the object's child bones; parameters, states, root motion, look-at.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorInstance.h"
#include "engine/base/Log.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"

namespace bw {

class AnimationSystem;

class Animator : public Behaviour {
    BW_COMPONENT(Animator, Behaviour)
public:
    static int StringToHash(std::string_view name) { return AnimatorHash(name); }

    // Swapping the controller restarts every layer in its default state with default parameters.
    const std::shared_ptr<AnimatorController>& runtimeAnimatorController() const { return _controller; }
    void SetController(std::shared_ptr<AnimatorController> controller);

    // Unknown names and wrong kinds are logged once per name and otherwise ignored.
    void SetFloat(std::string_view name, float value) { SetFloat(StringToHash(name), value, name); }
    void SetFloat(int id, float value) { SetFloat(id, value, {}); }
    void SetInteger(std::string_view name, int value) { SetInteger(StringToHash(name), value, name); }
    void SetInteger(int id, int value) { SetInteger(id, value, {}); }
    void SetBool(std::string_view name, bool value) { SetBool(StringToHash(name), value, name); }
    void SetBool(int id, bool value) { SetBool(id, value, {}); }
    void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name), name); }
    void SetTrigger(int id) { SetTrigger(id, std::string_view{}); }
    void ResetTrigger(std::string_view name) { ResetTrigger(StringToHash(name), name); }
    void ResetTrigger(int id) { ResetTrigger(id, std::string_view{}); }
    float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name), name); }
    float GetFloat(int id) const { return GetFloat(id, {}); }
    int GetInteger(std::string_view name) const { return GetInteger(StringToHash(name), name); }
    int GetInteger(int id) const { return GetInteger(id, {}); }
    bool GetBool(std::string_view name) const { return GetBool(StringToHash(name), name); }
    bool GetBool(int id) const { return GetBool(id, {}); }

    // Jumps to the state now, without a fade, and poses the bones in the same call. layer -1: the
    // first layer with that state. Playing resumes evaluation after StopPlayback.
    void Play(std::string_view state, int layer = -1, float normalizedTime = 0) {
        Play(StringToHash(state), layer, normalizedTime, state);
    }
    void Play(int stateHash, int layer = -1, float normalizedTime = 0) { Play(stateHash, layer, normalizedTime, {}); }
    void CrossFade(std::string_view state, float durationSeconds, int layer = -1, float normalizedTime = 0) {
        CrossFade(StringToHash(state), durationSeconds, layer, normalizedTime, state);
    }
    void CrossFade(int stateHash, float durationSeconds, int layer = -1, float normalizedTime = 0) {
        CrossFade(stateHash, durationSeconds, layer, normalizedTime, {});
    }
    // Holds the current pose: no evaluation, events or root motion until the next Play or CrossFade.
    void StopPlayback() { _stopped = true; }
    bool playbackStopped() const { return _stopped; }

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const { return _instance.CurrentStateInfo(layer); }
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const { return _instance.NextStateInfo(layer); }
    bool IsInTransition(int layer) const { return _instance.IsInTransition(layer); }

    int layerCount() const { return _instance.layerCount(); }
    int GetLayerIndex(std::string_view name) const;
    void SetLayerWeight(int layer, float weight) { _instance.SetLayerWeight(layer, weight); }
    float GetLayerWeight(int layer) const { return _instance.GetLayerWeight(layer); }

    // Playback speed multiplier (the game's slow motion follows its own clock through this).
    float speed() const { return _speed; }
    void SetSpeed(float s) { _speed = s; }

    bool applyRootMotion() const { return _applyRootMotion; }
    void SetApplyRootMotion(bool on) { _applyRootMotion = on; }
    // The last frame's root motion in world space, and the pose the body would take with it.
    const Vector3& deltaPosition() const { return _deltaPosition; }
    const Quaternion& deltaRotation() const { return _deltaRotation; }
    Vector3 rootPosition() const;
    Quaternion rootRotation() const;

    // Look-at for the IK pass: weights are clamped to [0, 1]; body turns spine and chest, head turns
    // neck and head; clampWeight 0 lets the head turn all the way, 1 not at all. Set from OnAnimatorIK
    // they last for that frame's pass; set elsewhere (no IK hook on the object) they hold until changed.
    void SetLookAtWeight(float weight, float bodyWeight = 0, float headWeight = 1, float eyesWeight = 0,
                         float clampWeight = 0.5f);
    void SetLookAtPosition(const Vector3& worldPosition) { _lookAtPosition = worldPosition; }

    // Re-reads the bones under the object (after adding or renaming children); the rest pose is kept.
    void Rebind();
    int boneCount() const { return _instance.boneCount(); }
    Transform* bone(int i) const { return i >= 0 && size_t(i) < _bones.size() ? _bones[size_t(i)].get() : nullptr; }
    const AnimatorInstance& instance() const { return _instance; }

    static void DescribeFields(FieldTable& t);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class AnimationSystem;

    void SetFloat(int id, float v, std::string_view name);
    void SetInteger(int id, int v, std::string_view name);
    void SetBool(int id, bool v, std::string_view name);
    void SetTrigger(int id, std::string_view name);
    void ResetTrigger(int id, std::string_view name);
    float GetFloat(int id, std::string_view name) const;
    int GetInteger(int id, std::string_view name) const;
    bool GetBool(int id, std::string_view name) const;
    void Play(int hash, int layer, float normalizedTime, std::string_view name);
    void CrossFade(int hash, float duration, int layer, float normalizedTime, std::string_view name);
    void ReportParameter(int id, std::string_view name, const char* what) const;
    void ReportOnce(std::vector<int>& seen, int key, const std::string& message,
                    LogLevel level = LogLevel::Error) const;
    std::string Describe() const;

    void EnsureBound();
    void ApplyPose();
    void ApplyLookAt();
    void ComputeRootMotion();

    // Serialised.
    std::shared_ptr<AnimatorController> _controller;
    bool _applyRootMotion = false;
    float _speed = 1;
    // Look-at bones by path under the object; empty finds them by name (Spine, Chest, Neck, Head).
    std::string _spineBone, _chestBone, _neckBone, _headBone;

    // Run time.
    AnimatorInstance _instance;
    std::vector<Ref<Transform>> _bones;
    std::vector<std::pair<std::string, BonePose>> _rest;  // rest pose by path, taken when first bound
    bool _bound = false;
    bool _stopped = false;
    bool _registered = false;
    int _lookBones[4] = {-1, -1, -1, -1};  // spine, chest, neck, head
    float _lookWeight = 0, _lookBody = 0, _lookHead = 1, _lookClamp = 0.5f;
    Vector3 _lookAtPosition;
    Vector3 _deltaPosition;
    Quaternion _deltaRotation;
    mutable std::vector<int> _reported;  // parameter and state names already complained about
};

}  // namespace bw
