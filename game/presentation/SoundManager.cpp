// Stand-in sound manager: names the effects it is asked for.
#include "game/presentation/SoundManager.h"

#include "engine/base/Log.h"

namespace bw {

const char* SoundManager::Name(SFX sfx) {
    static const char* const names[] = {
        "Bat", "BookOpen", "BrickFloorHit", "BrickPlayerHit", "BulletTimeTransitionIn", "BulletTimeTransitionOut",
        "ButtonPress", "Cuckoo", "DoorsClose", "DoorsDestroy", "DoorsOpen", "DoorsPartHit", "DoorsUnlock", "Explosion",
        "EquipmentClose", "EquipmentItemUseGood", "EquipmentItemUseWrong", "EquipmentOpen", "FloorCreak", "GateOpen",
        "GateClose", "GrabItem", "Heartbeat", "ItemRepair", "LeverMove", "MysteriousSteps", "PackHit", "RatSqueak",
        "SisterGroan", "SisterMumble", "SomethingStrangeHappened", "SpearFly", "SpearHit", "TrapTriggerActivated",
        "Thunder", "ValveScrewing", "WaterDrip", "ZombieStep", "ZombieRoar", "ZombieGroan", "ZombieAttack",
        "ElevatorClose", "ElevatorOpen", "WaterSplash", "DissectionRoomGateOpen", "SteamDoorBarOpen", "MetalHit"};
    int i = int(sfx);
    return i >= 0 && i < int(SFX::Count) ? names[i] : "?";
}

void SoundManager::SpawnEffect(SFX sfx, Transform* parent) {
    if (!InstanceExists() && !Instance()) return;
    Debug::Log("Sound effect: {0}", Name(sfx));
}

}  // namespace bw
