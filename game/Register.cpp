// Every component type of the game, folder by folder, and the game's start-up wiring.
#include "game/Register.h"

#include "engine/core/Reflection.h"
#include "engine/platform/Application.h"
#include "game/ai/Register.h"
#include "game/core/Register.h"
#include "game/player/Register.h"
#include "game/presentation/Register.h"
#include "game/presentation/Blood.h"
#include "game/presentation/ExitManager.h"
#include "game/presentation/HintSystem.h"
#include "game/presentation/IntroController.h"
#include "game/presentation/SoundManager.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/Register.h"
#include "game/vr/VRController.h"
#include "game/core/ScenarioVerbs.h"

namespace bw {

namespace {
// Stand-ins for parts of the game still to come; each folder's own registration takes them over.
void RegisterStandIns() {
    ComponentRegistry::Register<VRController>();
    ComponentRegistry::Register<HintSystem>();
    ComponentRegistry::Register<SoundManager>();
    ComponentRegistry::Register<Blood>();
    ComponentRegistry::Register<IntroController>();
    ComponentRegistry::Register<OutroSequencer>();
    ComponentRegistry::Register<NewMainMenu>();
    ComponentRegistry::Register<ExitManager>();
}
}  // namespace

void RegisterGameComponents() {
    RegisterCoreComponents();
    RegisterVrComponents();
    RegisterPlayerComponents();
    RegisterAiComponents();
    RegisterPresentationComponents();
    RegisterStandIns();
}

void SetUpGame(Application& app) {
    RegisterGameComponents();
    app.SetCommandRunner([](const std::string& path) { return MxDebugMenu::RunCommand(path); });
    app.SetCommandProbe([](const std::string& path) { return MxDebugMenu::HasCommand(path); });
    RegisterScenarioVerbs();
}

}  // namespace bw
