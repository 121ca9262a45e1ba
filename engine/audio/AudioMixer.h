// AudioMixer: a pool of voices on a playback device, with the playback clock kept on our side.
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

// There can be more voices than the device has channels: the extra ones are virtual, with their
// clock running but silent, and the loudest voices hold the device channels. So a busy scene
// behaves the same on every device, and only the quietest sounds drop out.
class AudioMixer {
public:
    static constexpr int kDefaultVoices = 256;

    explicit AudioMixer(std::unique_ptr<AudioBackend> backend, int voices = kDefaultVoices);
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
    bool IsAudible(VoiceHandle h) const; // holds a device channel
    double Time(VoiceHandle h) const;    // seconds into the clip, 0 for a finished voice
    const AudioClip* Clip(VoiceHandle h) const;

    // Runs the clock by `dt` real seconds (scaled by each voice's pitch), ends voices that reach the
    // end of a non-looping clip, hands device channels to the loudest voices, and sends this frame's
    // parameters to the device.
    void Advance(double dt);

    // Pauses everything without touching the voices' own pause state (application in background).
    void SetAllPaused(bool paused);
    bool allPaused() const { return _allPaused; }
    void StopAll();

    int activeVoices() const { return static_cast<int>(_active.size()); }
    int virtualVoices() const { return activeVoices() - (deviceChannels() - static_cast<int>(_freeSlots.size())); }
    int capacity() const { return static_cast<int>(_voices.size()); }
    int deviceChannels() const { return _deviceChannels; }
    AudioBackend& backend() { return *_backend; }

private:
    struct Voice {
        std::shared_ptr<AudioClip> clip;
        VoiceParams params;
        double cursor = 0.0;
        double length = 0.0;
        double halfSample = 0.0;
        uint32_t generation = 1;
        int slot = -1; // device channel, or -1 while virtual
        bool active = false;
        bool paused = false;
        bool dirty = false;
    };
    Voice* Get(VoiceHandle h);
    const Voice* Get(VoiceHandle h) const;
    void Release(uint32_t index);
    void Attach(Voice& v, int slot);
    void Detach(Voice& v);
    float Priority(const Voice& v) const;
    void Rebalance();

    std::unique_ptr<AudioBackend> _backend;
    int _deviceChannels = 0;
    std::vector<Voice> _voices;
    std::vector<uint32_t> _free;   // stack of idle voice indices
    std::vector<uint32_t> _active; // indices of playing or paused voices
    std::vector<int> _freeSlots;   // idle device channels
    bool _allPaused = false;
};

} // namespace bw
