// OpenAL Soft device: one AL source per mixer slot, listener-relative positions, no built-in distance model.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/audio/AudioBackend.h"

namespace bw {
namespace {

// Keeps the device and context alive until the last uploaded buffer is gone, because clips can
// outlive the backend (they sit in the resource cache).
struct ALDevice {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    // The order matters: a context must not be current when it is destroyed, and a device can be
    // closed only after its contexts are gone. Either pointer may be null if opening stopped
    // halfway.
    ~ALDevice() {
        if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
        if (context) alcDestroyContext(context);
        if (device) alcCloseDevice(device);
    }
};

// The uploaded form of one clip, owned by the clip itself. Its share in the device keeps the
// context valid for the deletion below, even after the backend is gone.
struct ALClipData final : ClipDeviceData {
    std::shared_ptr<ALDevice> owner;
    ALuint buffer = 0;
    ~ALClipData() override {
        if (!buffer) return;
        // AL calls act on the current context, so the one that owns the buffer must be current
        // before the buffer is deleted.
        if (alcGetCurrentContext() != owner->context) alcMakeContextCurrent(owner->context);
        alDeleteBuffers(1, &buffer);
    }
};

class OpenALBackend final : public AudioBackend {
public:
    // Opens the default output, or with a positive loopbackRate a device that renders into memory
    // on demand. On false the object is unusable and should be destroyed; its destructor copes
    // with whatever was already made.
    bool Open(int voices, int loopbackRate, std::string* error, HrtfMode hrtf) {
        _dev = std::make_shared<ALDevice>();
        std::vector<ALCint> attrs;
        if (loopbackRate > 0) {
            // Looked up with a null device because none is open yet; these functions are what
            // opens it.
            auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            _render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
            if (!open || !_render) {
                if (error) *error = "OpenAL has no loopback device";
                return false;
            }
            _dev->device = open(nullptr);
            // A loopback device has no hardware format to adopt, so it must be told one: stereo
            // floats, matching what RenderStereo hands out.
            attrs = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                     ALC_FREQUENCY, loopbackRate};
        } else {
            _dev->device = alcOpenDevice(nullptr);
        }
        if (!_dev->device) {
            if (error) *error = "alcOpenDevice failed";
            return false;
        }
        // Without a choice OpenAL Soft turns its head-related filters on for headphones and headsets.
        if (hrtf != HrtfMode::Auto && alcIsExtensionPresent(_dev->device, "ALC_SOFT_HRTF"))
            attrs.insert(attrs.end(), {ALC_HRTF_SOFT, hrtf == HrtfMode::On ? ALC_TRUE : ALC_FALSE});
        const bool efx = alcIsExtensionPresent(_dev->device, "ALC_EXT_EFX");
        // One send per source is enough, as all voices share a single reverb slot.
        if (efx) attrs.insert(attrs.end(), {ALC_MAX_AUXILIARY_SENDS, 1});
        // The attribute list is pairs ended by a zero, so this must come after the last pair.
        attrs.push_back(0);
        _dev->context = alcCreateContext(_dev->device, attrs.data());
        if (!_dev->context || !alcMakeContextCurrent(_dev->context)) {
            if (error) *error = "cannot create an OpenAL context";
            return false;
        }
        // Attenuation is ours (a per-source curve); the device must not add its own.
        alDistanceModel(AL_NONE);
        // Clears any older error so that the check in the loop sees only its own alGenSources.
        alGetError();
        for (int i = 0; i < voices; ++i) {
            ALuint s = 0;
            alGenSources(1, &s);
            // The device may have fewer sources than asked for. If 64 are wanted and the 41st
            // fails, the backend runs with 40 and maxVoices reports 40.
            if (alGetError() != AL_NO_ERROR) break;
            // Positions are taken relative to the listener, so the AL listener itself never has to
            // be moved.
            alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
            _sources.push_back(s);
        }
        if (_sources.empty()) {
            if (error) *error = "no OpenAL sources available";
            return false;
        }
        if (alcIsExtensionPresent(_dev->device, "ALC_SOFT_HRTF")) {
            ALCint status = 0;
            // Asks what the device really does, because the attribute given at creation is only a
            // request.
            alcGetIntegerv(_dev->device, ALC_HRTF_SOFT, 1, &status);
            _hrtf = status == ALC_TRUE;
        }
        // Must follow the creation of the sources, since it connects each of them to the reverb
        // slot.
        if (efx) OpenReverb();
        return true;
    }

    ~OpenALBackend() override {
        if (!_dev || !_dev->context) return;
        alcMakeContextCurrent(_dev->context);
        if (_slot) {
            // A slot still fed by a source cannot be deleted, so the sends are cut first. The
            // effect goes after the slot that holds it.
            for (ALuint s : _sources) alSource3i(s, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
            _efx.deleteSlots(1, &_slot);
        }
        if (_effect) _efx.deleteEffects(1, &_effect);
        for (ALuint s : _sources) {
            alSourceStop(s);
            // Detaches the clip's buffer, because AL refuses to delete a buffer that a source
            // still uses and the clip may free it later.
            alSourcei(s, AL_BUFFER, 0);
        }
        if (!_sources.empty()) alDeleteSources(static_cast<ALsizei>(_sources.size()), _sources.data());
    }

    const char* name() const override { return "openal"; }
    int maxVoices() const override { return static_cast<int>(_sources.size()); }

    // Stops the source first, since a buffer cannot be swapped while it plays. The parameters and
    // offset are set before playing so the first samples already have the right gain, place and
    // position. If the clip cannot be uploaded, the slot is left as it was.
    void Start(int slot, const AudioClip& clip, double offset, const VoiceParams& p) override {
        const ALuint buffer = BufferFor(clip);
        if (!buffer) return;
        const ALuint s = _sources[static_cast<size_t>(slot)];
        alSourceStop(s);
        alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
        Update(slot, p);
        alSourcef(s, AL_SEC_OFFSET, static_cast<float>(offset));
        alSourcePlay(s);
        alGetError(); // a refused offset must not poison later error checks
    }
    void Stop(int slot) override {
        const ALuint s = _sources[static_cast<size_t>(slot)];
        alSourceStop(s);
        alSourcei(s, AL_BUFFER, 0);
    }
    void SetPaused(int slot, bool paused) override {
        const ALuint s = _sources[static_cast<size_t>(slot)];
        // Playing a paused source resumes it where it stopped, but playing one that is already
        // running restarts it from the beginning.
        if (paused) alSourcePause(s);
        else alSourcePlay(s);
    }
    void Seek(int slot, double seconds) override {
        alSourcef(_sources[static_cast<size_t>(slot)], AL_SEC_OFFSET, static_cast<float>(seconds));
        // Discards the error of an offset past the clip's end, so it is not blamed on a later
        // call.
        alGetError();
    }
    void Update(int slot, const VoiceParams& p) override {
        const ALuint s = _sources[static_cast<size_t>(slot)];
        alSourcef(s, AL_GAIN, std::max(0.0f, p.gain));
        // AL rejects negative gain and pitch and would keep the old value, so both are clamped: a
        // gain of -0.2 becomes silence.
        alSourcef(s, AL_PITCH, std::clamp(p.pitch, 0.0f, 10.0f));
        alSourcei(s, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
        alSource3f(s, AL_POSITION, p.x, p.y, -p.z); // OpenAL is right-handed: ahead is -z
    }
    // Holds back the changes made until EndBatch, so that the voices updated in between change
    // together.
    void BeginBatch() override { alcSuspendContext(_dev->context); }
    void EndBatch() override { alcProcessContext(_dev->context); }
    bool RenderStereo(float* out, int frames) override {
        // Set only when a loopback device was asked for; on an ordinary output this returns false
        // and leaves the buffer untouched. A frame is a left and right pair, so 512 frames fill
        // 1024 floats.
        if (!_render) return false;
        _render(_dev->device, out, frames);
        return true;
    }

    bool hasReverb() const override { return _slot != 0; }
    bool hrtfActive() const override { return _hrtf; }

    // Clamps each value to the range the EAX reverb accepts, because an out-of-range value is
    // refused and the previous one would stay. A decay of 0.05 s becomes 0.1 s; the hall's 3.9 s
    // passes unchanged. Does nothing without a slot.
    void SetReverb(const ReverbParams& r) override {
        if (!_slot) return;
        const auto f = [this](ALenum p, float v) { _efx.effectf(_effect, p, v); };
        f(AL_EAXREVERB_DENSITY, std::clamp(r.density, 0.0f, 1.0f));
        f(AL_EAXREVERB_DIFFUSION, std::clamp(r.diffusion, 0.0f, 1.0f));
        f(AL_EAXREVERB_GAIN, std::clamp(r.gain, 0.0f, 1.0f));
        f(AL_EAXREVERB_GAINHF, std::clamp(r.gainHF, 0.0f, 1.0f));
        f(AL_EAXREVERB_GAINLF, std::clamp(r.gainLF, 0.0f, 1.0f));
        f(AL_EAXREVERB_DECAY_TIME, std::clamp(r.decayTime, 0.1f, 20.0f));
        f(AL_EAXREVERB_DECAY_HFRATIO, std::clamp(r.decayHFRatio, 0.1f, 2.0f));
        f(AL_EAXREVERB_DECAY_LFRATIO, std::clamp(r.decayLFRatio, 0.1f, 2.0f));
        f(AL_EAXREVERB_REFLECTIONS_GAIN, std::clamp(r.reflectionsGain, 0.0f, 3.16f));
        f(AL_EAXREVERB_REFLECTIONS_DELAY, std::clamp(r.reflectionsDelay, 0.0f, 0.3f));
        f(AL_EAXREVERB_LATE_REVERB_GAIN, std::clamp(r.lateReverbGain, 0.0f, 10.0f));
        f(AL_EAXREVERB_LATE_REVERB_DELAY, std::clamp(r.lateReverbDelay, 0.0f, 0.1f));
        f(AL_EAXREVERB_AIR_ABSORPTION_GAINHF, std::clamp(r.airAbsorptionGainHF, 0.892f, 1.0f));
        f(AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, std::clamp(r.roomRolloffFactor, 0.0f, 10.0f));
        // A slot takes an effect's parameters when the effect is (re)attached.
        _efx.slotI(_slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(_effect));
        alGetError();
    }

private:
    // EFX is an extension, so its functions are fetched at run time rather than linked.
    struct Efx {
        LPALGENEFFECTS genEffects = nullptr;
        LPALDELETEEFFECTS deleteEffects = nullptr;
        LPALEFFECTI effecti = nullptr;
        LPALEFFECTF effectf = nullptr;
        LPALGENAUXILIARYEFFECTSLOTS genSlots = nullptr;
        LPALDELETEAUXILIARYEFFECTSLOTS deleteSlots = nullptr;
        LPALAUXILIARYEFFECTSLOTI slotI = nullptr;
    };

    // Builds the effect, then the slot, then the sends. A failure on the way leaves the slot at
    // zero, which makes hasReverb false and SetReverb idle, and the backend plays dry.
    void OpenReverb() {
        auto get = [](const char* n) { return alGetProcAddress(n); };
        _efx.genEffects = reinterpret_cast<LPALGENEFFECTS>(get("alGenEffects"));
        _efx.deleteEffects = reinterpret_cast<LPALDELETEEFFECTS>(get("alDeleteEffects"));
        _efx.effecti = reinterpret_cast<LPALEFFECTI>(get("alEffecti"));
        _efx.effectf = reinterpret_cast<LPALEFFECTF>(get("alEffectf"));
        _efx.genSlots = reinterpret_cast<LPALGENAUXILIARYEFFECTSLOTS>(get("alGenAuxiliaryEffectSlots"));
        _efx.deleteSlots = reinterpret_cast<LPALDELETEAUXILIARYEFFECTSLOTS>(get("alDeleteAuxiliaryEffectSlots"));
        _efx.slotI = reinterpret_cast<LPALAUXILIARYEFFECTSLOTI>(get("alAuxiliaryEffectSloti"));
        if (!_efx.genEffects || !_efx.deleteEffects || !_efx.effecti || !_efx.effectf || !_efx.genSlots ||
            !_efx.deleteSlots || !_efx.slotI)
            return;
        alGetError();
        _efx.genEffects(1, &_effect);
        _efx.effecti(_effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
        // A driver can offer EFX and still refuse the EAX reverb type, so the type is checked as
        // well as the effect's creation.
        if (alGetError() != AL_NO_ERROR) {
            if (_effect) _efx.deleteEffects(1, &_effect);
            _effect = 0;
            return;
        }
        _efx.genSlots(1, &_slot);
        if (alGetError() != AL_NO_ERROR) {
            _slot = 0;
            return;
        }
        // Every voice feeds the one room; the room starts dry.
        for (ALuint s : _sources) alSource3i(s, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(_slot), 0, AL_FILTER_NULL);
        SetReverb(ReverbParams{});
    }

    // Uploads a clip on its first play and reuses the buffer afterwards. The owner check catches
    // clips uploaded to an earlier device, whose buffer names mean nothing here; those are
    // uploaded again. Returns 0 on failure.
    ALuint BufferFor(const AudioClip& clip) {
        if (auto* d = dynamic_cast<ALClipData*>(clip.deviceData()); d && d->owner == _dev) return d->buffer;
        auto data = std::make_unique<ALClipData>();
        data->owner = _dev;
        alGenBuffers(1, &data->buffer);
        if (alGetError() != AL_NO_ERROR) return 0;
        std::vector<int16_t> pcm(clip.data().size());
        // Scales to 16 bits and clamps, since full scale does not fit: 1.0 gives 32768 and is cut
        // to 32767, while -1.0 gives -32768 and 0.5 gives 16384.
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<int16_t>(std::clamp(std::lrint(clip.data()[i] * 32768.0f), -32768L, 32767L));
        // OpenAL normally places only mono buffers in space; a stereo clip plays on its own two
        // channels whatever its position.
        const ALenum format = clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        alBufferData(data->buffer, format, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(int16_t)),
                     clip.frequency());
        // On this return the local data object is destroyed and deletes the buffer, so nothing
        // leaks.
        if (alGetError() != AL_NO_ERROR) return 0;
        // Copied first, because the next line gives the data object away to the clip.
        const ALuint b = data->buffer;
        clip.SetDeviceData(std::move(data));
        return b;
    }

    std::shared_ptr<ALDevice> _dev;
    std::vector<ALuint> _sources;
    LPALCRENDERSAMPLESSOFT _render = nullptr;
    Efx _efx;
    ALuint _effect = 0, _slot = 0;
    bool _hrtf = false;
};

} // namespace

std::unique_ptr<AudioBackend> CreateOpenALAudioBackend(int voices, std::string* error, HrtfMode hrtf) {
    auto b = std::make_unique<OpenALBackend>();
    // A rate of 0 selects the ordinary output device. If opening fails, the half-built backend is
    // destroyed here and the reason is left in error.
    if (!b->Open(voices, 0, error, hrtf)) return nullptr;
    return b;
}

// The same backend without a sound card: nothing is heard, and audio advances only as RenderStereo
// is called.
std::unique_ptr<AudioBackend> CreateOpenALLoopbackBackend(int voices, int rate, std::string* error, HrtfMode hrtf) {
    auto b = std::make_unique<OpenALBackend>();
    if (!b->Open(voices, rate, error, hrtf)) return nullptr;
    return b;
}

} // namespace bw
