// Registration of the physics components with the scene loader.
#pragma once

namespace bw {

void RegisterPhysicsComponents();

}  // namespace bw
