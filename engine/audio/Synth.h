// Sound synthesis from JSON recipes (content/audio/<name>.json): oscillators, noise, envelopes, filters, layers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/audio/AudioClip.h"

namespace bw {

// Builds a clip from recipe text. `source` names the recipe in error messages (usually its path).
// The recipe format is described in content/audio/README.md.
ClipResult SynthesizeRecipe(std::string_view json, const std::string& name, const std::string& source);

// Reads and synthesises a recipe file; the clip is named after the file stem.
ClipResult LoadRecipeFile(const std::filesystem::path& path);

// Loads either kind by extension: ".json" recipe or ".wav".
ClipResult LoadClipFile(const std::filesystem::path& path);

} // namespace bw
