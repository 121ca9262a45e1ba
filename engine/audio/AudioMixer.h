// AudioMixer: a fixed pool of voices on a playback device, with the playback clock kept on our side.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"

namespace bw {

// Names one playback on the mixer; reads as finished once the voice ends or is reused.
struct VoiceHandle {
    uint32_t index = UINT32_MAX;
    uint32_t generation = 0;
    bool IsSet() const { return index != UINT32_MAX; }
    friend bool operator==(VoiceHandle, VoiceHandle) = default;
};

class AudioMixer {
public:
    explicit AudioMixer(std::unique_ptr<AudioBackend> backend);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Starts `clip` at `startTime` seconds; an unset handle when there is no clip, it is empty, or
    // every voice is busy.
    VoiceHandle Play(std::shared_ptr<AudioClip> clip, const VoiceParams& p, double startTime = 0.0);
    void Stop(VoiceHandle h);
    void Pause(VoiceHandle h);
    void Resume(VoiceHandle h);
    void SetParams(VoiceHandle h, const VoiceParams& p);
    void SetLoop(VoiceHandle h, bool loop);
    void SetTime(VoiceHandle h, double seconds);

    bool IsActive(VoiceHandle h) const;  // playing or paused
    bool IsPlaying(VoiceHandle h) const; // playing and not paused (nor globally paused)
    bool IsPaused(VoiceHandle h) const;
    double Time(VoiceHandle h) const;    // seconds into the clip, 0 for a finished voice
    const AudioClip* Clip(VoiceHandle h) const;

    // Runs the clock by `dt` real seconds (scaled by each voice's pitch), ends voices that reach the
    // end of a non-looping clip, and sends this frame's parameters to the device.
    void Advance(double dt);

    // Pauses everything without touching the voices' own pause state (application in background).
    void SetAllPaused(bool paused);
    bool allPaused() const { return _allPaused; }
    void StopAll();

    int activeVoices() const { return static_cast<int>(_active.size()); }
    int capacity() const { return static_cast<int>(_voices.size()); }
    AudioBackend& backend() { return *_backend; }

private:
    struct Voice {
        std::shared_ptr<AudioClip> clip;
        VoiceParams params;
        double cursor = 0.0;
        double length = 0.0;
        double halfSample = 0.0;
        uint32_t generation = 1;
        bool active = false;
        bool paused = false;
        bool dirty = false;
    };
    Voice* Get(VoiceHandle h);
    const Voice* Get(VoiceHandle h) const;
    void Release(uint32_t index);

    std::unique_ptr<AudioBackend> _backend;
    std::vector<Voice> _voices;
    std::vector<uint32_t> _free;   // stack of idle voice indices
    std::vector<uint32_t> _active; // indices of playing or paused voices
    bool _allPaused = false;
};

} // namespace bw
