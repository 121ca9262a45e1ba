// The zone module's component types and scene expanders.
#include "engine/zone/Register.h"

#include "engine/core/Reflection.h"
#include "engine/zone/LightBake.h"
#include "engine/zone/MeshJoinManual.h"
#include "engine/zone/ZoneBuilder.h"

namespace bw {

void RegisterZoneComponents() {
    ComponentRegistry::Register<MeshJoinManual>();
    RegisterZoneBuilder();
    InstallStaticLightBake();
}

}  // namespace bw
