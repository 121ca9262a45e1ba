// ParticleSystem component and the particle settings' scene fields.
#include "engine/render/ParticleSystem.h"

#include "engine/core/GameObject.h"
#include "engine/render/EnumCodecs.h"
#include "engine/render/RenderSystem.h"

namespace bw {

// Ties a particle simulation to a scene object: it registers the settings as named fields, drives
// the simulation, passes on collisions and supplies the mesh to draw. The editable settings live
// in main and are copied into the simulation by Play, Emit and Simulate, so a change takes effect
// when one of these runs. Simulate steps the particles while OnHit gathers the objects they hit,
// and tells the components afterwards. Collect turns the current particles into a mesh facing the
// given camera.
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
    t.Public("collision", &ParticleSettings::collision);
    t.Public("collisionMask", &ParticleSettings::collisionMask);
    t.Public("killOnCollision", &ParticleSettings::killOnCollision);
    t.Public("bounce", &ParticleSettings::bounce);
}

namespace {
// One function shared by all particle systems; null until SetCollisionRaycast is called.
ParticleRaycast g_raycast = nullptr;
}

void ParticleSystem::SetCollisionRaycast(ParticleRaycast fn) { g_raycast = fn; }

// Called back during Step with the system passed as self. It only records the object, so no
// component code runs while the particles are being stepped. hit.other must point to a GameObject
// or be null.
void ParticleSystem::OnHit(const ParticleHit& hit, void* self) {
    auto* ps = static_cast<ParticleSystem*>(self);
    auto* go = static_cast<GameObject*>(hit.other);
    if (!go) return;
    for (const Ref<GameObject>& r : ps->_hitObjects)
        if (r.get() == go) return;  // one message per object and step
    ps->_hitObjects.push_back(go);
}

void ParticleSystem::DescribeFields(FieldTable& t) { t.Public("main", &ParticleSystem::main); }

void ParticleSystem::OnEnable() {
    Renderer::OnEnable();
    // The seed depends on the instance, so systems with equal settings differ. The product wraps
    // at 32 bits: ID 1 gives 2654435762 and ID 2 gives 1013904227.
    _sim.SetSeed(static_cast<uint32_t>(GetInstanceID()) * 2654435761u + 1);
    // Activation plays from the beginning (a blood copy plays as it is switched on).
    if (main.playOnAwake) {
        _sim.Stop(true);
        Play();
    }
}

void ParticleSystem::OnDisable() {
    Renderer::OnDisable();
    // Clears the particles as well, so none are left over when the object is enabled again without
    // playOnAwake.
    _sim.Stop(true);
}

void ParticleSystem::Play() {
    _sim.settings = main;
    _sim.Play();
}

void ParticleSystem::Stop(bool clear) { _sim.Stop(clear); }

void ParticleSystem::Emit(int count) {
    // A burst may come before any Play or Simulate, so the settings are copied here too.
    _sim.settings = main;
    _sim.Emit(count, transform().localToWorldMatrix());
}

void ParticleSystem::Simulate(float dt) {
    if (!_sim.isAlive()) return;
    _sim.settings = main;  // run-time edits (rate, size, shape) apply from the next step
    ParticleSim::Collisions col;
    col.raycast = g_raycast;
    col.onHit = &ParticleSystem::OnHit;
    col.user = this;
    // Hits are gathered per step; without this an object hit once would be reported again after
    // every later step.
    _hitObjects.clear();
    // col lives on the stack, so the simulation may use it only during this call. A null pointer
    // turns collisions off.
    _sim.Step(dt, transform().localToWorldMatrix(), main.collision ? &col : nullptr);
    if (_hitObjects.empty()) return;
    // Components on this object hear about each object hit; a handler may destroy things, so
    // every reference is checked before use.
    Ref<GameObject> self = &gameObject();
    for (const Ref<GameObject>& other : _hitObjects) {
        GameObject* o = other.get();
        if (!o || !self) break;
        const auto& comps = gameObject().components();
        for (size_t i = 0; i < comps.size() && self && other; ++i) comps[i]->OnParticleCollision(*o);
    }
}

std::shared_ptr<Material> ParticleSystem::DefaultMaterial() const {
    // Built on the first call and then shared by every system that uses it, so a change to it
    // shows on all of them.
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
    // BuildMesh has already applied the object's matrix where needed, so the mesh is drawn with
    // identity; passing the matrix here would apply it twice.
    ctx.Add(&_mesh, drawMaterial(), Matrix4x4::identity());
}

Bounds ParticleSystem::bounds() const {
    if (_sim.particleCount() == 0) return Renderer::bounds();
    // Starts from the first particle, which the check above guarantees, so the origin is not drawn
    // into the box: particles at x = 5 and x = 8 give 5 to 8.
    Vector3 mn = _sim.particles()[0].position, mx = mn;
    for (const auto& p : _sim.particles()) {
        mn = Vector3(std::min(mn.x, p.position.x), std::min(mn.y, p.position.y), std::min(mn.z, p.position.z));
        mx = Vector3(std::max(mx.x, p.position.x), std::max(mx.y, p.position.y), std::max(mx.z, p.position.z));
    }
    return Bounds::FromMinMax(mn, mx);
}

}  // namespace bw
