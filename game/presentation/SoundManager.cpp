// Stand-in sound manager: names the effects it is asked for and plays each once from its recipe.
#include "game/presentation/SoundManager.h"

#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/ClipCache.h"
#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"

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

bool SoundManager::IsFlat(SFX sfx) {
    return sfx == SFX::BulletTimeTransitionIn || sfx == SFX::BulletTimeTransitionOut || sfx == SFX::Heartbeat ||
           sfx == SFX::SomethingStrangeHappened || sfx == SFX::Thunder;
}

void SoundManager::Awake() {
    Base::Awake();
    if (!AudioSystem::Instance()) return;
    std::vector<std::string> paths;
    for (int i = 0; i < int(SFX::Count); ++i) paths.push_back(std::string("audio/") + Name(SFX(i)));
    ClipCache::Prepare(std::move(paths));
}

void SoundManager::SpawnEffect(SFX sfx, Transform* parent) {
    if (!InstanceExists() && !Instance()) return;
    Debug::Log("Sound effect: {0}", Name(sfx));
    if (SoundManager* m = Instance()) m->Play(sfx, parent);
}

void SoundManager::Play(SFX sfx, Transform* parent) {
    // Without an audio system (unit tests of the flow) there is nothing to hear and no clip loader.
    if (int(sfx) < 0 || int(sfx) >= int(SFX::Count) || !AudioSystem::Instance()) return;
    auto clip = Resources::Load<AudioClip>(std::string("audio/") + Name(sfx));
    if (!clip) return;
    // One short-lived emitter per effect, riding on what asked for it, gone once the clip has played.
    GameObject* go = GameObject::Create(Name(sfx), parent ? parent : &transform());
    auto* source = go->AddComponent<AudioSource>();
    source->SetPlayOnAwake(false);
    source->SetClip(clip);
    const bool flat = IsFlat(sfx) || !parent;
    source->SetSpatialBlend(flat ? 0.0f : 1.0f);
    if (!flat) {
        source->SetMinDistance(1.0f);
        source->SetMaxDistance(sfx == SFX::Explosion ? 80.0f : 20.0f);
        source->SetRolloffMode(AudioRolloffMode::Linear);
    }
    source->Play();
    Object::Destroy(go, clip->length() + 0.1f);
}

}  // namespace bw
