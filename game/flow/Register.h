// Registration of the play-through's flows (controller, zones, checkpoints, menu and sequences) for scene files.
#pragma once

namespace bw {

void RegisterFlowComponents();

}  // namespace bw
