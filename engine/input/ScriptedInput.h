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
    void HoldMouse(int button, int frames);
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
    void SetGyroSupported(bool s) { _m.gyroSupported = s; }
    // Steps in place for `frames` frames: the acceleration along gravity swings between 1.9 g and 0.2 g
    // frame by frame, then rests at 1 g.
    void StepInPlace(int frames);

    // The remote: connecting one gives it a kind; disconnecting keeps the kind (the device is still known).
    void ConnectRemote(RemoteKind kind);
    void DisconnectRemote() { _m.raw().remote.connected = false; }
    void AimRemote(const Quaternion& orientation);
    void PressRemote(RemoteInput b) { _m.raw().SetRemoteInput(b, true); }
    void ReleaseRemote(RemoteInput b) { _m.raw().SetRemoteInput(b, false); }
    void HoldRemote(RemoteInput b, int frames);
    void SetRemoteTouchPosition(Vector2 p01) { _m.raw().remote.touchPosition = p01; }
    void SetRemoteTouchpadAxis(Vector2 a) { _m.raw().remote.touchpadAxis = a; }
    void SetRemoteRecentering(bool inProgress);

    // Releases holds whose time is up. Call once per frame before the snapshot is built
    // (the input system does this when a script is attached).
    void Advance();
    // Releases everything the script holds.
    void ReleaseAll();

private:
    enum class Device : uint8_t { Key, Pad, Mouse, Remote };
    struct HoldEntry { Device device; int code; int framesLeft; };
    void Release(const HoldEntry& h);
    void StartHold(Device device, int code, int frames);

    InputManager& _m;
    std::vector<HoldEntry> _holds;
    int _stepFramesLeft = 0;
    bool _stepHigh = false;
};

}  // namespace bw
