// Stand-in player: the respawn pose, death handed to the game controller, and the developer commands.
#include "game/player/Player.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/physics/Collider.h"
#include "game/core/GameFlow.h"
#include "game/core/LayerManager.h"
#include "game/core/TimeManager.h"
#include "game/player/MovementComponent.h"
#include "game/player/SlopeSlider.h"
#include "game/player/TorchPlayer.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/VRController.h"

namespace bw {

bool Player::IsPlayerSceneLoaded() { return SceneManager::IsSceneLoaded("Player"); }

void Player::LoadPlayerScene() {
    if (!SceneManager::GetSceneByName("Player").IsValid()) SceneManager::LoadSceneAsync("Player");
}

TorchPlayer* Player::Torch() const { return _torch.get(); }

void Player::Awake() {
    if (InstanceExists() && Instance() != this) {
        Object::Destroy(&gameObject());
        return;
    }
    SaveableSingleton<Player>::Awake();
    _isDead = false;
    AddOnPostLoad([this] { LoadSavedPlayerPositionAndRotation(); });
}

void Player::Start() {
    Respawn();
    _isDead = false;
    RegisterCommands();
}

void Player::OnDestroy() {
    if (_commandsRegistered) {
        for (const char* p : {"Commands/Die (simple)", "Commands/Die from zombie", "Commands/Change hand",
                              "Commands/God mode on", "Commands/Bullet time on", "Commands/Turn off gravity",
                              "Commands/Block movement"})
            MxDebugMenu::RemoveCommand(p);
    }
    SaveableSingleton<Player>::OnDestroy();
}

void Player::RegisterCommands() {
    _commandsRegistered = true;
    Ref<Player> self = this;
    auto forward = [] { return VRController::Instance() ? VRController::Instance()->Forward() : Vector3(0, 0, 1); };
    MxDebugMenu::AddCommand("Commands/Die (simple)", [self, forward] {
        if (self) self->Die(forward() * -40.0f, false);
    });
    MxDebugMenu::AddCommand("Commands/Die from zombie", [self, forward] {
        if (self) self->Die(forward() * -40.0f, true);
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

void Player::SetMainHand(MainHandEnum hand) { _mainHand = hand; }

void Player::SetRespawnDirection(const Vector3& respawnPosition, const Quaternion& respawnDirection) {
    _respawnPosition = respawnPosition;
    _respawnDirection = respawnDirection;
}

void Player::ResetSavedState() {
    _respawnPosition = Vector3();
    _respawnDirection = Quaternion::identity();
}

void Player::Die(const Vector3& force, bool showBlood) {
    if (_isDead || GodMode) return;
    _isDead = true;
    Debug::Log("Player died ({0})", showBlood ? "with blood" : "no blood");
    if (VRController* vr = VRController::Instance()) {
        vr->SetUseGravity(false);
        vr->BlockMovement();
    }
    if (BulletTime* bt = BulletTime::Instance()) bt->Off();
    if (GameFlow* flow = GameFlow::Current()) flow->Respawn(showBlood);
}

void Player::Respawn() {
    _isDead = false;
    // Neither a walk, a push nor a slide from before the death carries over to the respawn pose.
    if (auto* movement = gameObject().GetComponent<MovementComponent>()) movement->ZeroVelocity();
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
    if (!p) p = Player::Instance();
    if (!p) return;
    Vector3 f = VRController::Instance() ? VRController::Instance()->Forward() : Vector3(0, 0, 1);
    p->Die(Vector3::Cross(f, Vector3(0, 1, 0)), false);
    gameObject().SetActive(false);
}

}  // namespace bw
