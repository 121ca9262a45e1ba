// Stand-in for the sound manager, to be replaced by the real one: the effect names, a log line per spawned effect,
// and the effect's recipe played once where it was asked for.
#pragma once
#include "engine/core/Transform.h"
#include "game/core/Singleton.h"

namespace bw {

class SoundManager : public Singleton<SoundManager> {
    BW_COMPONENT(SoundManager, Singleton<SoundManager>)
public:
    enum class SFX {
        Bat, BookOpen, BrickFloorHit, BrickPlayerHit, BulletTimeTransitionIn, BulletTimeTransitionOut, ButtonPress,
        Cuckoo, DoorsClose, DoorsDestroy, DoorsOpen, DoorsPartHit, DoorsUnlock, Explosion, EquipmentClose,
        EquipmentItemUseGood, EquipmentItemUseWrong, EquipmentOpen, FloorCreak, GateOpen, GateClose, GrabItem,
        Heartbeat, ItemRepair, LeverMove, MysteriousSteps, PackHit, RatSqueak, SisterGroan, SisterMumble,
        SomethingStrangeHappened, SpearFly, SpearHit, TrapTriggerActivated, Thunder, ValveScrewing, WaterDrip,
        ZombieStep, ZombieRoar, ZombieGroan, ZombieAttack, ElevatorClose, ElevatorOpen, WaterSplash,
        DissectionRoomGateOpen, SteamDoorBarOpen, MetalHit, Count
    };
    static const char* Name(SFX sfx);
    // Effects heard the same wherever the listener is (the rest sound from where they are spawned).
    static bool IsFlat(SFX sfx);
    // Plays the effect attached to `parent`; with no manager in the scenes nothing plays.
    static void SpawnEffect(SFX sfx, Transform* parent);

protected:
    // Starts making every effect's clip on a worker, so no effect stalls the frame the first time it plays.
    void Awake() override;

private:
    void Play(SFX sfx, Transform* parent);
};

}  // namespace bw
