// The input phase of the frame: builds the snapshot from SDL events and scripted input.
#pragma once

#include <memory>

#include "engine/core/Engine.h"
#include "engine/input/InputState.h"
#include "engine/input/ScriptedInput.h"

namespace bw {

class InputSystem final : public EngineSystem {
public:
    SystemOrder order() const override { return SystemOrder::Input; }
    InputSystem();
    ~InputSystem() override;

    // The installed system, or null.
    static InputSystem* Instance();

    void BeginFrame() override;
    void Shutdown() override {}

    // The scripted provider the scenario runner drives (always present; idle unless used).
    ScriptedInput& script() { return _script; }
    InputManager& manager() { return InputManager::Get(); }

private:
    ScriptedInput _script;
};

// Input has no scene components; kept so every module offers the same entry point.
void RegisterInputComponents();

}  // namespace bw
