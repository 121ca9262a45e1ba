// Every component type of game/ai that scene files may name.
#include "game/ai/Register.h"

#include "engine/core/Reflection.h"
#include "game/ai/AIController.h"

namespace bw {

void RegisterAiComponents() { ComponentRegistry::Register<AI::AIController>(); }

}  // namespace bw
