// The engine-backed handset utilities: the one handset the engine reports answers for the hand the game
// reads, and the gamepad comes from the engine's game controller.
#include "game/vr/RemoteDevices.h"

namespace bw {

namespace {
// Answers handset questions from the engine's single remote record, and stick and Start questions
// from its gamepad. With one record for both hands, the Controller argument is ignored. A record
// of another kind reads as disconnected, released and unrotated, while the gamepad answers
// whatever the remote is. HandsetInput::Get() returns this object until another is installed.
class EngineHandsetInput final : public HandsetInput {
public:
    bool IsConnected(Controller) const override { return Handset() && R().connected; }
    bool OrientationTracked(Controller) const override { return Handset() && R().orientationTracked; }
    Quaternion LocalRotation(Controller) const override { return Handset() ? R().orientation : Quaternion::identity(); }
    bool Get(Button b, Edge e, Controller) const override {
        if (!Handset()) return false;
        const RemoteState::Button* s = nullptr;
        switch (b) {
            case Button::TouchpadTouch: s = &R().touch; break;
            case Button::TouchpadPress: s = &R().click; break;
            case Button::IndexTrigger: s = &R().trigger; break;
            case Button::Back: s = &R().back; break;
        }
        return e == Edge::Held ? s->held : (e == Edge::Down ? s->down : s->up);
    }
    Vector2 TouchpadAxis(Controller) const override { return Handset() ? R().touchpadAxis : Vector2::zero(); }
    Vector2 PrimaryThumbstick() const override { return Input::leftStick(); }
    float SecondaryThumbstickX() const override { return Input::rightStick().x; }
    bool StartButton() const override { return Input::GetGamepadButton(GamepadButton::Start); }

private:
    static const RemoteState& R() { return Input::remote(); }
    static bool Handset() { return R().kind == RemoteKind::Handset; }
};

EngineHandsetInput g_engineHandset;
HandsetInput* g_installed = nullptr;
}  // namespace

HandsetInput& HandsetInput::Get() { return g_installed ? *g_installed : g_engineHandset; }
// Only the pointer is kept, so the caller owns the object and must keep it alive while installed.
// Passing null brings the engine-backed one back.
void HandsetInput::Install(HandsetInput* utilities) { g_installed = utilities; }

}  // namespace bw
