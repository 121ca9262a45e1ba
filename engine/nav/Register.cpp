// Registration of the navigation components for scene files.
#include "engine/core/Reflection.h"
#include "engine/nav/Nav.h"

namespace bw {

void RegisterNavComponents() {
    ComponentRegistry::Register<NavMeshAgent>();
    ComponentRegistry::Register<NavMeshObstacle>();
    ComponentRegistry::Register<NavMeshSource>();
}

}  // namespace bw
