// Registration of the component types of game/world (the building's mechanisms) for scene files.
#pragma once

namespace bw {

void RegisterWorldComponents();

}  // namespace bw
