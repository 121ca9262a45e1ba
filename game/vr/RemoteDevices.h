// The headset platforms' device surfaces, as interfaces the remote variants read. On this engine both
// read the remote record a headset backend (or a test script) fills (Input::remote()).
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/input/Input.h"

namespace bw {

// The pointer remote's controller service; the pointer variant requires it on its object.
class PointerRemoteService : public Behaviour {
    BW_COMPONENT(PointerRemoteService, Behaviour)
public:
    virtual bool StatusOk() const { return Pointer() && Input::remote().connected; }
    virtual Quaternion Orientation() const { return Input::remote().orientation; }
    virtual bool IsTouching() const { return Read().touch.held; }
    virtual bool TouchDown() const { return Read().touch.down; }
    virtual bool TouchUp() const { return Read().touch.up; }
    // 0..1, origin top-left.
    virtual Vector2 TouchPos() const { return Input::remote().touchPosition; }
    virtual const RemoteState::Button& ClickButton() const { return Read().click; }
    virtual const RemoteState::Button& AppButton() const { return Read().back; }
    virtual const RemoteState::Button& HomeButton() const { return Read().home; }
    virtual bool Recentering() const { return Pointer() && Input::remote().recentering; }
    virtual bool Recentered() const { return Pointer() && Input::remote().recentered; }

private:
    static bool Pointer() { return Input::remote().kind == RemoteKind::Pointer; }
    // A remote of another kind reads as released.
    static const RemoteState& Read() {
        static const RemoteState none;
        return Pointer() ? Input::remote() : none;
    }
};

// The handset platform's input utilities: per remote, and the gamepad's sticks and Start button.
class HandsetInput {
public:
    enum class Controller : int { RightHand = 0, LeftHand = 1 };
    enum class Button : int { TouchpadTouch, TouchpadPress, IndexTrigger, Back };
    enum class Edge : int { Held, Down, Up };

    // The installed utilities (the engine-backed ones unless a backend installed its own).
    static HandsetInput& Get();
    static void Install(HandsetInput* utilities);

    virtual bool IsConnected(Controller c) const = 0;
    virtual bool OrientationTracked(Controller c) const = 0;
    virtual Quaternion LocalRotation(Controller c) const = 0;
    virtual bool Get(Button b, Edge e, Controller c) const = 0;
    virtual Vector2 TouchpadAxis(Controller c) const = 0;
    virtual Vector2 PrimaryThumbstick() const = 0;
    virtual float SecondaryThumbstickX() const = 0;
    virtual bool StartButton() const = 0;

protected:
    ~HandsetInput() = default;
};

// Names the handset remote to read, and stands for the remote's model shown while it is connected.
class HandsetControllerModel : public Behaviour {
    BW_COMPONENT(HandsetControllerModel, Behaviour)
public:
    HandsetInput::Controller controller = HandsetInput::Controller::RightHand;
    static void DescribeFields(FieldTable& t) { t.Public("controller", &HandsetControllerModel::controller); }
};

}  // namespace bw
