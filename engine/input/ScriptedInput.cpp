// Scripted input.
#include "engine/input/ScriptedInput.h"

namespace bw {

// Plays scripted input by writing to the manager's raw state. A hold presses its control at once
// and records a countdown that Advance runs down, once per frame and before the snapshot is built,
// releasing the control when it ends. Advance also drives stepping in place, which swings the
// acceleration frame by frame. Presses and releases go through the RawInput setters, so they leave
// the same edges as other input.
void ScriptedInput::Hold(KeyCode k, int frames) {
    Press(k);
    StartHold(Device::Key, static_cast<int>(k), frames);
}

void ScriptedInput::HoldPad(GamepadButton b, int frames) {
    PressPad(b);
    StartHold(Device::Pad, static_cast<int>(b), frames);
}

void ScriptedInput::HoldMouse(int button, int frames) {
    PressMouse(button);
    StartHold(Device::Mouse, button, frames);
}

void ScriptedInput::HoldRemote(RemoteInput b, int frames) {
    PressRemote(b);
    StartHold(Device::Remote, static_cast<int>(b), frames);
}

void ScriptedInput::StartHold(Device device, int code, int frames) {
    // A new hold of a control already held replaces the old one: the old one's end must not release it early.
    std::erase_if(_holds, [&](const HoldEntry& h) { return h.device == device && h.code == code; });
    _holds.push_back({device, code, frames});
}

void ScriptedInput::ConnectRemote(RemoteKind kind) {
    RawInput::Remote& r = _m.raw().remote;
    r.kind = kind;
    r.connected = kind != RemoteKind::None;
}

void ScriptedInput::AimRemote(const Quaternion& orientation) {
    RawInput::Remote& r = _m.raw().remote;
    r.orientation = orientation;
    r.orientationTracked = true;
}

void ScriptedInput::SetRemoteRecentering(bool inProgress) {
    RawInput::Remote& r = _m.raw().remote;
    // Only the change from in progress to finished latches the event, so repeated calls with false
    // report nothing more.
    if (r.recentering && !inProgress) r.recenteredSince = true;
    r.recentering = inProgress;
}

void ScriptedInput::StepInPlace(int frames) {
    _stepFramesLeft = frames;
    // Advance flips this before using it, so the first step frame reads high.
    _stepHigh = false;
}

void ScriptedInput::Release(const HoldEntry& h) {
    switch (h.device) {
        case Device::Key: Release(static_cast<KeyCode>(h.code)); break;
        case Device::Pad: ReleasePad(static_cast<GamepadButton>(h.code)); break;
        case Device::Mouse: ReleaseMouse(h.code); break;
        case Device::Remote: ReleaseRemote(static_cast<RemoteInput>(h.code)); break;
    }
}

bool ScriptedInput::Press(std::string_view name) {
    KeyCode k = KeyFromName(name);
    if (k == KeyCode::None) return false;
    Press(k);
    return true;
}

bool ScriptedInput::Release(std::string_view name) {
    KeyCode k = KeyFromName(name);
    if (k == KeyCode::None) return false;
    Release(k);
    return true;
}

void ScriptedInput::MoveMouse(float dx, float dy) {
    RawInput& r = _m.raw();
    // Motion and position move together, so mouse-look and the pointer agree.
    r.mouseMotion += Vector2(dx, dy);
    r.mousePosition += Vector2(dx, dy);
}

void ScriptedInput::SetHeadPose(const Quaternion& rotation, const Vector3& position) {
    RawInput& r = _m.raw();
    r.headOverride = true;
    // The pose stays in the raw state and is read again each frame until the override is cleared.
    r.headRotation = rotation;
    r.headPosition = position;
}

void ScriptedInput::Advance() {
    for (size_t i = 0; i < _holds.size();) {
        // A hold of n frames is seen held by n snapshots, then released before the next one.
        if (--_holds[i].framesLeft < 0) {
            // With 2 frames the count goes 1, 0, then -1: two snapshots see the control held and
            // the third sees it released.
            Release(_holds[i]);
            // The last entry fills the gap and the index stays put, so the moved entry still gets
            // its own countdown this frame.
            _holds[i] = _holds.back();
            _holds.pop_back();
        } else {
            ++i;
        }
    }
    if (_stepFramesLeft > 0) {
        // Along the gyroscope's gravity, so the reading is a step whatever way the phone is held.
        Vector3 g = _m.raw().gyroGravity;
        _stepHigh = !_stepHigh;
        _m.raw().acceleration = g * (_stepHigh ? 1.9f : 0.2f);
        // -1 asks for one more pass that puts the reading back to rest: two step frames give 1.9
        // g, 0.2 g, then 1 g when gravity has length 1.
        if (--_stepFramesLeft == 0) _stepFramesLeft = -1;
    } else if (_stepFramesLeft < 0) {
        _m.raw().acceleration = _m.raw().gyroGravity;
        _stepFramesLeft = 0;
    }
}

void ScriptedInput::ReleaseAll() {
    RawInput& r = _m.raw();
    // Clearing through the setters leaves a release edge for each control that was held, so the
    // next snapshot reports it as up.
    for (int k = 1; k < kKeyCount; ++k) r.SetKey(static_cast<KeyCode>(k), false);
    for (int b = 0; b < kMouseButtonCount; ++b) r.SetMouseButton(b, false);
    for (int b = 0; b < kGamepadButtonCount; ++b) r.SetPadButton(static_cast<GamepadButton>(b), false);
    for (int b = 0; b < kRemoteInputCount; ++b) r.SetRemoteInput(static_cast<RemoteInput>(b), false);
    // Drops the countdowns too, or an old hold could later release a control that has been pressed
    // again since.
    _holds.clear();
    _stepFramesLeft = 0;
}

}  // namespace bw
