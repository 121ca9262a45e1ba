// Every component type of game/player that scene files may name.
#include "game/player/Register.h"

#include "engine/core/Reflection.h"
#include "game/player/Equipment.h"
#include "game/player/Player.h"
#include "game/player/TorchPlayer.h"

namespace bw {

void RegisterPlayerComponents() {
    ComponentRegistry::Register<Player>();
    ComponentRegistry::Register<DeathTrigger>();
    ComponentRegistry::Register<Equipment>();
    ComponentRegistry::Register<TorchPlayer>();
}

}  // namespace bw
