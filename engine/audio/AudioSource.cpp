// AudioSource: playback control; the per-frame gain and position come from AudioSystem.
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSystem.h"
#include "engine/base/Log.h"
#include "engine/core/GameObject.h"

namespace bw {

// Turns play, pause and stop requests on a scene object into voices on the shared mixer. Play and
// PlayOneShot register the source, ask AudioSystem::ParamsFor for gain and position, and keep the
// returned handles: one for the main clip and a list for overlapping one-shots. From then on the
// system's tick refreshes those voices and drops finished handles. Starting a sound creates the
// system through Get if needed, while stopping, pausing and queries go through Instance and leave
// the mixer alone when there is none. Disabling stops the voices, or hands the main one over to
// fade out.
void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    if (clip == _clip) return;
    if (_voice.IsSet()) {
        if (AudioSystem* sys = AudioSystem::Instance()) sys->mixer().Stop(_voice);
        _voice = {};
    }
    _clip = std::move(clip);
}

void AudioSource::SetVolume(float v) { _volume = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
// A non-finite pitch falls back to normal speed, whereas the other setters fall back to 0. A pitch
// of 5 is stored as 3, and 0 holds the mixer's clock for the voice still.
void AudioSource::SetPitch(float p) { _pitch = std::isfinite(p) ? std::clamp(p, 0.0f, 3.0f) : 1.0f; }
void AudioSource::SetSpatialBlend(float b) { _spatialBlend = std::isfinite(b) ? std::clamp(b, 0.0f, 1.0f) : 0.0f; }
void AudioSource::SetMinDistance(float d) { _minDistance = std::isfinite(d) ? std::max(0.0f, d) : 0.0f; }
void AudioSource::SetMaxDistance(float d) { _maxDistance = std::isfinite(d) ? std::max(0.0f, d) : 0.0f; }
void AudioSource::SetFadeIn(float s) { _fadeIn = std::isfinite(s) ? std::clamp(s, 0.0f, 600.0f) : 0.0f; }
void AudioSource::SetFadeOut(float s) { _fadeOut = std::isfinite(s) ? std::clamp(s, 0.0f, 600.0f) : 0.0f; }
void AudioSource::SetCustomCurve(const AnimationCurve& c) {
    _rolloffCurve.keys.assign(c.keys.begin(), c.keys.end());
    _rolloffCurve.SortKeys();
}

void AudioSource::Play() {
    if (!isActiveAndEnabled()) {
        Debug::LogWarningWithContext(gameObject().name(), "audio: cannot play a disabled audio source");
        return;
    }
    if (!_clip) return;
    AudioSystem& sys = AudioSystem::Get();
    sys.Register(this);
    AudioMixer& m = sys.mixer();
    // Restarting cuts the previous main voice first; the mixer ignores the handle if it is unset
    // or already finished.
    m.Stop(_voice);
    // Play lifts a pause; one-shots held by it carry on rather than keeping their voices forever.
    _paused = false;
    for (const OneShot& o : _oneShots) m.Resume(o.voice);
    _fadeGain = _fadeIn > 0.0f ? 0.0f : 1.0f;
    VoiceParams p = sys.ParamsFor(*this, 1.0f);
    p.loop = _loop;
    // Applied before the voice starts, so a clip with a fade-in begins at gain 0 instead of
    // sounding at full level until the next tick.
    p.gain *= _fadeGain;
    _lastGain = p.gain;
    _voice = m.Play(_clip, p);
    if (!_voice.IsSet()) sys.ReportPoolFull(*this);
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
    if (!clip) {
        Debug::LogWarningWithContext(gameObject().name(), "audio: PlayOneShot without a clip");
        return;
    }
    if (!isActiveAndEnabled()) {
        Debug::LogWarningWithContext(gameObject().name(), "audio: cannot play a disabled audio source");
        return;
    }
    AudioSystem& sys = AudioSystem::Get();
    sys.Register(this);
    // The scale has no upper limit, unlike the source's volume: 1.5 on a source gain of 0.4 gives
    // 0.6.
    const float scale = std::isfinite(volumeScale) ? std::max(0.0f, volumeScale) : 0.0f;
    VoiceParams p = sys.ParamsFor(*this, scale);
    VoiceHandle h = sys.mixer().Play(std::move(clip), p);
    if (!h.IsSet()) {
        sys.ReportPoolFull(*this);
        return;
    }
    // A paused source stays silent until UnPause, one-shots included.
    if (_paused) sys.mixer().Pause(h);
    // The scale is stored with the handle because each tick recomputes the source's gain and has
    // to multiply it in again.
    _oneShots.push_back({h, scale});
}

void AudioSource::Stop() {
    _paused = false;
    AudioSystem* sys = AudioSystem::Instance();
    if (!sys) return;
    sys->mixer().Stop(_voice);
    _voice = {};
    for (const OneShot& o : _oneShots) sys->mixer().Stop(o.voice);
    _oneShots.clear();
}

void AudioSource::Pause() {
    AudioSystem* sys = AudioSystem::Instance();
    if (!sys) return;
    _paused = true;
    sys->mixer().Pause(_voice);
    for (const OneShot& o : _oneShots) sys->mixer().Pause(o.voice);
}

void AudioSource::UnPause() {
    AudioSystem* sys = AudioSystem::Instance();
    _paused = false;
    if (!sys) return;
    sys->mixer().Resume(_voice);
    for (const OneShot& o : _oneShots) sys->mixer().Resume(o.voice);
}

bool AudioSource::isPlaying() const {
    const AudioSystem* sys = AudioSystem::Instance();
    if (!sys) return false;
    // The const_cast only reaches the mixer; nothing but const queries is called on it.
    AudioMixer& m = const_cast<AudioSystem*>(sys)->mixer();
    if (m.IsPlaying(_voice)) return true;
    for (const OneShot& o : _oneShots)
        if (m.IsPlaying(o.voice)) return true;
    return false;
}

float AudioSource::time() const {
    AudioSystem* sys = AudioSystem::Instance();
    return sys ? static_cast<float>(sys->mixer().Time(_voice)) : 0.0f;
}

void AudioSource::SetTime(float seconds) {
    if (AudioSystem* sys = AudioSystem::Instance(); sys && std::isfinite(seconds)) sys->mixer().SetTime(_voice, seconds);
}

void AudioSource::OnEnable() {
    AudioSystem& sys = AudioSystem::Get();
    sys.Register(this);
    if (_oneShots.capacity() == 0) _oneShots.reserve(4);
    if (_playOnAwake && _clip) Play();
}

void AudioSource::OnDisable() {
    // Going away while it plays: the voice is handed to the system to fade out on its own. A paused source
    // (the application in the background) is not playing, and the engine quitting takes every voice anyway.
    if (AudioSystem* sys = AudioSystem::Instance(); sys && _fadeOut > 0.0f && !_paused && _voice.IsSet() &&
                                                    sys->mixer().IsActive(_voice)) {
        sys->FadeOutVoice(_voice, *this, _fadeOut);
        // Clearing the handle keeps the Stop below from cutting the voice that is now fading as a
        // tail. One-shots are still listed, so Stop ends them.
        _voice = {};
    }
    Stop();
    if (AudioSystem* sys = AudioSystem::Instance()) sys->Unregister(this);
}

void AudioSource::OnDestroy() {
    // Works whether or not OnDisable has run: the mixer ignores stale handles, and Unregister
    // returns early for a source that is not registered.
    Stop();
    if (AudioSystem* sys = AudioSystem::Instance()) sys->Unregister(this);
}

void AudioSource::OnApplicationPause(bool paused) {
    // The pause goes to the whole system, leaving this source's own `_paused` as it was.
    if (AudioSystem* sys = AudioSystem::Instance()) sys->SetPaused(paused);
}

} // namespace bw
