// VRController: the player's camera rig. It picks the rig of the headset type, publishes the head's forward
// vector and rotations, turns the action button into fast taps (delivered to registered callbacks) and into
// holding-to-walk, feeds the sticks (and, on a desktop, the walking keys) to the body's movement, offers
// walking in place by the phone's accelerometer, and blocks or frees movement and gravity.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/render/UI.h"
#include "game/core/Singleton.h"
#include "game/vr/MxRemoteController.h"
#include "game/vr/PlayerInput.h"
#include "game/vr/RigMovement.h"

namespace bw {

class VRController : public Singleton<VRController> {
    BW_COMPONENT(VRController, Singleton<VRController>)
public:
    // After the input facade, before the body's movement (which uses this frame's input).
    static constexpr int ExecutionOrder = -50;

    enum class VRType : int { NONE = 0, STEREO_POINTER = 1, STEREO_HANDSET = 2, STEREO_HANDSET_RIG = 3, COUNT = 4 };

    struct PlayerTypeInfo {
        VRType playerType = VRType::NONE;
        Ref<GameObject> child;
        Ref<Transform> cameraTransform;
        static void DescribeFields(FieldTable& t) {
            t.Public("playerType", &PlayerTypeInfo::playerType);
            t.Public("child", &PlayerTypeInfo::child);
            t.Public("cameraTransform", &PlayerTypeInfo::cameraTransform);
        }
    };

    // A tap callback: an operation of a component. Two are equal when they name the same operation of the
    // same object, so a caller removes one by passing a newly made one. A callback whose object is gone
    // is skipped and dropped.
    class OnFastTap {
    public:
        OnFastTap() = default;
        template <class T>
        OnFastTap(T* target, void (T::*method)())
            : _target(static_cast<Component*>(target)),
              _identity(static_cast<const Component*>(target)),
              _method(static_cast<void (Component::*)()>(method)) {}

        bool alive() const { return _target.get() != nullptr; }
        void operator()() const {
            if (Component* c = _target.get()) (c->*_method)();
        }
        bool operator==(const OnFastTap& o) const { return _identity == o._identity && _method == o._method; }

    private:
        Ref<Component> _target;
        const Component* _identity = nullptr;
        void (Component::*_method)() = nullptr;
    };

    static constexpr float HORIZONTAL_DEADZONE = 0.15f;
    static constexpr float VERTICAL_DEADZONE = 0.15f;
    static constexpr const char* InnovativeSystemKey = "InnovativeSystem";

    Ref<GameObject> CenterEye, RightEye, LeftEye;
    VRType CurrentPlayerType = VRType::NONE;

    Transform* CameraTransform() const;
    Transform* HeadTransform() const { return _headTransform.get(); }
    const Vector3& Forward() const { return _forward; }
    const Quaternion& AbsoluteCameraRotation() const { return _absoluteCameraRotation; }
    const Quaternion& LocalCameraRotation() const { return _localCameraRotation; }
    RigMovement* MovementComponent() const;
    bool UseGravity() const;
    void SetUseGravity(bool use);
    void BlockMovement();
    void UnblockMovement();
    bool IsMovementBlocked() const;
    // Take effect in this frame's late step.
    void AddFastTapEvent(const OnFastTap& callback);
    void RemoveFastTapEvent(const OnFastTap& callback);
    void SetCamerasFar(float farClip);
    // The comfort vignette: a dark ring over every eye's view, 0 at rest up to 0.6 at run speed or at a
    // full-speed stick turn, and full while a knock-back as fast as a run carries the body or it falls
    // ("ComfortVignette", on by default on a headset). Null while it is off.
    Image* comfortVignette() const { return _vignette.get(); }
    static constexpr float kVignetteMaxAlpha = 0.6f;
    static constexpr float kVignetteRunSpeed = 2.5f;  // m/s: the body's run
    void SetPlayerType(VRType newPlayerType, bool first);
    bool UseInnovativeSystem() const { return _useInnovativeSystem; }
    void SetUseInnovativeSystem(bool use);
    float HeadYPosition() const { return _headYPosition; }

    // Escape on a desktop with the cursor already free. The exit prompt fills the handler (it answers
    // whether it took the key); with none, or with instantQuitOnEscape (developers), the game quits.
    using EscapeHandler = std::function<bool()>;
    static void SetEscapeHandler(EscapeHandler handler) { _escapeHandler = std::move(handler); }
    static inline bool instantQuitOnEscape = false;

    // Read by tests and the debug menu.
    float innovativeTimer() const { return _innovativeTimer; }
    size_t fastTapEventCount() const { return _fastTapEvents.size(); }
    bool snapTurn() const { return _snapTurn; }

    // The pitch rule of the stick turn: current Euler angles plus the delta, the pitch brought into
    // (-180, 180] and clamped.
    Vector3 NewRotation(const Vector3& current, const Vector3& delta) const;

    static void DescribeFields(FieldTable& t);

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;
    void OnControllerColliderHit(const ControllerColliderHit& hit) override;

private:
    void ApplyHead();
    void DesktopControls();
    void GamepadRotation();
    void GatherInput();
    void Tap();
    void GamepadMove();
    void WalkInPlace();
    void Landing();
    void ReadComfortSettings();
    void SetComfortVignette(bool on);
    void UpdateVignette();
    void ApplyHeadEmulation();
    static int ReadSetting(const char* key, int defaultValue, int lo, int hi);

    bool _emulateMouseInEditor = true;
    bool _invertYAxis = false;
    MouseRotationAxes _axes = MouseRotationAxes::MouseXAndY;
    std::vector<PlayerTypeInfo> _playerTypeInfos;
    Ref<Transform> _headTransform;
    Ref<Component> _movementComponent;
    bool _useInnovativeSystem = false;
    bool _useLandingSystem = false;
    float _landingImpact = 0;
    float _tapActionThreshold = 0.3f;
    bool _useGamepadRotation = false;
    float _sensitivityX = 10, _sensitivityY = 10;
    float _minimumX = -89.99f, _maximumX = 89.99f;
    float _headYPosition = 0;
    bool _useControllerColliderHit = false;
    std::vector<OnFastTap> _fastTapEvents, _toAdd, _toRemove;
    Ref<MxRemoteController> _remoteController;
    float _lastTouchTime = 0;
    float _cameraTargetYOffset = 0;
    float _innovativeTimer = 0;
    bool _touch = false, _touchDown = false, _touchUp = false;
    Vector3 _forward{0, 0, 1};
    Quaternion _absoluteCameraRotation = Quaternion::identity();
    Quaternion _localCameraRotation = Quaternion::identity();

    // Comfort settings, read once at creation.
    bool _snapTurn = false;
    bool _comfortVignette = false;
    float _vignetteAlpha = 0;   // what the vignette shows now, eased toward what the motion asks
    float _turnAmount = 0;      // this frame's smooth stick turn, 0..1 of full deflection
    Ref<Image> _vignette;
    float _snapTurnAngle = 30;
    bool _snapArmed = true;
    int _mouseSensitivity = 15;

    // The movement interface behind _movementComponent, looked up again only when the reference changes.
    mutable const Component* _movementSeen = nullptr;
    mutable RigMovement* _movement = nullptr;
    mutable Ref<Component> _movementOwner;
    // Blocking asked for while the rig has no body (a scene without one still answers the question).
    bool _blockedWithoutBody = false;
    bool _registered = false;
    // The click that takes the mouse for looking is no action press: ignored until it is released.
    bool _swallowClick = false;
    static inline EscapeHandler _escapeHandler;
};

}  // namespace bw
