// Registration of the player components with the scene loader.
#pragma once

namespace bw {

void RegisterPlayerComponents();

}  // namespace bw
