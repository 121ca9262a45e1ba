// Registration of the component types of game/vr for scene files.
#pragma once

namespace bw {

void RegisterVrComponents();

}  // namespace bw
