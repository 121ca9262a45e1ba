// The input facade.
#include "game/vr/MxInput.h"

namespace bw {

namespace {
// Forwards each query to the engine's Input unless the frame has been consumed, in which case it
// answers with a neutral value. Consume() sets the one shared flag that these functions test, so
// code that asked earlier in the frame has already seen the real input. Touch and acceleration
// event details come from the empty constants here in both cases.
const std::vector<MxInput::AccelerationEvent> kNoAccelerationEvents;
const std::vector<MxInput::Touch> kNoTouches;
}  // namespace

void MxInput::Consume() {
    _consumed = true;
    // Read from Input rather than MousePosition(), which would return the older frozen value now
    // that the flag is set.
    _mousePositionAtConsume = Input::mousePosition();
}

// The engine has no touch screen and reports no acceleration events, so those read empty either way.
Vector3 MxInput::Acceleration() { return _consumed ? Vector3::zero() : Input::acceleration(); }
int MxInput::AccelerationEventCount() { return _consumed ? 0 : Input::accelerationEventCount(); }
int MxInput::TouchCount() { return _consumed ? 0 : Input::touchCount(); }
const std::vector<MxInput::AccelerationEvent>& MxInput::AccelerationEvents() { return kNoAccelerationEvents; }
const std::vector<MxInput::Touch>& MxInput::Touches() { return kNoTouches; }
// The index is ignored and a default event returned, so no index can be out of range.
MxInput::AccelerationEvent MxInput::GetAccelerationEvent(int) { return {}; }
MxInput::Touch MxInput::GetTouch(int) { return {}; }
bool MxInput::AnyKey() { return !_consumed && Input::anyKey(); }
bool MxInput::AnyKeyDown() { return !_consumed && Input::anyKeyDown(); }
Input::Compass MxInput::Compass() { return _consumed ? Input::Compass{} : Input::compass(); }
Vector2 MxInput::CompositionCursorPos() { return _consumed ? Vector2::zero() : Input::compositionCursorPos(); }
Vector2 MxInput::MouseScrollDelta() { return _consumed ? Vector2::zero() : Input::mouseScrollDelta(); }
// Callers must test the pointer on each use, since it turns null in any consumed frame.
const Gyroscope* MxInput::Gyro() { return _consumed ? nullptr : &Input::gyro(); }
std::string MxInput::InputString() { return _consumed ? std::string() : Input::inputString(); }
// Holding the last position avoids the jump that a zero would look like to code measuring mouse
// movement.
Vector3 MxInput::MousePosition() { return _consumed ? _mousePositionAtConsume : Input::mousePosition(); }
float MxInput::GetAxis(std::string_view n) { return _consumed ? 0.0f : Input::GetAxis(n); }
float MxInput::GetAxisRaw(std::string_view n) { return _consumed ? 0.0f : Input::GetAxisRaw(n); }
bool MxInput::GetButton(std::string_view n) { return !_consumed && Input::GetButton(n); }
// A press or release that falls in a consumed frame reads false and is not replayed later.
bool MxInput::GetButtonDown(std::string_view n) { return !_consumed && Input::GetButtonDown(n); }
bool MxInput::GetButtonUp(std::string_view n) { return !_consumed && Input::GetButtonUp(n); }
bool MxInput::GetKey(KeyCode k) { return !_consumed && Input::GetKey(k); }
bool MxInput::GetKeyDown(KeyCode k) { return !_consumed && Input::GetKeyDown(k); }
bool MxInput::GetKeyUp(KeyCode k) { return !_consumed && Input::GetKeyUp(k); }
bool MxInput::GetKey(std::string_view n) { return !_consumed && Input::GetKey(n); }
bool MxInput::GetKeyDown(std::string_view n) { return !_consumed && Input::GetKeyDown(n); }
bool MxInput::GetKeyUp(std::string_view n) { return !_consumed && Input::GetKeyUp(n); }
bool MxInput::GetMouseButton(int b) { return !_consumed && Input::GetMouseButton(b); }
bool MxInput::GetMouseButtonDown(int b) { return !_consumed && Input::GetMouseButtonDown(b); }
bool MxInput::GetMouseButtonUp(int b) { return !_consumed && Input::GetMouseButtonUp(b); }

}  // namespace bw
