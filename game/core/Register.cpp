// Every component type of game/core that scene files may name, and the recorded-motion asset loader.
#include "game/core/Register.h"

#include "engine/core/Reflection.h"
#include "game/core/CheckpointTrigger.h"
#include "game/core/GameController.h"
#include "game/core/RecordedObject.h"
#include "game/core/SaveItem.h"
#include "game/core/TimeManager.h"
#include "game/core/ZoneLoader.h"

namespace bw {

void RegisterCoreComponents() {
    RegisterCoreTimeComponents();
    ComponentRegistry::Register<GameController>();
    ComponentRegistry::Register<ZoneLoader>();
    ComponentRegistry::Register<ZoneVolume>();
    ComponentRegistry::Register<SceneChecker>();
    ComponentRegistry::Register<SaveItem>();
    ComponentRegistry::Register<CheckpointTrigger>();
    ComponentRegistry::Register<FinishGameTrigger>();
    ComponentRegistry::Register<RecordedObject>();
    RecordedStates::RegisterLoader();
}

}  // namespace bw
