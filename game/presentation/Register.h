// Registration of the component types of game/presentation for scene files.
#pragma once

namespace bw {

void RegisterPresentationComponents();

}  // namespace bw
