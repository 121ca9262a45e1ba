// Animation: clip lookup by name, binding tracks to child transforms, stepping and posing.
#include "engine/anim/Animation.h"

#include "engine/anim/AnimationSystem.h"
#include "engine/base/Log.h"
#include "engine/core/GameObject.h"

namespace bw {

// Plays one clip at a time on the transforms under its object. Play looks the clip up, resets the
// time, binds its tracks and poses at once; Step then advances the time, collects events and poses
// again. The component is registered with AnimationSystem while enabled. _current indexes both
// _clips and _tracks, so AddClip appends and never reorders, and Bind must run before Pose reads
// the clip's map.
void Animation::DescribeFields(FieldTable& t) {
    t.Public("clip", &Animation::_clip);
    t.Public("clips", &Animation::_clips);
    t.Public("playAutomatically", &Animation::playAutomatically);
    t.Public("speed", &Animation::speed);
}

namespace {
std::string_view ShortName(std::string_view n) {
    size_t slash = n.rfind('/');
    return slash == std::string_view::npos ? n : n.substr(slash + 1);
}
}  // namespace

void Animation::AddClip(std::shared_ptr<AnimationClip> clip) {
    if (!clip) return;
    for (const auto& c : _clips)
        if (c == clip) return;
    _clips.push_back(std::move(clip));
}

// The first match in list order wins, and the last path part alone is enough: "LeverDown" finds
// "props/LeverDown". Empty slots are skipped, and -1 means no match.
int Animation::Find(std::string_view name) const {
    for (size_t i = 0; i < _clips.size(); ++i) {
        if (!_clips[i]) continue;
        const std::string& n = _clips[i]->name;
        if (n == name || ShortName(n) == name || ShortName(n) == ShortName(name)) return int(i);
    }
    return -1;
}

std::shared_ptr<AnimationClip> Animation::GetClip(std::string_view clipName) const {
    int i = Find(clipName);
    return i < 0 ? nullptr : _clips[size_t(i)];
}

const AnimationClip* Animation::currentClip() const {
    return _current >= 0 && size_t(_current) < _clips.size() ? _clips[size_t(_current)].get() : nullptr;
}

bool Animation::Play() {
    if (_clip) {
        // Play by name searches only _clips, so the default clip has to be in the list first.
        // AddClip ignores it if it is already there.
        AddClip(_clip);
        return Play(_clip->name);
    }
    for (const auto& c : _clips)
        if (c) return Play(c->name);
    return false;
}

bool Animation::Play(std::string_view clipName) {
    int i = Find(clipName);
    if (i < 0) {
        Debug::LogError("Animation on '{0}': no clip '{1}'", gameObject().path(), clipName);
        return false;
    }
    // Playing the current clip again restarts it from 0. Pose reads _current and _time, so both
    // are set before it runs.
    _current = i;
    _time = 0;
    _playing = true;
    _fresh = true;
    Bind(i);
    Pose();
    return true;
}

void Animation::Stop() { _playing = false; }

void Animation::Stop(std::string_view clipName) {
    if (IsPlaying(clipName)) _playing = false;
}

bool Animation::IsPlaying(std::string_view clipName) const { return _playing && Find(clipName) == _current; }

void Animation::OnEnable() {
    AnimationSystem::Get().Register(this);
    _registered = true;
    // Automatic play happens once in the component's life; disabling and enabling it again does
    // not restart the clip.
    if (playAutomatically && !_autoPlayed) {
        _autoPlayed = true;
        Play();
    }
}

void Animation::OnDisable() {
    // OnDestroy calls this again, and the flag keeps that from unregistering twice. The system
    // itself may already be gone.
    if (_registered)
        if (AnimationSystem* s = AnimationSystem::Instance()) s->Unregister(this);
    _registered = false;
}

void Animation::OnDestroy() { OnDisable(); }

void Animation::Bind(int clip) {
    if (_tracks.size() < _clips.size()) _tracks.resize(_clips.size());
    std::vector<Ref<Transform>>& map = _tracks[size_t(clip)];
    const AnimationClip& c = *_clips[size_t(clip)];
    // A map of full size counts as bound, so paths are looked up, and missing ones logged, once
    // per clip.
    if (map.size() == c.tracks.size()) return;
    map.clear();
    for (const BoneTrack& t : c.tracks) {
        Transform* tr = transform().Find(t.path);
        if (!tr)
            Debug::LogWarning("Animation on '{0}': clip '{1}' animates '{2}', which is not under the object",
                              gameObject().path(), c.name, t.path);
        // A missing transform is stored as null, which keeps map index k equal to track index k;
        // Pose skips it.
        map.emplace_back(tr);
    }
}

void Animation::Pose() {
    const AnimationClip* c = currentClip();
    if (!c) return;
    float t = c->LocalTime(_time);
    const std::vector<Ref<Transform>>& map = _tracks[size_t(_current)];
    BonePose base, out;
    for (size_t k = 0; k < map.size(); ++k) {
        Transform* tr = map[k].get();
        if (!tr) continue;
        // The present local pose is the fallback for channels the track has no keys for.
        base = {tr->localPosition(), tr->localRotation(), tr->localScale()};
        c->Sample(int(k), t, base, out);
        tr->SetLocalPosition(out.position);
        tr->SetLocalRotation(out.rotation);
        tr->SetLocalScale(out.scale);
    }
}

void Animation::Step(float dt, std::vector<const AnimationEvent*>& fired) {
    const AnimationClip* c = currentClip();
    if (!_playing || !c || dt == 0 || !std::isfinite(dt)) return;
    float prev = _time;
    _time += dt * speed;
    c->ForEachEventPassed(prev, _time, _fresh, [&](const AnimationEvent& e) { fired.push_back(&e); });
    _fresh = false;
    Pose();
    if (!c->looping() && _time >= c->length) _playing = false;  // the end pose stays
}

}  // namespace bw
