// Snapshot building: edges from the events since the last frame, mouse-look head emulation.
#include "engine/input/InputState.h"

#include <algorithm>

namespace bw {

// Turns device changes that arrive between frames into one snapshot per frame. The RawInput
// setters keep the live held bits and latch an edge bit when a control really changes state, so a
// repeated down adds no second press. BeginFrame copies both into the snapshot and clears the
// latches, which is why an edge reaches one snapshot only. It then settles the head pose, from a
// script or from mouse and stick, and BuildRemote handles the remote in the same latch-and-clear
// way.
void RawInput::SetKey(KeyCode k, bool down) {
    int i = static_cast<int>(k);
    if (i <= 0 || i >= kKeyCount) return;
    if (down && !keys[size_t(i)]) pressedSince.set(size_t(i));
    if (!down && keys[size_t(i)]) releasedSince.set(size_t(i));
    keys.set(size_t(i), down);
}

void RawInput::SetMouseButton(int b, bool down) {
    // Button 0 is a real button here, unlike key code 0, so only negative and too large numbers
    // are dropped.
    if (b < 0 || b >= kMouseButtonCount) return;
    if (down && !mouse[size_t(b)]) mousePressedSince.set(size_t(b));
    if (!down && mouse[size_t(b)]) mouseReleasedSince.set(size_t(b));
    mouse.set(size_t(b), down);
}

void RawInput::SetPadButton(GamepadButton btn, bool down) {
    int b = static_cast<int>(btn);
    if (b < 0 || b >= kGamepadButtonCount) return;
    if (down && !pad[size_t(b)]) padPressedSince.set(size_t(b));
    if (!down && pad[size_t(b)]) padReleasedSince.set(size_t(b));
    pad.set(size_t(b), down);
}

void RawInput::SetRemoteInput(RemoteInput btn, bool down) {
    int b = static_cast<int>(btn);
    if (b < 0 || b >= kRemoteInputCount) return;
    if (down && !remote.held[size_t(b)]) remote.pressedSince.set(size_t(b));
    if (!down && remote.held[size_t(b)]) remote.releasedSince.set(size_t(b));
    remote.held.set(size_t(b), down);
}

InputManager& InputManager::Get() {
    static InputManager m;
    return m;
}

void InputManager::BeginFrame() {
    InputSnapshot& s = _snap;
    // A press and release between two frames still shows as down and up in the same frame.
    s.keyDown = _raw.pressedSince;
    s.keyUp = _raw.releasedSince;
    s.keyHeld = _raw.keys;
    s.mouseDown = _raw.mousePressedSince;
    s.mouseUp = _raw.mouseReleasedSince;
    s.mouseHeld = _raw.mouse;
    s.padDown = _raw.padPressedSince;
    s.padUp = _raw.padReleasedSince;
    s.padHeld = _raw.pad;
    _raw.pressedSince.reset();
    _raw.releasedSince.reset();
    _raw.mousePressedSince.reset();
    _raw.mouseReleasedSince.reset();
    _raw.padPressedSince.reset();
    _raw.padReleasedSince.reset();

    s.mousePosition = _raw.mousePosition;
    s.mouseDelta = _raw.mouseMotion;
    s.scrollDelta = _raw.scroll;
    // Motion and scroll are sums since the last frame and must restart at zero, or the same
    // movement would count again; position and sticks are current levels and stay.
    _raw.mouseMotion = Vector2::zero();
    _raw.scroll = Vector2::zero();
    s.gamepadConnected = _raw.gamepadConnected;
    s.leftStick = _raw.leftStick;
    s.rightStick = _raw.rightStick;
    s.leftTrigger = _raw.leftTrigger;
    s.rightTrigger = _raw.rightTrigger;
    s.acceleration = _raw.acceleration;
    // Swapping keeps both strings' storage: typing does not allocate once warm.
    s.inputString.swap(_raw.text);
    // After the swap this holds the previous frame's text, which would come back next frame if it
    // were kept.
    _raw.text.clear();
    s.anyKey = s.keyHeld.any() || s.mouseHeld.any();
    s.anyKeyDown = s.keyDown.any() || s.mouseDown.any();

    if (_raw.headOverride) {
        s.headRotation = _raw.headRotation;
        s.headPosition = _raw.headPosition;
        Vector3 e = s.headRotation.eulerAngles();
        // Yaw and pitch follow the scripted pose, so mouse-look carries on from there once the
        // override ends. Pitch is made signed to suit the clamp below: 350 becomes -10.
        _headYaw = e.y;
        _headPitch = e.x > 180 ? e.x - 360 : e.x;
    } else {
        // Moving the mouse up looks up (a smaller pitch), unless the player inverted it.
        const float ySign = head.invertY ? 1.0f : -1.0f;
        if (_cursorLocked || mouseLookAlways) {
            if (head.mouseYaw) _headYaw += s.mouseDelta.x * head.degreesPerPixel;
            if (head.mousePitch) _headPitch += ySign * s.mouseDelta.y * head.degreesPerPixel;
        }
        if (s.gamepadConnected && head.stickLook) {
            // The stick gives a rate, so it is scaled by frame time: full deflection at 120
            // degrees per second turns 2 degrees in 1/60 s. Mouse motion is already a distance and
            // is not.
            _headYaw += s.rightStick.x * head.stickDegreesPerSecond * frameDeltaTime;
            _headPitch += ySign * s.rightStick.y * head.stickDegreesPerSecond * frameDeltaTime;
        }
        _headPitch = std::clamp(_headPitch, head.minPitch, head.maxPitch);
        // The cast truncates toward zero, so whole turns drop out and the sign stays: 730 becomes
        // 10, -370 becomes -10.
        _headYaw = _headYaw - 360.0f * static_cast<float>(static_cast<int>(_headYaw / 360.0f));
        s.headRotation = Quaternion::Euler(_headPitch, _headYaw, 0);
        s.headPosition = _raw.headPosition;
    }

    BuildRemote(s.remote);

    s.gyro.enabled = _gyroEnabled;
    s.gyro.gravity = _raw.gyroGravity;
    // Needs the head rotation settled above, from either branch.
    s.gyro.attitude = s.headRotation;
    s.frame++;
}

void InputManager::BuildRemote(RemoteState& out) {
    RawInput::Remote& r = _raw.remote;
    out.kind = r.kind;
    out.connected = r.connected;
    out.orientation = r.orientation;
    out.orientationTracked = r.orientationTracked;
    // The order must match RemoteInput, since the same index picks both the button here and its
    // bit in the sets.
    RemoteState::Button* buttons[kRemoteInputCount] = {&out.click, &out.back, &out.home, &out.trigger, &out.touch};
    for (int i = 0; i < kRemoteInputCount; ++i) {
        buttons[i]->held = r.held[size_t(i)];
        buttons[i]->down = r.pressedSince[size_t(i)];
        buttons[i]->up = r.releasedSince[size_t(i)];
    }
    r.pressedSince.reset();
    r.releasedSince.reset();
    out.touchPosition = r.touchPosition;
    out.touchpadAxis = r.touchpadAxis;
    out.recentering = r.recentering;
    out.recentered = r.recenteredSince;
    r.recenteredSince = false;
}

void InputManager::Reset() {
    bool locked = _cursorLocked;
    _raw = RawInput();
    head = HeadEmulation();
    gyroSupported = true;
    _gyroEnabled = false;
    // The frame counter survives the reset, so frame numbers keep rising.
    int frame = _snap.frame;
    _snap = InputSnapshot();
    _snap.frame = frame;
    _headYaw = _headPitch = 0;
    // Goes through the setter so that the callback hears of the unlock.
    if (locked) SetCursorLocked(false);
    _cursorVisible = true;
}

void InputManager::SetCursorLocked(bool locked) {
    // Stops the callback from running when nothing changes; the new state is stored before the
    // call, so a callback that reads it sees the new value.
    if (locked == _cursorLocked) return;
    _cursorLocked = locked;
    if (onCursorLockChanged) onCursorLockChanged(locked);
}

void InputManager::SetCursorVisible(bool visible) { _cursorVisible = visible; }

}  // namespace bw
