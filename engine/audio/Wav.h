// WAV (RIFF) decoding into AudioClip: PCM 8/16/24-bit and 32-bit float, mono or stereo.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "engine/audio/AudioClip.h"

namespace bw {

// Decodes a whole WAV file held in memory. `source` names the file in error messages.
ClipResult DecodeWav(std::span<const uint8_t> bytes, const std::string& name, const std::string& source);

// Reads and decodes a file; the clip is named after the file stem.
ClipResult LoadWavFile(const std::filesystem::path& path);

// Writes a mono or stereo clip as PCM16 (used by tools and tests).
bool WriteWav16(const std::filesystem::path& path, const AudioClip& clip, std::string* error = nullptr);

} // namespace bw
