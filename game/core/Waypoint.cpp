// Markers that remove themselves: navigation-only geometry and development-only objects.
#include "game/core/Waypoint.h"

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

namespace bw {

void InvisibleNavmesh::Start() { Object::Destroy(&gameObject()); }

void DisableOnProduction::Awake() { gameObject().SetActive(false); }

}  // namespace bw
