// The player's torch: lit by taking the torch lying in the world, carried in the pointer remote or (without
// one) to the right of the view, faded in and out by two routines that stop each other, and knocked out of
// the hand by a gust, after which it falls and stays where it lands until it is lit again.
#pragma once
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/core/Transform.h"
#include "engine/render/ParticleSystem.h"
#include "game/core/Singleton.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionPoint.h"
#include "game/presentation/CustomLight.h"

namespace bw {

class TorchPlayer : public SaveableSingleton<TorchPlayer> {
    BW_COMPONENT(TorchPlayer, SaveableSingleton<TorchPlayer>)
public:
    // After the rig has placed the camera for this frame.
    static constexpr int ExecutionOrder = 20;

    static constexpr float FlameSize = 1.1f;
    static constexpr float LitEpsilon = 0.001f, OutEpsilon = 0.01f;
    static constexpr float ThrownMass = 15.0f;
    static constexpr float PointerPitch = 75.0f, HandPitch = 45.0f;

    bool IsActive() const { return _active; }
    CustomLight* Light() const { return _torchLight.get(); }

    void Ignite(bool spawnSound, bool instant);
    void Extinguish(bool spawnSound, bool throwOff, bool instant);
    void ResetSavedState() { _active = false; }

    // Read by tests.
    bool thrownOff() const { return _thrownOff; }
    float lightIntensity() const { return _lightIntensity; }
    float flame() const { return _flame; }
    bool fading() const { return _igniteRoutine.IsRunning() || _extinguishRoutine.IsRunning(); }

    static void DescribeFields(FieldTable& t) {
        // Saved fields first: the cut-down text then has the layout the saves already hold.
        t.Serialized("_active", &TorchPlayer::_active);
        t.Editor("_torchLight", &TorchPlayer::_torchLight, DoNotSave);
        t.Editor("_torchParticle", &TorchPlayer::_torchParticle, DoNotSave);
        t.Editor("_pointer", &TorchPlayer::_pointer, DoNotSave);
        t.Editor("_handXOffset", &TorchPlayer::_handXOffset, DoNotSave);
        t.Editor("_handYOffset", &TorchPlayer::_handYOffset, DoNotSave);
        t.Editor("_handZOffset", &TorchPlayer::_handZOffset, DoNotSave);
    }

protected:
    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    Routine IgniteRoutine();
    Routine ExtinguishRoutine(bool throwOff);
    void StopRoutines();
    void SetLight(float intensity, float flame);
    float CurrentIntensity() const;
    void Offer(bool lit);
    Transform* SoundPlace();
    void ThrowOff();
    void TakeBack();
    void Carry();
    std::string IgnitePath() const { return "Torch/Ignite " + gameObject().name(); }
    std::string ExtinguishPath() const { return "Torch/Extinguish " + gameObject().name(); }

    Ref<CustomLight> _torchLight;
    Ref<ParticleSystem> _torchParticle;
    Ref<Transform> _pointer;
    float _handXOffset = 0.25f, _handYOffset = -0.25f, _handZOffset = 0.35f;
    bool _active = false;
    float _currentHandOffset = 0.25f;
    float _lightIntensity = 8;
    float _flame = 0;
    float _authoredFlameSize = 1;
    Coroutine _igniteRoutine, _extinguishRoutine;

    Ref<Transform> _homeParent;
    Vector3 _homeLocalPosition;
    Quaternion _homeLocalRotation = Quaternion::identity();
    int _homeLayer = 0;
    bool _thrownOff = false;
    bool _started = false;
    bool _quiet = false;
    int _offered = 0;  // 0 none, 1 the ignite command, 2 the extinguish command
};

// The torch lying in the world: its take button lights the player's torch.
class TorchPickable : public SaveItem {
    BW_COMPONENT(TorchPickable, SaveItem)
public:
    void PickUp(bool spawnSound);
    bool collected() const { return _collected; }

    static void DescribeFields(FieldTable& t) {
        t.Editor("_buttonTakeItem", &TorchPickable::_buttonTakeItem, DoNotSave);
        t.Editor("_interactionPoint", &TorchPickable::_interactionPoint, DoNotSave);
        t.Editor("_torchLight", &TorchPickable::_torchLight, DoNotSave);
        t.Serialized("_collected", &TorchPickable::_collected);
    }

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Collect();
    std::string CommandPath() const { return "Torch/Take " + gameObject().name(); }

    Ref<InteractionButton> _buttonTakeItem;
    Ref<InteractionPoint> _interactionPoint;
    Ref<CustomLight> _torchLight;
    bool _collected = false;
};

// A gust: the burning torch is knocked out of the hand of the player who walks in.
class TorchOffTrigger : public Behaviour {
    BW_COMPONENT(TorchOffTrigger, Behaviour)
public:
    static void DescribeFields(FieldTable&) {}

protected:
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace bw
