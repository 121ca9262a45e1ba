// The player: the one body of the game. It owns death, knock-back, god mode, the respawn pose and the main
// hand, registers the player's debug commands, and each frame runs the interaction with points, buttons and
// pickups around it. Also the kill volume that sits in the zones.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Quaternion.h"
#include "game/core/Singleton.h"
#include "game/player/PlayerInteraction.h"
#include "game/player/TorchPlayer.h"

namespace bw {

class Collider;
class MovementComponent;
class RemotePointer;

class Player : public SaveableSingleton<Player> {
    BW_COMPONENT(Player, SaveableSingleton<Player>)
public:
    enum class MainHandEnum { Right = 0, Left = 1 };

    // Raised with the new hand whenever the main hand changes (the pointer moves to the other side).
    class SetHandEvent {
    public:
        int AddListener(std::function<void(MainHandEnum)> fn) {
            _listeners.emplace_back(++_nextId, std::move(fn));
            return _nextId;
        }
        void RemoveListener(int id) {
            std::erase_if(_listeners, [id](const auto& l) { return l.first == id; });
        }
        void Invoke(MainHandEnum hand) const {
            // A copy: a listener may remove itself (or another) while it runs.
            auto listeners = _listeners;
            for (auto& [id, fn] : listeners)
                if (fn) fn(hand);
        }
        size_t listenerCount() const { return _listeners.size(); }

    private:
        std::vector<std::pair<int, std::function<void(MainHandEnum)>>> _listeners;
        int _nextId = 0;
    };
    SetHandEvent OnSetHand;

    // What is stuck in the body when it respawns (spears of the traps, which live in a folder above this
    // one) is reset by a cleaner that folder installs; it is run on the player's object and on the rig's.
    using AttachedObjectsReset = void (*)(GameObject& root);
    static void SetAttachedObjectsReset(AttachedObjectsReset reset) { _attachedObjectsReset = reset; }

    static bool IsPlayerSceneLoaded();
    static void LoadPlayerScene();

    // Kills the player (unless already dead or in god mode): a push along `force`, movement blocked, and the
    // play-through takes over with its fade or blood.
    void Die(const Vector3& force, bool showBlood);
    // A blow: true when it only knocked the player back, false when it came inside the cooldown and killed.
    bool Hit(const Vector3& direction, float force);
    void Respawn();
    void SetRespawnDirection(const Vector3& respawnPosition, const Quaternion& respawnDirection);
    // The fast tap: uses the button under the gaze, if there is one.
    void TryUseItem();

    bool IsDead() const { return _isDead; }
    bool GodMode = false;
    Transform* HeadTransform() const { return _headTransform.get(); }
    TorchPlayer* Torch() const;
    MainHandEnum MainHand() const { return _mainHand; }
    // Stores a different hand and raises OnSetHand; the same hand again does nothing.
    void SetMainHand(MainHandEnum hand);
    const Vector3& respawnPosition() const { return _respawnPosition; }
    const Quaternion& respawnDirection() const { return _respawnDirection; }
    // Forgets the saved pose of an earlier play-through (a new game starts from its own placement).
    void ResetSavedState();

    float HitCooldown() const { return _hitCooldown; }
    float InteractionButtonProgressSpeed() const { return _interactionButtonProgressSpeed; }
    float InteractionButtonRaycastRange() const { return _interactionButtonRaycastRange; }
    float InteractionPointDetectionRange() const { return _interactionPointDetectionRange; }
    int InteractionPointMask() const { return _interactionPointMask; }
    int InteractionButtonMask() const { return _interactionButtonMask; }
    int PickupsMask() const { return _pickupsMask; }
    // The pointer remote's line; it registers itself when it starts.
    RemotePointer* GetRemotePointer() const;
    void SetRemotePointer(RemotePointer* pointer);
    // What the interaction search holds now: the points shown, the current button and pickup.
    const PlayerInteraction& interaction() const { return _interaction; }
    // Where the panel that has the view (the equipment, else the exit prompt) stands from the body; false when
    // none is open.
    bool OpenPanelOffset(Vector3& offset) const;

    static void DescribeFields(FieldTable& t) {
        t.Editor("_headTransform", &Player::_headTransform, DoNotSave);
        t.Editor("_hitCooldown", &Player::_hitCooldown, DoNotSave);
        t.Serialized("_respawnPosition", &Player::_respawnPosition);
        t.Serialized("_respawnDirection", &Player::_respawnDirection);
        t.Editor("_interactionButtonProgressSpeed", &Player::_interactionButtonProgressSpeed, DoNotSave);
        t.Editor("_interactionButtonRaycastRange", &Player::_interactionButtonRaycastRange, DoNotSave);
        t.Editor("_interactionPointDetectionRange", &Player::_interactionPointDetectionRange, DoNotSave);
        t.Editor("_torch", &Player::_torch, DoNotSave);
    }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void LoadSavedPlayerPositionAndRotation();
    void RegisterCommands();
    MovementComponent* Movement() const;
    // Frame steps of the interaction: the points around the body, the button under the gaze or the pointer,
    // and the pickups. Kept apart from the body's own work here so each reads on its own.
    void UpdateInteraction();
    void ClearInteractionState();

    Ref<Transform> _headTransform;
    float _hitCooldown = 2.0f;
    Vector3 _respawnPosition;
    Quaternion _respawnDirection = Quaternion::identity();
    float _interactionButtonProgressSpeed = 1.5f;
    float _interactionButtonRaycastRange = 5.0f;
    float _interactionPointDetectionRange = 0.85f;
    Ref<TorchPlayer> _torch;
    int _interactionPointMask = 0;
    int _interactionButtonMask = 0;
    MainHandEnum _mainHand = MainHandEnum::Right;
    // Never hit yet: the first blow of a life only pushes, however soon after the clock started it comes.
    double _lastHitTime = -std::numeric_limits<double>::infinity();
    int _pickupsMask = 0;
    bool _isDead = false;
    bool _commandsRegistered = false;
    bool _tapRegistered = false;
    PlayerInteraction _interaction;
    Ref<RemotePointer> _remotePointer;
    static inline AttachedObjectsReset _attachedObjectsReset = nullptr;
};

// Kills the player who walks in (a sideways push, no blood), then switches itself off; the zone it sits in is
// reloaded on respawn, which brings it back.
class DeathTrigger : public Behaviour {
    BW_COMPONENT(DeathTrigger, Behaviour)
public:
    void ColliderEntered(GameObject& other);

protected:
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace bw
