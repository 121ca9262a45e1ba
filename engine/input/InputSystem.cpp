// Input system.
#include "engine/input/InputSystem.h"

#include "engine/core/Time.h"

namespace bw {

namespace {
// Advances the script before building the snapshot, so scripted changes show in the same frame,
// and keeps a pointer to the most recently constructed system.
InputSystem* g_input = nullptr;
}

InputSystem::InputSystem() { g_input = this; }
InputSystem::~InputSystem() {
    if (g_input == this) g_input = nullptr;
}

InputSystem* InputSystem::Instance() { return g_input; }

void InputSystem::BeginFrame() {
    _script.Advance();
    float dt = Time::unscaledDeltaTime();
    // A zero delta would stop stick look, so 1/60 s stands in.
    InputManager::Get().frameDeltaTime = dt > 0 ? dt : 1.0f / 60.0f;
    InputManager::Get().BeginFrame();
}

void RegisterInputComponents() {}

}  // namespace bw
