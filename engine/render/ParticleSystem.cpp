// ParticleSystem component and the particle settings' scene fields.
#include "engine/render/ParticleSystem.h"

#include "engine/core/GameObject.h"
#include "engine/render/EnumCodecs.h"
#include "engine/render/RenderSystem.h"

namespace bw {

void ParticleSettings::DescribeFields(FieldTable& t) {
    t.Public("duration", &ParticleSettings::duration);
    t.Public("looping", &ParticleSettings::looping);
    t.Public("playOnAwake", &ParticleSettings::playOnAwake);
    t.Public("startLifetime", &ParticleSettings::startLifetime);
    t.Public("startSpeed", &ParticleSettings::startSpeed);
    t.Public("startSize", &ParticleSettings::startSize);
    t.Public("startColor", &ParticleSettings::startColor);
    t.Public("gravityModifier", &ParticleSettings::gravityModifier);
    t.Public("maxParticles", &ParticleSettings::maxParticles);
    t.Public("rateOverTime", &ParticleSettings::rateOverTime);
    t.Public("emissionEnabled", &ParticleSettings::emissionEnabled);
    t.Public("shape", &ParticleSettings::shape);
    t.Public("shapeAngle", &ParticleSettings::shapeAngle);
    t.Public("shapeRadius", &ParticleSettings::shapeRadius);
    t.Public("shellOnly", &ParticleSettings::shellOnly);
    t.Public("velocityOverLifetime", &ParticleSettings::velocityOverLifetime);
    t.Public("velocityMin", &ParticleSettings::velocityMin);
    t.Public("velocityMax", &ParticleSettings::velocityMax);
    t.Public("endAlpha", &ParticleSettings::endAlpha);
    t.Public("endSize", &ParticleSettings::endSize);
    t.Public("simulationSpace", &ParticleSettings::space);
}

void ParticleSystem::DescribeFields(FieldTable& t) { t.Public("main", &ParticleSystem::main); }

void ParticleSystem::OnEnable() {
    Renderer::OnEnable();
    _sim.SetSeed(static_cast<uint32_t>(GetInstanceID()) * 2654435761u + 1);
    // Activation plays from the beginning (a blood copy plays as it is switched on).
    if (main.playOnAwake) {
        _sim.Stop(true);
        Play();
    }
}

void ParticleSystem::OnDisable() {
    Renderer::OnDisable();
    _sim.Stop(true);
}

void ParticleSystem::Play() {
    _sim.settings = main;
    _sim.Play();
}

void ParticleSystem::Stop(bool clear) { _sim.Stop(clear); }

void ParticleSystem::Emit(int count) {
    _sim.settings = main;
    _sim.Emit(count, transform().localToWorldMatrix());
}

void ParticleSystem::Simulate(float dt) {
    if (!_sim.isAlive()) return;
    _sim.settings = main;  // run-time edits (rate, size, shape) apply from the next step
    _sim.Step(dt, transform().localToWorldMatrix());
}

std::shared_ptr<Material> ParticleSystem::DefaultMaterial() const {
    static std::shared_ptr<Material> m = [] {
        auto mat = std::make_shared<Material>(Shader::Find("Particles/Alpha"));
        mat->name = "Default Particle";
        mat->SetMainTexture(Texture::CreateProcedural("radial", 64, 0, Color::white(), Color::white()));
        return mat;
    }();
    return m;
}

void ParticleSystem::Collect(const DrawContext& ctx) {
    if (_sim.particleCount() == 0) return;
    _mesh.dynamic = true;
    _sim.BuildMesh(ctx.cameraRight, ctx.cameraUp, transform().localToWorldMatrix(), _mesh);
    ctx.Add(&_mesh, drawMaterial(), Matrix4x4::identity());
}

Bounds ParticleSystem::bounds() const {
    if (_sim.particleCount() == 0) return Renderer::bounds();
    Vector3 mn = _sim.particles()[0].position, mx = mn;
    for (const auto& p : _sim.particles()) {
        mn = Vector3(std::min(mn.x, p.position.x), std::min(mn.y, p.position.y), std::min(mn.z, p.position.z));
        mx = Vector3(std::max(mx.x, p.position.x), std::max(mx.y, p.position.y), std::max(mx.z, p.position.z));
    }
    return Bounds::FromMinMax(mn, mx);
}

}  // namespace bw
