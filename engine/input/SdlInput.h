// Feeds SDL keyboard, mouse and game-controller events into the raw input state.
#pragma once

#include "engine/input/InputState.h"

union SDL_Event;

namespace bw {

class SdlInput {
public:
    explicit SdlInput(InputManager& m = InputManager::Get());
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    void HandleEvent(const SDL_Event& e);
    // Window height, to flip SDL's top-left mouse origin to bottom-left.
    void SetWindowHeight(int h) { _windowHeight = h; }

    static KeyCode FromScancode(int sdlScancode);

private:
    void OpenController(int deviceIndex);
    InputManager& _m;
    void* _controller = nullptr;  // SDL_GameController*
    int _controllerId = -1;
    int _windowHeight = 720;
};

}  // namespace bw
