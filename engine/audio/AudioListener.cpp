// AudioListener: registers the active ears with the audio system and holds the master volume.
#include "engine/audio/AudioListener.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSystem.h"

namespace bw {
namespace {
float gMasterVolume = 1.0f;
}

float AudioListener::volume() { return gMasterVolume; }
void AudioListener::SetVolume(float v) { gMasterVolume = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

void AudioListener::OnEnable() { AudioSystem::Get().AddListener(this); }

void AudioListener::OnDisable() {
    if (AudioSystem* sys = AudioSystem::Instance()) sys->RemoveListener(this);
}

void AudioListener::OnDestroy() {
    if (AudioSystem* sys = AudioSystem::Instance()) sys->RemoveListener(this);
}

void AudioListener::OnApplicationPause(bool paused) {
    if (AudioSystem* sys = AudioSystem::Instance()) sys->SetPaused(paused);
}

} // namespace bw
