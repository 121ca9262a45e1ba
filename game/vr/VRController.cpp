// The rig controller: creation, enabling and start-up logs, the rig per headset type, the per-frame input
// steps in their fixed order, and the late step that publishes the head and applies tap registrations.
#include "game/vr/VRController.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/Engine.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Stereo.h"
#include "engine/render/Texture.h"
#include "game/core/TimeManager.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/MxInput.h"

namespace bw {

namespace {
// Float slack for "released within the threshold": 18 frames of 1/60 s must read as 0.3 s.
constexpr float kTimeSlack = 1e-4f;

// Drives the player's rig: turns the head, reads the action button and feeds movement to a body
// known only as RigMovement. Update's order matters: DesktopControls decides whether the left
// mouse counts before GatherInput reads it, and GatherInput sets the touch flags that Tap and
// GamepadMove use. LateUpdate then publishes the view direction and merges queued tap changes, so
// the tap list stays fixed while Tap walks it. Awake accepts one rig; a duplicate destroys its
// object, and the _registered checks keep it from acting meanwhile.
bool OnHeadset() { return Input::remote().kind != RemoteKind::None; }

int Index(VRController::VRType t) { return static_cast<int>(t); }

// Walks the whole subtree depth first, so a later node with the same tag replaces an earlier one.
// An eye with no tagged node keeps its former value.
void FindEyes(Transform& node, VRController& vr) {
    GameObject& go = node.gameObject();
    if (go.CompareTag("RightEye")) vr.RightEye = &go;
    else if (go.CompareTag("LeftEye")) vr.LeftEye = &go;
    else if (go.CompareTag("CenterEye") || go.CompareTag("MainCamera")) vr.CenterEye = &go;
    for (int i = 0; i < node.childCount(); ++i) FindEyes(*node.GetChild(i), vr);
}
}  // namespace

void VRController::DescribeFields(FieldTable& t) {
    t.Editor("_emulateMouseInEditor", &VRController::_emulateMouseInEditor);
    t.Editor("_invertYAxis", &VRController::_invertYAxis);
    t.Editor("_axes", &VRController::_axes);
    t.Public("CurrentPlayerType", &VRController::CurrentPlayerType);
    t.Editor("_playerTypeInfos", &VRController::_playerTypeInfos);
    t.Editor("_headTransform", &VRController::_headTransform);
    t.Editor("_movementComponent", &VRController::_movementComponent);
    t.Editor("_useLandingSystem", &VRController::_useLandingSystem);
    t.Editor("_landingImpact", &VRController::_landingImpact);
    t.Editor("_tapActionThreshold", &VRController::_tapActionThreshold);
    t.Editor("_useGamepadRotation", &VRController::_useGamepadRotation);
    t.Editor("_sensitivityX", &VRController::_sensitivityX);
    t.Editor("_sensitivityY", &VRController::_sensitivityY);
    t.Editor("_minimumX", &VRController::_minimumX);
    t.Editor("_maximumX", &VRController::_maximumX);
    t.Editor("_headYPosition", &VRController::_headYPosition);
    t.Editor("_useControllerColliderHit", &VRController::_useControllerColliderHit);
}

// ---- settings ----

int VRController::ReadSetting(const char* key, int defaultValue, int lo, int hi) {
    int v = PlayerPrefs::GetInt(key, defaultValue);
    // An out-of-range value falls back to the default, not to the nearest limit: a SnapTurnAngle
    // of 120 gives 30, not 90. The stored value is left as it is.
    if (v < lo || v > hi) {
        Debug::LogWarning("The setting {0} = {1} is outside {2}..{3}; using {4}", key, v, lo, hi, defaultValue);
        return defaultValue;
    }
    return v;
}

void VRController::ReadComfortSettings() {
    // With nothing saved, snap turn and the vignette start on with a headset and off on a desktop.
    _snapTurn = ReadSetting("SnapTurn", OnHeadset() ? 1 : 0, 0, 1) != 0;
    _comfortVignette = ReadSetting("ComfortVignette", OnHeadset() ? 1 : 0, 0, 1) != 0;
    _snapTurnAngle = float(ReadSetting("SnapTurnAngle", 30, 15, 90));
    // Either the field's own value or the saved setting is enough to turn inversion on.
    _invertYAxis = _invertYAxis || ReadSetting("InvertY", 0, 0, 1) != 0;
    _mouseSensitivity = ReadSetting("MouseSensitivity", 15, 1, 100);
}

void VRController::ApplyHeadEmulation() {
    // Starts from the current record so that fields not set below keep their values.
    HeadEmulation h = Input::headEmulation();
    int axes = static_cast<int>(_axes);
    h.mouseYaw = _emulateMouseInEditor && (axes & static_cast<int>(MouseRotationAxes::MouseX));
    h.mousePitch = _emulateMouseInEditor && (axes & static_cast<int>(MouseRotationAxes::MouseY));
    h.invertY = _invertYAxis;
    // The rig turns its head node with the stick; the emulated head turning too would turn twice.
    h.stickLook = !_useGamepadRotation;
    // The default sensitivity of 15 gives 0.15 degrees per pixel; 100 gives a full degree.
    h.degreesPerPixel = float(_mouseSensitivity) / 100.0f;
    h.minPitch = _minimumX;
    h.maxPitch = _maximumX;
    Input::SetHeadEmulation(h);
}

void VRController::SetUseInnovativeSystem(bool use) {
    _useInnovativeSystem = use;
    PlayerPrefs::SetInt(InnovativeSystemKey, use ? 1 : 0);
    PlayerPrefs::Save();
}

// ---- lifecycle ----

void VRController::Awake() {
    if (InstanceExists() && Instance() != this) {
        Object::Destroy(&gameObject());
        return;
    }
    Singleton<VRController>::Awake();
    _registered = true;
    _touch = false;
    Debug::Log("[{0}]Awake VRController.", Time::time());
    // Going through the setter writes the checked value back, so an out-of-range one is replaced
    // by 0 in the preferences too.
    SetUseInnovativeSystem(ReadSetting(InnovativeSystemKey, 0, 0, 1) != 0);
    ReadComfortSettings();
    // Room for every tap callback the game registers, so registering allocates nothing in play.
    _fastTapEvents.reserve(32);
    _toAdd.reserve(32);
    _toRemove.reserve(32);
    // The menu commands capture this, so OnDestroy has to remove each one under exactly the same
    // name.
    MxDebugMenu::AddCommand("Comfort/Snap turn", [this] {
        _snapTurn = !_snapTurn;
        PlayerPrefs::SetInt("SnapTurn", _snapTurn ? 1 : 0);
    });
    MxDebugMenu::AddCommand("Comfort/Invert Y", [this] {
        _invertYAxis = !_invertYAxis;
        PlayerPrefs::SetInt("InvertY", _invertYAxis ? 1 : 0);
        // The emulated head does the inverting from its own copy of the flag, so it must be told.
        // Snap turn needs no such step: GamepadRotation reads its flag every frame.
        ApplyHeadEmulation();
    });
    MxDebugMenu::AddCommand("Comfort/Walk in place", [this] { SetUseInnovativeSystem(!_useInnovativeSystem); });
    MxDebugMenu::AddCommand("Comfort/Vignette", [this] {
        SetComfortVignette(!_comfortVignette);
        PlayerPrefs::SetInt("ComfortVignette", _comfortVignette ? 1 : 0);
    });
    // The setting read above only set the flag; this call builds the overlay object.
    SetComfortVignette(_comfortVignette);
}

// ---- comfort vignette ----

namespace {
// Clear in the middle, dark toward the edges of the view: alpha from 0 inside 35 % of the half-diagonal
// to 1 at 90 %, smooth in between.
std::shared_ptr<Texture> VignetteTexture() {
    // The weak pointer shares one texture among its users without keeping it alive. After the last
    // user lets go, the next call builds it again.
    static std::weak_ptr<Texture> cache;
    if (auto t = cache.lock()) return t;
    constexpr int n = 128;
    auto t = std::make_shared<Texture>(n, n);
    t->name = "comfort vignette";
    t->linear = true;
    t->wrapMode = WrapMode::Clamp;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Samples at pixel centres, so with 128 pixels the range runs from -0.992 to 0.992 and
            // is symmetric about the middle.
            float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
            // Dividing by the square root of 2 puts the corners at about 1. The middle of an edge
            // lies near 0.70, which gives a of about 0.64 and an alpha of about 0.70.
            float r = std::sqrt(dx * dx + dy * dy) / 1.41421356f;
            float a = std::clamp((r - 0.35f) / 0.55f, 0.0f, 1.0f);
            // Smoothstep: flat at both ends, so neither the inner nor the outer limit shows as a
            // ring. Halfway, at r = 0.625, a is 0.5 and so is the alpha.
            t->SetPixel(x, y, Color(0, 0, 0, a * a * (3 - 2 * a)));
        }
    cache = t;
    return t;
}
}  // namespace

void VRController::SetComfortVignette(bool on) {
    _comfortVignette = on;
    // The fade restarts from clear on every call, also when the overlay already exists.
    _vignetteAlpha = 0;
    if (!on) {
        if (Image* img = _vignette.get()) Object::Destroy(&img->gameObject());
        _vignette = nullptr;
        return;
    }
    if (_vignette) return;
    GameObject* go = GameObject::Create("Comfort vignette", &transform());
    Image* img = go->AddComponent<Image>();
    img->sprite = VignetteTexture();
    img->fullScreen = true;
    // The tint starts fully transparent; from here on UpdateVignette changes only its alpha, and
    // the darkness comes from the texture.
    img->SetColor(Color(1, 1, 1, 0));
    _vignette = img;
}

void VRController::UpdateVignette() {
    Image* img = _vignette.get();
    if (!img) return;
    float speed = 0;
    if (RigMovement* m = MovementComponent()) {
        Vector3 v = m->CurrentVelocity();
        // Only horizontal speed counts here, as a fraction of kVignetteRunSpeed; vertical motion
        // is covered by the falling test below.
        speed = std::sqrt(v.x * v.x + v.z * v.z) / kVignetteRunSpeed;
        // A knock-back and a fall move the view without the player asking: they narrow it as a run would.
        Vector3 p = m->PushVelocity();
        speed = std::max(speed, std::sqrt(p.x * p.x + p.z * p.z) / kVignetteRunSpeed);
        // With gravity switched off, being off the ground is not a fall and adds nothing.
        if (!m->IsGrounded() && m->UseGravity()) speed = 1;
    }
    // The strongest cause wins instead of their sum, and the clamp keeps a speed above running
    // pace from exceeding kVignetteMaxAlpha.
    float target = kVignetteMaxAlpha * std::clamp(std::max(speed, _turnAmount), 0.0f, 1.0f);
    // Closes in a quarter of a second, opens in half of one: it must not flicker with each step.
    float dt = Time::unscaledDeltaTime();
    // At 60 frames a second alpha can rise by 1/15 of the maximum per frame and fall by 1/30.
    // Unscaled time keeps the fade at this pace when game time is slowed.
    _vignetteAlpha += std::clamp(target - _vignetteAlpha, -2 * kVignetteMaxAlpha * dt, 4 * kVignetteMaxAlpha * dt);
    img->SetColor(Color(1, 1, 1, _vignetteAlpha));
}

void VRController::OnEnable() {
    if (!_registered) return;
    Debug::Log("[{0}]Enable VRController.", Time::time());
    Transform* cam = CameraTransform();
    if (!cam) {
        Debug::LogError("Camera object is null");
        // Not a normal exit: a scenario or CI run without a camera must fail.
        if (Engine* e = Engine::Instance()) e->RequestQuit(1);
        return;
    }
    // Gives _forward a direction to hold before the first LateUpdate refreshes it.
    _forward = cam->forward().normalized();
    ApplyHeadEmulation();
}

void VRController::Start() {
    if (!_registered) return;
    Debug::Log("[{0}]Start VRController.", Time::time());
    // If this type has no authored rig, SetPlayerType logs an error and the type set in the scene
    // stays.
    SetPlayerType(VRType::STEREO_POINTER, true);
    _remoteController = MxRemoteController::Instance();
}

void VRController::OnDisable() {
    if (!_registered) return;
    HeadEmulation h = Input::headEmulation();
    // The rig no longer turns its head node, so the emulated head takes the stick back. OnEnable
    // decides this anew through ApplyHeadEmulation.
    h.stickLook = true;
    Input::SetHeadEmulation(h);
}

void VRController::OnDestroy() {
    if (!_registered) return;  // a duplicate leaves the registered rig alone
    MxDebugMenu::RemoveCommand("Comfort/Snap turn");
    MxDebugMenu::RemoveCommand("Comfort/Invert Y");
    MxDebugMenu::RemoveCommand("Comfort/Walk in place");
    MxDebugMenu::RemoveCommand("Comfort/Vignette");
    if (InstanceExists() && Instance() == this) Singleton<VRController>::OnDestroy();
}

void VRController::OnApplicationQuit() {
    if (InstanceExists() && Instance() == this) Singleton<VRController>::OnApplicationQuit();
}

// ---- the rig per type ----

Transform* VRController::CameraTransform() const {
    // The type is a field that scene data can set, so it is checked before indexing. Callers must
    // handle null, which also stands for a camera that is not set.
    int i = Index(CurrentPlayerType);
    if (i < 0 || i >= int(_playerTypeInfos.size())) return nullptr;
    return _playerTypeInfos[size_t(i)].cameraTransform.get();
}

void VRController::SetPlayerType(VRType newPlayerType, bool first) {
    int n = Index(newPlayerType);
    // A type with no authored rig keeps the current one: switching to it would leave no camera.
    if (n < 0 || n >= Index(VRType::COUNT) || n >= int(_playerTypeInfos.size()) ||
        !_playerTypeInfos[size_t(n)].child || !_playerTypeInfos[size_t(n)].cameraTransform) {
        // All checks come before the first change, so a refused switch leaves the type, the active
        // rigs and the stereo request untouched.
        Debug::LogError("VRController: no rig for player type {0}; keeping type {1}", n, Index(CurrentPlayerType));
        return;
    }
    VRType previous = CurrentPlayerType;
    CurrentPlayerType = newPlayerType;
    auto rig = [&](VRType t) -> GameObject* {
        size_t i = size_t(Index(t));
        // Only the requested type has been checked; the other rigs looked up here may lie past the
        // end of the list or be empty, and both read as null.
        return i < _playerTypeInfos.size() ? _playerTypeInfos[i].child.get() : nullptr;
    };
    GameObject* chosen = rig(newPlayerType);
    if (newPlayerType == VRType::NONE || newPlayerType == VRType::STEREO_POINTER) {
        // From a handset rig as from the others, the chosen rig is switched on: it holds the only camera.
        (void)first;
        (void)previous;
        if (!chosen->activeInHierarchy()) chosen->SetActive(true);
        // Two types may share one rig object. Without the comparison, the rig just switched on
        // would be switched off again.
        if (GameObject* handset = rig(VRType::STEREO_HANDSET_RIG); handset && handset != chosen) handset->SetActive(false);
        Stereo::Request(newPlayerType == VRType::STEREO_POINTER);
    } else {
        if (GameObject* handset = rig(VRType::STEREO_HANDSET_RIG)) handset->SetActive(true);
        if (GameObject* pointer = rig(VRType::STEREO_POINTER); pointer && pointer != rig(VRType::STEREO_HANDSET_RIG))
            pointer->SetActive(false);
        if (Transform* cam = CameraTransform()) cam->SetLocalPosition(Vector3::zero());
    }
    // CurrentPlayerType has already changed, so this is the new rig's camera; direction and eyes
    // must not stay those of the old one.
    if (Transform* cam = CameraTransform()) {
        _forward = cam->forward().normalized();
        FindEyes(*cam, *this);
    }
}

void VRController::SetCamerasFar(float farClip) {
    Transform* cam = CameraTransform();
    if (!cam) return;
    // Static so that its storage is reused between calls, which also means the function must not
    // be entered twice at once.
    static std::vector<Camera*> cameras;
    cameras.clear();
    cam->gameObject().GetComponentsInChildren<Camera>(cameras, true);
    for (Camera* c : cameras) c->farClipPlane = farClip;
}

// ---- movement ----

RigMovement* VRController::MovementComponent() const {
    const Component* c = _movementComponent.get();
    // The body is searched again only when the reference changes or the component found earlier is
    // gone. _movement is a plain pointer that cannot tell its object was destroyed; _movementOwner
    // watches that for it. A search that finds nothing is remembered too, so a movement component
    // added later is not noticed until the reference changes.
    if (c != _movementSeen || (_movement && !_movementOwner)) {
        _movementSeen = c;
        _movement = nullptr;
        _movementOwner = nullptr;
        if (!c) return nullptr;
        // A scene names the body's object; its movement is whichever component of it walks the body.
        static std::vector<Component*> onBody;
        onBody.clear();
        onBody.push_back(const_cast<Component*>(c));
        c->gameObject().GetComponents<Component>(onBody);
        // RigMovement is not a Component, so each candidate is cross-cast at run time, and the
        // first that implements it wins.
        for (Component* other : onBody)
            if ((_movement = dynamic_cast<RigMovement*>(other))) {
                _movementOwner = other;
                break;
            }
    }
    return _movement;
}

bool VRController::UseGravity() const {
    RigMovement* m = MovementComponent();
    // Without a body gravity is reported as on, and SetUseGravity has no effect.
    return m ? m->UseGravity() : true;
}

void VRController::SetUseGravity(bool use) {
    if (RigMovement* m = MovementComponent()) m->SetUseGravity(use);
}

void VRController::BlockMovement() {
    // The flag answers IsMovementBlocked while there is no body; once there is one, its movement
    // type decides.
    _blockedWithoutBody = true;
    if (RigMovement* m = MovementComponent()) m->SetMovementType(MovementTypeEnum::None);
}

void VRController::UnblockMovement() {
    _blockedWithoutBody = false;
    // Returns to Walk whatever the type was before; GamepadMove raises it to Run on the next frame
    // if the run input is held.
    if (RigMovement* m = MovementComponent()) m->SetMovementType(MovementTypeEnum::Walk);
}

bool VRController::IsMovementBlocked() const {
    RigMovement* m = MovementComponent();
    return m ? m->MovementType() == MovementTypeEnum::None : _blockedWithoutBody;
}

// ---- taps ----

void VRController::AddFastTapEvent(const OnFastTap& callback) { _toAdd.push_back(callback); }
// Queued like additions. LateUpdate applies additions first, so a callback both added and removed
// in one frame ends up absent, whichever call came first. Until then a removed callback can still
// be called by a tap.
void VRController::RemoveFastTapEvent(const OnFastTap& callback) { _toRemove.push_back(callback); }

// ---- every frame ----

Vector3 VRController::NewRotation(const Vector3& current, const Vector3& delta) const {
    Vector3 r = current + delta;
    float p = r.x;
    while (std::fabs(p) > 360) p += p > 0 ? -360.0f : 360.0f;
    // Euler angles may give a slight upward look as 350. With a delta of 5 that is 355, folded to
    // -5 before the clamp; unfolded, it would be taken for a steep downward look and cut to
    // _maximumX. Yaw is not limited.
    if (p > 180 && p <= 360) p -= 360;
    p = std::clamp(p, _minimumX, _maximumX);
    return {p, r.y, r.z};
}

void VRController::ApplyHead() {
    // The head node carries the game's yaw (the stick, respawns); the camera under it the tracked head.
    Transform* cam = CameraTransform();
    // When the camera is itself the head node, writing the tracked rotation would wipe out the
    // game's yaw every frame.
    if (cam && cam != _headTransform.get()) cam->SetLocalRotation(Input::headRotation());
}

void VRController::DesktopControls() {
    if (OnHeadset() || !_emulateMouseInEditor) {
        // The flag is static and outlives this state, so it is cleared, or a click swallowed
        // earlier would leave the mouse ignored.
        PlayerInput::ignoreLeftMouse = false;
        return;
    }
    // Runs before the lock test below, so a click that takes the mouse this frame sets the flag
    // afresh. On the release frame the flag drops, yet no action fires: IsActionButton needs the
    // button held, or down and up together.
    if (_swallowClick && !Input::GetMouseButton(0) && !Input::GetMouseButtonDown(0)) _swallowClick = false;
    if (!Input::cursorLocked() && Input::GetMouseButtonDown(0)) {
        // A click into the window takes the mouse for looking; it is not an action press.
        Input::SetCursorLocked(true);
        Input::SetCursorVisible(false);
        _swallowClick = true;
    } else if (Input::GetKeyDown(KeyCode::Escape)) {
        // The first Escape only frees the cursor; it takes another, with the cursor already free,
        // to reach the exit prompt or the quit.
        if (Input::cursorLocked()) {
            Input::SetCursorLocked(false);
            Input::SetCursorVisible(true);
        } else if (!instantQuitOnEscape && _escapeHandler && _escapeHandler()) {
            // The exit prompt asks first: a stray key never loses the progress since the last checkpoint.
        } else if (Engine* e = Engine::Instance()) {
            // Reached when instantQuitOnEscape is set, when no handler is installed, or when the
            // handler returns false to decline the key.
            Debug::Log("Escape with the cursor free: quitting");
            e->RequestQuit();
        }
    }
    PlayerInput::ignoreLeftMouse = _swallowClick;
}

void VRController::GamepadRotation() {
    Transform* head = _headTransform.get();
    if (!head) return;
    Vector2 r = PlayerInput::GetGamepadRotation();
    // PlayerInput's rotation has a y of 0, so pitch stays 0 here. Inside the dead zone the result
    // is exactly 0, which the test before the write relies on.
    float pitch = std::fabs(r.y) < VERTICAL_DEADZONE ? 0.0f : r.y * _sensitivityY;
    float yaw = std::fabs(r.x) < HORIZONTAL_DEADZONE ? 0.0f : r.x * _sensitivityX;
    // A smooth turn is what sickens; a snap turn is itself the comfort measure.
    _turnAmount = _snapTurn || _sensitivityX <= 0 ? 0.0f : std::min(std::fabs(yaw) / _sensitivityX, 1.0f);
    if (_snapTurn) {
        // One turn per push past 0.7, armed again once the stick is back under 0.3.
        yaw = 0;
        // Pushing to 0.8 turns once by _snapTurnAngle and disarms. Holding there, or easing back
        // to 0.5, does nothing; dropping to 0.2 arms the next turn. The gap between 0.3 and 0.7
        // keeps a trembling stick from turning repeatedly.
        if (_snapArmed && std::fabs(r.x) > 0.7f) {
            yaw = r.x > 0 ? _snapTurnAngle : -_snapTurnAngle;
            _snapArmed = false;
        } else if (std::fabs(r.x) < 0.3f) {
            _snapArmed = true;
        }
    }
    // Leaves the node alone when nothing turns, so its rotation does not pass through Euler angles
    // needlessly each frame.
    if (pitch != 0 || yaw != 0) head->SetLocalEulerAngles(NewRotation(head->localEulerAngles(), {pitch, yaw, 0}));
}

void VRController::GatherInput() {
    // Edges are worked out from the merged button, not taken from a device: pressing a second
    // source while the first is held makes no new press. A click shorter than a frame reads as
    // held once, giving down on this frame and up on the next.
    bool previous = _touch;
    _touch = PlayerInput::IsActionButton();
    _touchDown = _touch && !previous;
    _touchUp = previous && !_touch;
}

void VRController::Tap() {
    float now = Time::time();
    if (_touchDown) _lastTouchTime = now;
    // Only the release decides a tap, so a press still held has called nothing yet.
    if (_touchUp && now - _lastTouchTime <= _tapActionThreshold + kTimeSlack) {
        bool dead = false;
        // Callbacks may add or remove others while this loop runs, because those calls only fill
        // queues. Dead entries are just noted here, since erasing inside the loop would shift the
        // ones not yet visited.
        for (size_t i = 0; i < _fastTapEvents.size(); ++i) {
            const OnFastTap& cb = _fastTapEvents[i];
            if (!cb.alive()) {
                dead = true;
                continue;
            }
            cb();
        }
        // A callback whose object went (its scene unloaded) is dropped, not called.
        if (dead) std::erase_if(_fastTapEvents, [](const OnFastTap& c) { return !c.alive(); });
    }
}

void VRController::GamepadMove() {
    RigMovement* m = MovementComponent();
    // Without this test, setting Walk or Run would overwrite None and so lift the block.
    if (m && !IsMovementBlocked()) {
        bool run = Input::GetKey(KeyCode::LeftShift) || Input::GetGamepadButton(GamepadButton::LeftStick);
        m->SetMovementType(run ? MovementTypeEnum::Run : MovementTypeEnum::Walk);
    }
    Vector3 input = PlayerInput::GetGamepadMovement();
    // A press held past the tap threshold walks forward. The limit is the same as in Tap, slack
    // included, so one press is either a tap or a walk, never both. The added 1 is not clamped
    // here: with the stick fully forward, z becomes 2.
    if (_touch && Time::time() - _lastTouchTime > _tapActionThreshold + kTimeSlack) input += Vector3(0, 0, 1);
    if (m) m->AddMovementInput(input);
}

void VRController::WalkInPlace() {
    const Gyroscope* gyro = MxInput::Gyro();
    float dt = TimeManager::deltaTime();
    // No gyroscope (or input swallowed this frame): the phone reads as still.
    bool step = false;
    if (gyro && MxInput::IsGyroAvailable()) {
        // The acceleration along gravity is compared with 1, its value at rest when both are in
        // units of g. A reading of 1.8 or 0.2 counts as a step; 1.5 does not.
        float d = Vector3::Dot(MxInput::Acceleration(), gyro->gravity);
        step = std::fabs(d - 1) > 0.7f;
    }
    // Fills four times as fast as it drains: a quarter of a second of step readings reaches full
    // pace, and a full timer takes a second to run out. This bridges the still moments between
    // steps.
    _innovativeTimer = std::clamp(_innovativeTimer + (step ? 4 * dt : -dt), 0.0f, 1.0f);
    // Straight ahead in the body's input frame either way: the body turns it by the forward itself.
    if (RigMovement* m = MovementComponent(); m && _innovativeTimer > 0)
        m->AddMovementInput(Vector3(0, 0, 1) * _innovativeTimer);
}

void VRController::Landing() {
    RigMovement* m = MovementComponent();
    Transform* cam = CameraTransform();
    if (!m || !cam || !m->IsGrounded()) return;
    Vector3 p = cam->localPosition();
    // The camera covers 30% of its distance to the offset each frame while the offset shrinks by
    // 5%. From height 0 with an offset of -0.5, the height goes to -0.15, then -0.2475, as the
    // offset goes to -0.475, then -0.451: a dip that eases back to zero.
    p.y = p.y + (_cameraTargetYOffset - p.y) * 0.3f;
    cam->SetLocalPosition(p);
    _cameraTargetYOffset = _cameraTargetYOffset * 0.95f;
}

void VRController::Update() {
    if (!_registered) return;
    ApplyHead();
    DesktopControls();
    if (_useGamepadRotation) GamepadRotation();
    GatherInput();
    Tap();
    GamepadMove();
    if (_useInnovativeSystem) WalkInPlace();
    if (_useLandingSystem) Landing();
    // GamepadRotation did not run, so an amount left from earlier would keep the vignette
    // narrowed. This must come before UpdateVignette.
    if (!_useGamepadRotation) _turnAmount = 0;
    UpdateVignette();
    // Looks the remote up again once the one held is gone; Instance() may create a new one.
    if (!_remoteController) _remoteController = MxRemoteController::Instance();
}

void VRController::LateUpdate() {
    if (!_registered) return;
    if (Transform* cam = CameraTransform()) {
        Vector3 f = cam->forward();
        // A forward of almost no length cannot be normalized, so the last good direction is kept.
        if (f.sqrMagnitude() > 1e-12f) _forward = f.normalized();
        _absoluteCameraRotation = cam->rotation();
        _localCameraRotation = cam->localRotation();
    }
    // Sent after the camera's direction is read, so the body gets this frame's view; without a
    // camera it gets the last one.
    if (RigMovement* m = MovementComponent()) m->SetForward(_forward);
    // A callback that died while waiting is skipped, and one already in the list is not added
    // again, so registering twice still gives one call per tap.
    for (const OnFastTap& cb : _toAdd)
        if (cb.alive() && std::find(_fastTapEvents.begin(), _fastTapEvents.end(), cb) == _fastTapEvents.end())
            _fastTapEvents.push_back(cb);
    for (const OnFastTap& cb : _toRemove)
        if (auto it = std::find(_fastTapEvents.begin(), _fastTapEvents.end(), cb); it != _fastTapEvents.end())
            _fastTapEvents.erase(it);
    // Clearing keeps the capacity reserved in Awake, so later registrations need not allocate.
    _toAdd.clear();
    _toRemove.clear();
}

void VRController::OnControllerColliderHit(const ControllerColliderHit& hit) {
    if (!_useControllerColliderHit) return;
    Collider* col = hit.collider.get();
    Rigidbody* body = col ? col->attachedRigidbody() : nullptr;
    // Scenery without a rigidbody cannot be pushed, and a kinematic body is moved by its own code,
    // not by a velocity.
    if (!body || body->isKinematic()) return;
    RigMovement* m = MovementComponent();
    float speed = m ? m->CurrentVelocity().magnitude() : 0.0f;
    // Replaces the object's velocity instead of adding to it. The push is kept level by dropping
    // the vertical part of the direction, and its pace follows the player's speed; with no
    // movement component that is 0.
    body->SetVelocity(Vector3(hit.moveDirection.x, 0, hit.moveDirection.z) * speed);
}

}  // namespace bw
