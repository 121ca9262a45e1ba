// Scripted input for scenarios and tests: presses, releases, holds, mouse, sticks, head pose.
// It writes the same raw state as the SDL devices, so both go through one snapshot path.
#pragma once

#include <string_view>
#include <vector>

#include "engine/input/InputState.h"

namespace bw {

class ScriptedInput {
public:
    explicit ScriptedInput(InputManager& m = InputManager::Get()) : _m(m) {}

    void Press(KeyCode k) { _m.raw().SetKey(k, true); }
    void Release(KeyCode k) { _m.raw().SetKey(k, false); }
    // Down and up before the next frame: that frame sees both edges.
    void Tap(KeyCode k) { Press(k); Release(k); }
    // Held for `frames` frames, then released (counted by Advance()).
    void Hold(KeyCode k, int frames);
    // By name; false for unknown key names.
    bool Press(std::string_view keyName);
    bool Release(std::string_view keyName);

    void PressMouse(int button) { _m.raw().SetMouseButton(button, true); }
    void ReleaseMouse(int button) { _m.raw().SetMouseButton(button, false); }
    void MoveMouse(float dx, float dy);
    void SetMousePosition(float x, float y) { _m.raw().mousePosition = {x, y}; }
    void Scroll(float dy) { _m.raw().scroll.y += dy; }
    void Type(std::string_view text) { _m.raw().text += text; }

    void PressPad(GamepadButton b) { _m.raw().SetPadButton(b, true); }
    void ReleasePad(GamepadButton b) { _m.raw().SetPadButton(b, false); }
    void HoldPad(GamepadButton b, int frames);
    void SetGamepadConnected(bool c) { _m.raw().gamepadConnected = c; }
    void SetLeftStick(Vector2 v) { _m.raw().leftStick = v; }
    void SetRightStick(Vector2 v) { _m.raw().rightStick = v; }

    // The head pose replaces mouse-look until ClearHeadPose().
    void SetHeadPose(const Quaternion& rotation, const Vector3& position = Vector3::zero());
    void ClearHeadPose() { _m.raw().headOverride = false; }
    void SetAcceleration(const Vector3& g) { _m.raw().acceleration = g; }
    void SetGyroGravity(const Vector3& g) { _m.raw().gyroGravity = g; }

    // Releases holds whose time is up. Call once per frame before the snapshot is built
    // (the input system does this when a script is attached).
    void Advance();
    // Releases everything the script holds.
    void ReleaseAll();

private:
    struct HoldEntry { bool pad; int code; int framesLeft; };
    InputManager& _m;
    std::vector<HoldEntry> _holds;
};

}  // namespace bw
