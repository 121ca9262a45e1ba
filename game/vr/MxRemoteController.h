// MxRemoteController: a handheld remote as the game sees it, one variant per platform (a pointer remote,
// a headset's handset, and the keyboard-and-mouse variant on a desktop), all answering the same questions.
#pragma once
#include <functional>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"

namespace bw {

enum class RemoteButton : int { Home = 0, Back = 1, Click = 2, Trigger = 3 };

class MxRemoteController : public Behaviour {
    BW_COMPONENT(MxRemoteController, Behaviour)
public:
    using OnRemoteControllerConnectedDelegate = std::function<void()>;
    using OnRemoteControllerDisconnectedDelegate = std::function<void()>;

    // The active remote: the registered one while its object is active; otherwise the first active remote
    // of the loaded scenes (inactive ones met before it are destroyed); otherwise a new one for this
    // platform (the engine's remote kind: pointer, handset, or none for the desktop variant).
    static MxRemoteController* Instance() {
        if (MxRemoteController* r = _instance.get(); r && r->gameObject().activeInHierarchy()) return r;
        return FindOrCreate();
    }
    static bool InstanceExists() { return _instance.get() != nullptr; }

    OnRemoteControllerConnectedDelegate OnRemoteControllerConnected;
    OnRemoteControllerDisconnectedDelegate OnRemoteControllerDisconnected;

    virtual Quaternion GetOrientation() = 0;
    // -1..1 on both axes, y up.
    virtual Vector2 GetTouchPosition() = 0;
    virtual bool GetButton(RemoteButton button) = 0;
    virtual bool GetButtonDown(RemoteButton button) = 0;
    virtual bool GetButtonUp(RemoteButton button) = 0;
    virtual bool GetTouch() = 0;
    virtual bool GetTouchDown() = 0;
    virtual bool GetTouchUp() = 0;
    virtual bool WasRecentered() = 0;
    virtual bool IsRecentering() = 0;
    virtual bool IsConnected() = 0;
    virtual void Recenter() = 0;

protected:
    // No event for the state the remote starts in.
    void Start() override { _wasConnected = IsConnected(); }
    void OnDisable() override { Unregister(); }
    void OnDestroy() override { Unregister(); }
    // Raises the connection callbacks when the connection changed since the last frame.
    void ProcessConnection();

    bool _wasConnected = false;

private:
    static MxRemoteController* FindOrCreate();
    void Unregister() {
        if (_instance.get() == this) _instance.Reset();
    }
    static inline Ref<MxRemoteController> _instance;
};

}  // namespace bw
