// Wiring of the engine modules into an application.
#include "engine/platform/Modules.h"

namespace bw {

void RegisterEngineComponents() {}

void InstallModules(Engine& engine, const ModuleConfig& config, ModuleSet& set) {
    RegisterEngineComponents();
    for (auto& s : set.systems) engine.AddSystem(s.get());
}

void UninstallModules(Engine& engine, ModuleSet& set) {
    for (auto& s : set.systems) engine.RemoveSystem(s.get());
    set.systems.clear();
}

}  // namespace bw
