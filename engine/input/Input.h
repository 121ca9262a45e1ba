// The game's view of input: keys, mouse, named axes and buttons, gamepad, sensors, head pose.
// Everything reads the snapshot taken at the start of the frame, so all code in a frame agrees.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/input/InputState.h"

namespace bw {

class Input {
public:
    static bool GetKey(KeyCode k);
    static bool GetKeyDown(KeyCode k);
    static bool GetKeyUp(KeyCode k);
    // By name ("space", "left shift", "f10"); unknown names read false (and are logged once).
    static bool GetKey(std::string_view name);
    static bool GetKeyDown(std::string_view name);
    static bool GetKeyUp(std::string_view name);
    static bool anyKey();
    static bool anyKeyDown();
    // Text typed this frame; the IME composition and touches are not used on desktop.
    static const std::string& inputString();
    static const std::string& compositionString();
    static int touchCount() { return 0; }

    // 0 left, 1 right, 2 middle.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector3 mousePosition();  // pixels, origin bottom-left, z = 0
    static Vector2 mouseScrollDelta();

    // Axes: "Mouse X", "Mouse Y" (mouse motion this frame x 0.1), "Mouse ScrollWheel",
    // "Horizontal", "Vertical" (WASD / arrows / left stick), "Right Stick X", "Right Stick Y",
    // "Left Stick X", "Left Stick Y". Unknown names read 0.
    static float GetAxis(std::string_view name);
    static float GetAxisRaw(std::string_view name) { return GetAxis(name); }
    // Buttons: "GamepadA", "GamepadB", "GamepadX", "GamepadY", "GamepadStart", "GamepadBack",
    // "Fire1" (left mouse or left ctrl), "Submit" (return or GamepadA), "Cancel" (escape or GamepadB).
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);
    static bool GetGamepadButton(GamepadButton b);
    static bool GetGamepadButtonDown(GamepadButton b);
    static bool GetGamepadButtonUp(GamepadButton b);
    static bool gamepadConnected();
    static Vector2 leftStick();
    static Vector2 rightStick();

    static Vector3 acceleration();
    static const Gyroscope& gyro();
    static bool isGyroAvailable();
    static void SetGyroEnabled(bool e);

    // The tracked head (desktop: mouse-look; tests: scripted) as a local camera rotation.
    static Quaternion headRotation();
    static Vector3 headPosition();
    // How the desktop head emulation follows the mouse and the stick (the rig sets its own settings).
    static const HeadEmulation& headEmulation();
    static void SetHeadEmulation(const HeadEmulation& h);

    // The handheld remote a headset backend (or a script) reports; kind None and not connected on a desktop.
    static const RemoteState& remote();

    static bool cursorLocked();
    static void SetCursorLocked(bool locked);
    static bool cursorVisible();
    static void SetCursorVisible(bool visible);

    static int screenWidth();
    static int screenHeight();
    static int frame();

    // The platform "back button leaves the application" flag; no effect on desktop.
    static bool backButtonLeavesApp;

    // Phone-sensor and touch surfaces a desktop does not have: neutral values, settable flags kept.
    struct Compass {
        bool enabled = false;
        float magneticHeading = 0, trueHeading = 0, headingAccuracy = 0;
        Vector3 rawVector;
        double timestamp = 0;
    };
    struct LocationService {
        bool isEnabledByUser = false;
        int status = 0;  // stopped
    };
    static const Compass& compass();
    static const LocationService& location();
    static int accelerationEventCount() { return 0; }
    static int deviceOrientation() { return 0; }  // unknown
    static Vector2 compositionCursorPos() { return {}; }
    static bool imeIsSelected() { return false; }
    static bool mousePresent() { return true; }
    static bool touchSupported() { return false; }
    static bool stylusTouchSupported() { return false; }
    static bool touchPressureSupported() { return false; }
    // The connected game controller's name, if any.
    static std::vector<std::string> GetJoystickNames();
    static bool multiTouchEnabled;
    static bool simulateMouseWithTouches;
    static bool compensateSensors;
    static bool eatKeyPressOnTextFieldFocus;
    static int imeCompositionMode;  // 0 auto, 1 on, 2 off
};

}  // namespace bw
