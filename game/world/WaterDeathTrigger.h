// Deep water: a player who walks in drowns at once, or, where a boat can carry him, once he sinks below the
// water's surface; a splash and its sound mark the spot. Leaving the volume alive (on the boat) ends the watch.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/render/ParticleSystem.h"
#include "game/player/Player.h"
#include "game/world/Water.h"

namespace bw {

class Collider;

class WaterDeathTrigger : public Behaviour {
    BW_COMPONENT(WaterDeathTrigger, Behaviour)
public:
    bool IsChecking() const { return _checkForWaterDeath; }
    ParticleSystem* Splash() const { return _ps.get(); }

    // The trigger's steps, open to tests that drive them without a physics step.
    void ColliderEntered(GameObject& other);
    void ColliderLeft(GameObject& other);

    static void DescribeFields(FieldTable& t) {
        t.Editor("_water", &WaterDeathTrigger::_water);
        t.Editor("_boat", &WaterDeathTrigger::_boat);
        t.Editor("_splashParticleSystemPrefab", &WaterDeathTrigger::_splashParticleSystemPrefab);
        t.Editor("_particleSystemOffset", &WaterDeathTrigger::_particleSystemOffset);
    }

protected:
    void Awake() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    void Kill();

    Ref<Water> _water;
    Ref<Boat> _boat;
    Ref<GameObject> _splashParticleSystemPrefab;
    float _particleSystemOffset = 0;
    bool _checkForWaterDeath = false;
    Ref<Player> _player;
    Ref<ParticleSystem> _ps;
};

}  // namespace bw
