// Every component type of the game, folder by folder, and the game's start-up wiring.
#include "game/Register.h"

#include "engine/platform/Application.h"

namespace bw {

void RegisterGameComponents() {}

void SetUpGame(Application& app) { RegisterGameComponents(); }

}  // namespace bw
