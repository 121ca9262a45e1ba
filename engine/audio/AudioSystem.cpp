// The audio system: the device choice, the listener pose, and the per-frame gain and position of each source.
#include "engine/audio/AudioSystem.h"

#include "engine/audio/ReverbZone.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace bw {
namespace {
// Owns the single audio system and, once per frame, turns the state of sources and listener into
// mixer parameters. Initialize replaces the instance held here, and Get creates it on demand and
// attaches it to the current engine. Sources and listeners add and remove themselves through raw
// pointers, so they must unregister before they die. Each Tick takes the listener pose first, then
// computes gain and relative position for sources and fading tails, updates the room reverb, and
// finally advances the mixer, which sends everything to the device.
std::unique_ptr<AudioSystem>& Slot() {
    static std::unique_ptr<AudioSystem> s;
    return s;
}
} // namespace

AudioSystem::AudioSystem(std::unique_ptr<AudioBackend> backend) : _mixer(std::move(backend)) {
    _sources.reserve(256);
    _listeners.reserve(4);
    _tails.reserve(64);
}

AudioSystem::~AudioSystem() {
    // `_engine` is dereferenced only if it is still the current engine; a pointer to an engine
    // that has gone is merely compared.
    if (_engine && Engine::Instance() == _engine) _engine->RemoveSystem(this);
    // Sources can outlive the system, so their handles and registration are reset; a later Play or
    // OnEnable can then register them with a new one.
    for (AudioSource* s : _sources) {
        s->_voice = {};
        s->_oneShots.clear();
        s->_registered = false;
        s->_systemSlot = -1;
    }
}

AudioSystem& AudioSystem::Initialize(AudioBackendChoice choice, HrtfMode hrtf) {
    std::string note;
    auto backend = CreateAudioBackend(choice, &note, hrtf);
    Debug::Log("{0}", note);
    return Initialize(std::move(backend));
}

AudioSystem& AudioSystem::Initialize(std::unique_ptr<AudioBackend> backend) {
    std::unique_ptr<AudioSystem> next(new AudioSystem(std::move(backend)));
    if (auto& old = Slot()) {
        // Sources outlive a device change; their voices belonged to the old mixer.
        next->_sources = std::move(old->_sources);
        next->_listeners = std::move(old->_listeners);
        // Must be empty before the old system is destroyed, since its destructor would mark these
        // sources as unregistered although the new system now lists them.
        old->_sources.clear();
        for (AudioSource* s : next->_sources) {
            // An old handle could match a voice in the new mixer, because indices and generations
            // start over there: the first voice is index 0, generation 1 in both.
            s->_voice = {};
            s->_oneShots.clear();
        }
        next->_mixer.SetAllPaused(old->paused());
    }
    Slot() = std::move(next);
    Slot()->EnsureAttached();
    return *Slot();
}

AudioSystem& AudioSystem::Get() {
    if (!Slot()) Initialize(AudioBackendChoice::Auto);
    Slot()->EnsureAttached();
    return *Slot();
}

AudioSystem* AudioSystem::Instance() { return Slot().get(); }

void AudioSystem::Terminate() { Slot().reset(); }

// Adds the system to the current engine once, and again when a different engine has taken its
// place. Without an engine it does nothing, and the next Get tries again.
void AudioSystem::EnsureAttached() {
    Engine* e = Engine::Instance();
    if (e && e != _engine) {
        e->AddSystem(this);
        _engine = e;
    }
}

void AudioSystem::Shutdown() {
    // The engine is going away (quit or teardown): silence everything and wait for the next one.
    _mixer.StopAll();
    _tails.clear();
    for (AudioSource* s : _sources) {
        s->_voice = {};
        s->_oneShots.clear();
    }
    // Forgetting the engine lets EnsureAttached join the next one. The sources stay registered,
    // only without voices.
    _engine = nullptr;
}

void AudioSystem::Register(AudioSource* s) {
    if (s->_registered) return;
    // The source remembers its index in `_sources`, so Unregister can remove it without searching.
    s->_systemSlot = static_cast<int>(_sources.size());
    _sources.push_back(s);
    s->_registered = true;
}

void AudioSystem::Unregister(AudioSource* s) {
    if (!s->_registered) return;
    const size_t i = static_cast<size_t>(s->_systemSlot);
    if (i < _sources.size() && _sources[i] == s) {
        // The last source moves into the gap and has its stored index corrected. If the removed
        // source is itself the last, it is assigned to itself here, and its index is reset to -1
        // below.
        _sources[i] = _sources.back();
        _sources[i]->_systemSlot = static_cast<int>(i);
        _sources.pop_back();
    }
    s->_registered = false;
    s->_systemSlot = -1;
}

void AudioSystem::AddListener(AudioListener* l) {
    // Removing first prevents duplicates and moves a listener that is enabled again to the back,
    // the one Tick uses.
    RemoveListener(l);
    _listeners.push_back(l);
}

void AudioSystem::RemoveListener(AudioListener* l) {
    _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), l), _listeners.end());
}

Vector3 AudioSystem::listenerPosition() const { return _listenerPos; }
Quaternion AudioSystem::listenerRotation() const { return _listenerRot; }

namespace {
float gGroupVolumes[int(AudioGroup::Count)] = {1.0f, 1.0f, 1.0f, 1.0f};
}

void AudioSystem::SetGroupVolume(AudioGroup group, float volume) {
    const int g = int(group);
    if (g < 0 || g >= int(AudioGroup::Count)) return;
    gGroupVolumes[g] = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

float AudioSystem::GroupVolume(AudioGroup group) {
    const int g = int(group);
    return g >= 0 && g < int(AudioGroup::Count) ? gGroupVolumes[g] : 1.0f;
}

// Computes gain, pitch and listener-relative position from the source's current settings. `loop`
// stays false, so callers playing the main clip must set it themselves.
VoiceParams AudioSystem::ParamsFor(const AudioSource& s, float volumeScale) const {
    VoiceParams p;
    const float blend = std::isfinite(s._spatialBlend) ? std::clamp(s._spatialBlend, 0.0f, 1.0f) : 0.0f;
    float attenuation = 1.0f;
    if (blend > 0.0f) {
        // The inverse rotation turns the world offset into the listener's own axes, as VoiceParams
        // expects.
        const Vector3 rel = Quaternion::Inverse(_listenerRot) * (s.transform().position() - _listenerPos);
        attenuation = DistanceAttenuation(s._rolloffMode, s._minDistance, s._maxDistance, s._rolloffCurve,
                                          rel.magnitude());
        // A partly flat source is heard partly from its place and partly from the head.
        p.x = rel.x * blend;
        p.y = rel.y * blend;
        p.z = rel.z * blend;
    }
    const float volume = std::isfinite(s._volume) ? std::clamp(s._volume, 0.0f, 1.0f) : 0.0f;
    // Blends between no attenuation and full attenuation: with attenuation 0.25 and blend 0.5 the
    // factor is 0.625.
    const float mix = 1.0f + (attenuation - 1.0f) * blend;
    p.gain = s._mute ? 0.0f : volume * std::max(0.0f, volumeScale) * mix * GroupVolume(s._group) *
                                 AudioListener::volume();
    p.pitch = std::isfinite(s._pitch) ? std::clamp(s._pitch, 0.0f, 3.0f) : 1.0f;
    return p;
}

void AudioSystem::FadeOutVoice(VoiceHandle voice, const AudioSource& source, float seconds) {
    if (!_mixer.IsActive(voice)) return;
    if (!(seconds > 0.0f)) {
        _mixer.Stop(voice);
        return;
    }
    Tail t;
    t.voice = voice;
    t.params = ParamsFor(source, 1.0f);
    t.params.loop = source._loop;
    t.position = source.transform().position();
    t.blend = std::isfinite(source._spatialBlend) ? std::clamp(source._spatialBlend, 0.0f, 1.0f) : 0.0f;
    t.group = source._group;
    // Group and master volume are divided out here because UpdateTails multiplies their current
    // values back in. A gain of 0.4 under a mix of 0.5 is kept as 0.8. Distance attenuation and
    // the source's volume stay frozen at this moment.
    const float mix = GroupVolume(t.group) * AudioListener::volume();
    // With the group or the master silent the tail is silent too, whatever they become in its last seconds.
    t.gain = mix > 0.0f ? t.params.gain * source._fadeGain / mix : 0.0f;
    t.remaining = t.length = seconds;
    _tails.push_back(t);
}

// Fades the voices left behind by sources, following the listener and the volume settings as they
// change. A tail ends when its time is up or its clip finishes.
void AudioSystem::UpdateTails(float realDt) {
    const bool running = !paused();
    for (size_t i = 0; i < _tails.size();) {
        Tail& t = _tails[i];
        // While the system is paused the fade waits along with the mixer's clock.
        if (running) t.remaining -= realDt;
        if (t.remaining <= 0.0f || !_mixer.IsActive(t.voice)) {
            _mixer.Stop(t.voice);
            _tails[i] = _tails.back();
            _tails.pop_back();
            // `i` is not advanced, because the slot now holds the tail that was last.
            continue;
        }
        VoiceParams p = t.params;
        const Vector3 rel = Quaternion::Inverse(_listenerRot) * (t.position - _listenerPos);
        p.x = rel.x * t.blend;
        p.y = rel.y * t.blend;
        p.z = rel.z * t.blend;
        // A straight-line fade: 0.5 s left of 2 s gives a quarter of the tail's gain.
        p.gain = t.gain * GroupVolume(t.group) * AudioListener::volume() * (t.remaining / t.length);
        _mixer.SetParams(t.voice, p);
        ++i;
    }
}

void AudioSystem::UpdateSource(AudioSource& s, float realDt) {
    // Forgets voices the mixer has ended, so a source with nothing left to play returns early
    // below.
    if (s._voice.IsSet() && !_mixer.IsActive(s._voice)) s._voice = {};
    for (size_t i = 0; i < s._oneShots.size();) {
        if (_mixer.IsActive(s._oneShots[i].voice)) {
            ++i;
        } else {
            s._oneShots[i] = s._oneShots.back();
            s._oneShots.pop_back();
        }
    }
    if (!s._voice.IsSet() && s._oneShots.empty()) return;
    VoiceParams p = ParamsFor(s, 1.0f);
    s._lastGain = p.gain;
    if (s._voice.IsSet()) {
        // The swell runs while the clip plays, on the real clock like the clip itself.
        if (s._fadeGain < 1.0f && !paused() && !s._paused)
            s._fadeGain = s._fadeIn > 0.0f ? std::min(1.0f, s._fadeGain + realDt / s._fadeIn) : 1.0f;
        VoiceParams main = p;
        main.loop = s._loop;
        main.gain *= s._fadeGain;
        s._lastGain = main.gain;
        _mixer.SetParams(s._voice, main);
    }
    p.loop = false;
    for (const AudioSource::OneShot& o : s._oneShots) {
        VoiceParams q = p;
        // Uses the gain without the fade-in, so one-shots sound at full level while the main clip
        // is still swelling.
        q.gain = p.gain * std::max(0.0f, o.volumeScale);
        _mixer.SetParams(o.voice, q);
    }
}

// Takes the unscaled frame time rather than the argument, as fades and clip clocks run in real
// time.
void AudioSystem::PreRender(float) { Tick(Time::unscaledDeltaTime()); }

void AudioSystem::Tick(double realDt) {
    _reportedFull = false;
    if (!_listeners.empty()) {
        // The listener added last is the one that hears. With none, the pose falls back to the
        // origin without rotation.
        const Transform& t = _listeners.back()->transform();
        _listenerPos = t.position();
        _listenerRot = t.rotation();
    } else {
        _listenerPos = Vector3();
        _listenerRot = Quaternion::identity();
    }
    const float dt = std::isfinite(realDt) && realDt > 0.0 ? static_cast<float>(realDt) : 0.0f;
    for (AudioSource* s : _sources) UpdateSource(*s, dt);
    UpdateTails(dt);
    // The room the listener is in; sent only when it changes (the device re-applies the whole effect).
    ReverbParams room = ReverbZone::BlendAt(_listenerPos);
    // `_reverbSet` forces the first send, when `_reverb` does not yet hold anything the device was
    // given.
    if (!_reverbSet || !room.NearlyEquals(_reverb)) {
        _reverb = room;
        _reverbSet = true;
        _mixer.backend().SetReverb(room);
    }
    // Comes last so that the parameters set above reach the device in this same frame.
    _mixer.Advance(realDt);
}

void AudioSystem::ReportPoolFull(const AudioSource& s) {
    // Tick clears the flag, so a burst of dropped sounds logs one warning per tick, naming the
    // first source affected.
    if (_reportedFull) return;
    _reportedFull = true;
    Debug::LogWarningWithContext(s.gameObject().name(), "audio: all {0} voices are busy; a sound was dropped",
                                 _mixer.capacity());
}

} // namespace bw
