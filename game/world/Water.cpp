// Stand-in flat water.
#include "game/world/Water.h"

#include "engine/core/GameObject.h"

namespace bw {

float Boat::GetWaterHeightAtLocation(float, float) const {
    // Read afresh on each call, so the level follows the water object if it moves.
    if (const Water* w = _water.get()) return w->transform().position().y;
    return transform().position().y;
}

}  // namespace bw
