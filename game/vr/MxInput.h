// MxInput: the game's input facade over the engine's queries. An overlay that swallows a frame's input
// calls Consume(); until this component's next per-frame step the queries of the swallowed set read
// neutral values (zero axes, no buttons, no gyroscope, the mouse frozen where it was).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/input/Input.h"
#include "game/core/TimeManager.h"

namespace bw {

// Stands between the game and the engine's Input so that one overlay can silence input for
// everyone else. The queries are static and share one flag: Consume() raises it and this
// component's Update lowers it, so the order of components within a frame decides who sees real
// input. A caller of Consume() must run after that Update, and before the readers it wants to
// silence. Settings and device facts bypass the flag and go straight to the engine.
class MxInput : public Behaviour {
    BW_COMPONENT(MxInput, Behaviour)
public:
    // Right after the game clock, before anything reads input.
    static constexpr int ExecutionOrder = TimeManager::ExecutionOrder + 1;

    struct Touch {
        int fingerId = 0;
        Vector2 position, deltaPosition;
        float deltaTime = 0;
        int tapCount = 0;
        int phase = 0;
    };
    struct AccelerationEvent {
        Vector3 acceleration;
        float deltaTime = 0;
    };

    static void Consume();
    // Lets a caller tell swallowed input from input that is merely idle, which the neutral values
    // alone do not show.
    static bool consumed() { return _consumed; }

    // Swallowed while consumed.
    static Vector3 Acceleration();
    static int AccelerationEventCount();
    static int TouchCount();
    static const std::vector<AccelerationEvent>& AccelerationEvents();
    // The reference is to a shared constant list, so it stays valid across frames.
    static const std::vector<Touch>& Touches();
    static AccelerationEvent GetAccelerationEvent(int index);
    static Touch GetTouch(int index);
    static bool AnyKey();
    static bool AnyKeyDown();
    static Input::Compass Compass();
    static Vector2 CompositionCursorPos();
    static Vector2 MouseScrollDelta();
    // Null ("nothing") while consumed: callers then act as if the device had no gyroscope.
    static const Gyroscope* Gyro();
    static std::string InputString();
    static Vector3 MousePosition();
    static float GetAxis(std::string_view name);
    static float GetAxisRaw(std::string_view name);
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool GetKey(std::string_view name);
    static bool GetKeyDown(std::string_view name);
    static bool GetKeyUp(std::string_view name);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);

    // Always passed through.
    static bool BackButtonLeavesApp() { return Input::backButtonLeavesApp; }
    // The setter takes effect even in a consumed frame, as do the others in this group.
    static void SetBackButtonLeavesApp(bool v) { Input::backButtonLeavesApp = v; }
    static bool CompensateSensors() { return Input::compensateSensors; }
    static void SetCompensateSensors(bool v) { Input::compensateSensors = v; }
    static bool EatKeyPressOnTextFieldFocus() { return Input::eatKeyPressOnTextFieldFocus; }
    static void SetEatKeyPressOnTextFieldFocus(bool v) { Input::eatKeyPressOnTextFieldFocus = v; }
    static int ImeCompositionMode() { return Input::imeCompositionMode; }
    static void SetImeCompositionMode(int v) { Input::imeCompositionMode = v; }
    static bool MultiTouchEnabled() { return Input::multiTouchEnabled; }
    static void SetMultiTouchEnabled(bool v) { Input::multiTouchEnabled = v; }
    static bool SimulateMouseWithTouches() { return Input::simulateMouseWithTouches; }
    static void SetSimulateMouseWithTouches(bool v) { Input::simulateMouseWithTouches = v; }
    // Still readable while consumed, unlike InputString(), which then comes back empty.
    static const std::string& CompositionString() { return Input::compositionString(); }
    static int DeviceOrientation() { return Input::deviceOrientation(); }
    static bool ImeIsSelected() { return Input::imeIsSelected(); }
    // Consuming input does not change this answer, so a true here does not promise a non-null
    // Gyro(); code that needs the gyroscope checks both, as GyroscopeChecker does.
    static bool IsGyroAvailable() { return Input::isGyroAvailable(); }
    static void SetGyroEnabled(bool e) { Input::SetGyroEnabled(e); }
    static const Input::LocationService& Location() { return Input::location(); }
    static bool MousePresent() { return Input::mousePresent(); }
    static bool StylusTouchSupported() { return Input::stylusTouchSupported(); }
    static bool TouchPressureSupported() { return Input::touchPressureSupported(); }
    static bool TouchSupported() { return Input::touchSupported(); }
    static std::vector<std::string> GetJoystickNames() { return Input::GetJoystickNames(); }
    static bool IsJoystickPreconfigured(std::string_view) { return false; }

protected:
    // The only place the flag is lowered. Without a running MxInput component, a single Consume()
    // would keep input neutral from then on.
    void Update() override { _consumed = false; }

private:
    // Static, so it is shared by all callers and outlives any one component.
    static inline bool _consumed = false;
    // Meaningful only while _consumed is true; each Consume() call overwrites it.
    static inline Vector3 _mousePositionAtConsume;
};

}  // namespace bw
