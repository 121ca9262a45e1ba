// Registration of the shared base of the game (clock, slow motion, saving, markers) with the scene loader.
#pragma once

namespace bw {

void RegisterCoreComponents();

}  // namespace bw
