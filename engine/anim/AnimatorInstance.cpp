// AnimatorInstance: state machine stepping, blend weights, event collection and pose blending.
#include "engine/anim/AnimatorInstance.h"

#include <algorithm>
#include <cmath>

namespace bw {

namespace {

// Steps the layers of a controller, then blends their states into one pose per bone. Update
// advances each layer's current and next playback, gathers events and root motion, ends finished
// fades and then tests transitions; EvaluatePose runs last over the result. Weights turns
// parameters into blend-tree weights for state length, events, root motion and pose alike. The
// layers take turns with the shared _acc buffer, which is reset for each. Bind and SetController
// can come in either order, as both rebuild the bone maps. Root motion and pose shares at or below
// this weight are skipped.
constexpr float kMinWeight = 1e-4f;

// Gradient-band weights for freeform 2-D trees: each child fades out as the point moves past
// any neighbour, which stays smooth for irregular layouts (idle in the middle, walks around it).
int Freeform2D(const std::vector<BlendChild>& ch, float px, float py, float* w) {
    int n = int(ch.size());
    float sum = 0;
    for (int i = 0; i < n; ++i) {
        float h = 1;
        for (int j = 0; j < n && h > 0; ++j) {
            if (i == j) continue;
            float ex = ch[size_t(j)].x - ch[size_t(i)].x, ey = ch[size_t(j)].y - ch[size_t(i)].y;
            float len2 = ex * ex + ey * ey;
            // d is how far the point has moved from child i toward child j: 0 at i, 1 at j. With
            // children at (0, 0) and (0, 2) and the point at (0, 0.5), d is 0.25 for the first and
            // 0.75 for the second, so they get 0.75 and 0.25.
            float d = ((px - ch[size_t(i)].x) * ex + (py - ch[size_t(i)].y) * ey) / len2;
            h = std::min(h, std::clamp(1 - d, 0.0f, 1.0f));
        }
        w[i] = h;
        sum += h;
    }
    if (sum <= 0) {
        // Cannot happen for distinct positions, but never leave a tree with no weight.
        int best = 0;
        float bestD = 1e30f;
        for (int i = 0; i < n; ++i) {
            float dx = px - ch[size_t(i)].x, dy = py - ch[size_t(i)].y;
            if (dx * dx + dy * dy < bestD) bestD = dx * dx + dy * dy, best = i;
            w[i] = 0;
        }
        w[best] = 1;
        return n;
    }
    // With three or more children the raw values need not add up to 1.
    for (int i = 0; i < n; ++i) w[i] /= sum;
    return n;
}

// Needs at least one child, sorted by threshold. Values outside the range hold the end child;
// inside, two neighbours share the weight: thresholds 0 and 2 with p = 0.5 give 0.75 and 0.25.
int Simple1D(const std::vector<BlendChild>& ch, float p, float* w) {
    int n = int(ch.size());
    for (int i = 0; i < n; ++i) w[i] = 0;
    if (p <= ch[0].threshold) {
        w[0] = 1;
        return n;
    }
    if (p >= ch[size_t(n - 1)].threshold) {
        w[n - 1] = 1;
        return n;
    }
    for (int i = 0; i + 1 < n; ++i) {
        float a = ch[size_t(i)].threshold, b = ch[size_t(i + 1)].threshold;
        // Equal thresholds make an empty interval that no p falls in, so b - a is above zero when
        // the division runs.
        if (p >= a && p < b) {
            float f = (p - a) / (b - a);
            w[i] = 1 - f;
            w[i + 1] = f;
            break;
        }
    }
    return n;
}

}  // namespace

AnimatorInstance::AnimatorInstance() { _events.reserve(32); }

// Starts over: parameters return to their defaults, layers to their default states, and fades,
// events and root motion are dropped. _values has one entry per controller parameter in the same
// order, so one index works for both. A null controller leaves the bind pose.
void AnimatorInstance::SetController(std::shared_ptr<const AnimatorController> controller) {
    _controller = std::move(controller);
    _values.clear();
    if (_controller) {
        for (const AnimatorParameter& p : _controller->parameters) {
            Value v;
            v.f = p.defaultFloat;
            v.i = p.defaultInt;
            // A trigger starts unset whatever default the file gives, or it could fire a
            // transition in the first step.
            v.b = p.type == AnimatorParameterType::Trigger ? false : p.defaultBool;
            _values.push_back(v);
        }
    }
    RebuildBindings();
    ResetLayers();
    EvaluatePose();
}

// Sets the skeleton while states, times and parameters go on. A bind pose shorter than the path
// list is filled up with default poses and a longer one is cut, so the two stay parallel.
void AnimatorInstance::Bind(std::vector<std::string> bonePaths, std::vector<BonePose> bindPose) {
    bindPose.resize(bonePaths.size());
    _bonePaths = std::move(bonePaths);
    _bind = std::move(bindPose);
    _pose = _bind;
    _acc.assign(_bind.size(), Accum{});
    RebuildBindings();
    EvaluatePose();
}

int AnimatorInstance::FindBone(std::string_view path) const {
    for (size_t i = 0; i < _bonePaths.size(); ++i)
        if (_bonePaths[i] == path) return int(i);
    return -1;
}

// Maps each clip's tracks to bone indices once, so sampling needs no string lookups. It must run
// again when the bones, the clips or the layer list change. A null clip gets an empty map, which
// keeps _trackBone in step with the clip table.
void AnimatorInstance::RebuildBindings() {
    _trackBone.clear();
    if (!_controller) return;
    for (const auto& clip : _controller->clips) {
        std::vector<int16_t> map;
        if (clip) {
            map.resize(clip->tracks.size(), -1);
            for (size_t t = 0; t < clip->tracks.size(); ++t) map[t] = int16_t(FindBone(clip->tracks[t].path));
        }
        _trackBone.push_back(std::move(map));
    }
    for (size_t l = 0; l < _layers.size() && l < _controller->layers.size(); ++l) {
        const auto& masks = _controller->layers[l].mask;
        LayerRun& L = _layers[l];
        L.mask.assign(_bonePaths.size(), masks.empty() ? 1 : 0);
        for (size_t b = 0; b < _bonePaths.size() && !masks.empty(); ++b) {
            const std::string& p = _bonePaths[b];
            // The '/' test keeps a mask to whole path parts: "Hips/Spine" covers
            // "Hips/Spine/Chest" but not "Hips/Spine2".
            for (const std::string& m : masks)
                if (p == m || (p.size() > m.size() && p.compare(0, m.size(), m) == 0 && p[m.size()] == '/'))
                    L.mask[b] = 1;
        }
        L.out = _bind;
        L.frozen = _bind;
    }
}

void AnimatorInstance::ResetLayers() {
    _layers.clear();
    if (_controller) {
        for (const AnimatorLayer& l : _controller->layers) {
            LayerRun L;
            L.weight = l.defaultWeight;
            L.cur.state = l.defaultState;
            _layers.push_back(std::move(L));
        }
    }
    // Masks and pose buffers live in the layers just made, so they have to be filled again.
    RebuildBindings();
    _rootMotion = {};
    _events.clear();
}

// ---- parameters ----

int AnimatorInstance::ParameterIndex(int hash) const { return _controller ? _controller->FindParameter(hash) : -1; }

// Brings idx and type into scope and returns false from the calling function when the hash is
// unknown or no controller is set.
#define BW_PARAM(hash, ...)                                                                   \
    int idx = ParameterIndex(hash);                                                           \
    if (idx < 0) return false;                                                                \
    AnimatorParameterType type = _controller->parameters[size_t(idx)].type;                   \
    (void)type;

bool AnimatorInstance::SetFloat(int hash, float value) {
    BW_PARAM(hash);
    if (type != AnimatorParameterType::Float) return false;
    _values[size_t(idx)].f = value;
    return true;
}
bool AnimatorInstance::SetInteger(int hash, int value) {
    BW_PARAM(hash);
    if (type != AnimatorParameterType::Int) return false;
    _values[size_t(idx)].i = value;
    return true;
}
bool AnimatorInstance::SetBool(int hash, bool value) {
    BW_PARAM(hash);
    if (type != AnimatorParameterType::Bool) return false;
    _values[size_t(idx)].b = value;
    return true;
}
// The trigger stays set across updates until a transition that tests it fires or ResetTrigger
// clears it, so it can be set before the state that reacts to it is reached.
bool AnimatorInstance::SetTrigger(int hash) {
    BW_PARAM(hash);
    if (type != AnimatorParameterType::Trigger) return false;
    _values[size_t(idx)].b = true;
    return true;
}
bool AnimatorInstance::ResetTrigger(int hash) {
    BW_PARAM(hash);
    if (type != AnimatorParameterType::Trigger) return false;
    _values[size_t(idx)].b = false;
    return true;
}
bool AnimatorInstance::GetFloat(int hash, float& out) const {
    BW_PARAM(hash);
    if (type != AnimatorParameterType::Float) return false;
    out = _values[size_t(idx)].f;
    return true;
}
bool AnimatorInstance::GetInteger(int hash, int& out) const {
    BW_PARAM(hash);
    if (type != AnimatorParameterType::Int) return false;
    out = _values[size_t(idx)].i;
    return true;
}
bool AnimatorInstance::GetBool(int hash, bool& out) const {
    BW_PARAM(hash);
    if (type != AnimatorParameterType::Bool && type != AnimatorParameterType::Trigger) return false;
    out = _values[size_t(idx)].b;
    return true;
}
#undef BW_PARAM

// ---- state helpers ----

const AnimatorState& AnimatorInstance::State(int layer, int state) const {
    return _controller->layers[size_t(layer)].states[size_t(state)];
}

// A missing clip counts as one second long, so a state without a clip still moves through time and
// can reach its exit time.
float AnimatorInstance::ClipLength(int clip) const {
    return clip >= 0 ? _controller->clips[size_t(clip)]->length : 1.0f;
}

// Writes one weight per child into w, which needs room for kMaxBlendChildren, and returns the
// count; 0 means there is no tree to blend. A blend parameter that was not found counts as 0.
int AnimatorInstance::Weights(const AnimatorState& s, float* w) const {
    if (!s.isBlendTree || s.children.empty()) return 0;
    float px = s.blendParameter >= 0 ? _values[size_t(s.blendParameter)].f : 0;
    if (s.blendType == BlendTreeType::Simple1D) return Simple1D(s.children, px, w);
    float py = s.blendParameterY >= 0 ? _values[size_t(s.blendParameterY)].f : 0;
    return Freeform2D(s.children, px, py, w);
}

// A tree lasts the weighted mean of its children, since they share one normalised time. Weights
// 0.25 and 0.75 on clips of 1.0 and 0.6 seconds give 0.25 + 0.45 = 0.7 seconds.
float AnimatorInstance::StateLength(const AnimatorState& s) const {
    if (!s.isBlendTree) return ClipLength(s.clip);
    float w[kMaxBlendChildren];
    int n = Weights(s, w);
    float len = 0;
    for (int i = 0; i < n; ++i) len += w[i] * ClipLength(s.children[size_t(i)].clip);
    return len > 1e-4f ? len : 1.0f;
}

float AnimatorInstance::StateSpeed(const AnimatorState& s) const {
    float m = s.speedParameter >= 0 ? _values[size_t(s.speedParameter)].f : 1.0f;
    return s.speed * m;
}

// The first child decides for the whole tree; in a 1-D tree that is the one with the lowest
// threshold.
bool AnimatorInstance::StateLoops(const AnimatorState& s) const {
    int c = s.isBlendTree ? (s.children.empty() ? -1 : s.children[0].clip) : s.clip;
    return c >= 0 && _controller->clips[size_t(c)]->looping();
}

AnimatorStateInfo AnimatorInstance::Info(int layer, const Playback& p) const {
    AnimatorStateInfo info;
    if (p.state < 0) return info;
    const AnimatorState& s = State(layer, p.state);
    info.nameHash = s.nameHash;
    info.fullPathHash = s.fullPathHash;
    info.name = &s.name;
    info.normalizedTime = p.time;
    info.length = StateLength(s);
    info.speed = StateSpeed(s);
    info.loop = StateLoops(s);
    return info;
}

AnimatorStateInfo AnimatorInstance::CurrentStateInfo(int layer) const {
    if (layer < 0 || size_t(layer) >= _layers.size()) return {};
    const LayerRun& L = _layers[size_t(layer)];
    // While fading out of a held pose, the state being entered is what the layer is in.
    return Info(layer, L.fromFrozen ? L.next : L.cur);
}

AnimatorStateInfo AnimatorInstance::NextStateInfo(int layer) const {
    if (layer < 0 || size_t(layer) >= _layers.size() || !_layers[size_t(layer)].fading) return {};
    return Info(layer, _layers[size_t(layer)].next);
}

bool AnimatorInstance::IsInTransition(int layer) const {
    return layer >= 0 && size_t(layer) < _layers.size() && _layers[size_t(layer)].fading;
}

void AnimatorInstance::SetLayerWeight(int layer, float weight) {
    if (layer > 0 && size_t(layer) < _layers.size()) _layers[size_t(layer)].weight = std::clamp(weight, 0.0f, 1.0f);
}

float AnimatorInstance::GetLayerWeight(int layer) const {
    if (layer < 0 || size_t(layer) >= _layers.size()) return 0;
    return _layers[size_t(layer)].weight;
}

// ---- playback control ----

bool AnimatorInstance::Play(int stateHash, int layer, float normalizedTime) {
    if (!_controller) return false;
    // A negative layer searches from layer 0 up and uses the first one that knows the state;
    // CrossFade picks its layer the same way.
    int l0 = layer < 0 ? 0 : layer, l1 = layer < 0 ? int(_layers.size()) - 1 : layer;
    for (int l = l0; l <= l1 && size_t(l) < _layers.size(); ++l) {
        int s = _controller->FindState(l, stateHash);
        if (s < 0) continue;
        LayerRun& L = _layers[size_t(l)];
        if (!std::isfinite(normalizedTime)) normalizedTime = 0;
        // prev starts equal to time, so the next step measures from the start point. Resetting
        // next and both fade flags cancels a running fade.
        L.cur = Playback{s, normalizedTime, normalizedTime, normalizedTime == 0};
        L.next = {};
        L.fading = false;
        L.fromFrozen = false;
        EvaluatePose();
        return true;
    }
    return false;
}

bool AnimatorInstance::CrossFade(int stateHash, float durationSeconds, int layer, float normalizedTime) {
    if (!_controller) return false;
    int l0 = layer < 0 ? 0 : layer, l1 = layer < 0 ? int(_layers.size()) - 1 : layer;
    for (int l = l0; l <= l1 && size_t(l) < _layers.size(); ++l) {
        int s = _controller->FindState(l, stateHash);
        if (s < 0) continue;
        // Written as a negated test so that a NaN duration also ends in Play.
        if (!(durationSeconds > 0)) return Play(stateHash, l, normalizedTime);
        Begin(l, s, durationSeconds, std::isfinite(normalizedTime) ? normalizedTime : 0);
        return true;
    }
    return false;
}

// Starts a fade from the current state, or from a held pose when a fade was already running. A
// layer has only two playbacks, so the pose last shown is frozen in place of the pair being left.
void AnimatorInstance::Begin(int layer, int destination, float duration, float offset) {
    LayerRun& L = _layers[size_t(layer)];
    if (L.fading) {
        // Interrupted: hold what the layer showed last and fade from that.
        L.frozen = L.out;
        L.fromFrozen = true;
        L.cur = {};
    }
    L.next = Playback{destination, offset, offset, offset == 0};
    if (duration <= 0) {
        L.cur = L.next;
        L.next = {};
        L.fading = false;
        L.fromFrozen = false;
        return;
    }
    L.fading = true;
    L.fadeTime = 0;
    L.fadeDuration = duration;
}

// ---- stepping ----

void AnimatorInstance::Advance(Playback& p, const AnimatorState& s, float dt) {
    p.prev = p.time;
    // Time is normalised: a 2-second state at speed 1.5 moves 0.75 per second. It keeps counting
    // past 1, so 2.5 is halfway through the third cycle.
    p.time += dt * StateSpeed(s) / StateLength(s);
}

// Runs after Advance and covers the span from prev to time, turned into seconds by the clip's own
// length. A tree whose leading child has no clip stays silent.
void AnimatorInstance::CollectEvents(const Playback& p, const AnimatorState& s, int layer) {
    int clip = s.clip;
    if (s.isBlendTree) {
        // Only the leading child speaks, so a blend of two walks does not step twice.
        float w[kMaxBlendChildren];
        int n = Weights(s, w), best = -1;
        float bestW = -1;
        for (int i = 0; i < n; ++i)
            if (w[i] > bestW) bestW = w[i], best = i;
        clip = best >= 0 ? s.children[size_t(best)].clip : -1;
    }
    if (clip < 0) return;
    const AnimationClip* c = _controller->clips[size_t(clip)].get();
    float len = c->length;
    c->ForEachEventPassed(p.prev * len, p.time * len, p.fresh, [&](const AnimationEvent& e) {
        _events.push_back(FiredAnimationEvent{&e, c, layer});
    });
}

// weight is the state's share in the fade and multiplies with the child weights: a child at 0.5 in
// a state faded in by 0.4 adds 0.2 of its motion. The share of a missing clip is not made up by
// the others.
void AnimatorInstance::AddRootMotion(const Playback& p, const AnimatorState& s, float weight) {
    if (weight <= kMinWeight) return;
    auto add = [&](int clip, float w) {
        if (clip < 0 || w <= kMinWeight) return;
        const AnimationClip* c = _controller->clips[size_t(clip)].get();
        RootMotion m = c->RootDelta(p.prev * c->length, p.time * c->length);
        _rootMotion.position += m.position * w;
        _rootMotion.yaw += m.yaw * w;
    };
    if (!s.isBlendTree) {
        add(s.clip, weight);
        return;
    }
    float w[kMaxBlendChildren];
    int n = Weights(s, w);
    for (int i = 0; i < n; ++i) add(s.children[size_t(i)].clip, w[i] * weight);
}

// Only looks at the values: Consume clears triggers once a transition is chosen, so a transition
// that fails another test does not use one up.
bool AnimatorInstance::ConditionsHold(const AnimatorTransition& t) const {
    for (const AnimatorCondition& c : t.conditions) {
        const Value& v = _values[size_t(c.parameter)];
        AnimatorParameterType type = _controller->parameters[size_t(c.parameter)].type;
        float x = type == AnimatorParameterType::Float ? v.f : float(v.i);
        bool ok = false;
        switch (c.mode) {
            case ConditionMode::If: ok = v.b; break;
            case ConditionMode::IfNot: ok = !v.b; break;
            case ConditionMode::Greater: ok = x > c.threshold; break;
            case ConditionMode::Less: ok = x < c.threshold; break;
            case ConditionMode::Equals: ok = v.i == int(std::lround(c.threshold)); break;
            case ConditionMode::NotEqual: ok = v.i != int(std::lround(c.threshold)); break;
        }
        if (!ok) return false;
    }
    return true;
}

bool AnimatorInstance::ExitTimeReached(const AnimatorTransition& t, const Playback& p) {
    if (!t.hasExitTime) return true;
    float e = t.exitTime;
    // From 1 up, the exit time counts total cycles: 2.5 is reached after two and a half and stays
    // reached as time grows, so a transition still waiting for a condition can fire later.
    if (e >= 1) return p.time >= e;
    // Below 1 the exit point comes round once per cycle: it counts in the step that passes it.
    double k = std::floor(double(p.prev) - e) + 1;
    if (k < 0) k = 0;
    // k picks the first exit point after prev. With e = 0.95, prev = 1.8 and time = 2.0, k is
    // floor(0.85) + 1 = 1, so the point is 1.95 and this step passes it. From prev = 1.96 the next
    // one is 2.95.
    double at = e + k;
    if (p.fresh && double(p.prev) == e) return true;
    return at > p.prev && at <= p.time;
}

// Layers run in order and share the parameters, so a trigger used by one layer is gone for later
// layers in the same step.
void AnimatorInstance::Consume(const AnimatorTransition& t) {
    for (const AnimatorCondition& c : t.conditions)
        if (_controller->parameters[size_t(c.parameter)].type == AnimatorParameterType::Trigger)
            _values[size_t(c.parameter)].b = false;
}

// Starts at most one transition per call, in file order, any-state ones first. During a fade the
// destination counts as the state shown, so an any-state transition does not restart its own fade
// unless it allows self.
void AnimatorInstance::CheckTransitions(int layer) {
    LayerRun& L = _layers[size_t(layer)];
    const AnimatorLayer& def = _controller->layers[size_t(layer)];
    int showing = L.fading ? L.next.state : L.cur.state;
    for (const AnimatorTransition& t : def.anyStateTransitions) {
        if (t.destination == showing && !t.canTransitionToSelf) continue;
        const Playback& src = L.fading ? L.next : L.cur;
        if (t.hasExitTime && !ExitTimeReached(t, src)) continue;
        if (!ConditionsHold(t)) continue;
        Consume(t);
        Begin(layer, t.destination, t.duration, t.offset);
        return;
    }
    if (L.fading || L.cur.state < 0) return;  // a fade runs to its end unless an any-state transition cuts in
    for (const AnimatorTransition& t : State(layer, L.cur.state).transitions) {
        if (!ExitTimeReached(t, L.cur) || !ConditionsHold(t)) continue;
        Consume(t);
        Begin(layer, t.destination, t.duration, t.offset);
        return;
    }
}

void AnimatorInstance::Update(float dt) {
    _events.clear();
    _rootMotion = {};
    if (!_controller || !std::isfinite(dt)) return;
    // A zero step refreshes the pose for changed parameters or weights without testing
    // transitions, so no trigger is used up.
    if (dt == 0) {
        EvaluatePose();
        return;
    }
    for (int l = 0; l < int(_layers.size()); ++l) {
        LayerRun& L = _layers[size_t(l)];
        float fadeW = 0;
        bool heard = l == 0 || L.weight > 0;  // a layer switched off keeps time but stays silent
        if (L.cur.state >= 0 && !L.fromFrozen) {
            const AnimatorState& s = State(l, L.cur.state);
            Advance(L.cur, s, dt);
            if (heard) CollectEvents(L.cur, s, l);
        }
        if (L.fading) {
            const AnimatorState& s = State(l, L.next.state);
            Advance(L.next, s, dt);
            if (heard) CollectEvents(L.next, s, l);
            L.fadeTime += dt;
            fadeW = std::clamp(L.fadeTime / L.fadeDuration, 0.0f, 1.0f);
        }
        // Root motion comes from the base layer only, split by the fade: at 0.25 the old state
        // gives 0.75 of its motion and the new one 0.25. This must come before a finished fade
        // overwrites cur below.
        if (l == 0) {
            if (L.cur.state >= 0 && !L.fromFrozen) AddRootMotion(L.cur, State(l, L.cur.state), 1 - fadeW);
            if (L.fading) AddRootMotion(L.next, State(l, L.next.state), fadeW);
        }
        L.cur.fresh = false;
        if (L.fading) {
            L.next.fresh = false;
            // next moves into cur before transitions are tested, so the new state's own
            // transitions can fire in this same step.
            if (L.fadeTime >= L.fadeDuration) {
                L.cur = L.next;
                L.next = {};
                L.fading = false;
                L.fromFrozen = false;
            }
        }
        CheckTransitions(l);
    }
    EvaluatePose();
}

// ---- pose ----

void AnimatorInstance::AccumulateClip(int clip, float time, float weight, const std::vector<BonePose>& base,
                                      const std::vector<uint8_t>& mask) {
    const AnimationClip& c = *_controller->clips[size_t(clip)];
    const std::vector<int16_t>& map = _trackBone[size_t(clip)];
    float t = c.LocalTime(time);
    BonePose s;
    for (size_t k = 0; k < map.size(); ++k) {
        int b = map[k];
        if (b < 0 || !mask[size_t(b)]) continue;
        const BonePose& ref = base[size_t(b)];
        c.Sample(int(k), t, ref, s);
        if (extractRootMotion && int(k) == c.rootTrack) c.StripRootMotion(t, s);
        Accum& a = _acc[size_t(b)];
        a.position += s.position * weight;
        // q and -q are the same rotation but cancel when added. Turning each sample to the side of
        // the reference keeps the sum from collapsing toward zero.
        float rw = Quaternion::Dot(s.rotation, ref.rotation) < 0 ? -weight : weight;
        a.rotation.x += s.rotation.x * rw;
        a.rotation.y += s.rotation.y * rw;
        a.rotation.z += s.rotation.z * rw;
        a.rotation.w += s.rotation.w * rw;
        a.scale += s.scale * weight;
        a.weight += weight;
    }
}

void AnimatorInstance::AccumulateState(const Playback& p, const AnimatorState& s, float weight,
                                       const std::vector<BonePose>& base, const std::vector<uint8_t>& mask) {
    if (weight <= kMinWeight) return;
    if (!s.isBlendTree) {
        if (s.clip >= 0) AccumulateClip(s.clip, p.time * ClipLength(s.clip), weight, base, mask);
        return;
    }
    float w[kMaxBlendChildren];
    int n = Weights(s, w);
    for (int i = 0; i < n; ++i) {
        int c = s.children[size_t(i)].clip;
        // Each child scales the shared time by its own length: at 0.5 a 1.0-second clip is sampled
        // at 0.5 s and a 0.6-second one at 0.3 s, so they stay in step.
        if (c >= 0 && w[i] > kMinWeight) AccumulateClip(c, p.time * ClipLength(c), weight * w[i], base, mask);
    }
}

// Rebuilds the pose from the playbacks without moving them, so it can be called again after a
// change. Without bones or a controller the result is the bind pose.
void AnimatorInstance::EvaluatePose() {
    size_t nb = _bind.size();
    if (!_controller || nb == 0) {
        _pose = _bind;
        return;
    }
    for (int l = 0; l < int(_layers.size()); ++l) {
        LayerRun& L = _layers[size_t(l)];
        float lw = l == 0 ? 1.0f : L.weight;
        if (lw <= 0) continue;
        // An upper layer rests on the layers below, which show through where its clips give
        // nothing. _pose is written only after this layer's out is complete, so the reference does
        // not change while it is read.
        const std::vector<BonePose>& base = l == 0 ? _bind : _pose;
        // The rotation sum starts at all zeros, as an identity start would be mixed into the
        // result.
        for (size_t b = 0; b < nb; ++b) _acc[b] = Accum{{}, Quaternion(0, 0, 0, 0), {}, 0};
        float fadeW = L.fading ? std::clamp(L.fadeTime / L.fadeDuration, 0.0f, 1.0f) : 0;
        if (L.fromFrozen) {
            float w = 1 - fadeW;
            for (size_t b = 0; b < nb; ++b) {
                if (!L.mask[b] || w <= kMinWeight) continue;
                const BonePose& f = L.frozen[b];
                Accum& a = _acc[b];
                a.position += f.position * w;
                float rw = Quaternion::Dot(f.rotation, base[b].rotation) < 0 ? -w : w;
                a.rotation.x += f.rotation.x * rw;
                a.rotation.y += f.rotation.y * rw;
                a.rotation.z += f.rotation.z * rw;
                a.rotation.w += f.rotation.w * rw;
                a.scale += f.scale * w;
                a.weight += w;
            }
        } else if (L.cur.state >= 0) {
            AccumulateState(L.cur, State(l, L.cur.state), 1 - fadeW, base, L.mask);
        }
        if (L.fading) AccumulateState(L.next, State(l, L.next.state), fadeW, base, L.mask);

        for (size_t b = 0; b < nb; ++b) {
            BonePose& o = L.out[b];
            const BonePose& ref = base[b];
            if (!L.mask[b]) {
                o = ref;
                continue;
            }
            const Accum& a = _acc[b];
            // Weight that no clip supplied goes to the reference pose: if clips cover 0.7 of a
            // bone, 0.3 comes from ref. This fills in for missing clips, missing tracks and
            // skipped small weights.
            float rest = std::max(0.0f, 1 - a.weight);
            o.position = a.position + ref.position * rest;
            o.scale = a.scale + ref.scale * rest;
            o.rotation = Quaternion::Normalize(Quaternion(a.rotation.x + ref.rotation.x * rest,
                                                          a.rotation.y + ref.rotation.y * rest,
                                                          a.rotation.z + ref.rotation.z * rest,
                                                          a.rotation.w + ref.rotation.w * rest));
        }
        if (l == 0) {
            _pose = L.out;
        } else {
            // The layer weight is applied here and not while accumulating, so out keeps the
            // layer's full pose, which is what an interrupted fade freezes.
            for (size_t b = 0; b < nb; ++b) {
                if (!L.mask[b]) continue;
                BonePose& d = _pose[b];
                const BonePose& o = L.out[b];
                d.position = Vector3::LerpUnclamped(d.position, o.position, lw);
                d.scale = Vector3::LerpUnclamped(d.scale, o.scale, lw);
                d.rotation = Quaternion::LerpUnclamped(d.rotation, o.rotation, lw);
            }
        }
    }
}

}  // namespace bw
