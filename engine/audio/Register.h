// Registration of the audio module with the engine: component types and the clip loader.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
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
// The two halves of MakeAudioClip: the file a path names (content root lookup), and the clip in a file.
std::optional<std::filesystem::path> FindAudioClipFile(const std::string& path);
std::shared_ptr<AudioClip> ClipFromFile(const std::filesystem::path& file);

} // namespace bw
