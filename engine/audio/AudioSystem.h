// AudioSystem: once a frame, moves every playing source to its place around the listener and sets its gain.
#pragma once

#include <memory>
#include <vector>

#include "engine/audio/Attenuation.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Engine.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace bw {

class AudioSource;
class AudioListener;

class AudioSystem final : public EngineSystem {
public:
    SystemOrder order() const override { return SystemOrder::Audio; }
    // Opens the device (Auto: OpenAL, else the silent device) and hooks the system into the running
    // engine. Replaces any previous system; sources keep their settings but stop playing.
    static AudioSystem& Initialize(AudioBackendChoice choice = AudioBackendChoice::Auto, HrtfMode hrtf = HrtfMode::Auto);
    // The same on a device of the caller's making (tools, tests).
    static AudioSystem& Initialize(std::unique_ptr<AudioBackend> backend);
    // The system, created with the automatic choice on first use.
    static AudioSystem& Get();
    static AudioSystem* Instance();
    static void Terminate();

    ~AudioSystem() override;

    AudioMixer& mixer() { return _mixer; }
    const char* deviceName() { return _mixer.backend().name(); }

    // Phase 10 of the frame. Audio runs on the real clock: slow motion does not slow it, pausing stops it.
    void PreRender(float dt) override;
    void Shutdown() override;
    // The frame's work with an explicit real-time step (tests and benchmarks drive it directly).
    void Tick(double realDt);

    // Per-group volume (0..1), multiplied into every source of the group; kept without a system too, so the
    // game can apply its preferences before the device opens.
    static void SetGroupVolume(AudioGroup group, float volume);
    static float GroupVolume(AudioGroup group);

    // Application pause: everything stops where it is and resumes from there.
    void SetPaused(bool paused) { _mixer.SetAllPaused(paused); }
    bool paused() const { return _mixer.allPaused(); }

    // The pose sources are heard from: the active listener's, else the origin looking along +z.
    Vector3 listenerPosition() const;
    Quaternion listenerRotation() const;

    // ---- used by the components ----
    void Register(AudioSource* s);
    void Unregister(AudioSource* s);
    void AddListener(AudioListener* l);
    void RemoveListener(AudioListener* l);
    VoiceParams ParamsFor(const AudioSource& s, float volumeScale) const;
    // Keeps `voice`, which `source` lets go of, playing where the source stands now at the gain it has now, and
    // fades it to silence over `seconds` of real time (the group and master volumes still apply), then stops it.
    void FadeOutVoice(VoiceHandle voice, const AudioSource& source, float seconds);
    // Voices fading out after their sources went away.
    int fadingVoices() const { return static_cast<int>(_tails.size()); }
    void EnsureAttached();
    // Logs a full voice pool at most once per frame.
    void ReportPoolFull(const AudioSource& s);

private:
    explicit AudioSystem(std::unique_ptr<AudioBackend> backend);
    void UpdateSource(AudioSource& s, float realDt);
    void UpdateTails(float realDt);

    struct Tail {
        VoiceHandle voice;
        VoiceParams params;  // as last sent, but for the gain
        Vector3 position;    // where the source stood
        float blend = 0.0f;
        float gain = 0.0f;   // volume x attenuation at the hand-over, before the group and master volumes
        AudioGroup group = AudioGroup::Effects;
        float remaining = 0.0f;
        float length = 0.0f;
    };

    AudioMixer _mixer;
    std::vector<AudioSource*> _sources;
    std::vector<AudioListener*> _listeners; // the last one enabled hears
    std::vector<Tail> _tails;
    Vector3 _listenerPos;
    Quaternion _listenerRot = Quaternion::identity();
    Engine* _engine = nullptr;
    bool _reportedFull = false;
    ReverbParams _reverb;
    bool _reverbSet = false;
};

} // namespace bw
