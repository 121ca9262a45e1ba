// Registration of the component types of game/vr for scene files.
#include "game/vr/Register.h"

#include "engine/core/Reflection.h"
#include "game/vr/MxDebugMenu.h"

namespace bw {

void RegisterVrComponents() { ComponentRegistry::Register<MxDebugMenu>(); }

}  // namespace bw
