// Registration of the component types of game/presentation for scene files.
#include "game/presentation/Register.h"

#include "engine/core/Reflection.h"
#include "game/presentation/BlackSmearCorrection.h"
#include "game/presentation/Fader.h"

namespace bw {

void RegisterPresentationComponents() {
    ComponentRegistry::Register<Fader>();
    ComponentRegistry::Register<BlackSmearCorrection>();
    ComponentRegistry::Register<BlackSmearCorrectionEffect>();
}

}  // namespace bw
