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

// A handheld remote (a pointer remote or a headset's handset), as a headset backend or a script reports it.
enum class RemoteKind : uint8_t { None, Pointer, Handset };
enum class RemoteInput : uint8_t { Click, Back, Home, Trigger, Touch, Count };
inline constexpr int kRemoteInputCount = static_cast<int>(RemoteInput::Count);

struct RemoteState {
    struct Button {
        bool held = false, down = false, up = false;
    };
    RemoteKind kind = RemoteKind::None;
    bool connected = false;
    Quaternion orientation = Quaternion::identity();
    bool orientationTracked = false;
    Button click, back, home, trigger, touch;
    Vector2 touchPosition{0.5f, 0.5f};  // 0..1 on the touchpad, origin top-left
    Vector2 touchpadAxis;               // -1..1, y up, as the handset reports it
    bool recentering = false;           // a recentre is in progress
    bool recentered = false;            // a recentre finished this frame

    const Button& button(RemoteInput b) const {
        switch (b) {
            case RemoteInput::Click: return click;
            case RemoteInput::Back: return back;
            case RemoteInput::Home: return home;
            case RemoteInput::Trigger: return trigger;
            default: return touch;
        }
    }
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
    RemoteState remote;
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
    struct Remote {
        RemoteKind kind = RemoteKind::None;
        bool connected = false;
        Quaternion orientation = Quaternion::identity();
        bool orientationTracked = false;
        std::bitset<kRemoteInputCount> held, pressedSince, releasedSince;
        Vector2 touchPosition{0.5f, 0.5f};
        Vector2 touchpadAxis;
        bool recentering = false;
        bool recenteredSince = false;
    } remote;

    void SetKey(KeyCode k, bool down);
    void SetMouseButton(int b, bool down);
    void SetPadButton(GamepadButton b, bool down);
    void SetRemoteInput(RemoteInput b, bool down);
};

// What the desktop head emulation turns: the mouse (while the cursor is locked) and, unless something
// else turns the head with it, the right stick.
struct HeadEmulation {
    bool mouseYaw = true, mousePitch = true;
    bool invertY = false;
    bool stickLook = true;              // off while the game turns its own head node with the stick
    float degreesPerPixel = 0.15f;
    float stickDegreesPerSecond = 120.0f;
    float minPitch = -89.99f, maxPitch = 89.99f;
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

    // Mouse-look applies while the cursor is locked (or always, if set).
    HeadEmulation head;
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
    void BuildRemote(RemoteState& out);

    RawInput _raw;
    InputSnapshot _snap;
    float _headYaw = 0, _headPitch = 0;
    bool _cursorLocked = false, _cursorVisible = true, _gyroEnabled = false;
};

}  // namespace bw
