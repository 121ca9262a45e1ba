// NavSystem: bakes zones as their scenes load, drops them as they unload, and moves the agents each frame.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/nav/NavWorld.h"

namespace bw {

class NavMeshAgent;
class NavMeshObstacle;
class NavMeshSource;

class NavSystem final : public EngineSystem {
public:
    SystemOrder order() const override { return SystemOrder::Navigation; }
    // The system, plugged into the running engine the first time it is asked for.
    static NavSystem& Get();
    // The system if it exists, without plugging it in anywhere (teardown paths).
    static NavSystem* Instance();
    // Replaces the world with one of these settings (start-up; loaded zones are dropped).
    static void Configure(const NavWorldSettings& settings);
    // $XDG_CACHE_HOME/brasswick/nav, or ~/.cache/brasswick/nav; created on demand. Empty when neither is known.
    static std::string DefaultCacheDir();

    NavWorld& world() { return *_world; }
    // Bakes (again) the zone of a loaded scene from every navigation source it holds, inside the call.
    void BakeScene(Scene scene);
    // The same on a worker thread; the tiles are added in later Navigate steps within a time budget.
    // Scenes streamed in by LoadSceneAsync are baked this way, so the frame a zone goes live stays short.
    void BakeSceneAsync(Scene scene);
    // Main-thread milliseconds per frame for adding finished tiles.
    static constexpr double kTileBudgetMs = 1.0;

    void Navigate(float dt) override;
    void Shutdown() override;

    // ---- used by the navigation components ----
    void AddAgent(NavMeshAgent* a);
    void RemoveAgent(NavMeshAgent* a);
    void AddObstacle(NavMeshObstacle* o);
    void RemoveObstacle(NavMeshObstacle* o);
    // Takes the source's triangles into its scene's next bake.
    void CaptureSource(NavMeshSource& s);
    const std::vector<NavMeshAgent*>& agents() const { return _agents; }
    uint64_t worldGeneration() const { return _worldGeneration; }

private:
    NavSystem();
    void Attach(Engine* engine);
    void OnSceneLoaded(Scene scene);
    void Bake(Scene scene, bool async);
    void OnSceneUnloaded(int handle);

    struct SceneGeometry {
        std::string zone;
        std::map<uint32_t, NavGeometry> sources;  // by the source's instance id
        bool dirty = false;
    };

    NavWorldSettings _settings;  // before _world, which is built from it
    std::unique_ptr<NavWorld> _world;
    uint64_t _worldGeneration = 1;
    std::unordered_map<int, SceneGeometry> _scenes;  // by scene handle
    std::vector<NavMeshAgent*> _agents;
    std::vector<Vector3> _separationScratch;
    std::vector<NavMeshObstacle*> _obstacles;
    Engine* _engine = nullptr;
    int _loadedListener = 0, _unloadedListener = 0;
    bool _anyDirty = false;
};

}  // namespace bw
