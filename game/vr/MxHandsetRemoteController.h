// The handset remote of a headset: read through the handset input utilities, for the hand its model names.
#pragma once
#include "game/vr/MxRemoteController.h"
#include "game/vr/RemoteDevices.h"

namespace bw {

// Answers the remote's queries from the shared HandsetInput object for one chosen hand. Start
// settles that hand once, from the scene's model and then the player's preference, and each later
// query passes it along. The held, down and up variants differ only in the edge they hand to Read
// or Touch, while Update polls the connection to raise its events.
class MxHandsetRemoteController : public MxRemoteController {
    BW_COMPONENT(MxHandsetRemoteController, MxRemoteController)
public:
    Quaternion GetOrientation() override;
    Vector2 GetTouchPosition() override { return Utilities().TouchpadAxis(_remoteController); }
    bool GetButton(RemoteButton b) override { return Read(b, HandsetInput::Edge::Held); }
    bool GetButtonDown(RemoteButton b) override { return Read(b, HandsetInput::Edge::Down); }
    bool GetButtonUp(RemoteButton b) override { return Read(b, HandsetInput::Edge::Up); }
    bool GetTouch() override { return Touch(HandsetInput::Edge::Held); }
    bool GetTouchDown() override { return Touch(HandsetInput::Edge::Down); }
    bool GetTouchUp() override { return Touch(HandsetInput::Edge::Up); }
    bool WasRecentered() override { return false; }
    bool IsRecentering() override { return false; }
    bool IsConnected() override { return Utilities().IsConnected(_remoteController); }
    // Kept, not applied: nothing in the game reads a recentred orientation.
    void Recenter() override { _recenteredRotation = Quaternion::Inverse(GetOrientation()); }

    HandsetInput::Controller remoteController() const { return _remoteController; }
    const Quaternion& recenteredRotation() const { return _recenteredRotation; }

protected:
    void Start() override;
    void Update() override { ProcessConnection(); }

private:
    static HandsetInput& Utilities() { return HandsetInput::Get(); }
    // Maps a remote button to the handset's own; one without a counterpart, such as Home, reads as
    // not pressed for every edge.
    bool Read(RemoteButton b, HandsetInput::Edge e) const;
    bool Touch(HandsetInput::Edge e) const {
        return Utilities().Get(HandsetInput::Button::TouchpadTouch, e, _remoteController);
    }

    Ref<HandsetControllerModel> _controllerInstance;
    // The right hand holds until Start runs, and afterwards if there is neither a model nor a
    // saved choice.
    HandsetInput::Controller _remoteController = HandsetInput::Controller::RightHand;
    Quaternion _recenteredRotation = Quaternion::identity();
};

}  // namespace bw
