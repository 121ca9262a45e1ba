// Animation: the simple clip player for props (play a clip by name, isPlaying, Stop), no state machine.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"

namespace bw {

class AnimationSystem;

class Animation : public Behaviour {
    BW_COMPONENT(Animation, Behaviour)
public:
    // The default clip (or the first of the list). Poses its first frame at once. False when there is none.
    bool Play();
    // By clip name: the file name ("LeverDown") or the path under clips/ ("props/LeverDown").
    // An unknown name is logged, naming the object, and changes nothing.
    bool Play(std::string_view clipName);
    // Stops where it is; the pose stays.
    void Stop();
    void Stop(std::string_view clipName);
    bool isPlaying() const { return _playing; }
    bool IsPlaying(std::string_view clipName) const;
    // The clip in use, and its time in seconds (grows past the end while a loop runs).
    const AnimationClip* currentClip() const;
    float time() const { return _time; }

    void AddClip(std::shared_ptr<AnimationClip> clip);
    std::shared_ptr<AnimationClip> GetClip(std::string_view clipName) const;

    float speed = 1;
    bool playAutomatically = true;

    static void DescribeFields(FieldTable& t);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class AnimationSystem;
    int Find(std::string_view name) const;
    void Bind(int clip);
    void Pose();
    // Advances and collects the marks passed; the system delivers them.
    void Step(float dt, std::vector<const AnimationEvent*>& fired);

    std::shared_ptr<AnimationClip> _clip;
    std::vector<std::shared_ptr<AnimationClip>> _clips;

    int _current = -1;  // index into _clips
    float _time = 0;
    bool _playing = false;
    bool _fresh = false;
    bool _registered = false;
    bool _autoPlayed = false;
    std::vector<std::vector<Ref<Transform>>> _tracks;  // per clip, the transform of each track
};

}  // namespace bw
