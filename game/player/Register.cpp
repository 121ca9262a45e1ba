// Every component type of game/player that scene files may name, and the player's side of slow motion.
#include "game/player/Register.h"

#include "engine/core/Reflection.h"
#include "game/core/TimeManager.h"
#include "game/player/Equipment.h"
#include "game/player/EquippableObject.h"
#include "game/player/Footsteps.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionPoint.h"
#include "game/player/MovementComponent.h"
#include "game/player/PickupBase.h"
#include "game/player/Photo.h"
#include "game/player/Player.h"
#include "game/player/PlayerPlacer.h"
#include "game/player/PlayerVolumes.h"
#include "game/player/RemotePointer.h"
#include "game/player/SittingController.h"
#include "game/player/Reticle.h"
#include "game/player/SlopeSlider.h"
#include "game/player/TorchPlayer.h"
#include "game/presentation/HintSystem.h"
#include "game/presentation/SoundManager.h"

namespace bw {

namespace {
// Slow motion starts and ends with a whoosh at the player (or unplaced when there is none).
void PlayBulletTimeTransition(bool intoBulletTime) {
    // The sound manager and the player are looked up on each call rather than kept, so the handler
    // may be installed before either exists. Without a sound manager the transition is silent.
    SoundManager* sound = SoundManager::Instance();
    if (!sound) return;
    Player* player = Player::Instance();
    const auto sfx = intoBulletTime ? SoundManager::SFX::BulletTimeTransitionIn : SoundManager::SFX::BulletTimeTransitionOut;
    // The position is read once, at the moment of the transition; with no player the effect is
    // spawned at the origin.
    sound->SpawnEffect(sfx, player ? player->transform().position() : Vector3::zero());
}
}  // namespace

// Besides registering types, this installs two callbacks: one lets the hint system ask about the
// equipment, the other lets slow motion play its sounds. Both look up their objects when called,
// so this can run before a scene is loaded. A new component of this folder needs a line here
// before scene files can name it.
void RegisterPlayerComponents() {
    // InstanceExists comes first, so with no equipment the answer is false and Instance is not
    // called.
    HintSystem::SetEquipmentShownQuery([] { return Equipment::InstanceExists() && Equipment::Instance()->IsShown; });
    ComponentRegistry::Register<Player>();
    ComponentRegistry::Register<DeathTrigger>();
    ComponentRegistry::Register<PickupBase>();
    ComponentRegistry::Register<PlayerPlacer>();
    ComponentRegistry::Register<SetCameraFarOnTrigger>();
    ComponentRegistry::Register<Ladder>();
    ComponentRegistry::Register<SittingController>();
    ComponentRegistry::Register<Photo>();
    ComponentRegistry::Register<Equipment>();
    ComponentRegistry::Register<EquipmentUIObject>();
    ComponentRegistry::Register<EquippableObject>();
    ComponentRegistry::Register<TorchPlayer>();
    ComponentRegistry::Register<TorchPickable>();
    ComponentRegistry::Register<TorchOffTrigger>();
    ComponentRegistry::Register<ThrowablePickup>();
    ComponentRegistry::Register<MovementComponent>();
    ComponentRegistry::Register<Footsteps>();
    ComponentRegistry::Register<FloorKindVolume>();
    ComponentRegistry::Register<SlopeSlider>();
    ComponentRegistry::Register<InteractionPoint>();
    ComponentRegistry::Register<InteractionButton>();
    ComponentRegistry::Register<RemotePointer>();
    ComponentRegistry::Register<Reticle>();
    // Passed as a plain function that keeps no state; its argument is true on entering slow motion
    // and false on leaving it.
    BulletTime::SetTransitionHandler(&PlayBulletTimeTransition);
}

}  // namespace bw
