// Registration of the component types of game/ai for scene files (the state machine itself is a plain class).
#include "game/ai/Register.h"

#include "engine/core/Reflection.h"

namespace bw {

void RegisterAiComponents() {}

}  // namespace bw
