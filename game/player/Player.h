// Stand-in for the player, to be replaced by the real one: its saved respawn pose, main hand, death and
// respawn, the "Player" scene helpers and the debug commands that kill him or change his hand.
#pragma once
#include <functional>

#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Quaternion.h"
#include "game/core/Singleton.h"
#include "game/player/TorchPlayer.h"

namespace bw {


class Player : public SaveableSingleton<Player> {
    BW_COMPONENT(Player, SaveableSingleton<Player>)
public:
    enum class MainHandEnum { Right = 0, Left = 1 };

    static bool IsPlayerSceneLoaded();
    static void LoadPlayerScene();

    void Die(const Vector3& force, bool showBlood);
    void Respawn();
    void SetRespawnDirection(const Vector3& respawnPosition, const Quaternion& respawnDirection);

    bool IsDead() const { return _isDead; }
    bool GodMode = false;
    Transform* HeadTransform() const { return _headTransform.get(); }
    TorchPlayer* Torch() const;
    MainHandEnum MainHand() const { return _mainHand; }
    void SetMainHand(MainHandEnum hand);
    const Vector3& respawnPosition() const { return _respawnPosition; }
    const Quaternion& respawnDirection() const { return _respawnDirection; }
    // Forgets the saved pose of an earlier play-through (a new game starts from its own placement).
    void ResetSavedState();

    static void DescribeFields(FieldTable& t) {
        t.Editor("_headTransform", &Player::_headTransform, DoNotSave);
        t.Editor("_torch", &Player::_torch, DoNotSave);
        t.Serialized("_respawnPosition", &Player::_respawnPosition);
        t.Serialized("_respawnDirection", &Player::_respawnDirection);
    }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void LoadSavedPlayerPositionAndRotation();
    void RegisterCommands();

    Ref<Transform> _headTransform;
    Ref<TorchPlayer> _torch;
    Vector3 _respawnPosition;
    Quaternion _respawnDirection = Quaternion::identity();
    MainHandEnum _mainHand = MainHandEnum::Right;
    bool _isDead = false;
    bool _commandsRegistered = false;
};

// Kills the player who walks in (no blood), then switches itself off.
class DeathTrigger : public Behaviour {
    BW_COMPONENT(DeathTrigger, Behaviour)
public:
    void ColliderEntered(GameObject& other);

protected:
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace bw
