// The desktop remote (keyboard and mouse in place of a handheld one): Home, Page Up (Back) and Page Down (Click) keys, the right mouse button as
// the trigger, the left mouse button as the touchpad, and the head as its orientation. Never connected, so
// the game's remote-only paths stay off on a desktop.
#pragma once
#include "game/vr/MxRemoteController.h"

namespace bw {

class MxEditorRemoteController : public MxRemoteController {
    BW_COMPONENT(MxEditorRemoteController, MxRemoteController)
public:
    Quaternion GetOrientation() override;
    Vector2 GetTouchPosition() override;
    bool GetButton(RemoteButton b) override;
    bool GetButtonDown(RemoteButton b) override;
    bool GetButtonUp(RemoteButton b) override;
    bool GetTouch() override;
    bool GetTouchDown() override;
    bool GetTouchUp() override;
    bool WasRecentered() override { return false; }
    bool IsRecentering() override { return false; }
    bool IsConnected() override { return false; }
    void Recenter() override {}

protected:
    void Update() override { ProcessConnection(); }
};

}  // namespace bw
