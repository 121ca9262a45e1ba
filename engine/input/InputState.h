// The per-frame input snapshot, the raw state providers write into, and the manager that turns
// one into the other once per frame (edges included).
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/input/KeyCode.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace bw {

enum class GamepadButton : uint8_t {
    A, B, X, Y, Start, Back, LeftShoulder, RightShoulder, LeftStick, RightStick,
    DPadUp, DPadDown, DPadLeft, DPadRight, Count
};
inline constexpr int kGamepadButtonCount = static_cast<int>(GamepadButton::Count);
inline constexpr int kMouseButtonCount = 5;  // 0 left, 1 right, 2 middle, 3, 4 side buttons

struct Gyroscope {
    bool enabled = false;
    Vector3 gravity{0, -1, 0};            // in g, device frame
    Quaternion attitude = Quaternion::identity();
    Vector3 rotationRate;                 // degrees per second
};

// What the game sees during one frame. Edges (down/up) hold for exactly one frame.
struct InputSnapshot {
    std::bitset<kKeyCount> keyHeld, keyDown, keyUp;
    std::bitset<kMouseButtonCount> mouseHeld, mouseDown, mouseUp;
    std::bitset<kGamepadButtonCount> padHeld, padDown, padUp;
    Vector2 mousePosition;  // pixels, origin bottom-left
    Vector2 mouseDelta;     // pixels moved this frame (x right, y up)
    Vector2 scrollDelta;
    bool gamepadConnected = false;
    Vector2 leftStick, rightStick;  // -1..1, y up
    float leftTrigger = 0, rightTrigger = 0;
    Vector3 acceleration{0, -1, 0};  // in g; a device lying still reads gravity
    Gyroscope gyro;
    Quaternion headRotation = Quaternion::identity();
    Vector3 headPosition;
    bool anyKey = false, anyKeyDown = false;
    std::string inputString;  // text typed this frame (UTF-8)
    int frame = 0;
};

// The live device state that providers (SDL events, scripts) update between frames.
struct RawInput {
    std::bitset<kKeyCount> keys, pressedSince, releasedSince;
    std::bitset<kMouseButtonCount> mouse, mousePressedSince, mouseReleasedSince;
    std::bitset<kGamepadButtonCount> pad, padPressedSince, padReleasedSince;
    Vector2 mousePosition;
    Vector2 mouseMotion;  // accumulated since the last frame
    Vector2 scroll;
    bool gamepadConnected = false;
    Vector2 leftStick, rightStick;
    float leftTrigger = 0, rightTrigger = 0;
    Vector3 acceleration{0, -1, 0};
    Vector3 gyroGravity{0, -1, 0};
    bool headOverride = false;  // a script set the pose; mouse-look leaves it alone
    Quaternion headRotation = Quaternion::identity();
    Vector3 headPosition;
    std::string text;  // typed since the last frame

    void SetKey(KeyCode k, bool down);
    void SetMouseButton(int b, bool down);
    void SetPadButton(GamepadButton b, bool down);
};

// Turns raw state into snapshots and carries the desktop head emulation (mouse-look).
class InputManager {
public:
    static InputManager& Get();

    RawInput& raw() { return _raw; }
    const InputSnapshot& snapshot() const { return _snap; }

    // Builds this frame's snapshot from the raw state; call once per frame before game code.
    void BeginFrame();
    // Back to a neutral state (new test, scene reset).
    void Reset();

    // Mouse-look: degrees per pixel; applies while the cursor is locked (or always, if set).
    float lookDegreesPerPixel = 0.15f;
    float stickLookDegreesPerSecond = 120.0f;
    bool mouseLookAlways = false;
    float frameDeltaTime = 1.0f / 60.0f;  // the stick-look rate; set by the input system each frame

    bool cursorLocked() const { return _cursorLocked; }
    bool cursorVisible() const { return _cursorVisible; }
    void SetCursorLocked(bool locked);
    void SetCursorVisible(bool visible);
    // Told whenever the lock changes (SDL relative mouse mode).
    void (*onCursorLockChanged)(bool locked) = nullptr;

    int screenWidth = 1280, screenHeight = 720;
    std::string gamepadName = "Gamepad";
    bool gyroSupported = true;
    void SetGyroEnabled(bool e) { _gyroEnabled = e; }

private:
    RawInput _raw;
    InputSnapshot _snap;
    float _headYaw = 0, _headPitch = 0;
    bool _cursorLocked = false, _cursorVisible = true, _gyroEnabled = false;
};

}  // namespace bw
