// Footsteps and the floor kinds.
#include "game/player/Footsteps.h"

#include <algorithm>

#include "engine/base/Format.h"
#include "engine/core/ContentCheck.h"
#include "engine/core/GameObject.h"
#include "engine/math/Random.h"
#include "engine/physics/Collider.h"
#include "game/vr/VRController.h"

namespace bw {

namespace {
// Plays a footstep each time enough ground has been covered, with a sound that suits the floor.
// Enabled volumes list themselves in a shared registry, built on first use; Step asks KindAt for
// the kind at its position and draws a take from the matching list. LateUpdate measures the
// distance and triggers Step. The content checks look for set-ups that would leave a step silent
// or wrong.
std::vector<Ref<FloorKindVolume>>& Volumes() {
    static std::vector<Ref<FloorKindVolume>> v;
    return v;
}
}  // namespace

void FloorKindVolume::OnEnable() { Volumes().emplace_back(this); }

void FloorKindVolume::OnDisable() {
    auto& v = Volumes();
    v.erase(std::remove_if(v.begin(), v.end(), [this](const Ref<FloorKindVolume>& r) { return !r || r.get() == this; }),
            v.end());
}

// The smallest box holding the point wins, so a small patch can lie inside a larger area: a 2 x 3
// x 1 box (6) beats the 4 x 3 x 4 one (48) around it. Between equal sizes the one enabled first
// stays, and outside all boxes the floor is wood.
FloorKind FloorKindVolume::KindAt(const Vector3& position) {
    FloorKind kind = FloorKind::Wood;
    float smallest = -1;
    for (const Ref<FloorKindVolume>& r : Volumes()) {
        FloorKindVolume* v = r.get();
        if (!v || !v->isActiveAndEnabled()) continue;
        BoxCollider* box = v->GetComponent<BoxCollider>();
        if (!box) continue;
        const Bounds b = box->bounds();
        if (!b.Contains(position)) continue;
        const Vector3 s = b.size();
        const float volume = s.x * s.y * s.z;
        if (smallest < 0 || volume < smallest) {
            smallest = volume;
            kind = v->_kind;
        }
    }
    return kind;
}

void FloorKindVolume::CheckContent(const FloorKindVolume& self, ContentCheck& check) {
    const std::string kind = BwEnumNames(static_cast<const FloorKind*>(nullptr))[size_t(self._kind)];
    const BoxCollider* box = self.GetComponent<BoxCollider>();
    if (!box) {
        check.Fail(self, "_kind", "needs a box collider beside it: without one the floor here sounds of wood");
        return;
    }
    if (!box->isTrigger()) check.Fail(self, "_kind", "its box must be a trigger, or the player walks into it");
    // The steps ask at the body, about a metre above the floor: the box must hold that height over a floor.
    for (const ContentCheck::Box& b : check.ColliderBoxes(self.gameObject())) {
        const Vector3 top = b.center + b.rotation * Vector3(0, b.halfExtents.y, 0);
        // Looks down from the top face over the box's full height, so a floor below the box does
        // not count.
        if (!check.FloorBelow(top, 2 * b.halfExtents.y))
            check.Warn(self, "_kind", "no floor inside its box: nobody walks here");
        break;
    }
    for (const Component* c : check.AllOfType("Footsteps"))
        if (static_cast<const Footsteps*>(c)->Takes(self._kind).empty())
            check.Fail(self, "_kind",
                       Format("Footsteps on {0} has no takes for {1}: a step here would replay the last one",
                              c->gameObject().name(), kind));
}

void Footsteps::CheckContent(const Footsteps& self, ContentCheck& check) {
    if (!self._source) check.Fail(self, "_source", "no audio source: no step is heard");
    if (self._woodSteps.empty()) check.Fail(self, "_woodSteps", "no takes for the wood that every floor is by default");
}

void Footsteps::Start() {
    // Without this the first frame would count the distance from the origin as walked.
    _last = transform().position();
    if (AudioSource* s = _source.get()) _authoredVolume = s->volume();
}

const std::vector<std::shared_ptr<AudioClip>>& Footsteps::Takes(FloorKind kind) const {
    switch (kind) {
        case FloorKind::Stone: return _stoneSteps;
        case FloorKind::Metal: return _metalSteps;
        case FloorKind::Water: return _waterSteps;
        default: return _woodSteps;
    }
}

void Footsteps::Step() {
    AudioSource* s = _source.get();
    if (!s) return;
    // Read here when Start found no source. Each step scales this kept level; scaling the source's
    // current volume would compound the random factors from step to step.
    if (_authoredVolume < 0) _authoredVolume = s->volume();
    const FloorKind kind = FloorKindVolume::KindAt(transform().position());
    const auto& takes = Takes(kind);
    const int n = int(takes.size());
    RandomScope variety(_varietyRandom);
    if (n > 0) {
        int r = Random::Range(0, n);
        // Another take than the last on this floor: a repeated sample is what the ear catches first.
        if (n > 1 && kind == _lastKind && r == _lastTake) r = (r + 1 + Random::Range(0, n - 1)) % n;
        _lastTake = r;
        if (takes[size_t(r)]) s->SetClip(takes[size_t(r)]);
    }
    _lastKind = kind;
    s->SetPitch(Random::Range(_pitchRange.x, _pitchRange.y));
    s->SetVolume(std::clamp(_authoredVolume * Random::Range(_levelRange.x, _levelRange.y), 0.0f, 1.0f));
    s->Play();
}

void Footsteps::LateUpdate() {
    Vector3 p = transform().position();
    Vector3 moved = p - _last;
    // Updated before the blocked check, so ground covered while carried is not counted once
    // movement is free again.
    _last = p;
    moved.y = 0;
    VRController* vr = VRController::InstanceExists() ? VRController::Instance() : nullptr;
    // Carried while blocked (a placement, a cut scene) is no walking.
    if (vr && vr->IsMovementBlocked()) {
        _walked = 0;
        return;
    }
    _walked += moved.magnitude();
    if (_walked >= _stepLength) {
        // The excess is dropped, and a frame plays one step at most, so a jump of several metres
        // sounds as a single step.
        _walked = 0;
        Step();
    }
}

}  // namespace bw
