// NavSystem: zone bakes driven by scene loads and unloads, obstacle upkeep and the agents' step.
#include "engine/nav/NavSystem.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/core/GameObject.h"
#include "engine/nav/NavLog.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavMeshSource.h"

namespace bw {

namespace {
// Lives for the whole run: components may call in while the engine tears scenes down.
NavSystem* g_system = nullptr;
}  // namespace

NavSystem::NavSystem() : _world(std::make_unique<NavWorld>(_settings)) {}

NavSystem& NavSystem::Get() {
    if (!g_system) g_system = new NavSystem();
    Engine* e = Engine::Instance();
    if (e && g_system->_engine != e && !e->quitting()) g_system->Attach(e);
    return *g_system;
}

NavSystem* NavSystem::Instance() { return g_system; }

void NavSystem::Configure(const NavWorldSettings& settings) {
    NavSystem& s = Get();
    s._settings = settings;
    s._world = std::make_unique<NavWorld>(settings);
    s._worldGeneration++;
    for (auto& [h, sc] : s._scenes) sc.dirty = true;
    s._anyDirty = !s._scenes.empty();
}

std::string NavSystem::DefaultCacheDir() {
    namespace fs = std::filesystem;
    fs::path base;
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x && fs::path(x).is_absolute()) base = x;
    else if (const char* h = std::getenv("HOME"); h && *h && fs::path(h).is_absolute()) base = fs::path(h) / ".cache";
    else return {};
    fs::path dir = base / "brasswick" / "nav";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        nav::LogWarning("navigation cache folder " + dir.string() + " cannot be created: " + ec.message());
        return {};
    }
    return dir.string();
}

void NavSystem::Attach(Engine* engine) {
    // A new engine means a new world: nothing of the previous run's scenes survives.
    if (_engine || !_scenes.empty() || _world->zoneCount() > 0) {
        _world = std::make_unique<NavWorld>(_settings);
        _worldGeneration++;
    }
    _scenes.clear();
    _agents.clear();
    _obstacles.clear();
    _anyDirty = false;
    _engine = engine;
    engine->AddSystem(this);
    _loadedListener = SceneManager::AddSceneLoadedListener([this](Scene s, LoadSceneMode) { OnSceneLoaded(s); });
    _unloadedListener = SceneManager::AddSceneUnloadedListener([this](Scene s) { OnSceneUnloaded(s.handle()); });
}

void NavSystem::Shutdown() {
    if (_loadedListener) SceneManager::RemoveListener(_loadedListener);
    if (_unloadedListener) SceneManager::RemoveListener(_unloadedListener);
    _loadedListener = _unloadedListener = 0;
    // The engine keeps calling nothing after this; scene teardown may still disable components,
    // which only take themselves off the lists.
    _engine = nullptr;
}

void NavSystem::AddAgent(NavMeshAgent* a) {
    if (std::find(_agents.begin(), _agents.end(), a) == _agents.end()) _agents.push_back(a);
}
void NavSystem::RemoveAgent(NavMeshAgent* a) { _agents.erase(std::remove(_agents.begin(), _agents.end(), a), _agents.end()); }
void NavSystem::AddObstacle(NavMeshObstacle* o) {
    if (std::find(_obstacles.begin(), _obstacles.end(), o) == _obstacles.end()) _obstacles.push_back(o);
}
void NavSystem::RemoveObstacle(NavMeshObstacle* o) {
    _obstacles.erase(std::remove(_obstacles.begin(), _obstacles.end(), o), _obstacles.end());
}

void NavSystem::CaptureSource(NavMeshSource& s) {
    Scene scene = s.gameObject().scene();
    if (!scene.IsValid()) return;
    // A scene still loading is baked by its loaded notification; later arrivals rebake in the next step.
    if (!scene.isLoaded()) return;
    SceneGeometry& sg = _scenes[scene.handle()];
    if (sg.zone.empty()) sg.zone = scene.name() + "#" + std::to_string(scene.handle());
    sg.dirty = true;
    _anyDirty = true;
}

void NavSystem::OnSceneLoaded(Scene scene) { Bake(scene, SceneManager::notifyingStreamedLoad()); }

void NavSystem::OnSceneUnloaded(int handle) {
    auto it = _scenes.find(handle);
    if (it == _scenes.end()) return;
    _world->RemoveZone(it->second.zone);
    _scenes.erase(it);
}

void NavSystem::BakeScene(Scene scene) { Bake(scene, false); }
void NavSystem::BakeSceneAsync(Scene scene) { Bake(scene, true); }

void NavSystem::Bake(Scene scene, bool async) {
    if (!scene.IsValid()) return;
    SceneGeometry& sg = _scenes[scene.handle()];
    if (sg.zone.empty()) sg.zone = scene.name() + "#" + std::to_string(scene.handle());
    sg.dirty = false;
    // Geometry of sources destroyed since the last look stays: bake-only objects remove themselves at start.
    std::vector<GameObject*> roots;
    scene.GetRootGameObjects(roots);
    std::vector<NavMeshSource*> found;
    for (GameObject* root : roots) {
        found.clear();
        root->GetComponentsInChildren<NavMeshSource>(found, true);
        for (NavMeshSource* src : found) {
            uint32_t id = uint32_t(src->GetInstanceID());
            bool include = src->enabled() && (src->gameObject().activeInHierarchy() || src->navigationOnly);
            NavGeometry g;
            if (include && src->AppendWorldGeometry(g)) sg.sources[id] = std::move(g);
            else sg.sources.erase(id);
        }
    }
    NavGeometry all;
    for (auto& [id, g] : sg.sources) all.Append(g);
    if (all.triangleCount() == 0) {
        _world->RemoveZone(sg.zone);
        return;
    }
    if (async) _world->AddZoneAsync(sg.zone, all);
    else _world->AddZone(sg.zone, all);
}

void NavSystem::Navigate(float dt) {
    if (_anyDirty) {
        _anyDirty = false;
        std::vector<int> handles;
        for (auto& [h, sg] : _scenes)
            if (sg.dirty) handles.push_back(h);
        std::sort(handles.begin(), handles.end());
        for (int h : handles) {
            Scene s(h);
            if (s.IsValid() && s.isLoaded()) BakeScene(s);
            else _scenes.erase(h);
        }
    }
    if (_world->bakesPending()) {
        // Headless runs with deterministic loads wait for the worker, so the mesh is there in the same
        // frame every run; otherwise finished columns go in a slice at a time.
        const EngineConfig* cfg = _engine ? &_engine->config() : nullptr;
        const bool wait = cfg && cfg->virtualClock && cfg->deterministicLoads;
        _world->ApplyBakes(kTileBudgetMs, wait);
    }
    for (NavMeshObstacle* o : _obstacles) o->Sync(*_world, _worldGeneration);
    _world->Update();
    // Agents do not add or remove agents while stepping; index in case one is disabled by a hook anyway.
    for (size_t i = 0; i < _agents.size(); ++i) _agents[i]->Step(dt);
    NavMeshAgent::Separate(_agents, _separationScratch);
}

// ---------------------------------------------------------------------------------------------

NavWorld& NavMesh::world() { return NavSystem::Get().world(); }

bool NavMesh::CalculatePath(const Vector3& source, const Vector3& target, int areaMask, NavMeshPath& path) {
    return world().CalculatePath(source, target, areaMask, path);
}

bool NavMesh::IsReachable(const Vector3& from, const Vector3& to, int areaMask) {
    return world().IsReachable(from, to, areaMask);
}

bool NavMesh::SamplePosition(const Vector3& sourcePosition, NavMeshHit& hit, float maxDistance, int areaMask) {
    return world().SamplePosition(sourcePosition, hit, maxDistance, areaMask);
}

bool NavMesh::Raycast(const Vector3& source, const Vector3& target, NavMeshHit& hit, int areaMask) {
    return world().Raycast(source, target, hit, areaMask);
}

void NavMesh::BuildDebugLines(NavDebugLines& out) { world().BuildDebugLines(out); }

}  // namespace bw
