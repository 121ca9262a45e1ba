// SDL2 keyboard, mouse and game-controller events to raw input.
#include "engine/input/SdlInput.h"

#include <SDL2/SDL.h>

#include <cmath>

namespace bw {

namespace {
// Turns SDL events into the raw input state that an InputManager owns. The constructor hooks the
// manager's cursor-lock callback and opens a controller if one is present; after that HandleEvent,
// called once per SDL event, writes keys, mouse, text and pad values through _m.raw(). One
// controller is held at a time, and OpenController serves both the startup scan and hot-plugging.
// g_lockTarget remembers which manager was hooked last so the destructor can tell whether to
// unhook it; it is compared, never dereferenced.
InputManager* g_lockTarget = nullptr;
void ApplyRelativeMode(bool locked) {
    // Does nothing while SDL's video subsystem is down, so a lock change made that early is not
    // applied later by this function.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
}

float StickAxis(Sint16 v, bool invert) {
    // Sint16 runs from -32768 to 32767, so each sign has its own divisor and both ends land
    // exactly on -1 and 1.
    float f = v < 0 ? float(v) / 32768.0f : float(v) / 32767.0f;
    // Applied per axis with no rescaling afterwards: 4000 gives 0.122 and becomes 0, while 5000
    // gives 0.153 and passes unchanged, so output jumps from 0 to about 0.15.
    if (std::fabs(f) < 0.15f) f = 0;  // dead zone: sticks rarely rest at exactly zero
    return invert ? -f : f;
}
}  // namespace

SdlInput::SdlInput(InputManager& m) : _m(m) {
    g_lockTarget = &m;
    m.onCursorLockChanged = &ApplyRelativeMode;
    // The scan needs the controller subsystem to be running already; otherwise a pad arrives later
    // through SDL_CONTROLLERDEVICEADDED.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_IsGameController(i)) {
                OpenController(i);
                break;
            }
}

SdlInput::~SdlInput() {
    // Run this before SDL shuts down, because quitting the controller subsystem invalidates open
    // handles.
    if (_controller) SDL_GameControllerClose(static_cast<SDL_GameController*>(_controller));
    if (g_lockTarget == &_m) _m.onCursorLockChanged = nullptr;
}

void SdlInput::OpenController(int index) {
    // SDL also announces pads that were plugged in at startup, so the same device can come here
    // twice; the pad already held wins.
    if (_controller) return;
    SDL_GameController* c = SDL_GameControllerOpen(index);
    if (!c) return;
    _controller = c;
    // The device index can shift as pads come and go, but the instance id stays fixed for the
    // connection, and removal events carry that id.
    _controllerId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    // SDL may have no name for the device; gamepadName then keeps its previous value.
    if (const char* n = SDL_GameControllerName(c)) _m.gamepadName = n;
    _m.raw().gamepadConnected = true;
}

KeyCode SdlInput::FromScancode(int sc) {
    // Scancodes name physical positions, so bindings stay in place across keyboard layouts. The
    // range arithmetic needs KeyCode to list A to Z, Alpha1 to Alpha9 and F1 to F12 without gaps:
    // SDL_SCANCODE_C is 2 past A, giving KeyCode::A + 2.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<KeyCode>(int(KeyCode::A) + (sc - SDL_SCANCODE_A));
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<KeyCode>(int(KeyCode::Alpha1) + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return static_cast<KeyCode>(int(KeyCode::F1) + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        // SDL places 0 after 9, so it cannot share the offset used for 1 to 9.
        case SDL_SCANCODE_0: return KeyCode::Alpha0;
        case SDL_SCANCODE_SPACE: return KeyCode::Space;
        case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
        case SDL_SCANCODE_RETURN: return KeyCode::Return;
        case SDL_SCANCODE_TAB: return KeyCode::Tab;
        case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
        case SDL_SCANCODE_LSHIFT: return KeyCode::LeftShift;
        case SDL_SCANCODE_RSHIFT: return KeyCode::RightShift;
        case SDL_SCANCODE_LCTRL: return KeyCode::LeftControl;
        case SDL_SCANCODE_RCTRL: return KeyCode::RightControl;
        case SDL_SCANCODE_LALT: return KeyCode::LeftAlt;
        case SDL_SCANCODE_RALT: return KeyCode::RightAlt;
        case SDL_SCANCODE_UP: return KeyCode::UpArrow;
        case SDL_SCANCODE_DOWN: return KeyCode::DownArrow;
        case SDL_SCANCODE_LEFT: return KeyCode::LeftArrow;
        case SDL_SCANCODE_RIGHT: return KeyCode::RightArrow;
        case SDL_SCANCODE_HOME: return KeyCode::Home;
        case SDL_SCANCODE_END: return KeyCode::End;
        case SDL_SCANCODE_PAGEUP: return KeyCode::PageUp;
        case SDL_SCANCODE_PAGEDOWN: return KeyCode::PageDown;
        case SDL_SCANCODE_INSERT: return KeyCode::Insert;
        case SDL_SCANCODE_DELETE: return KeyCode::Delete;
        case SDL_SCANCODE_MINUS: return KeyCode::Minus;
        case SDL_SCANCODE_EQUALS: return KeyCode::Equals;
        case SDL_SCANCODE_COMMA: return KeyCode::Comma;
        case SDL_SCANCODE_PERIOD: return KeyCode::Period;
        case SDL_SCANCODE_SLASH: return KeyCode::Slash;
        case SDL_SCANCODE_GRAVE: return KeyCode::BackQuote;
        default: return KeyCode::None;
    }
}

void SdlInput::HandleEvent(const SDL_Event& e) {
    RawInput& r = _m.raw();
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (e.key.repeat) break;  // held keys repeat; the snapshot wants the first press only
            r.SetKey(FromScancode(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // SDL numbers the buttons left, middle, right; the raw state uses 0 left, 1 right, 2
            // middle, 3 for X1. Whatever remains, X2 included, shares slot 4.
            int b = e.button.button == SDL_BUTTON_LEFT     ? 0
                    : e.button.button == SDL_BUTTON_RIGHT  ? 1
                    : e.button.button == SDL_BUTTON_MIDDLE ? 2
                    : e.button.button == SDL_BUTTON_X1     ? 3
                                                           : 4;
            r.SetMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_MOUSEMOTION:
            // Summed, because several motion events can arrive between two reads; nothing in this
            // class resets it. SDL's y grows downward, hence the minus sign.
            r.mouseMotion += Vector2(float(e.motion.xrel), float(-e.motion.yrel));
            // With a height of 720, SDL row 0 becomes 719 and row 719 becomes 0. _windowHeight has
            // to be in window coordinates, the unit of e.motion.y, and must follow resizes.
            r.mousePosition = Vector2(float(e.motion.x), float(_windowHeight - 1 - e.motion.y));
            break;
        case SDL_TEXTINPUT:
            // The limit is tested before appending, so text may end a little over 256 bytes, but
            // an event's UTF-8 text is never cut in the middle.
            if (r.text.size() < 256) r.text += e.text.text;
            break;
        case SDL_MOUSEWHEEL: r.scroll += Vector2(float(e.wheel.x), float(e.wheel.y)); break;
        // For this event cdevice.which is a device index, whereas for removal it is an instance
        // id.
        case SDL_CONTROLLERDEVICEADDED: OpenController(e.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED:
            // Unplugging some other pad must not close the one in use.
            if (e.cdevice.which == _controllerId && _controller) {
                SDL_GameControllerClose(static_cast<SDL_GameController*>(_controller));
                _controller = nullptr;
                _controllerId = -1;
                r.gamepadConnected = false;
                r.leftStick = r.rightStick = Vector2::zero();
                for (int b = 0; b < kGamepadButtonCount; ++b) r.SetPadButton(static_cast<GamepadButton>(b), false);
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            GamepadButton b;
            switch (e.cbutton.button) {
                case SDL_CONTROLLER_BUTTON_A: b = GamepadButton::A; break;
                case SDL_CONTROLLER_BUTTON_B: b = GamepadButton::B; break;
                case SDL_CONTROLLER_BUTTON_X: b = GamepadButton::X; break;
                case SDL_CONTROLLER_BUTTON_Y: b = GamepadButton::Y; break;
                case SDL_CONTROLLER_BUTTON_START: b = GamepadButton::Start; break;
                case SDL_CONTROLLER_BUTTON_BACK: b = GamepadButton::Back; break;
                case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: b = GamepadButton::LeftShoulder; break;
                case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: b = GamepadButton::RightShoulder; break;
                case SDL_CONTROLLER_BUTTON_LEFTSTICK: b = GamepadButton::LeftStick; break;
                case SDL_CONTROLLER_BUTTON_RIGHTSTICK: b = GamepadButton::RightStick; break;
                case SDL_CONTROLLER_BUTTON_DPAD_UP: b = GamepadButton::DPadUp; break;
                case SDL_CONTROLLER_BUTTON_DPAD_DOWN: b = GamepadButton::DPadDown; break;
                case SDL_CONTROLLER_BUTTON_DPAD_LEFT: b = GamepadButton::DPadLeft; break;
                case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: b = GamepadButton::DPadRight; break;
                // Buttons with no GamepadButton counterpart leave here, before b would be read
                // uninitialised.
                default: return;
            }
            r.SetPadButton(b, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        }
        case SDL_CONTROLLERAXISMOTION:
            switch (e.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX: r.leftStick.x = StickAxis(e.caxis.value, false); break;
                // SDL reports stick down as positive; inverting makes up positive, matching the
                // mouse.
                case SDL_CONTROLLER_AXIS_LEFTY: r.leftStick.y = StickAxis(e.caxis.value, true); break;
                case SDL_CONTROLLER_AXIS_RIGHTX: r.rightStick.x = StickAxis(e.caxis.value, false); break;
                case SDL_CONTROLLER_AXIS_RIGHTY: r.rightStick.y = StickAxis(e.caxis.value, true); break;
                // SDL triggers run from 0 to 32767, so this gives 0 to 1 with no dead zone.
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT: r.leftTrigger = float(e.caxis.value) / 32767.0f; break;
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: r.rightTrigger = float(e.caxis.value) / 32767.0f; break;
                default: break;
            }
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Keys released while unfocused never arrive; drop them so nothing sticks down.
                for (int k = 1; k < kKeyCount; ++k) r.SetKey(static_cast<KeyCode>(k), false);
                for (int b = 0; b < kMouseButtonCount; ++b) r.SetMouseButton(b, false);
            }
            break;
        default: break;
    }
}

}  // namespace bw
