// AnimationClip: keyframed bone curves, event marks and the root motion a clip carries.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace bw {

// A bone's local pose (relative to its parent transform).
struct BonePose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale = Vector3::one();
};

enum class Interpolation : uint8_t {
    Linear,
    Smooth,  // cubic through the keys; flat at the ends of clamped clips, wrapped across looping ones
    Step,    // holds each key until the next
};

enum class ClipWrap : uint8_t { Clamp, Loop };

template <class T>
struct KeyTrack {
    std::vector<float> times;
    std::vector<T> values;
    std::vector<T> tangents;  // slopes per second, filled for Smooth
    Interpolation interpolation = Interpolation::Linear;

    bool empty() const { return times.empty(); }
};

struct BoneTrack {
    std::string path;  // relative to the animator's object, e.g. "Armature/Hips/Spine"
    KeyTrack<Vector3> position;
    KeyTrack<Quaternion> rotation;
    KeyTrack<Vector3> scale;
    // Cumulative yaw (degrees) at each rotation key, unwrapped, so long turns add up correctly.
    std::vector<float> keyYaw;
};

enum class EventArg : uint8_t { None, Int, Float, String };

struct AnimationEvent {
    std::string functionName;
    float time = 0;  // seconds into the clip
    EventArg argType = EventArg::None;
    int intArg = 0;
    float floatArg = 0;
    std::string stringArg;
};

// Motion of the root frame between two clip times, in the frame the root faced at the first time.
struct RootMotion {
    Vector3 position;  // horizontal only; the height stays in the pose
    float yaw = 0;     // degrees, positive turns +z toward +x

    // Appends b after this one (b is expressed in the frame this motion ends in).
    void Then(const RootMotion& b);
};

class AnimationClip {
public:
    std::string name;
    float length = 1.0f;  // seconds, > 0
    ClipWrap wrap = ClipWrap::Clamp;
    std::vector<BoneTrack> tracks;
    std::vector<AnimationEvent> events;  // sorted by time
    int rootTrack = -1;                  // track whose horizontal motion and yaw is root motion

    bool looping() const { return wrap == ClipWrap::Loop; }
    // Clip time for an unwrapped time: wrapped for loops, clamped otherwise.
    float LocalTime(float t) const;

    void Sample(int track, float t, const BonePose& base, BonePose& out) const;
    // Root position and unwrapped yaw at a clip time inside [0, length].
    Vector3 RootPosition(float t) const;
    float RootYaw(float t) const;
    // Root motion from unwrapped time a to b (a <= b): loops add whole cycles, clamped clips stop at the ends.
    RootMotion RootDelta(float a, float b) const;
    // Takes the root's horizontal travel and yaw out of a sampled root pose (the start values stay).
    void StripRootMotion(float t, BonePose& rootPose) const;

    // Calls f(const AnimationEvent&) for every mark passed when playback moves from a to b (unwrapped
    // seconds, a <= b) in time order. The mark at a itself counts only when includeStart is set (a
    // state's first step). A step spanning more than a whole loop fires each mark once.
    template <class F>
    void ForEachEventPassed(float a, float b, bool includeStart, F&& f) const;

    // Call after filling the tracks and events by hand: sorts, builds tangents and root data.
    void Finalize();

    // Parses a clip file. Problems are appended to errors (each naming assetName); a clip is returned
    // whenever the file is readable JSON with a positive length, bad tracks and events are skipped.
    static std::shared_ptr<AnimationClip> FromJson(std::string_view text, std::string_view assetName,
                                                   std::vector<std::string>* errors);

private:
    Vector3 _rootStart;
    float _rootYawStart = 0;
    RootMotion _cycle;  // root motion of one whole pass through the clip
};

template <class F>
void AnimationClip::ForEachEventPassed(float a, float b, bool includeStart, F&& f) const {
    if (events.empty() || b < a) return;
    if (!looping()) {
        for (const AnimationEvent& e : events)
            if ((e.time > a || (includeStart && e.time == a)) && e.time <= b) f(e);
        return;
    }
    // Walk the cycles from the one holding a; stop after one full set of marks.
    double len = length;
    double cycle = std::floor(double(a) / len);
    size_t fired = 0;
    for (int guard = 0; guard < 3 && fired < events.size(); ++guard, cycle += 1.0) {
        double base = cycle * len;
        if (base > b) break;
        for (const AnimationEvent& e : events) {
            double t = base + e.time;
            if ((t > a || (includeStart && t == a)) && t <= b) {
                f(e);
                if (++fired >= events.size()) return;
            }
        }
    }
}

}  // namespace bw
