// The player's body: death, knock-back, respawn pose, main hand, the debug commands, the kill volume.
#include "game/player/Player.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "game/core/GameFlow.h"
#include "game/core/LayerManager.h"
#include "game/core/TimeManager.h"
#include "game/player/Equipment.h"
#include "game/player/MovementComponent.h"
#include "game/player/RemotePointer.h"
#include "game/player/SlopeSlider.h"
#include "game/player/TorchPlayer.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/MxRemoteController.h"
#include "game/vr/VRController.h"

namespace bw {

namespace {
// The player's side of dying and coming back, the main hand, debug commands and a trigger volume
// that kills. Start() places the body through Respawn(), the same path used after a death. Each
// Update() then either steps the interaction or clears it. Hit() turns a blow into a push or, if
// it follows too soon on the last one, into Die(), which closes panels, holds the rig still and
// hands over to the game flow. `_isDead` ties these together: it stops interaction and further
// blows until Respawn() clears it. This table must list the first label of every command
// RegisterCommands() adds, since OnDestroy() removes them by it.
const char* const kCommands[] = {"Commands/Die (simple)",   "Commands/Die from zombie", "Commands/Change hand",
                                 "Commands/God mode on",    "Commands/Bullet time on",  "Commands/Turn off gravity",
                                 "Commands/Block movement"};

// Falls back to world +Z, so the commands and the trigger still have a direction without a rig.
Vector3 RigForward() { return VRController::Instance() ? VRController::Instance()->Forward() : Vector3(0, 0, 1); }

// `v` laid flat and given `length`; nothing when it has no horizontal part to give a direction.
Vector3 HorizontalOfLength(const Vector3& v, float length) {
    Vector3 flat(v.x, 0, v.z);
    // Squared length, so the cut is at 1e-6 units: a vertical `v` has no heading and normalizing
    // it would be meaningless.
    if (flat.sqrMagnitude() < 1e-12f) return Vector3::zero();
    // The dropped height doesn't shorten the result: (3, 5, 4) with length 10 gives (6, 0, 8).
    return flat.normalized() * length;
}
}  // namespace

bool Player::IsPlayerSceneLoaded() { return SceneManager::IsSceneLoaded("Player"); }

void Player::LoadPlayerScene() {
    // Tests that the scene is valid, not that it is loaded as IsPlayerSceneLoaded() does, and
    // requests nothing when it already is.
    if (!SceneManager::GetSceneByName("Player").IsValid()) SceneManager::LoadSceneAsync("Player");
}

TorchPlayer* Player::Torch() const { return _torch.get(); }

void Player::Awake() {
    // A second player destroys its whole object and leaves before the base Awake() and the
    // post-load callback, so the first one stays the instance.
    if (InstanceExists() && Instance() != this) {
        Object::Destroy(&gameObject());
        return;
    }
    SaveableSingleton<Player>::Awake();
    _interactionPointMask = 1 << LayerManager::InteractionPointLayer();
    _interactionButtonMask = 1 << LayerManager::InteractionButtonLayer();
    _pickupsMask = 1 << LayerManager::PickupsLayer();
    _isDead = false;
    // Loading can replace the stored respawn pose, so the body and head are placed again
    // afterwards.
    AddOnPostLoad([this] { LoadSavedPlayerPositionAndRotation(); });
}

void Player::Start() {
    Respawn();
    if (VRController* vr = VRController::Instance()) {
        vr->AddFastTapEvent(VRController::OnFastTap(this, &Player::TryUseItem));
        _tapRegistered = true;
    }
    _isDead = false;
    RegisterCommands();
}

void Player::OnDestroy() {
    // Commands are removed by path, not by owner. The flag keeps a player that never registered
    // any from removing those of another.
    if (_commandsRegistered)
        for (const char* p : kCommands) MxDebugMenu::RemoveCommand(p);
    if (_tapRegistered)
        if (VRController* vr = VRController::Instance())
            vr->RemoveFastTapEvent(VRController::OnFastTap(this, &Player::TryUseItem));
    SaveableSingleton<Player>::OnDestroy();
}

void Player::Update() {
    // While dead, or while a panel (the equipment, the exit prompt) takes the gaze, nothing around is offered.
    Equipment* equipment = Equipment::InstanceExists() ? Equipment::Instance() : nullptr;
    GameFlow* flow = GameFlow::Current();
    // Clearing runs on every such frame, so nothing picked out before the death or the panel stays
    // current for a tap to use.
    if (_isDead || (equipment && equipment->IsShown) || (flow && flow->IsExitPromptShown())) {
        ClearInteractionState();
        return;
    }
    UpdateInteraction();
}

void Player::UpdateInteraction() {
    PlayerInteraction::View view;
    // Without a rig the body stands in for the eyes and the gaze; a rig without a camera replaces
    // only the gaze.
    view.bodyPosition = transform().position();
    view.eyePosition = view.bodyPosition;
    view.gazeForward = transform().forward();
    if (VRController* vr = VRController::InstanceExists() ? VRController::Instance() : nullptr) {
        if (Transform* cam = vr->CameraTransform()) view.eyePosition = cam->position();
        view.gazeForward = vr->Forward();
    }
    view.pointer = _remotePointer.get();
    // Asked only with a pointer: the remote is what aims it and pulls its trigger.
    view.remote = view.pointer ? MxRemoteController::Instance() : nullptr;
    _interaction.Step(view, {_interactionButtonProgressSpeed, _interactionButtonRaycastRange,
                             _interactionPointDetectionRange});
}

void Player::ClearInteractionState() { _interaction.Clear(); }
void Player::TryUseItem() { _interaction.UseCurrentButton(); }

RemotePointer* Player::GetRemotePointer() const { return _remotePointer.get(); }
void Player::SetRemotePointer(RemotePointer* pointer) { _remotePointer = pointer; }

bool Player::OpenPanelOffset(Vector3& offset) const {
    // The equipment wins if both panels are up. On false, `offset` is left as the caller had it,
    // because the prompt's position goes into a local first.
    if (Equipment* e = Equipment::InstanceExists() ? Equipment::Instance() : nullptr; e && e->IsShown) {
        offset = e->GetRelativePositionToPlayer();
        return true;
    }
    // The prompt is measured from the body too, as the equipment's panel is, not from the camera.
    GameFlow* flow = GameFlow::Current();
    Vector3 prompt;
    if (!flow || !flow->IsExitPromptShown() || !flow->ExitPromptPosition(prompt)) return false;
    offset = prompt - transform().position();
    return true;
}

void Player::RegisterCommands() {
    _commandsRegistered = true;
    // The menu holds these lambdas, so they capture a Ref and test it instead of relying on a bare
    // `this`.
    Ref<Player> self = this;
    MxDebugMenu::AddCommand("Commands/Die (simple)", [self] {
        // Negative, so the push of 40 goes backward from where the player looks.
        if (self) self->Die(RigForward() * -40.0f, false);
    });
    MxDebugMenu::AddCommand("Commands/Die from zombie", [self] {
        if (self) self->Die(RigForward() * -40.0f, true);
    });
    MxDebugMenu::AddCommand("Commands/Change hand", [self] {
        if (self) self->SetMainHand(self->_mainHand == MainHandEnum::Right ? MainHandEnum::Left : MainHandEnum::Right);
    });
    // The toggles read what they switch: a death turns slow motion off, a cut-scene blocks movement.
    MxDebugMenu::AddCommand(
        "Commands/God mode on", "Commands/God mode off",
        [self] {
            if (self) self->GodMode = !self->GodMode;
        },
        [self] { return self && self->GodMode; });
    MxDebugMenu::AddCommand(
        "Commands/Bullet time on", "Commands/Bullet time off",
        [] {
            if (BulletTime* bt = BulletTime::Instance()) bt->BulletTimeOn() ? bt->Off() : bt->On();
        },
        [] {
            BulletTime* bt = BulletTime::Instance();
            return bt && bt->BulletTimeOn();
        });
    MxDebugMenu::AddCommand(
        "Commands/Turn off gravity", "Commands/Turn on gravity",
        [] {
            if (VRController* vr = VRController::Instance()) vr->SetUseGravity(!vr->UseGravity());
        },
        [] {
            VRController* vr = VRController::Instance();
            return vr && !vr->UseGravity();
        });
    MxDebugMenu::AddCommand(
        "Commands/Block movement", "Commands/Unblock movement",
        [] {
            if (VRController* vr = VRController::Instance())
                vr->IsMovementBlocked() ? vr->UnblockMovement() : vr->BlockMovement();
        },
        [] {
            VRController* vr = VRController::Instance();
            return vr && vr->IsMovementBlocked();
        });
}

void Player::SetMainHand(MainHandEnum hand) {
    if (hand == _mainHand) return;
    // Stored before the event, so a listener that asks the player already gets the new hand.
    // Setting the same hand again raises nothing.
    _mainHand = hand;
    OnSetHand.Invoke(hand);
}

void Player::SetRespawnDirection(const Vector3& respawnPosition, const Quaternion& respawnDirection) {
    // Only stores the pose; the body moves at the next Respawn() or post-load callback.
    _respawnPosition = respawnPosition;
    _respawnDirection = respawnDirection;
}

void Player::ResetSavedState() {
    _respawnPosition = Vector3();
    _respawnDirection = Quaternion::identity();
}

MovementComponent* Player::Movement() const {
    // The component may sit on the body or on the rig, and the body's is preferred. Callers must
    // handle null.
    if (auto* m = gameObject().GetComponent<MovementComponent>()) return m;
    if (VRController* vr = VRController::Instance()) return vr->gameObject().GetComponent<MovementComponent>();
    return nullptr;
}

bool Player::Hit(const Vector3& direction, float force) {
    if (_isDead) return false;
    const Vector3 f = direction.sqrMagnitude() > 1e-12f ? direction.normalized() * force : Vector3::zero();
    const double now = Time::time();
    // A blow is survived only if more than the cooldown has passed since the last. With a cooldown
    // of 5, blows at 10 and 16 are both survived, but one at 14 after one at 10 kills. The time is
    // stored either way.
    const bool survivable = now - _lastHitTime > _hitCooldown;
    _lastHitTime = now;
    if (!survivable) {
        Die(f, true);
        return false;
    }
    // The push keeps the full force after flattening: direction (3, 4, 0) with force 10 gives (6,
    // 8, 0), then a push of (10, 0, 0). A vertical blow pushes nothing.
    if (MovementComponent* m = Movement()) m->AddForce(HorizontalOfLength(f, force));
    return true;
}

void Player::Die(const Vector3& force, bool showBlood) {
    if (_isDead || GodMode) return;
    if (MovementComponent* m = Movement()) m->AddForce(HorizontalOfLength(force, force.magnitude()));
    // Set before the calls below, so a Die() reached from within them returns at once.
    _isDead = true;
    Debug::Log("Player died ({0})", showBlood ? "with blood" : "no blood");
    // The panels close now, while the mechanisms that opened them still exist: the respawn unloads them.
    if (Equipment* e = Equipment::InstanceExists() ? Equipment::Instance() : nullptr) e->Abandon();
    GameFlow* flow = GameFlow::Current();
    if (flow && flow->IsExitPromptShown()) flow->HideExitPrompt();
    if (VRController* vr = VRController::Instance()) {
        // Respawn() doesn't undo these two; it only clears velocities and places the body.
        vr->SetUseGravity(false);
        vr->BlockMovement();
    }
    if (BulletTime* bt = BulletTime::Instance()) bt->Off();
    if (flow) flow->Respawn(showBlood);
}

void Player::Respawn() {
    // Spears that killed the player hang under the body or under the rig; each root is cleaned once.
    if (_attachedObjectsReset) {
        _attachedObjectsReset(gameObject());
        if (VRController* vr = VRController::Instance()) {
            Transform& rig = vr->transform();
            if (&rig != &transform() && !rig.IsChildOf(transform())) _attachedObjectsReset(vr->gameObject());
        }
    }
    _isDead = false;
    // Minus infinity makes the time since the last blow infinite, so the first one after a respawn
    // is survived whatever the cooldown.
    _lastHitTime = -std::numeric_limits<double>::infinity();
    // Neither a walk, a push nor a slide from before the death carries over to the respawn pose.
    if (MovementComponent* m = Movement()) m->ZeroVelocity();
    if (auto* slider = gameObject().GetComponent<SlopeSlider>()) slider->ZeroVelocity();
    LoadSavedPlayerPositionAndRotation();
}

void Player::LoadSavedPlayerPositionAndRotation() {
    if (Transform* head = _headTransform.get()) {
        float yaw = _respawnDirection.eulerAngles().y;
        if (VRController* vr = VRController::Instance())
            if (Transform* cam = vr->CameraTransform(); cam && cam != head) yaw -= cam->localEulerAngles().y;
        head->SetRotation(Quaternion::Euler(0, yaw, 0));
    }
    transform().SetPosition(_respawnPosition);
}

void DeathTrigger::OnTriggerEnter(Collider& other) { ColliderEntered(other.gameObject()); }

void DeathTrigger::ColliderEntered(GameObject& other) {
    if (other.layer() != LayerManager::PlayerLayer()) return;
    Player* p = other.GetComponent<Player>();
    // The collider on the player layer may belong to an object without the component, so the
    // instance is used instead.
    if (!p) p = Player::Instance();
    if (!p) return;
    // Forward crossed with up is horizontal and points sideways: (0, 0, 1) gives (-1, 0, 0), a
    // push of length 1 at most.
    p->Die(Vector3::Cross(RigForward(), Vector3(0, 1, 0)), false);
    // Switches off after one entry, even when god mode made Die() return without effect.
    gameObject().SetActive(false);
}

}  // namespace bw
