// Registration of the audio module with the engine: component types and the clip loader.
#pragma once

#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"

namespace bw {

// Registers AudioSource and AudioListener for scene files, and loads AudioClip assets through
// Resources: "audio/Name" is content/audio/Name.json (a recipe) or content/audio/Name.wav.
void RegisterAudioComponents();

// The loader Resources uses; a malformed file is logged (naming it) and gives null.
// Takes a clip made ahead (ClipCache) when there is one.
std::shared_ptr<AudioClip> LoadAudioClipAsset(const std::string& path);
// Reads or synthesises the clip of this path now, on the calling thread (any thread).
std::shared_ptr<AudioClip> MakeAudioClip(const std::string& path);

} // namespace bw
