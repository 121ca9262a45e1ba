// Every component type of game/ai that scene files may name.
#include "game/ai/Register.h"

#include "engine/core/Reflection.h"
#include "game/ai/AIController.h"
#include "game/ai/EnemyAnimatorController.h"
#include "game/ai/EnemyController.h"
#include "game/ai/EnemyParts.h"
#include "game/ai/EnemyStandIns.h"

namespace bw {

void RegisterAiComponents() {
    ComponentRegistry::Register<AI::AIController>();
    ComponentRegistry::Register<EnemyController>();
    ComponentRegistry::Register<EnemyAnimatorController>();
    ComponentRegistry::Register<EnemyDangerPoint>();
    ComponentRegistry::Register<EnemySeesPlayerTrigger>();
    ComponentRegistry::Register<EnemyDisablePlatformTrigger>();
    ComponentRegistry::Register<EnemyHandDangerPoint>();
    ComponentRegistry::Register<ZombieSteps>();
    // Stand-ins until their own folders provide them.
    ComponentRegistry::Register<Doors>();
    ComponentRegistry::Register<Trap>();
    ComponentRegistry::Register<MovingPlatform>();
}

}  // namespace bw
