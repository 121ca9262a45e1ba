// The engine modules an application runs: their systems, component types and asset loaders.
#pragma once
#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/RenderOptions.h"

namespace bw {

class Window;

struct ModuleConfig {
    Window* window = nullptr;
    RenderOptions renderOptions;
    bool noAudio = false;
    bool navCache = false;  // keep baked navigation tiles on disk between runs
};

struct ModuleSet {
    std::vector<std::unique_ptr<EngineSystem>> systems;
};

// Registers every engine component type and adds the module systems to the engine, in frame order.
void InstallModules(Engine& engine, const ModuleConfig& config, ModuleSet& set);
void UninstallModules(Engine& engine, ModuleSet& set);
// Registers the engine's component types only (tools and tests without systems).
void RegisterEngineComponents();

}  // namespace bw
