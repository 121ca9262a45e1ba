// Game-level input.
#include "game/vr/PlayerInput.h"

#include <algorithm>

#include "engine/input/Input.h"
#include "game/vr/MxInput.h"
#include "game/vr/MxEditorRemoteController.h"
#include "game/vr/MxRemoteController.h"
#include "game/vr/RemoteDevices.h"

namespace bw {

namespace {
// Answers game-level input questions afresh on each call, keeping no history between calls; the
// two public static flags are switches read here. Each answer merges several devices: sticks and
// Start come through HandsetInput, keys and mouse through MxInput, clicks and Back also from the
// remote. ConnectedRemote is the gate for remote buttons, so a missing or disconnected remote adds
// nothing to an action press.
float KeyAxis(KeyCode neg1, KeyCode neg2, KeyCode pos1, KeyCode pos2) {
    float v = 0;
    if (MxInput::GetKey(pos1) || MxInput::GetKey(pos2)) v += 1;
    if (MxInput::GetKey(neg1) || MxInput::GetKey(neg2)) v -= 1;
    return v;
}

// The registered remote if it is connected; never creates one (the rig fetches it once a frame).
MxRemoteController* ConnectedRemote() {
    if (!MxRemoteController::InstanceExists()) return nullptr;
    MxRemoteController* r = MxRemoteController::Instance();
    return r && r->IsConnected() ? r : nullptr;
}
}  // namespace

Vector3 PlayerInput::GetGamepadMovement() {
    Vector2 s = HandsetInput::Get().PrimaryThumbstick();
    // HandsetInput knows nothing of MxInput's consumed state, so the stick has to be silenced here
    // by hand.
    if (MxInput::consumed()) s = Vector2::zero();
    if (keyboardWalks) {
        // Stick and keys add up before the clamp: 0.6 on the stick plus D gives 1.6, cut to 1.
        // Axes are clamped separately, so a full diagonal has length 1.41.
        s.x = std::clamp(s.x + KeyAxis(KeyCode::A, KeyCode::LeftArrow, KeyCode::D, KeyCode::RightArrow), -1.0f, 1.0f);
        s.y = std::clamp(s.y + KeyAxis(KeyCode::S, KeyCode::DownArrow, KeyCode::W, KeyCode::UpArrow), -1.0f, 1.0f);
    }
    return {s.x, 0, s.y};
}

Vector2 PlayerInput::GetGamepadRotation() {
    if (MxInput::consumed()) return Vector2::zero();
    return {HandsetInput::Get().SecondaryThumbstickX(), 0};
}

Vector2 PlayerInput::GetMouseRotation(MouseRotationAxes axes, bool invertY) {
    // The axes are bit flags, 1 for x and 16 for y, so 17 passes both tests.
    int a = static_cast<int>(axes);
    float x = (a & static_cast<int>(MouseRotationAxes::MouseX)) ? MxInput::GetAxis("Mouse X") : 0.0f;
    float y = 0;
    if (a & static_cast<int>(MouseRotationAxes::MouseY)) {
        y = MxInput::GetAxis("Mouse Y");
        if (!invertY) y = -y;
    }
    return {x, y};
}

bool PlayerInput::IsActionButton() {
    auto clicked = [](bool held, bool down, bool up) { return held || (down && up); };
    if (!ignoreLeftMouse &&
        clicked(MxInput::GetMouseButton(0), MxInput::GetMouseButtonDown(0), MxInput::GetMouseButtonUp(0)))
        return true;
    if (clicked(MxInput::GetButton("GamepadA"), MxInput::GetButtonDown("GamepadA"), MxInput::GetButtonUp("GamepadA")))
        return true;
    // The remote comes last, so its answer can be returned directly.
    if (MxRemoteController* r = ConnectedRemote())
        return clicked(r->GetButton(RemoteButton::Click), r->GetButtonDown(RemoteButton::Click),
                       r->GetButtonUp(RemoteButton::Click));
    return false;
}

bool PlayerInput::IsBackButton() {
    if (HandsetInput::Get().StartButton()) return true;
    // A connected remote's answer is final, even when it is false.
    if (MxRemoteController* r = ConnectedRemote()) return r->GetButton(RemoteButton::Back);
    // On a desktop the stand-in remote's Back (Page Up) counts, though that remote is never connected.
    if (MxRemoteController::InstanceExists())
        if (auto* editor = dynamic_cast<MxEditorRemoteController*>(MxRemoteController::Instance()))
            return editor->GetButton(RemoteButton::Back);
    return false;
}

bool PlayerInput::ShouldQuitApplication() { return Input::GetKeyDown(KeyCode::Escape); }

}  // namespace bw
