// AudioSource: plays clips at its object's position, attenuated by distance from the listener.
#pragma once

#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/Attenuation.h"
#include "engine/core/Behaviour.h"
#include "engine/math/AnimationCurve.h"

namespace bw {

class AudioSystem;

class AudioSource : public Behaviour {
    BW_COMPONENT(AudioSource, Behaviour)
public:
    const std::shared_ptr<AudioClip>& clip() const { return _clip; }
    // A different clip stops what the source is playing.
    void SetClip(std::shared_ptr<AudioClip> clip);
    float volume() const { return _volume; }
    void SetVolume(float v);
    // Playback rate: 2 plays an octave up in half the time.
    float pitch() const { return _pitch; }
    void SetPitch(float p);
    bool loop() const { return _loop; }
    void SetLoop(bool l) { _loop = l; }
    bool mute() const { return _mute; }
    void SetMute(bool m) { _mute = m; }
    // Starts the clip from the beginning whenever the source becomes active and enabled.
    bool playOnAwake() const { return _playOnAwake; }
    void SetPlayOnAwake(bool p) { _playOnAwake = p; }
    // 0: flat (no position, no distance attenuation); 1: fully positional.
    float spatialBlend() const { return _spatialBlend; }
    void SetSpatialBlend(float b);
    float minDistance() const { return _minDistance; }
    void SetMinDistance(float d);
    float maxDistance() const { return _maxDistance; }
    void SetMaxDistance(float d);
    AudioGroup group() const { return _group; }
    void SetGroup(AudioGroup g) { _group = g; }
    AudioRolloffMode rolloffMode() const { return _rolloffMode; }
    void SetRolloffMode(AudioRolloffMode m) { _rolloffMode = m; }
    // Gain over world distance, used when rolloffMode is Custom.
    const AnimationCurve& GetCustomCurve() const { return _rolloffCurve; }
    // Copies the keys into the source's own storage (no allocation once it has held as many).
    void SetCustomCurve(const AnimationCurve& c);
    // Seconds of real time over which the main clip swells from silence each time it starts (0: at once).
    float fadeIn() const { return _fadeIn; }
    void SetFadeIn(float seconds);
    // Seconds of real time over which the main clip fades to silence when the source goes away with its object
    // (disabled, deactivated, destroyed: a scene unloading); 0 cuts it. Meanwhile the voice outlives the source,
    // where it last was, so a loop of a scene going away carries on under the next scene's swell instead of
    // leaving a gap. Stop() and SetClip() always cut at once; one-shots are always cut.
    float fadeOut() const { return _fadeOut; }
    void SetFadeOut(float seconds);
    // The swell's share of the gain now (0..1): 1 once it has come up, or without a fade-in.
    float fadeGain() const { return _fadeGain; }

    void Play();
    void Stop();
    void Pause();
    void UnPause();
    // Plays `clip` once over whatever is playing; overlapping one-shots mix. Stop and Pause affect them too.
    void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.0f);

    // True while the clip or a one-shot is audible (not paused).
    bool isPlaying() const;
    // Seconds into the main clip; 0 when it is not playing or paused.
    float time() const;
    void SetTime(float seconds);

    // The source's gain in the last audio update: volume x attenuation x group x master volume (one-shots add
    // their scale).
    float lastGain() const { return _lastGain; }

    static void DescribeFields(FieldTable& t);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

private:
    friend class AudioSystem;
    struct OneShot {
        VoiceHandle voice;
        float volumeScale = 1.0f;
    };

    std::shared_ptr<AudioClip> _clip;
    float _volume = 1.0f;
    float _pitch = 1.0f;
    bool _loop = false;
    bool _mute = false;
    bool _playOnAwake = true;
    float _spatialBlend = 0.0f;
    float _minDistance = 1.0f;
    float _maxDistance = 500.0f;
    AudioRolloffMode _rolloffMode = AudioRolloffMode::Logarithmic;
    AudioGroup _group = AudioGroup::Effects;
    AnimationCurve _rolloffCurve;
    float _fadeIn = 0.0f;
    float _fadeOut = 0.0f;
    float _fadeGain = 1.0f;

    VoiceHandle _voice;
    std::vector<OneShot> _oneShots;
    bool _paused = false;
    bool _registered = false;
    int _systemSlot = -1;
    float _lastGain = 0.0f;
};

} // namespace bw
