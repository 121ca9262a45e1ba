// Registration of the small shared core components: the game clock, slow motion, pools' helpers and markers.
#include "engine/core/Reflection.h"
#include "game/core/TimeManager.h"

namespace bw {

void RegisterCoreTimeComponents() {
    ComponentRegistry::Register<TimeManager>();
    ComponentRegistry::Register<BulletTime>();
}

}  // namespace bw
