// Wiring of the engine modules into an application: component types, asset loaders and systems.
#include "engine/platform/Modules.h"

#include <algorithm>

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Register.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Register.h"
#include "engine/base/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/nav/Nav.h"
#include "engine/nav/NavSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Register.h"
#include "engine/platform/Window.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSystem.h"
#include "engine/zone/Register.h"

namespace bw {

namespace {
bool g_registered = false;
}

void RegisterEngineComponents() {
    if (g_registered) return;
    g_registered = true;
    RegisterPhysicsComponents();
    RegisterNavComponents();
    RegisterAnimComponents();
    RegisterAudioComponents();
    RegisterRenderComponents();
    RegisterZoneComponents();
}

void InstallModules(Engine& engine, const ModuleConfig& config, ModuleSet& set) {
    RegisterEngineComponents();
    // Physics, navigation and animation hook themselves into the running engine on first use; their
    // place within each phase of the frame is the SystemOrder table (Engine.h), not the order asked in.
    PhysicsSystem::Get();
    if (config.navCache) {
        NavWorldSettings nav;
        nav.cacheDir = NavSystem::DefaultCacheDir();
        NavSystem::Configure(nav);
    }
    NavSystem::Get();
    AnimationSystem::Get();
    // "Hrtf": -1 lets the device decide (on for headphones and headsets), 0 off, 1 on.
    const int hrtf = std::clamp(PlayerPrefs::GetInt("Hrtf", -1), -1, 1);
    AudioSystem::Initialize(config.noAudio ? AudioBackendChoice::Null : AudioBackendChoice::Auto,
                            static_cast<HrtfMode>(hrtf));
    Debug::Log("Audio device: {0}", AudioSystem::Get().deviceName());

    // Particle collisions go through the physics world (render cannot depend on physics).
    ParticleSystem::SetCollisionRaycast([](const Vector3& a, const Vector3& b, int mask, ParticleHit& hit) {
        Vector3 d = b - a;
        float len = d.magnitude();
        RaycastHit h;
        if (len <= 0 || !Physics::Raycast(a, d / len, h, len, mask, QueryTriggerInteraction::Ignore)) return false;
        hit.point = h.point;
        hit.normal = h.normal;
        hit.other = h.collider ? &h.collider->gameObject() : nullptr;
        return true;
    });
    auto render = std::make_unique<RenderSystem>(config.renderOptions);
    if (config.window && config.window->hasGL()) {
        std::string error;
        if (!render->Init(&error)) Debug::LogWarning("Rendering is off: {0}", error);
        if (!config.window->isHeadless()) render->SetWindowSize(config.window->width(), config.window->height());
    }
    engine.AddSystem(render.get());
    set.systems.push_back(std::move(render));
}

void UninstallModules(Engine& engine, ModuleSet& set) {
    for (auto& s : set.systems) engine.RemoveSystem(s.get());
    set.systems.clear();
    AudioSystem::Terminate();
    AnimationSystem::Terminate();
}

}  // namespace bw
