// Registration of the game-core components (controller, saving, zone streaming) with the scene loader.
#pragma once

namespace bw {

void RegisterCoreComponents();

}  // namespace bw
