// The static Input queries over the current snapshot.
#include "engine/input/Input.h"

#include <cstdio>
#include <string>
#include <unordered_set>

#include "engine/base/Log.h"

namespace bw {

// Answers input queries by reading the snapshot held by InputManager, which S() fetches anew for
// each query. Key names are turned into codes by Named, button names are looked up in kButtons and
// axis names are compared one by one; an unknown name is logged once and reads as not pressed or
// zero. Bit, MouseBit and PadBit check the index before touching a bitset. Cursor, screen size,
// gyro switch and head emulation go to the manager itself, not to the snapshot.
bool Input::backButtonLeavesApp = false;
bool Input::multiTouchEnabled = false;
bool Input::simulateMouseWithTouches = true;
bool Input::compensateSensors = true;
bool Input::eatKeyPressOnTextFieldFocus = true;
int Input::imeCompositionMode = 0;

const Input::Compass& Input::compass() {
    // One default-built object shared by all callers, so the returned reference stays valid.
    static const Compass c;
    return c;
}
const Input::LocationService& Input::location() {
    static const LocationService l;
    return l;
}
std::vector<std::string> Input::GetJoystickNames() {
    std::vector<std::string> names;
    // The list holds one name at most, and is empty while no pad is connected.
    if (InputManager::Get().snapshot().gamepadConnected) names.push_back(InputManager::Get().gamepadName);
    return names;
}

namespace {
const InputSnapshot& S() { return InputManager::Get().snapshot(); }

KeyCode Named(std::string_view name) {
    KeyCode k = KeyFromName(name);
    if (k == KeyCode::None) {
        static std::unordered_set<std::string> warned;
        // insert reports true only the first time a name is added, so a query polled each frame
        // logs a bad name once. The set keeps its own copy of the text, because the view may point
        // at characters that do not last.
        if (warned.insert(std::string(name)).second)
            Debug::LogError("Input: unknown key name \"{0}\"", name);
    }
    return k;
}

bool Bit(const std::bitset<kKeyCount>& b, KeyCode k) {
    int i = static_cast<int>(k);
    // Code 0 is refused along with codes out of range. The mouse and pad tests below accept 0,
    // which is a real button there: Fire1 uses mouse button 0.
    return i > 0 && i < kKeyCount && b[size_t(i)];
}
// The lower bound also covers the -1 that kButtons uses for rows without a mouse button.
bool MouseBit(const std::bitset<kMouseButtonCount>& b, int i) { return i >= 0 && i < kMouseButtonCount && b[size_t(i)]; }
bool PadBit(const std::bitset<kGamepadButtonCount>& b, GamepadButton g) {
    int i = static_cast<int>(g);
    return i >= 0 && i < kGamepadButtonCount && b[size_t(i)];
}

// Selects which of the snapshot's three bitsets per device is read: held, gone down or gone up.
enum class Edge { Held, Down, Up };

// A named button is a small OR of keys, mouse buttons and pad buttons.
struct ButtonMap {
    // Views a string literal, which lives as long as the program, so the table can be constexpr.
    std::string_view name;
    KeyCode key1, key2;
    int mouse;
    int pad;  // -1 none
};
// Names must be unique, as Button answers from the first match. Inputs may be shared: pad button A
// drives both GamepadA and Submit.
constexpr ButtonMap kButtons[] = {
    {"GamepadA", KeyCode::None, KeyCode::None, -1, int(GamepadButton::A)},
    {"GamepadB", KeyCode::None, KeyCode::None, -1, int(GamepadButton::B)},
    {"GamepadX", KeyCode::None, KeyCode::None, -1, int(GamepadButton::X)},
    {"GamepadY", KeyCode::None, KeyCode::None, -1, int(GamepadButton::Y)},
    {"GamepadStart", KeyCode::None, KeyCode::None, -1, int(GamepadButton::Start)},
    {"GamepadBack", KeyCode::None, KeyCode::None, -1, int(GamepadButton::Back)},
    {"Fire1", KeyCode::LeftControl, KeyCode::None, 0, -1},
    {"Fire2", KeyCode::LeftAlt, KeyCode::None, 1, -1},
    {"Jump", KeyCode::Space, KeyCode::None, -1, -1},
    {"Submit", KeyCode::Return, KeyCode::None, -1, int(GamepadButton::A)},
    {"Cancel", KeyCode::Escape, KeyCode::None, -1, int(GamepadButton::B)},
};

bool Button(std::string_view name, Edge e) {
    const InputSnapshot& s = S();
    for (const ButtonMap& b : kButtons) {
        if (b.name != name) continue;
        // The same edge is chosen for keys, mouse and pad, by reference, so no bitset is copied.
        const auto& keys = e == Edge::Held ? s.keyHeld : (e == Edge::Down ? s.keyDown : s.keyUp);
        const auto& mouse = e == Edge::Held ? s.mouseHeld : (e == Edge::Down ? s.mouseDown : s.mouseUp);
        const auto& pad = e == Edge::Held ? s.padHeld : (e == Edge::Down ? s.padDown : s.padUp);
        // Each source is tested for the edge by itself, not the combined state. With left Control
        // already held, a click of mouse button 0 still reports Fire1 as going down, and letting
        // go of either reports it as going up.
        return Bit(keys, b.key1) || Bit(keys, b.key2) || MouseBit(mouse, b.mouse) ||
               (b.pad >= 0 && PadBit(pad, static_cast<GamepadButton>(b.pad)));
    }
    // Separate from the sets for keys and axes, so one wrong name can be logged once by each kind
    // of query.
    static std::unordered_set<std::string> warned;
    if (warned.insert(std::string(name)).second)
        Debug::LogError("Input: unknown button \"{0}\"", name);
    return false;
}

float Keys(KeyCode neg1, KeyCode neg2, KeyCode pos1, KeyCode pos2) {
    const InputSnapshot& s = S();
    float v = 0;
    // Two keys for the same direction count once, so D and the right arrow together give 1, not 2.
    // Opposite directions cancel to 0.
    if (Bit(s.keyHeld, pos1) || Bit(s.keyHeld, pos2)) v += 1;
    if (Bit(s.keyHeld, neg1) || Bit(s.keyHeld, neg2)) v -= 1;
    return v;
}
// Needed because keys and stick are added: D held with the stick at 0.6 makes 1.6, which becomes
// 1.
float Clamp1(float v) { return v < -1 ? -1 : (v > 1 ? 1 : v); }
}  // namespace

bool Input::GetKey(KeyCode k) { return Bit(S().keyHeld, k); }
bool Input::GetKeyDown(KeyCode k) { return Bit(S().keyDown, k); }
bool Input::GetKeyUp(KeyCode k) { return Bit(S().keyUp, k); }
// Resolves the name on every call; the KeyCode overload skips that lookup.
bool Input::GetKey(std::string_view n) { return GetKey(Named(n)); }
bool Input::GetKeyDown(std::string_view n) { return GetKeyDown(Named(n)); }
bool Input::GetKeyUp(std::string_view n) { return GetKeyUp(Named(n)); }
bool Input::anyKey() { return S().anyKey; }
const std::string& Input::inputString() { return S().inputString; }
const std::string& Input::compositionString() {
    // Static because a reference is returned; the text is always empty.
    static const std::string none;
    return none;
}
bool Input::anyKeyDown() { return S().anyKeyDown; }

bool Input::GetMouseButton(int b) { return MouseBit(S().mouseHeld, b); }
bool Input::GetMouseButtonDown(int b) { return MouseBit(S().mouseDown, b); }
bool Input::GetMouseButtonUp(int b) { return MouseBit(S().mouseUp, b); }
// The pointer has two coordinates, so z is always 0.
Vector3 Input::mousePosition() { return {S().mousePosition.x, S().mousePosition.y, 0}; }
Vector2 Input::mouseScrollDelta() { return S().scrollDelta; }

float Input::GetAxis(std::string_view name) {
    const InputSnapshot& s = S();
    // Movement axes are scaled but not clamped, so they can pass 1: a delta of 30 gives 3. Only
    // Horizontal and Vertical are held to -1..1.
    if (name == "Mouse X") return s.mouseDelta.x * 0.1f;
    if (name == "Mouse Y") return s.mouseDelta.y * 0.1f;
    if (name == "Mouse ScrollWheel") return s.scrollDelta.y * 0.1f;
    if (name == "Horizontal")
        return Clamp1(Keys(KeyCode::A, KeyCode::LeftArrow, KeyCode::D, KeyCode::RightArrow) + s.leftStick.x);
    if (name == "Vertical")
        return Clamp1(Keys(KeyCode::S, KeyCode::DownArrow, KeyCode::W, KeyCode::UpArrow) + s.leftStick.y);
    if (name == "Left Stick X") return s.leftStick.x;
    if (name == "Left Stick Y") return s.leftStick.y;
    if (name == "Right Stick X") return s.rightStick.x;
    if (name == "Right Stick Y") return s.rightStick.y;
    static std::unordered_set<std::string> warned;
    if (warned.insert(std::string(name)).second)
        Debug::LogError("Input: unknown axis \"{0}\"", name);
    return 0;
}

bool Input::GetButton(std::string_view n) { return Button(n, Edge::Held); }
bool Input::GetButtonDown(std::string_view n) { return Button(n, Edge::Down); }
bool Input::GetButtonUp(std::string_view n) { return Button(n, Edge::Up); }
// Takes the button directly, so there is no table lookup and no logging; an index out of range
// reads as not pressed.
bool Input::GetGamepadButton(GamepadButton b) { return PadBit(S().padHeld, b); }
bool Input::GetGamepadButtonDown(GamepadButton b) { return PadBit(S().padDown, b); }
bool Input::GetGamepadButtonUp(GamepadButton b) { return PadBit(S().padUp, b); }
bool Input::gamepadConnected() { return S().gamepadConnected; }
Vector2 Input::leftStick() { return S().leftStick; }
Vector2 Input::rightStick() { return S().rightStick; }

Vector3 Input::acceleration() { return S().acceleration; }
const Gyroscope& Input::gyro() { return S().gyro; }
bool Input::isGyroAvailable() { return InputManager::Get().gyroSupported; }
void Input::SetGyroEnabled(bool e) { InputManager::Get().SetGyroEnabled(e); }

Quaternion Input::headRotation() { return S().headRotation; }
Vector3 Input::headPosition() { return S().headPosition; }
// Refers to the manager's live settings, so a kept reference shows later changes.
const HeadEmulation& Input::headEmulation() { return InputManager::Get().head; }
// Replaces the whole struct. To change one field, copy headEmulation(), edit the copy and pass it
// back.
void Input::SetHeadEmulation(const HeadEmulation& h) { InputManager::Get().head = h; }
const RemoteState& Input::remote() { return S().remote; }

bool Input::cursorLocked() { return InputManager::Get().cursorLocked(); }
void Input::SetCursorLocked(bool l) { InputManager::Get().SetCursorLocked(l); }
bool Input::cursorVisible() { return InputManager::Get().cursorVisible(); }
void Input::SetCursorVisible(bool v) { InputManager::Get().SetCursorVisible(v); }

// Screen size is read straight from the manager, so it is not tied to the snapshot that
// mousePosition() reads.
int Input::screenWidth() { return InputManager::Get().screenWidth; }
int Input::screenHeight() { return InputManager::Get().screenHeight; }
int Input::frame() { return S().frame; }

}  // namespace bw
