// Voice pool, device channel assignment and playback clock. Vectors are sized once, so a frame allocates nothing.
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace bw {
namespace {
// A virtual voice takes a channel from a playing one only when clearly louder, so two similar
// sounds do not trade the channel back and forth every frame.
constexpr float kStealRatio = 2.0f;
// Each swap rescans all active voices, so this bounds the work per frame. It also limits how many
// free channels Rebalance fills; what remains waits for the next Advance.
constexpr int kMaxSwapsPerFrame = 4;
} // namespace

AudioMixer::AudioMixer(std::unique_ptr<AudioBackend> backend, int voices) : _backend(std::move(backend)) {
    if (!_backend) _backend = CreateNullAudioBackend();
    _deviceChannels = std::max(0, _backend->maxVoices());
    // The pool is never smaller than the device's channel count, so every channel can be in use at
    // once. With 64 channels and 16 requested voices it holds 64.
    const int n = std::max({1, voices, _deviceChannels});
    _voices.resize(static_cast<size_t>(n));
    _free.reserve(static_cast<size_t>(n));
    _active.reserve(static_cast<size_t>(n));
    // Pushed in descending order because Play pops from the back, so voice 0 is handed out first.
    for (int i = n - 1; i >= 0; --i) _free.push_back(static_cast<uint32_t>(i));
    _freeSlots.reserve(static_cast<size_t>(_deviceChannels));
    for (int s = _deviceChannels - 1; s >= 0; --s) _freeSlots.push_back(s);
}

AudioMixer::~AudioMixer() { StopAll(); }

// Turns a handle into its voice, or null when the handle is unset, the voice has ended, or its
// entry was reused. An unset index of UINT32_MAX fails the range check. The pointer refers into
// `_voices`, which keeps its size after construction.
AudioMixer::Voice* AudioMixer::Get(VoiceHandle h) {
    if (h.index >= _voices.size()) return nullptr;
    Voice& v = _voices[h.index];
    return v.active && v.generation == h.generation ? &v : nullptr;
}

const AudioMixer::Voice* AudioMixer::Get(VoiceHandle h) const {
    return const_cast<AudioMixer*>(this)->Get(h);
}

// Puts a voice on a channel that the caller has already taken off `_freeSlots`. Playback starts at
// the voice's own cursor, so a sound that ran virtually for 3 s enters 3 s in rather than at its
// beginning.
void AudioMixer::Attach(Voice& v, int slot) {
    v.slot = slot;
    _backend->Start(slot, *v.clip, v.cursor, v.params);
    // Start carries no pause state, so a voice paused by itself or by the global pause needs this
    // second call.
    if (v.paused || _allPaused) _backend->SetPaused(slot, true);
    v.dirty = false;
}

void AudioMixer::Detach(Voice& v) {
    if (v.slot < 0) return;
    _backend->Stop(v.slot);
    _freeSlots.push_back(v.slot);
    v.slot = -1;
}

VoiceHandle AudioMixer::Play(std::shared_ptr<AudioClip> clip, const VoiceParams& p, double startTime) {
    // These checks come before anything is popped, so a refused Play leaves the pool unchanged.
    if (!clip || clip->samples() <= 0 || _free.empty()) return {};
    const uint32_t i = _free.back();
    _free.pop_back();
    Voice& v = _voices[i];
    v.clip = std::move(clip);
    v.params = p;
    v.length = v.clip->lengthExact();
    v.halfSample = 0.5 / v.clip->frequency();
    v.cursor = std::clamp(startTime, 0.0, v.length);
    // A loop asked to start at or past its end begins at 0 instead.
    if (v.params.loop && v.cursor >= v.length) v.cursor = 0.0;
    v.active = true;
    v.paused = false;
    v.dirty = false;
    v.slot = -1;
    _active.push_back(i);
    if (!_freeSlots.empty()) {
        const int slot = _freeSlots.back();
        _freeSlots.pop_back();
        Attach(v, slot);
    }
    // Otherwise it starts virtual; the next Advance gives it a channel if it is loud enough.
    return {i, v.generation};
}

// Ends a voice and returns its channel and pool entry. The index must belong to an active voice,
// or it would enter `_free` twice. The last active index moves into the gap, so the order of
// `_active` is not kept.
void AudioMixer::Release(uint32_t index) {
    Voice& v = _voices[index];
    Detach(v);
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
    // Under a global pause the channel is already paused. Only the flag changes, and SetAllPaused
    // later skips voices that carry it.
    if (!_allPaused && v->slot >= 0) _backend->SetPaused(v->slot, true);
}

void AudioMixer::Resume(VoiceHandle h) {
    Voice* v = Get(h);
    if (!v || !v->paused) return;
    v->paused = false;
    if (!_allPaused && v->slot >= 0) _backend->SetPaused(v->slot, false);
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
        if (v->slot >= 0) _backend->Seek(v->slot, v->cursor);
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
bool AudioMixer::IsAudible(VoiceHandle h) const {
    const Voice* v = Get(h);
    return v && v->slot >= 0;
}
double AudioMixer::Time(VoiceHandle h) const {
    const Voice* v = Get(h);
    return v ? v->cursor : 0.0;
}
const AudioClip* AudioMixer::Clip(VoiceHandle h) const {
    const Voice* v = Get(h);
    return v ? v->clip.get() : nullptr;
}

// Paused voices rank lowest, so they give up their channels first; they keep their cursor and can
// be attached again later.
float AudioMixer::Priority(const Voice& v) const { return v.paused ? 0.0f : std::max(0.0f, v.params.gain); }

// Gives channels to the loudest virtual voices, filling free ones first and then taking them from
// the quietest real voice. With a ratio of 2, a virtual gain of 0.5 displaces a real 0.2 (0.5 >
// 0.4) but not a real 0.3 (0.5 < 0.6).
void AudioMixer::Rebalance() {
    for (int swap = 0; swap < kMaxSwapsPerFrame; ++swap) {
        Voice* loudestVirtual = nullptr;
        Voice* quietestReal = nullptr;
        for (uint32_t i : _active) {
            Voice& v = _voices[i];
            if (v.slot < 0) {
                if (!loudestVirtual || Priority(v) > Priority(*loudestVirtual)) loudestVirtual = &v;
            } else if (!quietestReal || Priority(v) < Priority(*quietestReal)) {
                quietestReal = &v;
            }
        }
        if (!loudestVirtual) return;
        if (_freeSlots.empty()) {
            if (!quietestReal || Priority(*loudestVirtual) <= Priority(*quietestReal) * kStealRatio ||
                Priority(*loudestVirtual) <= 0.0f)
                return;
            Detach(*quietestReal);
        }
        const int slot = _freeSlots.back();
        _freeSlots.pop_back();
        Attach(*loudestVirtual, slot);
    }
}

void AudioMixer::Advance(double dt) {
    // Written as a negated comparison so that NaN also becomes 0; parameters still reach the
    // device on such a frame.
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
                    // Keeps the overshoot so the loop stays in time: a 1 s clip at 2.3 s continues
                    // from 0.3 s.
                    v.cursor = std::fmod(v.cursor, v.length);
                } else {
                    Release(i); // swaps the last active index into slot k
                    continue;
                }
            }
        }
        ++k;
    }
    // Channels in use are the total minus the free ones, so having more active voices than that
    // means some are virtual. This runs after the clock loop, so channels of voices that just
    // ended can be reused in the same frame.
    if (_active.size() > static_cast<size_t>(_deviceChannels) - _freeSlots.size()) Rebalance();
    for (uint32_t i : _active) {
        Voice& v = _voices[i];
        if (v.dirty && v.slot >= 0) _backend->Update(v.slot, v.params);
        // Cleared for virtual voices too, since Attach passes the full current parameters when
        // they get a channel.
        v.dirty = false;
    }
    _backend->EndBatch();
}

void AudioMixer::SetAllPaused(bool paused) {
    if (paused == _allPaused) return;
    _allPaused = paused;
    for (uint32_t i : _active)
        if (!_voices[i].paused && _voices[i].slot >= 0) _backend->SetPaused(_voices[i].slot, paused);
}

void AudioMixer::StopAll() {
    while (!_active.empty()) Release(_active.back());
}

} // namespace bw
