// The navigation module's public API: the mesh queries, agents, obstacles, bake sources and their registration.
#pragma once

#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavMeshSource.h"
#include "engine/nav/NavSystem.h"
#include "engine/nav/NavTypes.h"
#include "engine/nav/NavWorld.h"

namespace bw {

// Makes NavMeshAgent, NavMeshObstacle and NavMeshSource known to scene files.
void RegisterNavComponents();

}  // namespace bw
