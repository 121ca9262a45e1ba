// Every component type of the game, folder by folder from the bottom up, and the game's start-up wiring.
#include "game/Register.h"

#include "engine/core/Reflection.h"
#include "engine/platform/Application.h"
#include "game/ai/Register.h"
#include "game/core/Register.h"
#include "game/devtools/Register.h"
#include "game/devtools/ScenarioVerbs.h"
#include "game/flow/Register.h"
#include "game/player/Register.h"
#include "game/presentation/Register.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/Register.h"
#include "game/vr/VRController.h"
#include "game/world/Register.h"

namespace bw {

void RegisterGameComponents() {
    RegisterCoreComponents();
    RegisterVrComponents();
    RegisterPresentationComponents();
    RegisterPlayerComponents();
    RegisterWorldComponents();
    RegisterAiComponents();
    RegisterFlowComponents();
    RegisterDevtoolsComponents();
}

// Reads app.options() during the call, so the scenario and dev options must be filled in before
// it; changing them later does not alter what is set here.
void SetUpGame(Application& app) {
    RegisterGameComponents();
    // Neither this lambda nor the next captures anything, so both stay usable after the function
    // returns.
    app.SetCommandRunner([](const std::string& path) { return MxDebugMenu::RunCommand(path); });
    app.SetCommandProbe([](const std::string& path) { return MxDebugMenu::HasCommand(path); });
    // The call is made either way: an empty scenario option passes false, a named one true.
    RegisterScenarioVerbs(!app.options().scenario.empty());
    VRController::instantQuitOnEscape = app.options().dev;
}

}  // namespace bw
