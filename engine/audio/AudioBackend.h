// Playback devices behind the mixer: OpenAL Soft, or a silent null device when there is no sound card.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/audio/AudioClip.h"

namespace bw {

// What a voice sounds like this frame. The position is relative to the listener in the engine's
// left-handed frame (+x right, +y up, +z ahead); gain already includes attenuation and master volume.
struct VoiceParams {
    float gain = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The room a listener is in, as the reverb of OpenAL's effects extension hears it (its EAX reverb
// parameters). `gain` 0 is a dry mix.
struct ReverbParams {
    float density = 1.0f, diffusion = 1.0f, gain = 0.0f, gainHF = 0.89f, gainLF = 1.0f;
    float decayTime = 1.49f, decayHFRatio = 0.83f, decayLFRatio = 1.0f;
    float reflectionsGain = 0.05f, reflectionsDelay = 0.007f, lateReverbGain = 1.26f, lateReverbDelay = 0.011f;
    float airAbsorptionGainHF = 0.994f, roomRolloffFactor = 0.0f;
    static ReverbParams Lerp(const ReverbParams& a, const ReverbParams& b, float t);
    bool NearlyEquals(const ReverbParams& o) const;
    // "none", "stone corridor", "cellar", "hall", "outdoors"; false for any other name.
    static bool Preset(std::string_view name, ReverbParams& out);
};

// How sound reaches the ears: OpenAL Soft's head-related filters, or plain panning. Auto lets the
// device decide (on when the output is headphones or a headset).
enum class HrtfMode { Auto = -1, Off = 0, On = 1 };

// A device plays clips on numbered slots. The mixer decides what plays and keeps the clock, so a
// device only renders: with the null device every observable behaviour stays the same.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual const char* name() const = 0;
    virtual int maxVoices() const = 0;
    virtual void Start(int slot, const AudioClip& clip, double offset, const VoiceParams& p) = 0;
    virtual void Stop(int slot) = 0;
    virtual void SetPaused(int slot, bool paused) = 0;
    virtual void Seek(int slot, double seconds) = 0;
    virtual void Update(int slot, const VoiceParams& p) = 0;
    // Bracket a frame's updates so the device applies them together.
    virtual void BeginBatch() {}
    virtual void EndBatch() {}
    // Devices that mix on request (OpenAL's loopback device) write the next `frames` interleaved
    // stereo frames; the others return false.
    virtual bool RenderStereo(float* out, int frames) { return false; }
    // The room's reverb on every voice; devices without the effects extension stay dry.
    virtual void SetReverb(const ReverbParams&) {}
    virtual bool hasReverb() const { return false; }
    // Whether positions are heard through head-related filters right now.
    virtual bool hrtfActive() const { return false; }
};

enum class AudioBackendChoice { Auto, Null };

std::unique_ptr<AudioBackend> CreateNullAudioBackend(int voices = 64);
// Returns null and fills `error` when no device can be opened.
std::unique_ptr<AudioBackend> CreateOpenALAudioBackend(int voices, std::string* error, HrtfMode hrtf = HrtfMode::Auto);
// An OpenAL device that plays nowhere and mixes only when asked (RenderStereo): for measuring and
// checking the real mix without a sound card.
std::unique_ptr<AudioBackend> CreateOpenALLoopbackBackend(int voices, int rate, std::string* error,
                                                          HrtfMode hrtf = HrtfMode::Off);
// Auto tries OpenAL first and falls back to the null device; `note` says what was chosen and why.
std::unique_ptr<AudioBackend> CreateAudioBackend(AudioBackendChoice choice, std::string* note = nullptr,
                                                 HrtfMode hrtf = HrtfMode::Auto);

} // namespace bw
