// AnimationClip: sampling, root-motion extraction and the clip file reader.
#include "engine/anim/AnimationClip.h"
#include "engine/anim/AssetReader.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/JsonRead.h"

#include "engine/anim/PoseMath.h"

namespace bw {

namespace {

// Index of the key at or before t (0 when t is before the first key).
inline int KeyBefore(const std::vector<float>& times, float t) {
    // The search finds the first key later than t, and the one before it is wanted. With keys at
    // 0, 0.5 and 1, t = 0.5 gives 2 - 1 = 1.
    auto it = std::upper_bound(times.begin(), times.end(), t);
    int i = int(it - times.begin()) - 1;
    return i < 0 ? 0 : i;
}

inline float Hermite(float p0, float m0, float p1, float m1, float s, float dt) {
    float s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * dt * m0 + (-2 * s3 + 3 * s2) * p1 +
           (s3 - s2) * dt * m1;
}

// Needs at least one key, which the callers check. Times outside the keys hold the first or last
// value, and the two early returns also guarantee that key i + 1 exists below.
Vector3 SampleVec(const KeyTrack<Vector3>& k, float t) {
    size_t n = k.times.size();
    if (n == 1 || t <= k.times[0]) return k.values[0];
    if (t >= k.times[n - 1]) return k.values[n - 1];
    int i = KeyBefore(k.times, t);
    float t0 = k.times[i], t1 = k.times[i + 1];
    float dt = t1 - t0;
    // KeyBefore puts t at or after t0 and before t1, so s stays below 1. Keys at 0.5 and 1.5 with
    // t = 0.75 give 0.25.
    float s = dt > 0 ? (t - t0) / dt : 0;
    const Vector3& a = k.values[i];
    const Vector3& b = k.values[i + 1];
    switch (k.interpolation) {
        case Interpolation::Step: return a;
        case Interpolation::Linear: return Vector3::LerpUnclamped(a, b, s);
        case Interpolation::Smooth: {
            // Tangents exist only once Finalize has run, so a smooth track must not be sampled
            // before that.
            const Vector3& ma = k.tangents[i];
            const Vector3& mb = k.tangents[i + 1];
            return {Hermite(a.x, ma.x, b.x, mb.x, s, dt), Hermite(a.y, ma.y, b.y, mb.y, s, dt),
                    Hermite(a.z, ma.z, b.z, mb.z, s, dt)};
        }
    }
    return a;
}

// Also reports the key segment, so the root yaw can be unwrapped from it.
Quaternion SampleRot(const KeyTrack<Quaternion>& k, float t, int* segment = nullptr) {
    size_t n = k.times.size();
    if (n == 1 || t <= k.times[0]) {
        if (segment) *segment = 0;
        return k.values[0];
    }
    if (t >= k.times[n - 1]) {
        // The last key's own index, not the segment before it, so that RootYaw starts from the yaw
        // of the key actually returned.
        if (segment) *segment = int(n) - 1;
        return k.values[n - 1];
    }
    int i = KeyBefore(k.times, t);
    if (segment) *segment = i;
    float t0 = k.times[i], t1 = k.times[i + 1];
    float dt = t1 - t0;
    float s = dt > 0 ? (t - t0) / dt : 0;
    const Quaternion& a = k.values[i];
    const Quaternion& b = k.values[i + 1];  // keys are stored on one hemisphere, so no flip here
    switch (k.interpolation) {
        case Interpolation::Step: return a;
        case Interpolation::Linear: return pose::Nlerp(a, b, s);
        case Interpolation::Smooth: {
            const Quaternion& ma = k.tangents[i];
            const Quaternion& mb = k.tangents[i + 1];
            Quaternion q(Hermite(a.x, ma.x, b.x, mb.x, s, dt), Hermite(a.y, ma.y, b.y, mb.y, s, dt),
                         Hermite(a.z, ma.z, b.z, mb.z, s, dt), Hermite(a.w, ma.w, b.w, mb.w, s, dt));
            // Interpolating the four components separately leaves the unit length, and a rotation
            // needs it back.
            return Quaternion::Normalize(q);
        }
    }
    return a;
}

// Sub and Scale let BuildTangents treat vectors and quaternions alike. For quaternions they work
// component by component, and the results are slopes, not rotations.
template <class T>
T Sub(const T& a, const T& b);
template <>
Vector3 Sub(const Vector3& a, const Vector3& b) { return a - b; }
template <>
Quaternion Sub(const Quaternion& a, const Quaternion& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
template <class T>
T Scale(const T& a, float s);
template <>
Vector3 Scale(const Vector3& a, float s) { return a * s; }
template <>
Quaternion Scale(const Quaternion& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }

// Catmull-Rom style slopes; loops borrow the neighbours across the seam when the ends match.
template <class T>
void BuildTangents(KeyTrack<T>& k, bool loop, float length) {
    size_t n = k.times.size();
    k.tangents.clear();
    if (k.interpolation != Interpolation::Smooth || n < 2) return;
    // Every slope starts at zero. Interior keys are filled in next, while the two ends keep zero
    // unless the seam applies, so a clip that does not loop eases in and out.
    k.tangents.assign(n, Scale(k.values[0], 0.0f));
    for (size_t i = 1; i + 1 < n; ++i) {
        // The slope at a key runs from its previous to its next neighbour. Values 0 and 6 at times
        // 0 and 2 give 3 per second.
        float span = k.times[i + 1] - k.times[i - 1];
        if (span > 0) k.tangents[i] = Scale(Sub(k.values[i + 1], k.values[i - 1]), 1.0f / span);
    }
    // The ends must be the same pose at times 0 and length. With only two keys the neighbours
    // across the seam would be the ends themselves, hence at least three.
    bool seam = loop && n >= 3 && k.times[0] <= 0.0f && k.times[n - 1] >= length &&
                pose::Close(k.values[0], k.values[n - 1]);
    if (seam) {
        // The last key stands for the first, so key n - 2 comes just before key 0. Keys at 0,
        // 0.25, 0.8 and 1 give a span of 0.25 + 0.2 = 0.45. Both ends share the slope, so the
        // motion has no kink at the wrap.
        float span = (k.times[1] - k.times[0]) + (k.times[n - 1] - k.times[n - 2]);
        if (span > 0) {
            T m = Scale(Sub(k.values[1], k.values[n - 2]), 1.0f / span);
            k.tangents[0] = m;
            k.tangents[n - 1] = m;
        }
    }
}

}  // namespace

void RootMotion::Then(const RootMotion& b) {
    // The step b is expressed in the facing reached so far, so it is turned by the old yaw before
    // b's own yaw is added.
    position += pose::YawRotate(b.position, yaw);
    yaw += b.yaw;
}

// Looping clips wrap and the others clamp. With length 1, a looping time of 2.5 gives 0.5 and
// -0.25 gives 0.75, because floor rounds down. The length must be positive, which Finalize
// ensures.
float AnimationClip::LocalTime(float t) const {
    if (looping()) {
        float r = t - std::floor(t / length) * length;
        // Rounding can leave r slightly below 0 or equal to length; both mean the start of the
        // cycle.
        return r < 0 ? 0 : (r >= length ? 0 : r);
    }
    return t < 0 ? 0 : (t > length ? length : t);
}

// Expects t already brought into the clip by LocalTime. A channel without keys is copied from
// base, so a clip that only rotates a bone leaves its position and scale alone.
void AnimationClip::Sample(int track, float t, const BonePose& base, BonePose& out) const {
    const BoneTrack& tr = tracks[size_t(track)];
    out.position = tr.position.empty() ? base.position : SampleVec(tr.position, t);
    out.rotation = tr.rotation.empty() ? base.rotation : SampleRot(tr.rotation, t);
    out.scale = tr.scale.empty() ? base.scale : SampleVec(tr.scale, t);
}

Vector3 AnimationClip::RootPosition(float t) const {
    if (rootTrack < 0 || tracks[size_t(rootTrack)].position.empty()) return {};
    return SampleVec(tracks[size_t(rootTrack)].position, t);
}

float AnimationClip::RootYaw(float t) const {
    if (rootTrack < 0) return 0;
    const BoneTrack& tr = tracks[size_t(rootTrack)];
    if (tr.rotation.empty()) return 0;
    int seg = 0;
    Quaternion q = SampleRot(tr.rotation, t, &seg);
    // The sample lies within half a turn of its segment's first key, so the wrap is unambiguous.
    float keyYaw = tr.keyYaw[size_t(seg)];
    // The key yaw counts whole turns, and the sample adds its short difference to it. A key at 370
    // wraps to 10; a sample facing 30 is 20 further, so the result is 390, not 30.
    return keyYaw + pose::DeltaDegrees(pose::WrapDegrees(keyYaw), pose::YawOf(q));
}

// Takes unwrapped times, such as a playback time that keeps growing over a loop. Without a root
// track, or when b is not after a, the result is no motion.
RootMotion AnimationClip::RootDelta(float a, float b) const {
    RootMotion out;
    if (rootTrack < 0 || b <= a) return out;
    auto segment = [this](float t0, float t1) {
        RootMotion m;
        float y0 = RootYaw(t0);
        m.yaw = RootYaw(t1) - y0;
        Vector3 d = RootPosition(t1) - RootPosition(t0);
        // Height is not part of root motion. It stays in the pose, where StripRootMotion leaves it
        // too.
        d.y = 0;
        // Expressed in the frame the root faced at t0, relative to the clip's starting facing.
        m.position = pose::YawRotate(d, -(y0 - _rootYawStart));
        return m;
    };
    if (!looping()) {
        // Time past the end adds nothing: with length 1, going from 0.8 to 1.3 moves only from 0.8
        // to 1.
        float t0 = std::clamp(a, 0.0f, length), t1 = std::clamp(b, 0.0f, length);
        return t1 > t0 ? segment(t0, t1) : out;
    }
    // Splits the interval at the cycle boundaries. With length 1, a = 0.8 and b = 2.3 give the
    // tail 0.8 to 1, one whole cycle and the head 0 to 0.3, chained in that order by Then. Doubles
    // keep the fraction accurate when the cycle count is high.
    double ca = std::floor(double(a) / length), cb = std::floor(double(b) / length);
    float la = float(double(a) - ca * length), lb = float(double(b) - cb * length);
    if (ca == cb) return segment(la, lb);
    out = segment(la, length);
    // Whole cycles in between are rare (a long hitch), but adding them keeps the distance right.
    for (double c = ca + 1; c < cb && c < ca + 64; c += 1) out.Then(_cycle);
    out.Then(segment(0, lb));
    return out;
}

// Takes out of the root's pose what RootDelta reports, so the movement is not applied twice. The
// pose must have been sampled at the same t.
void AnimationClip::StripRootMotion(float t, BonePose& rootPose) const {
    rootPose.position.x = _rootStart.x;
    rootPose.position.z = _rootStart.z;
    float yaw = RootYaw(t) - _rootYawStart;
    // Multiplied from the left, the correction turns about the vertical in the parent's frame, so
    // the root's pitch and roll survive.
    if (yaw != 0) rootPose.rotation = pose::YawQuat(-yaw) * rootPose.rotation;
}

// Must run after keys, wrap, length or root track are set and before anything is sampled. The
// order inside matters: tangents need the rotation signs settled, RootYaw needs keyYaw, and the
// cycle needs the two start values.
void AnimationClip::Finalize() {
    // Written as a negation so that NaN is caught too; LocalTime and RootDelta divide by the
    // length.
    if (!(length > 0)) length = 1.0f;
    // Stable, so events at the same time keep their order in the file.
    std::stable_sort(events.begin(), events.end(),
                     [](const AnimationEvent& x, const AnimationEvent& y) { return x.time < y.time; });
    for (BoneTrack& tr : tracks) {
        // Keep successive rotation keys on one hemisphere so blends and cubic segments take the short way.
        for (size_t i = 1; i < tr.rotation.values.size(); ++i)
            if (Quaternion::Dot(tr.rotation.values[i - 1], tr.rotation.values[i]) < 0)
                tr.rotation.values[i] = pose::Negate(tr.rotation.values[i]);
        BuildTangents(tr.position, looping(), length);
        BuildTangents(tr.rotation, looping(), length);
        BuildTangents(tr.scale, looping(), length);
        tr.keyYaw.resize(tr.rotation.values.size());
        float acc = 0;
        for (size_t i = 0; i < tr.rotation.values.size(); ++i) {
            float y = pose::YawOf(tr.rotation.values[i]);
            // Adds the short way round from key to key. Yaws of 170 and -170 become 170 and 190,
            // so a steady turn never jumps back. A turn of more than half a circle therefore needs
            // a key in between.
            acc = i == 0 ? y : acc + pose::DeltaDegrees(pose::WrapDegrees(acc), y);
            tr.keyYaw[i] = acc;
        }
    }
    _rootStart = RootPosition(0);
    _rootYawStart = RootYaw(0);
    _cycle = {};
    if (rootTrack >= 0) {
        // One pass, from the frame at time 0.
        Vector3 d = RootPosition(length) - _rootStart;
        d.y = 0;
        _cycle.position = d;
        // Taken from the unwrapped yaw, so a clip that turns once round gives 360 and not 0.
        _cycle.yaw = RootYaw(length) - _rootYawStart;
    }
}

// ---------------------------------------------------------------------------------------------
// Clip files (content/clips/<path>.json):
// { "length": 1.0, "wrap": "loop", "interpolation": "smooth", "rootMotion": "Armature/Hips",
//   "tracks": [ { "path": "Armature/Hips", "interpolation": "linear",
//                 "position": [[t, x, y, z], ...], "rotation": [[t, pitch, yaw, roll], ...],
//                 "quaternion": [[t, x, y, z, w], ...], "scale": [[t, x, y, z], ...] } ],
//   "events": [ { "function": "SignalEnemyStep", "time": 0.25 },
//               { "function": "Open", "normalizedTime": 1.0, "int": 2 } ] }
// ---------------------------------------------------------------------------------------------

namespace {

using nlohmann::json;

using anim_detail::Reader;

// On failure out keeps its value, so the caller's default stays in force.
bool ParseInterpolation(const json& j, Interpolation& out) {
    if (!j.is_string()) return false;
    std::string s = j.get<std::string>();
    if (s == "linear") out = Interpolation::Linear;
    else if (s == "smooth") out = Interpolation::Smooth;
    else if (s == "step" || s == "constant") out = Interpolation::Step;
    else return false;
    return true;
}

// Requires exactly count numbers. The empty place leaves the message to ReadKeys, which knows the
// channel and key index.
bool Numbers(const json& row, size_t count, float* out) {
    if (!row.is_array() || row.size() != count) return false;
    for (size_t i = 0; i < count; ++i) {
        if (!jsonread::Number(row[i], out[i], jsonread::Place{}, "")) return false;
    }
    return true;
}

// Reads [[t, v...], ...]; keys must be in increasing time order.
template <class T, class Make>
bool ReadKeys(const Reader& r, const json& arr, size_t width, const std::string& what, KeyTrack<T>& out,
              Make make) {
    if (!arr.is_array() || arr.empty()) {
        r.Error(what + " must be a non-empty array of keys");
        return false;
    }
    float row[8];
    for (size_t i = 0; i < arr.size(); ++i) {
        if (!Numbers(arr[i], width, row)) {
            r.Error(what + " key " + std::to_string(i) + " must be [time, " + std::to_string(width - 1) +
                    " numbers]");
            return false;
        }
        // KeyBefore's binary search relies on ascending times, so a repeated time is refused as
        // well. The keys read so far remain in out, and the caller drops the whole track.
        if (!out.times.empty() && row[0] <= out.times.back()) {
            r.Error(what + " key " + std::to_string(i) + " is not after the previous key");
            return false;
        }
        out.times.push_back(row[0]);
        out.values.push_back(make(row + 1));
    }
    return true;
}

}  // namespace

namespace {
// Reports most problems and carries on without the faulty track, event or setting. Null comes back
// only when the text does not parse, is not an object or has no usable length, so a returned clip
// can still have errors listed.
std::shared_ptr<AnimationClip> ParseClip(std::string_view text, std::string_view assetName, std::vector<std::string>* errors) {
    Reader r{assetName, errors};
    const jsonread::Place at{std::string(assetName), errors};
    json doc;
    if (std::string err; !jsonread::Parse(text, doc, err)) {
        r.Error(err);
        return nullptr;
    }
    if (!doc.is_object()) {
        r.Error(jsonread::Expected("an object", doc));
        return nullptr;
    }
    auto clip = std::make_shared<AnimationClip>();
    clip->name = jsonread::StringOr(doc, "name", std::string(assetName), at);
    Interpolation clipInterp = Interpolation::Linear;
    if (doc.contains("interpolation") && !ParseInterpolation(doc["interpolation"], clipInterp))
        r.Error("unknown interpolation (linear, smooth or step)");
    if (doc.contains("wrap")) {
        // A value that is not a string becomes empty and ends in the same error as an unknown
        // word.
        std::string w = doc["wrap"].is_string() ? doc["wrap"].get<std::string>() : "";
        if (w == "loop") clip->wrap = ClipWrap::Loop;
        else if (w == "clamp" || w == "once") clip->wrap = ClipWrap::Clamp;
        else r.Error("unknown wrap (loop or clamp)");
    }

    float lastKey = 0;
    if (doc.contains("tracks")) {
        const json& tracks = doc["tracks"];
        if (!tracks.is_array()) r.Error("tracks must be an array");
        for (size_t ti = 0; tracks.is_array() && ti < tracks.size(); ++ti) {
            const json& tj = tracks[ti];
            if (!tj.is_object() || !tj.contains("path") || !tj["path"].is_string()) {
                r.Error("track " + std::to_string(ti) + " needs a \"path\"");
                continue;
            }
            BoneTrack tr;
            tr.path = tj["path"].get<std::string>();
            std::string where = "track '" + tr.path + "'";
            // The clip's interpolation is the default for each track, and a track may override it.
            Interpolation interp = clipInterp;
            if (tj.contains("interpolation") && !ParseInterpolation(tj["interpolation"], interp))
                r.Error(where + ": unknown interpolation");
            tr.position.interpolation = tr.rotation.interpolation = tr.scale.interpolation = interp;
            // Each channel is read even after another has failed, so one load reports all the bad
            // channels of a track.
            bool ok = true;
            auto vec = [](const float* v) { return Vector3(v[0], v[1], v[2]); };
            if (tj.contains("position")) ok &= ReadKeys(r, tj["position"], 4, where + " position", tr.position, vec);
            // When a track has both forms, the Euler angles are used and the quaternion keys are
            // not read.
            if (tj.contains("rotation"))
                ok &= ReadKeys(r, tj["rotation"], 4, where + " rotation", tr.rotation,
                               [](const float* v) { return Quaternion::Euler(v[0], v[1], v[2]); });
            else if (tj.contains("quaternion"))
                ok &= ReadKeys(r, tj["quaternion"], 5, where + " quaternion", tr.rotation, [](const float* v) {
                    // Rounded numbers in a file are seldom exactly of unit length.
                    return Quaternion::Normalize(Quaternion(v[0], v[1], v[2], v[3]));
                });
            if (tj.contains("scale")) ok &= ReadKeys(r, tj["scale"], 4, where + " scale", tr.scale, vec);
            if (!ok) continue;
            if (tr.position.empty() && tr.rotation.empty() && tr.scale.empty()) {
                r.Error(where + " has no keys");
                continue;
            }
            // Only accepted tracks count towards the length used when the file gives none.
            for (const auto* k : {&tr.position.times, &tr.rotation.times, &tr.scale.times})
                if (!k->empty()) lastKey = std::max(lastKey, k->back());
            clip->tracks.push_back(std::move(tr));
        }
    }

    if (doc.contains("length")) {
        jsonread::Number(doc["length"], clip->length, at, "length", 0, 1e6);
    } else {
        // Without a length the clip ends at its last key. A lone key at time 0 gives 0, which is
        // refused below.
        clip->length = lastKey;
    }
    // Settled before the events are read, since normalized times are multiplied by the length.
    if (!(clip->length > 0) || !std::isfinite(clip->length)) {
        r.Error("length must be positive");
        return nullptr;
    }

    if (doc.contains("rootMotion")) {
        const json& rm = doc["rootMotion"];
        std::string bone;
        // Accepts either a plain bone path or an object with a "bone" entry. The path must equal a
        // track's path exactly; otherwise the clip still loads, without root motion.
        if (rm.is_object()) jsonread::String(rm, "bone", bone, at.Sub("rootMotion"));
        else jsonread::String(rm, bone, at, "rootMotion");
        for (size_t i = 0; i < clip->tracks.size(); ++i)
            if (clip->tracks[i].path == bone) clip->rootTrack = int(i);
        if (clip->rootTrack < 0) r.Error("rootMotion bone '" + bone + "' has no track");
    }

    if (doc.contains("events")) {
        const json& ev = doc["events"];
        if (!ev.is_array()) r.Error("events must be an array");
        for (size_t i = 0; ev.is_array() && i < ev.size(); ++i) {
            const json& e = ev[i];
            std::string where = "event " + std::to_string(i);
            if (!e.is_object() || !e.contains("function") || !e["function"].is_string() ||
                e["function"].get<std::string>().empty()) {
                r.Error(where + " needs a \"function\" name");
                continue;
            }
            AnimationEvent a;
            a.functionName = e["function"].get<std::string>();
            where += " '" + a.functionName + "'";
            float normalized = 0;
            // The body is empty because the test has already stored the time. Seconds win over
            // normalizedTime, which is tried when "time" is absent or unreadable.
            if (e.contains("time") && jsonread::Number(e["time"], a.time, at.Sub(where), "time")) {
            } else if (e.contains("normalizedTime") &&
                       jsonread::Number(e["normalizedTime"], normalized, at.Sub(where), "normalizedTime", -1e6, 1e6)) {
                // In a clip of 2 s, a normalized 0.5 becomes 1 s.
                a.time = normalized * clip->length;
            } else {
                r.Error(where + " needs \"time\" (seconds) or \"normalizedTime\"");
                continue;
            }
            // Both ends are allowed, so an event can sit on the first or the last moment.
            if (!(a.time >= 0 && a.time <= clip->length)) {
                r.Error(where + " lies outside the clip (0.." + std::to_string(clip->length) + " s)");
                continue;
            }
            int args = 0;
            if (e.contains("int")) {
                if (jsonread::Integer(e["int"], a.intArg, at.Sub(where), "int")) { a.argType = EventArg::Int; ++args; }
            }
            if (e.contains("float")) {
                if (jsonread::Number(e["float"], a.floatArg, at.Sub(where), "float")) { a.argType = EventArg::Float; ++args; }
            }
            if (e.contains("string")) {
                if (jsonread::String(e["string"], a.stringArg, at.Sub(where), "string")) { a.argType = EventArg::String; ++args; }
            }
            // An event carries a single argument type, and each reader above overwrites it, so
            // with two arguments the choice would depend on reading order.
            if (args > 1) {
                r.Error(where + " has more than one argument; none is passed");
                a.argType = EventArg::None;
            }
            clip->events.push_back(std::move(a));
        }
    }
    // Comes last because it uses the wrap, length, root track and events gathered above.
    clip->Finalize();
    return clip;
}
}  // namespace

std::shared_ptr<AnimationClip> AnimationClip::FromJson(std::string_view text, std::string_view assetName,
                                                       std::vector<std::string>* errors) {
    // The loader's edge: nothing the JSON library throws leaves it.
    try {
        return ParseClip(text, assetName, errors);
    } catch (const std::exception& e) {
        // A clip that was half built when the exception came is dropped, and the caller gets null
        // with the reason in errors.
        Reader{assetName, errors}.Error(std::string("unreadable: ") + e.what());
        return nullptr;
    }
}

}  // namespace bw
