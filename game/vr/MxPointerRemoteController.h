// The pointer remote: its controller service's touchpad, click, app (Back) and home buttons.
#pragma once
#include "game/vr/MxRemoteController.h"
#include "game/vr/RemoteDevices.h"

namespace bw {

// Adapts a PointerRemoteService to the common remote interface. Awake finds or adds the service,
// and the queries read it directly, falling back to a neutral answer when it is gone. The
// exception is the release of Home, which Update works out by comparing this frame with the last.
class MxPointerRemoteController : public MxRemoteController {
    BW_COMPONENT(MxPointerRemoteController, MxRemoteController)
public:
    Quaternion GetOrientation() override { return Service() ? Service()->Orientation() : Quaternion::identity(); }
    Vector2 GetTouchPosition() override;
    bool GetButton(RemoteButton b) override;
    bool GetButtonDown(RemoteButton b) override;
    bool GetButtonUp(RemoteButton b) override;
    bool GetTouch() override { return Service() && Service()->IsTouching(); }
    bool GetTouchDown() override { return Service() && Service()->TouchDown(); }
    bool GetTouchUp() override { return Service() && Service()->TouchUp(); }
    bool WasRecentered() override { return Service() && Service()->Recentered(); }
    bool IsRecentering() override { return Service() && Service()->Recentering(); }
    bool IsConnected() override { return Service() && Service()->StatusOk(); }
    void Recenter() override {}

protected:
    void Awake() override;
    void Update() override;

private:
    PointerRemoteService* Service() const { return _service.get(); }

    Ref<PointerRemoteService> _service;
    // Home's held state at the previous Update, kept to detect its release.
    bool _wasHomeButton = false;
    // True from the Update that sees Home released until the next one.
    bool _homeButtonUp = false;
};

}  // namespace bw
