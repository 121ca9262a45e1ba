// Registration of the small shared core components: the game clock, slow motion, pools' helpers and markers.
#include "engine/core/Reflection.h"
#include "game/core/AnimatorSpeedSetter.h"
#include "game/core/DestroyInTime.h"
#include "game/core/TeleportPoint.h"
#include "game/core/TimeManager.h"

namespace bw {

void RegisterCoreTimeComponents() {
    ComponentRegistry::Register<TimeManager>();
    ComponentRegistry::Register<BulletTime>();
    ComponentRegistry::Register<DestroyInTime>();
    ComponentRegistry::Register<AnimatorSpeedSetter>();
    ComponentRegistry::Register<TeleportPoint>();
    ComponentRegistry::Register<Waypoint>();
    ComponentRegistry::Register<BatteryManager>();
    ComponentRegistry::Register<InvisibleNavmesh>();
    ComponentRegistry::Register<DisableOnProduction>();
}

}  // namespace bw
