// The sound manager: the table of named one-shot effects played from a pool of emitters, the audio and volume
// preferences, and the scene components that play sounds (trigger and collision sounds, ambient loops that
// swell as the player walks in, volume triggers that fade groups of sources).
#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "engine/math/Random.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Behaviour.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Bounds.h"
#include "engine/math/Vector3.h"
#include "game/core/DestroyInTime.h"
#include "game/core/ObjectPool.h"
#include "game/core/Singleton.h"

namespace bw {

class BoxCollider;
class Collider;
class ContentCheck;

// One pooled emitter: an audio source that switches its object off when the clip has played.
class SoundEffect : public Behaviour {
    BW_COMPONENT(SoundEffect, Behaviour)
public:
    // Adds the emitter's audio source and timer (the template does this once; copies inherit them).
    void Initialize();
    // Plays `clip` from where the emitter stands; nothing without a clip.
    void PlaySoundEffect(const std::shared_ptr<AudioClip>& clip, float volume, float speed, bool positional,
                         float minDistance, float maxDistance);
    bool Available() const { return !gameObject().activeSelf(); }
    AudioSource* audioSource() const { return _audioSource.get(); }
    DestroyInTime* destroyInTime() const { return _destroyInTime.get(); }

    static void DescribeFields(FieldTable& t) {
        t.Serialized("_audioSource", &SoundEffect::_audioSource);
        t.Serialized("_destroyInTime", &SoundEffect::_destroyInTime);
    }

private:
    Ref<AudioSource> _audioSource;
    Ref<DestroyInTime> _destroyInTime;
    AnimationCurve _curve;
};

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
    static constexpr int EffectCount = int(SFX::Count);
    static constexpr int InitialPoolSize = 12;
    static constexpr const char* AudioPrefsKey = "Audio";

    // One row of the effect table.
    struct SoundEffectInfo {
        std::shared_ptr<bw::AudioClip> AudioClip;
        // Variants; one is drawn per play. When set, AudioClip is not used.
        std::vector<std::shared_ptr<bw::AudioClip>> AudioClips;
        int AudioClipCount = 0;
        SFX Type = SFX::Bat;
        bool Positional = true;
        float Volume = 1.0f;
        float Speed = 1.0f;
        float MinDistance = 0.1f;
        float MaxDistance = 100.0f;

        static void DescribeFields(FieldTable& t);
    };

    // The user's volume settings, each a float preference from 0 to 1 (default 1); Master scales everything
    // under the audio on/off switch, Effects also carries the ambience.
    enum class Volume { Master, Music, Effects, Voice };
    static constexpr const char* VolumePrefsKey(Volume v) {
        switch (v) {
            case Volume::Master: return "VolumeMaster";
            case Volume::Music: return "VolumeMusic";
            case Volume::Effects: return "VolumeEffects";
            case Volume::Voice: return "VolumeVoice";
        }
        return "VolumeMaster";
    }

    static const char* Name(SFX sfx);
    // The debug commands' step for a volume: the options board's 100, 75, 50, 25, 0 %.
    static constexpr float VolumeStep = 0.25f;
    static const char* VolumeName(Volume v);

    // Plays a table effect at `position`; returns its duration (length / max(Speed, 0.01)), 0 for an
    // unknown type or a missing clip.
    float SpawnEffect(SFX type, const Vector3& position);
    // The same at `parent`'s position of this moment (the emitter does not follow it); 0 without a parent.
    float SpawnEffect(SFX type, Transform* parent);
    // Any clip; returns the clip's own length, whatever the speed.
    float SpawnEffect(const std::shared_ptr<AudioClip>& clip, const Vector3& position, float volume, float speed,
                      bool positional, float minDistance, float maxDistance);

    // A new inactive one-shot object under the manager that switches itself off after the clip; null without one.
    GameObject* CreateSoundGO(const std::shared_ptr<AudioClip>& sound, bool positional, float volume,
                              float minDistance, float maxDistance);
    // The emitter template: an inactive "SoundEffectObject" under the manager.
    SoundEffect* CreateGenericSoundGO();
    // Stops every effect playing.
    void ClearSoundCache();

    bool AudioOn() const { return _audioOn; }
    void SetAudioOn(bool on);
    static float GetVolume(Volume v);
    // Stores the preference and applies it to the mixer at once.
    static void SetVolume(Volume v, float value);
    // Applies the audio switch and the volume preferences to the mixer (also done at creation).
    void ApplyVolumes() const;

    const std::vector<SoundEffectInfo>& soundEffects() const { return _soundEffects; }
    std::vector<SoundEffectInfo>& soundEffects() { return _soundEffects; }
    // Puts the table into shape: exactly one entry per effect (new ones with the defaults), each entry's Type
    // its index and AudioClipCount its number of variants. Logs what it had to change.
    void ValidateTable();
    // Authoring helpers: every Speed to 1; every entry's single clip into its variant list.
    void SetSpeedOne();
    void AddF();

    const ComponentObjectPool<SoundEffect>& pool() const { return _pool; }
    int currentLevelId() const { return _currentLevelId; }

    static void DescribeFields(FieldTable& t);
    static void CheckContent(const SoundManager& self, ContentCheck& check);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void AddDebugCommands();
    void RemoveDebugCommands();
    const std::shared_ptr<bw::AudioClip>* PickClip(SoundEffectInfo& info, int index);
    void OnSceneLoaded(int buildIndex, bool single);
    SoundEffect* TakeEmitter();

    bool _audioOn = true;
    std::vector<SoundEffectInfo> _soundEffects;
    int _soundEffectCount = EffectCount;
    Ref<SoundEffect> _template;
    ComponentObjectPool<SoundEffect> _pool;
    int _currentLevelId = -1;
    int _sceneListener = -1;
    // The variant each effect played last, so the same take never comes twice in a row.
    std::vector<int> _lastVariant;
    Random::State _varietyRandom{};  // takes drawn apart from the game's shared generator
};

BW_ENUM_NAMES(SoundManager::SFX, "Bat", "BookOpen", "BrickFloorHit", "BrickPlayerHit", "BulletTimeTransitionIn",
              "BulletTimeTransitionOut", "ButtonPress", "Cuckoo", "DoorsClose", "DoorsDestroy", "DoorsOpen",
              "DoorsPartHit", "DoorsUnlock", "Explosion", "EquipmentClose", "EquipmentItemUseGood",
              "EquipmentItemUseWrong", "EquipmentOpen", "FloorCreak", "GateOpen", "GateClose", "GrabItem",
              "Heartbeat", "ItemRepair", "LeverMove", "MysteriousSteps", "PackHit", "RatSqueak", "SisterGroan",
              "SisterMumble", "SomethingStrangeHappened", "SpearFly", "SpearHit", "TrapTriggerActivated", "Thunder",
              "ValveScrewing", "WaterDrip", "ZombieStep", "ZombieRoar", "ZombieGroan", "ZombieAttack",
              "ElevatorClose", "ElevatorOpen", "WaterSplash", "DissectionRoomGateOpen", "SteamDoorBarOpen",
              "MetalHit")

// A table effect at `at` through the manager when the scenes have one; 0 (and silence) when they do not.
inline float SpawnSound(SoundManager::SFX type, Transform* at) {
    SoundManager* m = SoundManager::Instance();
    return m ? m->SpawnEffect(type, at) : 0.0f;
}

// Feeds an ambient loop's volume: every area that holds the player adds its share each frame, and the sum,
// times the source's authored volume, becomes the source's volume late in the frame.
class AudioSourceController : public Behaviour {
    BW_COMPONENT(AudioSourceController, Behaviour)
public:
    void AddVolume(float v) { _volume += v; }
    float maxVolume() const { return _maxVolume; }
    AudioSource* source() const { return _source.get(); }

    static void DescribeFields(FieldTable& t) { t.Serialized("_maxVolume", &AudioSourceController::_maxVolume); }

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    float _volume = 0;
    Ref<AudioSource> _source;
    float _maxVolume = 1;
};

// A box where an ambient loop is heard: full inside an inner box (`_scale` of the outer one), fading to
// silence at the outer box's edge.
class AmbientSoundArea : public Behaviour {
    BW_COMPONENT(AmbientSoundArea, Behaviour)
public:
    // 1 inside the inner box, falling linearly with the horizontal distance to 0 at the outer edge; always
    // within [0, 1] (a degenerate box gives 0).
    float TargetVolumeAt(const Vector3& player) const;
    float targetVolume() const { return _targetVolume; }
    float currentVolume() const { return _currentVolume; }
    bool isPlayerIn() const { return _isPlayerIn; }
    const Bounds& innerBounds() const { return _innerBounds; }
    // Where the horizontal ray from `origin` along `direction` leaves the outer box (height 0).
    Vector3 ClosestPointOnColliderBoundsInDirection(const Vector3& origin, const Vector3& direction) const;

    static void DescribeFields(FieldTable& t);

protected:
    void Start() override;
    void OnDisable() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void Update() override;

private:
    Ref<AudioSourceController> _ambientSource;
    float _scale = 0.5f;
    Bounds _innerBounds;
    Ref<BoxCollider> _outerArea;
    Vector3 _innerClosestPoint, _outerClosestPoint, _innerToPlayer, _playerToOuter, _playerPosition;
    bool _isPlayerIn = false;
    float _targetVolume = 0;
    float _currentVolume = 0;
};

// Plays an effect when something of the given layers enters or leaves the trigger.
class SFXOnTrigger : public Behaviour {
    BW_COMPONENT(SFXOnTrigger, Behaviour)
public:
    enum class TriggerEvent { OnEnter = 0, OnExit = 1 };
    static void DescribeFields(FieldTable& t);

protected:
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    void Fire(Collider& other);

    SoundManager::SFX _effectToSpawn = SoundManager::SFX::Bat;
    TriggerEvent _onEvent = TriggerEvent::OnEnter;
    LayerMask _triggerObejctLayers;
    bool _onlyOnce = false;
    Ref<Transform> _soundEffectParent;
};
BW_ENUM_NAMES(SFXOnTrigger::TriggerEvent, "OnEnter", "OnExit")

// Plays an effect where one of its particles lands (drips on a floor).
class SFXOnParticleCollision : public Behaviour {
    BW_COMPONENT(SFXOnParticleCollision, Behaviour)
public:
    static void DescribeFields(FieldTable& t) { t.Editor("_sfxToSpawn", &SFXOnParticleCollision::_sfxToSpawn); }

protected:
    void OnParticleCollision(GameObject& other) override;

private:
    SoundManager::SFX _sfxToSpawn = SoundManager::SFX::WaterDrip;
};

// Plays an effect when its object starts touching something.
class SoundOnCollision : public Behaviour {
    BW_COMPONENT(SoundOnCollision, Behaviour)
public:
    static void DescribeFields(FieldTable& t) { t.Editor("_soundToPlay", &SoundOnCollision::_soundToPlay); }

protected:
    void OnCollisionEnter(const Collision& collision) override;

private:
    SoundManager::SFX _soundToPlay = SoundManager::SFX::PackHit;
};

// Fades a list of sources up to their authored volumes (Enable) or down to silence when the player walks in;
// its opposite trigger's fade stops where it is.
class VolumeTrigger : public Behaviour {
    BW_COMPONENT(VolumeTrigger, Behaviour)
public:
    bool Enable = true;
    LayerMask Layer;
    std::vector<Ref<AudioSource>> Sources;
    Ref<VolumeTrigger> OtherTrigger;

    bool performing() const { return _perform; }
    void StopFade() { _perform = false; }

    static void DescribeFields(FieldTable& t);

protected:
    void Start() override;
    void OnTriggerEnter(Collider& other) override;
    void Update() override;

private:
    void SetTargets();

    std::vector<float> _sourcesInitVolumes;
    std::vector<float> _targetVolume;
    bool _perform = false;
};

}  // namespace bw
