// Every component type of game/flow that scene files may name.
#include "game/flow/Register.h"

#include "engine/core/Reflection.h"
#include "game/flow/CheckpointTrigger.h"
#include "game/flow/ExitManager.h"
#include "game/flow/GameController.h"
#include "game/flow/IntroController.h"
#include "game/flow/ZoneLoader.h"

namespace bw {

void RegisterFlowComponents() {
    ComponentRegistry::Register<GameController>();
    ComponentRegistry::Register<ZoneLoader>();
    ComponentRegistry::Register<ZoneVolume>();
    ComponentRegistry::Register<SceneChecker>();
    ComponentRegistry::Register<CheckpointTrigger>();
    ComponentRegistry::Register<FinishGameTrigger>();
    // Stand-ins for the intro, the outro, the main menu and the exit prompt until their own Parts land.
    ComponentRegistry::Register<IntroController>();
    ComponentRegistry::Register<OutroSequencer>();
    ComponentRegistry::Register<NewMainMenu>();
    ComponentRegistry::Register<ExitManager>();
}

}  // namespace bw
