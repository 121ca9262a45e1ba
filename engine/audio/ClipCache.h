// Clips made ahead of their first play: synthesising a recipe takes milliseconds, so a zone's clips are
// made on the worker that parses the zone, and the always-used ones on a worker at start, instead of in
// the frame that first plays them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace bw::ClipCache {

// Starts making these clips ("audio/Thunder", as Resources::Load<AudioClip> names them) on a worker and
// returns at once. Paths already made or being made are skipped.
void Prepare(std::vector<std::string> paths);
// Makes them on the calling thread (a worker of its own, such as the scene parser).
void MakeNow(const std::vector<std::string>& paths);
// Blocks until every clip asked for so far is made.
void WaitAll();
// Whether a made clip of this path is waiting to be taken.
bool IsReady(const std::string& path);
// The clip loader's side: the made clip of this path (waiting for it if it is still being made), handed
// over once. `found` is false when the path was never prepared.
std::shared_ptr<AudioClip> Take(const std::string& path, bool& found);

}  // namespace bw::ClipCache
