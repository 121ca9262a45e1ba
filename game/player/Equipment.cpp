// Stand-in equipment: the id lists it saves.
#include "game/player/Equipment.h"

#include <algorithm>

namespace bw {

bool Equipment::WasCollected(Equipment_ID id) const {
    return std::find(_objectsCollected.begin(), _objectsCollected.end(), id) != _objectsCollected.end();
}

bool Equipment::WasUsed(Equipment_ID id) const {
    return std::find(_usedObjects.begin(), _usedObjects.end(), id) != _usedObjects.end();
}

void Equipment::Collect(Equipment_ID id) {
    _objectsCollected.push_back(id);
    ++_heldCount;
}

}  // namespace bw
