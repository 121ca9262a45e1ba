// Every component type of game/presentation that scene files may name.
#include "game/presentation/Register.h"

#include "engine/core/Reflection.h"
#include "game/presentation/BlackSmearCorrection.h"
#include "game/presentation/Blood.h"
#include "game/presentation/Fader.h"
#include "game/presentation/HintSystem.h"
#include "game/presentation/SoundManager.h"

namespace bw {

void RegisterPresentationComponents() {
    ComponentRegistry::Register<Fader>();
    ComponentRegistry::Register<BlackSmearCorrection>();
    ComponentRegistry::Register<BlackSmearCorrectionEffect>();
    // Stand-ins until their own Parts land.
    ComponentRegistry::Register<HintSystem>();
    ComponentRegistry::Register<SoundManager>();
    ComponentRegistry::Register<Blood>();
}

}  // namespace bw
