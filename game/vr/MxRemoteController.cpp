// Finding the active remote, connection events, and the three variants.
#include "game/vr/MxRemoteController.h"

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "game/vr/MxEditorRemoteController.h"
#include "engine/core/PlayerPrefs.h"
#include "game/vr/MxHandsetRemoteController.h"
#include "game/vr/MxInput.h"
#include "game/vr/MxPointerRemoteController.h"
#include "game/vr/VRController.h"

namespace bw {

// Provides the single remote the game talks to and implements its three variants. The search
// reuses an active remote, requests destruction of inactive ones it passes, and otherwise creates
// the variant matching the engine's reported remote kind, recording the result in _instance. Each
// variant then translates the same button, touch and orientation queries to its own source: the
// pointer service, the handset utilities, or keyboard and mouse. Their Update methods call
// ProcessConnection, which turns a polled connection state into events.
MxRemoteController* MxRemoteController::FindOrCreate() {
    // Static only to reuse its storage between searches; it is cleared each time, so no pointer
    // from an earlier search is followed.
    static std::vector<MxRemoteController*> all;
    all.clear();
    Object::FindObjectsOfType<MxRemoteController>(all, true);
    for (MxRemoteController* r : all) {
        // Something already marked for destruction can still turn up in the search and must not
        // become the instance.
        if (r->destroyRequested() || r->gameObject().destroyRequested()) continue;
        if (r->gameObject().activeInHierarchy()) {
            _instance = r;
            return r;
        }
        // A remote left inactive (a rig of another headset type) would be found again on every search.
        Object::Destroy(&r->gameObject());
    }
    GameObject* go = GameObject::Create("RemoteController");
    MxRemoteController* made = nullptr;
    switch (Input::remote().kind) {
        case RemoteKind::Pointer:
            // Added before the remote, so that the remote's Awake finds this service instead of
            // adding one itself.
            go->AddComponent<PointerRemoteService>();
            made = go->AddComponent<MxPointerRemoteController>();
            break;
        case RemoteKind::Handset: made = go->AddComponent<MxHandsetRemoteController>(); break;
        case RemoteKind::None: made = go->AddComponent<MxEditorRemoteController>(); break;
    }
    _instance = made;
    return made;
}

// Raises an event only when the state differs from the previous call, so a steady connection stays
// silent. It has to be called regularly: a drop and return between two calls goes unnoticed.
void MxRemoteController::ProcessConnection() {
    bool c = IsConnected();
    if (c != _wasConnected) {
        if (c && OnRemoteControllerConnected) OnRemoteControllerConnected();
        if (!c && OnRemoteControllerDisconnected) OnRemoteControllerDisconnected();
    }
    _wasConnected = c;
}

// ---- pointer ----

void MxPointerRemoteController::Awake() {
    _service = gameObject().GetComponent<PointerRemoteService>();
    // Covers a remote placed on an object without the service.
    if (!_service) _service = gameObject().AddComponent<PointerRemoteService>();
}

void MxPointerRemoteController::Update() {
    bool h = GetButton(RemoteButton::Home);
    // Compared before _wasHomeButton is overwritten. Held then released gives h false with the old
    // value true, so the flag is set; at the next Update both are false and it clears.
    _homeButtonUp = !h && _wasHomeButton;
    _wasHomeButton = h;
    ProcessConnection();
}

Vector2 MxPointerRemoteController::GetTouchPosition() {
    Vector2 p = Service() ? Service()->TouchPos() : Vector2(0.5f, 0.5f);
    // Maps the service's 0..1 range to -1..1 and flips y: (0.75, 0.25) becomes (0.5, 0.5). The 0.5
    // fallback used without a service lands on the centre.
    return {2 * p.x - 1, -(2 * p.y - 1)};
}

bool MxPointerRemoteController::GetButton(RemoteButton b) {
    if (!Service()) return false;
    switch (b) {
        case RemoteButton::Home: return Service()->HomeButton().held;
        case RemoteButton::Back: return Service()->AppButton().held;
        case RemoteButton::Click: return Service()->ClickButton().held;
        // The trigger has no case here, so it reads as not pressed.
        default: return false;
    }
}

bool MxPointerRemoteController::GetButtonDown(RemoteButton b) {
    if (!Service()) return false;
    switch (b) {
        case RemoteButton::Home: return Service()->HomeButton().down;
        case RemoteButton::Back: return Service()->AppButton().down;
        case RemoteButton::Click: return Service()->ClickButton().down;
        default: return false;
    }
}

bool MxPointerRemoteController::GetButtonUp(RemoteButton b) {
    if (!Service()) return false;
    switch (b) {
        // The service reports the home button held and going down only; its release is seen here.
        case RemoteButton::Home: return _homeButtonUp;
        case RemoteButton::Back: return Service()->AppButton().up;
        case RemoteButton::Click: return Service()->ClickButton().up;
        default: return false;
    }
}

// ---- handset ----

void MxHandsetRemoteController::Start() {
    // The base class's own start-up runs first, before the hand is chosen.
    MxRemoteController::Start();
    if (HandsetControllerModel* model = Object::FindObjectOfType<HandsetControllerModel>()) {
        _controllerInstance = model;
        // Replaces the right-hand default; the saved preference below may replace it again.
        _remoteController = model->controller;
    }
    // The player's own choice of hand wins over the model's: "MainHand" 1 is the left.
    if (PlayerPrefs::HasKey("MainHand"))
        _remoteController = PlayerPrefs::GetInt("MainHand", 0) == 1 ? HandsetInput::Controller::LeftHand
                                                                   : HandsetInput::Controller::RightHand;
}

// An untracked controller yields the identity rotation instead of whatever the utilities last
// held.
Quaternion MxHandsetRemoteController::GetOrientation() {
    return Utilities().OrientationTracked(_remoteController) ? Utilities().LocalRotation(_remoteController)
                                                             : Quaternion::identity();
}

bool MxHandsetRemoteController::Read(RemoteButton b, HandsetInput::Edge e) const {
    switch (b) {
        case RemoteButton::Back: return Utilities().Get(HandsetInput::Button::Back, e, _remoteController);
        case RemoteButton::Click: return Utilities().Get(HandsetInput::Button::TouchpadPress, e, _remoteController);
        case RemoteButton::Trigger: return Utilities().Get(HandsetInput::Button::IndexTrigger, e, _remoteController);
        default: return false;
    }
}

// ---- editor ----

namespace {
// The trigger maps to None because it is a mouse button, which the callers handle before asking
// for a key.
KeyCode EditorKey(RemoteButton b) {
    switch (b) {
        case RemoteButton::Home: return KeyCode::Home;
        case RemoteButton::Back: return KeyCode::PageUp;
        case RemoteButton::Click: return KeyCode::PageDown;
        default: return KeyCode::None;
    }
}
}  // namespace

Quaternion MxEditorRemoteController::GetOrientation() {
    // Checks that a rig exists before asking for it; without one the remote points along the
    // identity rotation.
    VRController* vr = VRController::InstanceExists() ? VRController::Instance() : nullptr;
    return vr ? vr->AbsoluteCameraRotation() : Quaternion::identity();
}

Vector2 MxEditorRemoteController::GetTouchPosition() {
    Vector3 m = Input::mousePosition();
    float hw = float(Input::screenWidth()) * 0.5f, hh = float(Input::screenHeight()) * 0.5f;
    // Measures from the screen centre in half-screens: on 1920 by 1080, a mouse at (1440, 270)
    // gives (0.5, -0.5). The tests avoid dividing by zero when the screen has no size.
    return {hw > 0 ? (m.x - hw) / hw : 0, hh > 0 ? (m.y - hh) / hh : 0};
}

// The stand-in's keys and buttons go through the facade: an open overlay swallows them like any other input.
bool MxEditorRemoteController::GetButton(RemoteButton b) {
    if (b == RemoteButton::Trigger) return MxInput::GetMouseButton(1);
    KeyCode k = EditorKey(b);
    // A button with no key reads as not pressed, without querying the facade.
    return k != KeyCode::None && MxInput::GetKey(k);
}
bool MxEditorRemoteController::GetButtonDown(RemoteButton b) {
    if (b == RemoteButton::Trigger) return MxInput::GetMouseButtonDown(1);
    KeyCode k = EditorKey(b);
    return k != KeyCode::None && MxInput::GetKeyDown(k);
}
bool MxEditorRemoteController::GetButtonUp(RemoteButton b) {
    if (b == RemoteButton::Trigger) return MxInput::GetMouseButtonUp(1);
    KeyCode k = EditorKey(b);
    return k != KeyCode::None && MxInput::GetKeyUp(k);
}
// The left mouse button stands for a finger on the pad, so the touch begins and ends with the
// click.
bool MxEditorRemoteController::GetTouch() { return MxInput::GetMouseButton(0); }
bool MxEditorRemoteController::GetTouchDown() { return MxInput::GetMouseButtonDown(0); }
bool MxEditorRemoteController::GetTouchUp() { return MxInput::GetMouseButtonUp(0); }

}  // namespace bw
