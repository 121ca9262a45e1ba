// Every component type of game/world that scene files may name, the recorded-motion asset loader, and the
// spears' reset at the player's respawn.
#include "game/world/Register.h"

#include "engine/core/Reflection.h"
#include "game/player/Player.h"
#include "game/world/Book.h"
#include "game/world/RecordedObject.h"
#include "game/world/TonePanel.h"
#include "game/world/TrapSpear.h"
#include "game/world/Water.h"
#include "game/world/WaterDeathTrigger.h"

namespace bw {

void RegisterWorldComponents() {
    ComponentRegistry::Register<RecordedObject>();
    RecordedStates::RegisterLoader();
    ComponentRegistry::Register<TrapSpear>();
    ComponentRegistry::Register<Water>();
    ComponentRegistry::Register<Boat>();
    ComponentRegistry::Register<WaterDeathTrigger>();
    ComponentRegistry::Register<Book>();
    ComponentRegistry::Register<TonePanel>();
    // Spears that killed the player hang in his body until he respawns.
    Player::SetAttachedObjectsReset(&TrapSpear::ResetSpearsUnder);
}

}  // namespace bw
