// Registration of the component types of game/ai for scene files.
#pragma once

namespace bw {

void RegisterAiComponents();

}  // namespace bw
