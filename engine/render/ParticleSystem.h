// ParticleSystem component: a CPU particle simulation drawn as camera-facing quads.
#pragma once

#include <vector>

#include "engine/core/Ref.h"
#include "engine/render/Particles.h"
#include "engine/render/Renderers.h"

namespace bw {

class ParticleSystem : public Renderer {
    BW_COMPONENT(ParticleSystem, Renderer)
public:
    ParticleSettings main;  // the authored settings (also reachable as settings())

    void Play();
    void Stop(bool clear = false);
    void Clear() { _sim.Clear(); }
    void Pause() { _sim.Pause(); }
    void Emit(int count);
    bool isPlaying() const { return _sim.isPlaying(); }
    bool isEmitting() const { return _sim.isEmitting(); }
    bool isAlive() const { return _sim.isAlive(); }
    int particleCount() const { return _sim.particleCount(); }
    float time() const { return _sim.time(); }

    float rateOverTime() const { return main.rateOverTime; }
    void SetRateOverTime(float r) { main.rateOverTime = r < 0 ? 0 : r; }
    bool emissionEnabled() const { return main.emissionEnabled; }
    void SetEmissionEnabled(bool e) { main.emissionEnabled = e; }
    float startSize() const { return main.startSize.max; }
    void SetStartSize(float s) { main.startSize = s; }
    void SetShape(ParticleShape s) { main.shape = s; }
    const ParticleSim& simulation() const { return _sim; }

    // The world test for particle collisions; the physics module installs it (none: no collisions).
    // `hit.other` must be the GameObject* that was hit.
    static void SetCollisionRaycast(ParticleRaycast fn);

    void Simulate(float dt) override;
    void Collect(const DrawContext& ctx) override;
    Bounds bounds() const override;
    static void DescribeFields(FieldTable& t);

protected:
    void OnEnable() override;
    void OnDisable() override;
    std::shared_ptr<Material> DefaultMaterial() const override;

private:
    static void OnHit(const ParticleHit& hit, void* self);
    ParticleSim _sim;
    Mesh _mesh;
    std::vector<Ref<GameObject>> _hitObjects;  // this step's hits, delivered after the step
};

}  // namespace bw
