// Every component type of game/ai that scene files may name (none yet: the creatures are still to come).
#include "game/ai/Register.h"

#include "engine/core/Reflection.h"

namespace bw {

void RegisterAiComponents() {}

}  // namespace bw
