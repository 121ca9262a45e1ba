// Every component type of game/core that scene files may name: the clock and slow motion, saving, the small helpers.
#include "game/core/Register.h"

#include "engine/core/Reflection.h"
#include "game/core/AnimatorSpeedSetter.h"
#include "game/core/DestroyInTime.h"
#include "game/core/SaveItem.h"
#include "game/core/TimeManager.h"
#include "game/core/Waypoint.h"

namespace bw {

void RegisterCoreComponents() {
    ComponentRegistry::Register<TimeManager>();
    ComponentRegistry::Register<BulletTime>();
    ComponentRegistry::Register<SaveItem>();
    ComponentRegistry::Register<DestroyInTime>();
    ComponentRegistry::Register<AnimatorSpeedSetter>();
    ComponentRegistry::Register<Waypoint>();
    ComponentRegistry::Register<BatteryManager>();
    ComponentRegistry::Register<InvisibleNavmesh>();
    ComponentRegistry::Register<DisableOnProduction>();
}

}  // namespace bw
