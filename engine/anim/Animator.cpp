// Animator: binding bones, parameter and state calls with their error reports, pose writing, look-at.
#include "engine/anim/Animator.h"

#include <algorithm>
#include <functional>

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/PoseMath.h"
#include "engine/base/Log.h"
#include "engine/core/GameObject.h"

namespace bw {

// Links a controller asset to the transforms below the object and forwards parameter and state
// calls to an AnimatorInstance, which does the evaluation. EnsureBound resolves clip paths to
// bones and gives the instance their rest poses; ApplyPose copies the resulting pose back to the
// transforms by the same index. AnimationSystem::Step drives the frame, calling ApplyPose before
// ApplyLookAt because the look-at turns bones on top of the written pose. Refused calls are logged
// through ReportOnce, whose list of seen keys lasts until SetController clears it.
void Animator::DescribeFields(FieldTable& t) {
    t.Public("controller", &Animator::_controller);
    t.Public("applyRootMotion", &Animator::_applyRootMotion);
    t.Public("speed", &Animator::_speed);
    t.Editor("_spineBone", &Animator::_spineBone);
    t.Editor("_chestBone", &Animator::_chestBone);
    t.Editor("_neckBone", &Animator::_neckBone);
    t.Editor("_headBone", &Animator::_headBone);
}

std::string Animator::Describe() const {
    std::string ctl = _controller ? _controller->name : std::string("no controller");
    return "Animator on '" + gameObject().path() + "' (" + ctl + ")";
}

void Animator::ReportOnce(std::vector<int>& seen, int key, const std::string& message, LogLevel level) const {
    // Parameter ids are used as keys unchanged, while state, bone and event hashes are xored with
    // different constants, so one name can be reported once per kind.
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) return;
    seen.push_back(key);
    Debug::Write(level, {}, message);
}

void Animator::ReportParameter(int id, std::string_view name, const char* what) const {
    if (!_controller) return;  // an animator without a controller does nothing, quietly
    std::string n = name.empty() ? "#" + std::to_string(id) : std::string(name);
    // The caller gets here after the instance refused the id: a negative index means no such
    // parameter, otherwise its kind is wrong. The key is the id alone, so a second misuse as
    // another kind stays silent.
    int p = _controller->FindParameter(id);
    std::string why = p < 0 ? "has no parameter '" + n + "'" : "parameter '" + n + "' is not " + std::string(what);
    ReportOnce(_reported, id, Describe() + ": " + why);
}

void Animator::SetController(std::shared_ptr<AnimatorController> controller) {
    _controller = std::move(controller);
    _instance.SetController(_controller);
    // Forces EnsureBound to look up the new clips' bones. _rest is left alone, so bones already
    // known keep their first pose, not the one the old clip left them in.
    _bound = false;
    _reported.clear();
    _stopped = false;
}

void Animator::Awake() {
    // The field can be filled without SetController, so the instance may still lack it. Comparing
    // pointers keeps a controller already set from being restarted.
    if (_instance.controller() != _controller.get()) _instance.SetController(_controller);
}

void Animator::OnEnable() {
    if (_instance.controller() != _controller.get()) {
        _instance.SetController(_controller);
        _bound = false;
    }
    AnimationSystem::Get().Register(this);
    _registered = true;
}

void Animator::OnDisable() {
    // Instance() is used here, not Get(), so disabling during teardown does not create a new
    // system. The system's destructor clears the flag as well.
    if (_registered)
        if (AnimationSystem* s = AnimationSystem::Instance()) s->Unregister(this);
    _registered = false;
}

void Animator::OnDestroy() { OnDisable(); }

int Animator::GetLayerIndex(std::string_view name) const {
    if (!_controller) return -1;
    for (size_t i = 0; i < _controller->layers.size(); ++i)
        if (_controller->layers[i].name == name) return int(i);
    return -1;
}

// ---- parameters ----

void Animator::SetFloat(int id, float v, std::string_view name) {
    if (!_instance.SetFloat(id, v)) ReportParameter(id, name, "a float");
}
void Animator::SetInteger(int id, int v, std::string_view name) {
    if (!_instance.SetInteger(id, v)) ReportParameter(id, name, "an int");
}
void Animator::SetBool(int id, bool v, std::string_view name) {
    if (!_instance.SetBool(id, v)) ReportParameter(id, name, "a bool");
}
void Animator::SetTrigger(int id, std::string_view name) {
    if (!_instance.SetTrigger(id)) ReportParameter(id, name, "a trigger");
}
void Animator::ResetTrigger(int id, std::string_view name) {
    if (!_instance.ResetTrigger(id)) ReportParameter(id, name, "a trigger");
}
float Animator::GetFloat(int id, std::string_view name) const {
    float v = 0;
    if (!_instance.GetFloat(id, v)) ReportParameter(id, name, "a float");
    return v;
}
int Animator::GetInteger(int id, std::string_view name) const {
    int v = 0;
    if (!_instance.GetInteger(id, v)) ReportParameter(id, name, "an int");
    return v;
}
bool Animator::GetBool(int id, std::string_view name) const {
    bool v = false;
    if (!_instance.GetBool(id, v)) ReportParameter(id, name, "a bool");
    return v;
}

// ---- states ----

void Animator::Play(int hash, int layer, float normalizedTime, std::string_view name) {
    if (!_controller) return;
    EnsureBound();
    if (!_instance.Play(hash, layer, normalizedTime)) {
        std::string n = name.empty() ? "#" + std::to_string(hash) : std::string(name);
        ReportOnce(_reported, hash ^ 0x5a5a5a5a,
                   Describe() + ": no state '" + n + "'" + (layer >= 0 ? " on layer " + std::to_string(layer) : ""));
        return;
    }
    // Reached on success alone: an unknown state leaves a stopped animator stopped.
    _stopped = false;
    ApplyPose();
}

void Animator::CrossFade(int hash, float duration, int layer, float normalizedTime, std::string_view name) {
    if (!_controller) return;
    EnsureBound();
    if (!_instance.CrossFade(hash, duration, layer, normalizedTime)) {
        std::string n = name.empty() ? "#" + std::to_string(hash) : std::string(name);
        ReportOnce(_reported, hash ^ 0x5a5a5a5a, Describe() + ": no state '" + n + "'");
        return;
    }
    _stopped = false;
    ApplyPose();
}

// ---- root motion and look-at ----

Vector3 Animator::rootPosition() const { return transform().position() + _deltaPosition; }
Quaternion Animator::rootRotation() const { return transform().rotation() * _deltaRotation; }

void Animator::SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight) {
    // std::clamp lets NaN through, so non-finite weights are turned into 0 first; 1.5 becomes 1.
    auto c = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    _lookWeight = c(weight);
    _lookBody = c(bodyWeight);
    _lookHead = c(headWeight);
    _lookClamp = c(clampWeight);
    (void)eyesWeight;  // the figures have no eye bones
}

void Animator::ComputeRootMotion() {
    const RootMotion& m = _instance.rootMotion();
    _deltaPosition = m.position.sqrMagnitude() > 0 ? transform().TransformVector(m.position) : Vector3::zero();
    _deltaRotation = m.yaw != 0 ? Quaternion::AngleAxis(m.yaw, Vector3::up()) : Quaternion::identity();
}

void Animator::ApplyLookAt() {
    if (_lookWeight <= 0) return;
    // With weight 1, body 0.5 and head 1 the shares are 0.25, 0.25, 0.5 and 1. A target 80 degrees
    // off is then closed to 60, 45, 22.5 and 0 along a spine-to-head chain, leaving aside the
    // shift of the eye's position.
    float body = _lookBody * _lookWeight, head = _lookHead * _lookWeight;
    // Spine and chest share the body's part, neck and head the head's; each turns its share of what is left.
    const float shares[4] = {body * 0.5f, body * 0.5f, head * 0.5f, head};
    Transform* eye = nullptr;
    // The topmost bound bone, head first, stands in as the eye whose position and facing are
    // measured; without a head the neck serves.
    for (int i = 3; i >= 0 && !eye; --i) eye = bone(_lookBones[i]);
    if (!eye) return;
    float maxAngle = 180.0f * (1.0f - _lookClamp);
    // Parents turn before children, and direction and facing are measured again on each pass,
    // because a turned spine carries the eye with it.
    for (int i = 0; i < 4; ++i) {
        Transform* b = bone(_lookBones[i]);
        if (!b || shares[i] <= 0) continue;
        Vector3 dir = _lookAtPosition - eye->position();
        if (dir.sqrMagnitude() < 1e-8f) return;
        Vector3 facing = eye->rotation() * Vector3::forward();
        Quaternion turn = Quaternion::FromToRotation(facing, dir);
        float angle = Quaternion::Angle(Quaternion::identity(), turn);
        // Slerp from identity scales the angle: with a limit of 90 and 120 degrees wanted, the
        // factor 0.75 gives a 90-degree turn.
        if (angle > maxAngle && angle > 0) turn = Quaternion::Slerp(Quaternion::identity(), turn, maxAngle / angle);
        b->SetRotation(Quaternion::Slerp(Quaternion::identity(), turn, shares[i]) * b->rotation());
    }
}

// ---- bones ----

void Animator::Rebind() {
    _bound = false;
    EnsureBound();
}

namespace {
// Path of t below root ("Armature/Hips"), or empty when t is root itself.
std::string PathBelow(const Transform& root, const Transform* t) {
    std::string p;
    for (; t && t != &root; t = t->parent()) p = p.empty() ? t->gameObject().name() : t->gameObject().name() + "/" + p;
    return p;
}
Transform* FindNamed(Transform& t, std::string_view name) {
    // Depth first: a child's whole subtree is searched before its next sibling, so with duplicate
    // names the first in that order wins.
    for (int i = 0; i < t.childCount(); ++i) {
        Transform* c = t.GetChild(i);
        if (c->gameObject().name() == name) return c;
        if (Transform* d = FindNamed(*c, name)) return d;
    }
    return nullptr;
}
}  // namespace

void Animator::EnsureBound() {
    if (_instance.controller() != _controller.get()) {
        _instance.SetController(_controller);
        _bound = false;
    }
    if (_bound) return;
    // Set even if bones turn out missing; they are not looked for again until Rebind or a
    // controller change.
    _bound = true;
    Transform& self = transform();
    std::vector<std::string> paths;
    auto want = [&paths](const std::string& p) {
        if (!p.empty() && std::find(paths.begin(), paths.end(), p) == paths.end()) paths.push_back(p);
    };
    if (_controller)
        for (const auto& clip : _controller->clips)
            if (clip)
                for (const BoneTrack& t : clip->tracks) want(t.path);
    const std::string* roleFields[4] = {&_spineBone, &_chestBone, &_neckBone, &_headBone};
    const char* roleNames[4] = {"Spine", "Chest", "Neck", "Head"};
    std::string rolePaths[4];
    for (int i = 0; i < 4; ++i) {
        rolePaths[i] = *roleFields[i];
        if (rolePaths[i].empty())
            if (Transform* t = FindNamed(self, roleNames[i])) rolePaths[i] = PathBelow(self, t);
        // Look-at bones are bound even when no clip has curves for them, so bone() can reach them.
        want(rolePaths[i]);
    }

    std::vector<std::string> found;
    std::vector<BonePose> rest;
    // _bones, found and rest grow together, and a missing bone is skipped in all three, so one
    // index means the same bone here and in the instance's pose.
    _bones.clear();
    for (const std::string& p : paths) {
        Transform* t = self.Find(p);
        if (!t) {
            ReportOnce(_reported, AnimatorHash(p) ^ 0x3c3c3c3c,
                       Describe() + ": no bone '" + p + "' under the object; its curves are skipped");
            continue;
        }
        // On a rebind the transform may hold an animated pose, so a path seen before reuses its
        // stored rest pose; a new path records the current one.
        auto it = std::find_if(_rest.begin(), _rest.end(), [&p](const auto& r) { return r.first == p; });
        if (it == _rest.end()) {
            _rest.emplace_back(p, BonePose{t->localPosition(), t->localRotation(), t->localScale()});
            it = _rest.end() - 1;
        }
        found.push_back(p);
        rest.push_back(it->second);
        _bones.emplace_back(t);
    }
    _instance.Bind(std::move(found), std::move(rest));
    for (int i = 0; i < 4; ++i) _lookBones[i] = rolePaths[i].empty() ? -1 : _instance.FindBone(rolePaths[i]);
}

void Animator::ApplyPose() {
    const std::vector<BonePose>& pose = _instance.pose();
    for (size_t i = 0; i < _bones.size() && i < pose.size(); ++i) {
        Transform* t = _bones[i].get();
        // A bone destroyed since binding reads as null; its slot stays so later indices do not
        // shift.
        if (!t) continue;
        t->SetLocalPosition(pose[i].position);
        t->SetLocalRotation(pose[i].rotation);
        t->SetLocalScale(pose[i].scale);
    }
}

}  // namespace bw
