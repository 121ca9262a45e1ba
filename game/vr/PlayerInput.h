// PlayerInput: the few game-level questions over the remote, the gamepad, the mouse and the keyboard.
#pragma once
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace bw {

enum class MouseRotationAxes : int { MouseX = 1, MouseY = 16, MouseXAndY = 17 };

class PlayerInput {
public:
    // The left stick as (x, 0, y); on a desktop the walking keys add to it (WASD, the arrows).
    static Vector3 GetGamepadMovement();
    // (right stick x, 0): the stick's vertical axis turns nothing.
    static Vector2 GetGamepadRotation();
    // Mouse motion this frame; moving up gives a negative y (a smaller pitch) unless inverted.
    static Vector2 GetMouseRotation(MouseRotationAxes axes, bool invertY);
    // Left mouse, "GamepadA", or a connected remote's click. A press and release between two frames
    // counts as held for that frame, so a quick click is never lost.
    static bool IsActionButton();
    // The gamepad's Start, or a connected remote's Back.
    static bool IsBackButton();
    static bool IsStartButton() { return false; }
    // Escape went down this frame (engine input: an overlay swallowing input cannot hide it).
    static bool ShouldQuitApplication();

    // The walking keys count as the left stick on a desktop.
    static inline bool keyboardWalks = true;
    // Set by the rig while the click that took the mouse for looking is still down: it is no action press.
    static inline bool ignoreLeftMouse = false;
};

}  // namespace bw
