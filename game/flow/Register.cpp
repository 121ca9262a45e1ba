// Every component type of game/flow that scene files may name.
#include "game/flow/Register.h"

#include "engine/core/Reflection.h"
#include "game/flow/CheckpointTrigger.h"
#include "game/flow/ExitManager.h"
#include "game/flow/GameController.h"
#include "game/flow/IntroController.h"
#include "game/flow/NewMainMenu.h"
#include "game/flow/Option.h"
#include "game/flow/Options.h"
#include "game/flow/OutroSequencer.h"
#include "game/flow/UiText.h"
#include "game/flow/ZoneLoader.h"

namespace bw {

void RegisterFlowComponents() {
    ComponentRegistry::Register<GameController>();
    ComponentRegistry::Register<ZoneLoader>();
    ComponentRegistry::Register<ZoneVolume>();
    ComponentRegistry::Register<SceneChecker>();
    ComponentRegistry::Register<CheckpointTrigger>();
    ComponentRegistry::Register<FinishGameTrigger>();
    // The intro, the closing pages, the main menu with its options board, and the exit prompt.
    ComponentRegistry::Register<IntroController>();
    ComponentRegistry::Register<OutroSequencer>();
    ComponentRegistry::Register<NewMainMenu>();
    ComponentRegistry::Register<Option>();
    ComponentRegistry::Register<SteppedOption>();
    ComponentRegistry::Register<Options>();
    ComponentRegistry::Register<ExitManager>();
    ComponentRegistry::Register<ExitPromptAnswer>();
    ComponentRegistry::Register<UiLabel>();
}

}  // namespace bw
