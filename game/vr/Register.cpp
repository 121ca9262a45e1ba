// Every component type of game/vr that scene files may name.
#include "game/vr/Register.h"

#include "engine/core/Reflection.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/VRController.h"

namespace bw {

void RegisterVrComponents() {
    ComponentRegistry::Register<MxDebugMenu>();
    ComponentRegistry::Register<VRController>();  // stand-in rig until the full controller lands
}

}  // namespace bw
