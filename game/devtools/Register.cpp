// Every component type of game/devtools that scene files may name.
#include "game/devtools/Register.h"

#include "engine/core/Reflection.h"
#include "game/devtools/DevReceptacle.h"
#include "game/devtools/TeleportPoint.h"

namespace bw {

void RegisterDevtoolsComponents() {
    ComponentRegistry::Register<TeleportPoint>();
    ComponentRegistry::Register<DevReceptacle>();
}

}  // namespace bw
