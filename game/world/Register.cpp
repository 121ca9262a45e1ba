// Every component type of game/world that scene files may name, and the recorded-motion asset loader.
#include "game/world/Register.h"

#include "engine/core/Reflection.h"
#include "game/world/RecordedObject.h"

namespace bw {

void RegisterWorldComponents() {
    ComponentRegistry::Register<RecordedObject>();
    RecordedStates::RegisterLoader();
}

}  // namespace bw
