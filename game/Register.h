// The game's entry points for the application: component registration and start-up wiring.
#pragma once

namespace bw {

class Application;

// Registers every component type of the game (each game folder has its own Register.cpp).
void RegisterGameComponents();
// Called by the application before the first scene loads: registration, debug-command runner, scenario verbs.
void SetUpGame(Application& app);

}  // namespace bw
