// The silent device: accepts everything and renders nothing (the mixer still runs the clock).
#include "engine/audio/AudioBackend.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace bw {
namespace {

// Stands in for a real device so that callers need no special case. The voice count is the one
// thing it keeps; every playback call is dropped, whatever slot it names.
class NullAudioBackend final : public AudioBackend {
public:
    explicit NullAudioBackend(int voices) : _voices(voices) {}
    const char* name() const override { return "null"; }
    int maxVoices() const override { return _voices; }
    void Start(int, const AudioClip&, double, const VoiceParams&) override {}
    void Stop(int) override {}
    void SetPaused(int, bool) override {}
    void Seek(int, double) override {}
    void Update(int, const VoiceParams&) override {}

private:
    int _voices;
};

} // namespace

std::unique_ptr<AudioBackend> CreateNullAudioBackend(int voices) {
    // A count of zero or less becomes one voice, so maxVoices never reports an empty pool: 0 and
    // -3 both give 1.
    return std::make_unique<NullAudioBackend>(voices > 0 ? voices : 1);
}

// Never reports failure: if OpenAL cannot be opened, the caller gets the silent device and the
// reason goes into the note. The note pointer may be null, and the HRTF mode matters only to
// OpenAL.
std::unique_ptr<AudioBackend> CreateAudioBackend(AudioBackendChoice choice, std::string* note, HrtfMode hrtf) {
    if (choice != AudioBackendChoice::Null) {
        std::string error;
        if (auto al = CreateOpenALAudioBackend(64, &error, hrtf)) {
            if (note)
                *note = std::string("audio: OpenAL device opened, HRTF ") + (al->hrtfActive() ? "on" : "off") +
                        (al->hasReverb() ? ", room reverb on" : ", no effects extension (dry)");
            return al;
        }
        if (note) *note = "audio: no OpenAL device (" + error + "), using the silent device";
    } else if (note) {
        *note = "audio: silent device requested";
    }
    // Reached both on request and as the fallback, with the same 64 voices that OpenAL is asked
    // for.
    return CreateNullAudioBackend(64);
}

// Blends two rooms field by field in a straight line. Halfway between the stone corridor (decay
// 2.7 s) and the cellar (1.2 s) the decay is 2.7 + (1.2 - 2.7) * 0.5 = 1.95 s.
ReverbParams ReverbParams::Lerp(const ReverbParams& a, const ReverbParams& b, float t) {
    // Keeps the blend between its two ends: t = 1.3 gives b, not a room beyond it.
    t = std::clamp(t, 0.0f, 1.0f);
    auto l = [t](float x, float y) { return x + (y - x) * t; };
    ReverbParams r;
    r.density = l(a.density, b.density);
    r.diffusion = l(a.diffusion, b.diffusion);
    r.gain = l(a.gain, b.gain);
    r.gainHF = l(a.gainHF, b.gainHF);
    r.gainLF = l(a.gainLF, b.gainLF);
    r.decayTime = l(a.decayTime, b.decayTime);
    r.decayHFRatio = l(a.decayHFRatio, b.decayHFRatio);
    r.decayLFRatio = l(a.decayLFRatio, b.decayLFRatio);
    r.reflectionsGain = l(a.reflectionsGain, b.reflectionsGain);
    r.reflectionsDelay = l(a.reflectionsDelay, b.reflectionsDelay);
    r.lateReverbGain = l(a.lateReverbGain, b.lateReverbGain);
    r.lateReverbDelay = l(a.lateReverbDelay, b.lateReverbDelay);
    r.airAbsorptionGainHF = l(a.airAbsorptionGainHF, b.airAbsorptionGainHF);
    r.roomRolloffFactor = l(a.roomRolloffFactor, b.roomRolloffFactor);
    return r;
}

// Compares with one absolute tolerance of 0.001, whatever the field's unit. For the delays that is
// one millisecond: 0.0050 s and 0.0055 s count as equal, 0.005 s and 0.013 s do not.
bool ReverbParams::NearlyEquals(const ReverbParams& o) const {
    const float a[] = {density, diffusion, gain, gainHF, gainLF, decayTime, decayHFRatio, decayLFRatio,
                       reflectionsGain, reflectionsDelay, lateReverbGain, lateReverbDelay, airAbsorptionGainHF};
    // Must list the fields in the same order as the array above, since they are compared by index.
    const float b[] = {o.density, o.diffusion, o.gain, o.gainHF, o.gainLF, o.decayTime, o.decayHFRatio,
                       o.decayLFRatio, o.reflectionsGain, o.reflectionsDelay, o.lateReverbGain, o.lateReverbDelay,
                       o.airAbsorptionGainHF};
    for (size_t i = 0; i < std::size(a); ++i)
        if (std::fabs(a[i] - b[i]) > 1e-3f) return false;
    return true;
}

// Overwrites r in every case, starting from the defaults, so nothing of the caller's earlier room
// survives. Names match exactly, including case and spaces.
bool ReverbParams::Preset(std::string_view name, ReverbParams& r) {
    r = ReverbParams{};
    // Values in the units of the EAX reverb: gains linear, times in seconds.
    if (name == "none") return true;
    // Fields a preset does not name keep their defaults; here that includes density and the
    // low-frequency values.
    if (name == "stone corridor") {  // long, hard, bright walls: a clear slap and a ringing tail
        r.diffusion = 1.0f; r.gain = 0.32f; r.gainHF = 0.76f; r.decayTime = 2.70f; r.decayHFRatio = 0.79f;
        r.reflectionsGain = 0.22f; r.reflectionsDelay = 0.013f; r.lateReverbGain = 0.71f; r.lateReverbDelay = 0.020f;
        return true;
    }
    if (name == "cellar") {  // low vault, close walls: dense, dark and short
        r.density = 1.0f; r.diffusion = 0.9f; r.gain = 0.32f; r.gainHF = 0.42f; r.decayTime = 1.2f;
        r.decayHFRatio = 0.5f; r.reflectionsGain = 0.45f; r.reflectionsDelay = 0.005f; r.lateReverbGain = 1.1f;
        r.lateReverbDelay = 0.008f;
        return true;
    }
    if (name == "hall") {  // a big room: late, long and diffuse
        r.gain = 0.32f; r.gainHF = 0.6f; r.decayTime = 3.9f; r.decayHFRatio = 0.7f; r.reflectionsGain = 0.15f;
        r.reflectionsDelay = 0.025f; r.lateReverbGain = 1.0f; r.lateReverbDelay = 0.03f;
        return true;
    }
    if (name == "outdoors") {  // no walls: a faint, far, early echo and little tail
        r.density = 1.0f; r.diffusion = 0.3f; r.gain = 0.32f; r.gainHF = 0.3f; r.decayTime = 1.0f;
        r.decayHFRatio = 0.6f; r.reflectionsGain = 0.05f; r.reflectionsDelay = 0.05f; r.lateReverbGain = 0.1f;
        r.lateReverbDelay = 0.08f; r.airAbsorptionGainHF = 0.99f;
        return true;
    }
    // An unknown name leaves r at the defaults, the same values as "none"; only the result tells
    // the two apart.
    return false;
}

} // namespace bw
