// Voice pool and playback clock. Vectors are sized once, so a frame allocates nothing.
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace bw {

AudioMixer::AudioMixer(std::unique_ptr<AudioBackend> backend) : _backend(std::move(backend)) {
    if (!_backend) _backend = CreateNullAudioBackend();
    const int n = std::max(1, _backend->maxVoices());
    _voices.resize(static_cast<size_t>(n));
    _free.reserve(static_cast<size_t>(n));
    _active.reserve(static_cast<size_t>(n));
    for (int i = n - 1; i >= 0; --i) _free.push_back(static_cast<uint32_t>(i));
}

AudioMixer::~AudioMixer() { StopAll(); }

AudioMixer::Voice* AudioMixer::Get(VoiceHandle h) {
    if (h.index >= _voices.size()) return nullptr;
    Voice& v = _voices[h.index];
    return v.active && v.generation == h.generation ? &v : nullptr;
}

const AudioMixer::Voice* AudioMixer::Get(VoiceHandle h) const {
    return const_cast<AudioMixer*>(this)->Get(h);
}

VoiceHandle AudioMixer::Play(std::shared_ptr<AudioClip> clip, const VoiceParams& p, double startTime) {
    if (!clip || clip->samples() <= 0 || _free.empty()) return {};
    const uint32_t i = _free.back();
    _free.pop_back();
    Voice& v = _voices[i];
    v.clip = std::move(clip);
    v.params = p;
    v.length = v.clip->lengthExact();
    v.halfSample = 0.5 / v.clip->frequency();
    v.cursor = std::clamp(startTime, 0.0, v.length);
    if (v.params.loop && v.cursor >= v.length) v.cursor = 0.0;
    v.active = true;
    v.paused = false;
    v.dirty = false;
    _active.push_back(i);
    _backend->Start(static_cast<int>(i), *v.clip, v.cursor, v.params);
    if (_allPaused) _backend->SetPaused(static_cast<int>(i), true);
    return {i, v.generation};
}

void AudioMixer::Release(uint32_t index) {
    Voice& v = _voices[index];
    _backend->Stop(static_cast<int>(index));
    v.active = false;
    v.clip.reset();
    ++v.generation; // stale handles stop matching
    _free.push_back(index);
    auto it = std::find(_active.begin(), _active.end(), index);
    if (it != _active.end()) {
        *it = _active.back();
        _active.pop_back();
    }
}

void AudioMixer::Stop(VoiceHandle h) {
    if (Get(h)) Release(h.index);
}

void AudioMixer::Pause(VoiceHandle h) {
    Voice* v = Get(h);
    if (!v || v->paused) return;
    v->paused = true;
    if (!_allPaused) _backend->SetPaused(static_cast<int>(h.index), true);
}

void AudioMixer::Resume(VoiceHandle h) {
    Voice* v = Get(h);
    if (!v || !v->paused) return;
    v->paused = false;
    if (!_allPaused) _backend->SetPaused(static_cast<int>(h.index), false);
}

void AudioMixer::SetParams(VoiceHandle h, const VoiceParams& p) {
    if (Voice* v = Get(h)) {
        v->params = p;
        v->dirty = true;
    }
}

void AudioMixer::SetLoop(VoiceHandle h, bool loop) {
    if (Voice* v = Get(h); v && v->params.loop != loop) {
        v->params.loop = loop;
        v->dirty = true;
    }
}

void AudioMixer::SetTime(VoiceHandle h, double seconds) {
    if (Voice* v = Get(h)) {
        v->cursor = std::clamp(seconds, 0.0, v->length);
        _backend->Seek(static_cast<int>(h.index), v->cursor);
    }
}

bool AudioMixer::IsActive(VoiceHandle h) const { return Get(h) != nullptr; }
bool AudioMixer::IsPlaying(VoiceHandle h) const {
    const Voice* v = Get(h);
    return v && !v->paused && !_allPaused;
}
bool AudioMixer::IsPaused(VoiceHandle h) const {
    const Voice* v = Get(h);
    return v && v->paused;
}
double AudioMixer::Time(VoiceHandle h) const {
    const Voice* v = Get(h);
    return v ? v->cursor : 0.0;
}
const AudioClip* AudioMixer::Clip(VoiceHandle h) const {
    const Voice* v = Get(h);
    return v ? v->clip.get() : nullptr;
}

void AudioMixer::Advance(double dt) {
    if (!(dt > 0.0) || !std::isfinite(dt)) dt = 0.0;
    _backend->BeginBatch();
    for (size_t k = 0; k < _active.size();) {
        const uint32_t i = _active[k];
        Voice& v = _voices[i];
        if (!_allPaused && !v.paused) {
            v.cursor += dt * std::max(0.0f, v.params.pitch);
            // Within half a sample of the end counts as the end, so summed frame times (0.1 x 10) finish
            // a 1 s clip on the tenth frame rather than the eleventh.
            if (v.cursor >= v.length - v.halfSample) {
                if (v.params.loop && v.length > 0.0) {
                    v.cursor = std::fmod(v.cursor, v.length);
                } else {
                    Release(i); // swaps the last active index into slot k
                    continue;
                }
            }
        }
        if (v.dirty) {
            _backend->Update(static_cast<int>(i), v.params);
            v.dirty = false;
        }
        ++k;
    }
    _backend->EndBatch();
}

void AudioMixer::SetAllPaused(bool paused) {
    if (paused == _allPaused) return;
    _allPaused = paused;
    for (uint32_t i : _active)
        if (!_voices[i].paused) _backend->SetPaused(static_cast<int>(i), paused);
}

void AudioMixer::StopAll() {
    while (!_active.empty()) Release(_active.back());
}

} // namespace bw
