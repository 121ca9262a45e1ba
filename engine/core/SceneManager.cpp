// The scene list: loads parsed on a worker thread and built on the main thread in time slices,
// unloads that run every destroy hook before the scene stops reporting loaded.
#include "engine/core/SceneManager.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <mutex>

#include "engine/base/Threads.h"
#include "engine/base/Log.h"
#include "engine/base/Memory.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneInternal.h"
#include "engine/core/SceneLoader.h"

namespace bw {

namespace {
bool g_streamedNotify = false;  // see notifyingStreamedLoad()

std::mutex g_parsedMutex;
std::vector<SceneManager::ParsedListener>& ParsedListeners() {
    static std::vector<SceneManager::ParsedListener> l;
    return l;
}
void RunParsedListeners(const ParsedScene& parsed) {
    std::vector<SceneManager::ParsedListener> copy;
    {
        std::lock_guard lock(g_parsedMutex);
        copy = ParsedListeners();
    }
    for (auto& fn : copy) fn(parsed);
}
}  // namespace

void SceneManager::AddSceneParsedListener(ParsedListener fn) {
    std::lock_guard lock(g_parsedMutex);
    ParsedListeners().push_back(std::move(fn));
}

namespace {

enum class SceneState { Parsing, Building, Loaded, Unloading };

struct SceneData {
    int handle = 0;
    std::string name;
    int buildIndex = -1;
    SceneState state = SceneState::Parsing;
    bool live = false;  // hooks run for its objects
    std::vector<GameObject*> roots;
    std::shared_ptr<bool> loadDone = std::make_shared<bool>(false);
    std::shared_ptr<bool> unloadDone;
    std::shared_ptr<bool> highPriority = std::make_shared<bool>(false);
    std::future<std::shared_ptr<ParsedScene>> parse;
    std::unique_ptr<SceneBuilder> builder;
    bool unloadRequested = false;
    bool built = false;  // every object exists; the hooks run at the next integration point
    // Streamed scenes wake root by root within the frame budget (see WakeSlice).
    bool waking = false;
    std::vector<Ref<GameObject>> wakeList;
    size_t wakeNext = 0;
};

struct Listener {
    int id;
    SceneManager::LoadedListener loaded;
    SceneManager::UnloadedListener unloaded;
};

struct State {
    std::vector<std::unique_ptr<SceneData>> scenes;  // load order
    std::vector<std::string> buildList;
    int activeHandle = 0;
    int nextHandle = 1;
    int nextListener = 1;
    std::vector<Listener> listeners;
    std::vector<std::shared_ptr<bool>> finishedUnloads;  // unloads of scenes that were not loaded
    std::vector<std::future<void>> disposals;            // builders being freed on a worker
};

State& S() {
    static State s;
    return s;
}

SceneData* FindByHandle(int handle) {
    if (handle == 0) return nullptr;
    for (auto& sc : S().scenes)
        if (sc->handle == handle) return sc.get();
    return nullptr;
}

SceneData* FindByName(std::string_view name, bool includeUnloading = false) {
    for (auto& sc : S().scenes)
        if (sc->name == name && (includeUnloading || sc->state != SceneState::Unloading)) return sc.get();
    return nullptr;
}

SceneData* NewScene(std::string_view name) {
    auto sc = std::make_unique<SceneData>();
    sc->handle = S().nextHandle++;
    sc->name = std::string(name);
    sc->buildIndex = SceneManager::BuildIndexOf(name);
    SceneData* raw = sc.get();
    S().scenes.push_back(std::move(sc));
    return raw;
}

void NotifyLoaded(SceneData* sc, LoadSceneMode mode) {
    auto listeners = S().listeners;
    for (auto& l : listeners)
        if (l.loaded) l.loaded(Scene(sc->handle), mode);
}

// Reports a woken scene loaded.
void FinishGoLive(SceneData* sc, LoadSceneMode mode) {
    sc->waking = false;
    sc->wakeList.clear();
    sc->wakeList.shrink_to_fit();
    sc->state = SceneState::Loaded;
    *sc->loadDone = true;
    if (S().activeHandle == 0) S().activeHandle = sc->handle;
    NotifyLoaded(sc, mode);
}

// Runs every creation and enable hook of the scene, then reports it loaded.
void GoLive(SceneData* sc, LoadSceneMode mode) {
    sc->builder.reset();
    sc->live = true;
    std::vector<Ref<GameObject>> roots(sc->roots.begin(), sc->roots.end());
    for (auto& r : roots)
        if (GameObject* go = r.get()) detail::RefreshActive(go);
    FinishGoLive(sc, mode);
}

// Wakes a streamed scene a root at a time (at least one per call) until the budget is spent; colliders,
// sources and the rest register in their OnEnable, so their cost is spread too. The scene is live from the
// first slice, but its Start hooks wait until the last root is awake (Engine::RunPendingStarts), so every
// Awake of the scene still runs before any of its Starts. True when the scene is loaded.
bool WakeSlice(SceneData* sc, double budgetMs) {
    auto start = std::chrono::steady_clock::now();
    if (!sc->waking) {
        // Freeing a large scene's parsed text costs milliseconds; a worker does it (it holds only memory).
        if (sc->builder)
            // At the frame's own priority: freeing and trimming hold the allocator's one lock (Memory.h), and a
            // holder preempted for lower priority would stall the frame waiting for it.
            S().disposals.push_back(std::async(std::launch::async, [b = std::move(sc->builder)]() mutable {
                b.reset();
                ReleaseFreeMemory();
            }));
        sc->live = true;
        sc->waking = true;
        sc->wakeList.assign(sc->roots.begin(), sc->roots.end());
        sc->wakeNext = 0;
    }
    while (sc->wakeNext < sc->wakeList.size()) {
        if (GameObject* go = sc->wakeList[sc->wakeNext].get()) detail::RefreshActive(go);
        ++sc->wakeNext;
        if (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >= budgetMs)
            break;
    }
    if (sc->wakeNext < sc->wakeList.size()) return false;
    g_streamedNotify = true;
    FinishGoLive(sc, LoadSceneMode::Additive);
    g_streamedNotify = false;
    return true;
}

void DestroyScene(SceneData* sc) {
    // Destroy hooks run first; the scene disappears from the list only afterwards.
    while (!sc->roots.empty()) {
        GameObject* go = sc->roots.back();
        Object::DestroyImmediate(go);
        if (!sc->roots.empty() && sc->roots.back() == go) sc->roots.pop_back();  // already being torn down
    }
    int handle = sc->handle;
    auto unloadDone = sc->unloadDone;
    auto& v = S().scenes;
    v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p.get() == sc; }), v.end());
    if (S().activeHandle == handle) {
        S().activeHandle = 0;
        for (auto& other : v)
            if (other->state == SceneState::Loaded) {
                S().activeHandle = other->handle;
                break;
            }
    }
    if (unloadDone) *unloadDone = true;
    auto listeners = S().listeners;
    for (auto& l : listeners)
        if (l.unloaded) l.unloaded(Scene(handle));
}

std::shared_ptr<ParsedScene> ParseNow(const std::string& name) { return ParseSceneFile(name); }

bool BuildNow(SceneData* sc, std::shared_ptr<ParsedScene> parsed) {
    if (!parsed->error.empty()) {
        Debug::LogError("Scene '{0}' cannot be loaded: {1}", sc->name, parsed->error);
        return false;
    }
    sc->state = SceneState::Building;
    SceneBuilder builder(parsed, sc->handle);
    builder.Build(1e12);
    return true;
}

}  // namespace

// ---- internal bookkeeping used by the object model ----

bool detail::SceneIsLive(int handle) {
    SceneData* sc = FindByHandle(handle);
    return sc && sc->live;
}

bool detail::SceneIsWaking(int handle) {
    SceneData* sc = FindByHandle(handle);
    return sc && sc->waking;
}

void detail::SceneAddRoot(int handle, GameObject* go) {
    if (SceneData* sc = FindByHandle(handle)) sc->roots.push_back(go);
}

void detail::SceneRemoveRoot(int handle, GameObject* go) {
    if (SceneData* sc = FindByHandle(handle)) sc->roots.erase(std::remove(sc->roots.begin(), sc->roots.end(), go), sc->roots.end());
}

int detail::SceneRootIndex(int handle, const GameObject* go) {
    SceneData* sc = FindByHandle(handle);
    if (!sc) return 0;
    auto it = std::find(sc->roots.begin(), sc->roots.end(), go);
    return it == sc->roots.end() ? 0 : int(it - sc->roots.begin());
}

void detail::SceneSetRootIndex(int handle, GameObject* go, int index) {
    SceneData* sc = FindByHandle(handle);
    if (!sc) return;
    auto& r = sc->roots;
    r.erase(std::remove(r.begin(), r.end(), go), r.end());
    index = std::clamp(index, 0, int(r.size()));
    r.insert(r.begin() + index, go);
}

int detail::ActiveSceneHandle() {
    if (SceneData* sc = FindByHandle(S().activeHandle); sc && sc->live) return sc->handle;
    for (auto& sc : S().scenes)
        if (sc->live && sc->state == SceneState::Loaded) {
            S().activeHandle = sc->handle;
            return sc->handle;
        }
    Scene s = SceneManager::CreateScene("Untitled");
    S().activeHandle = s.handle();
    return s.handle();
}

void detail::ForEachLoadedObject(const std::function<bool(GameObject&)>& fn) {
    std::function<bool(GameObject&)> walk = [&](GameObject& go) {
        if (fn(go)) return true;
        for (Transform* c : go.transform().children())
            if (walk(c->gameObject())) return true;
        return false;
    };
    for (auto& sc : S().scenes) {
        if (!sc->live) continue;
        for (GameObject* root : sc->roots)
            if (walk(*root)) return;
    }
}

// ---- Scene ----

bool Scene::IsValid() const { return FindByHandle(_handle) != nullptr; }
const std::string& Scene::name() const {
    static const std::string empty;
    SceneData* sc = FindByHandle(_handle);
    return sc ? sc->name : empty;
}
int Scene::buildIndex() const {
    SceneData* sc = FindByHandle(_handle);
    return sc ? sc->buildIndex : -1;
}
bool Scene::isLoaded() const {
    SceneData* sc = FindByHandle(_handle);
    return sc && (sc->state == SceneState::Loaded || sc->state == SceneState::Unloading);
}
int Scene::rootCount() const {
    SceneData* sc = FindByHandle(_handle);
    return sc ? int(sc->roots.size()) : 0;
}
void Scene::GetRootGameObjects(std::vector<GameObject*>& out) const {
    if (SceneData* sc = FindByHandle(_handle)) out.insert(out.end(), sc->roots.begin(), sc->roots.end());
}

// ---- SceneManager ----

void SceneManager::SetBuildList(std::vector<std::string> names) {
    S().buildList = std::move(names);
    for (auto& sc : S().scenes) sc->buildIndex = BuildIndexOf(sc->name);
}
const std::vector<std::string>& SceneManager::buildList() { return S().buildList; }
int SceneManager::BuildIndexOf(std::string_view name) {
    auto& b = S().buildList;
    auto it = std::find(b.begin(), b.end(), name);
    return it == b.end() ? -1 : int(it - b.begin());
}

bool SceneManager::LoadScene(std::string_view name) {
    if (BuildIndexOf(name) < 0) {
        Debug::LogError("Scene '{0}' couldn't be loaded because it is not in the build list", std::string(name));
        return false;
    }
    auto parsed = ParseNow(std::string(name));
    if (!parsed->error.empty()) {
        Debug::LogError("Scene '{0}' cannot be loaded: {1}", std::string(name), parsed->error);
        return false;
    }
    while (!S().scenes.empty()) DestroyScene(S().scenes.back().get());
    SceneData* sc = NewScene(name);
    S().activeHandle = sc->handle;
    BuildNow(sc, parsed);
    GoLive(sc, LoadSceneMode::Single);
    return true;
}

AsyncOperation SceneManager::LoadSceneAsync(std::string_view name) {
    AsyncOperation op;
    if (SceneData* existing = FindByName(name)) {
        op._done = existing->loadDone;
        op._high = existing->highPriority;
        return op;
    }
    if (BuildIndexOf(name) < 0) {
        Debug::LogError("Scene '{0}' couldn't be loaded because it is not in the build list", std::string(name));
        op._done = std::make_shared<bool>(false);  // never finishes
        op._high = std::make_shared<bool>(false);
        return op;
    }
    SceneData* sc = NewScene(name);
    std::string n(name);
    sc->parse = std::async(std::launch::async, [n] {
        SetBackgroundPriority();
        auto parsed = ParseSceneFile(n);
        if (parsed->error.empty()) RunParsedListeners(*parsed);
        return parsed;
    });
    op._done = sc->loadDone;
    op._high = sc->highPriority;
    return op;
}

bool SceneManager::LoadSceneAdditive(std::string_view name) {
    if (SceneData* existing = FindByName(name); existing && existing->state == SceneState::Loaded) return true;
    if (BuildIndexOf(name) < 0) {
        Debug::LogError("Scene '{0}' couldn't be loaded because it is not in the build list", std::string(name));
        return false;
    }
    SceneData* sc = FindByName(name);
    std::shared_ptr<ParsedScene> parsed;
    if (sc && sc->parse.valid()) parsed = sc->parse.get();
    else if (!sc) sc = NewScene(name);
    if (sc->builder) {
        sc->builder->Build(1e12);
    } else {
        if (!parsed) parsed = ParseNow(std::string(name));
        if (!BuildNow(sc, parsed)) {
            DestroyScene(sc);
            return false;
        }
    }
    GoLive(sc, LoadSceneMode::Additive);
    if (sc->unloadRequested) UnloadSceneAsync(name);
    return true;
}

AsyncOperation SceneManager::UnloadSceneAsync(std::string_view name) {
    AsyncOperation op;
    op._high = std::make_shared<bool>(false);
    SceneData* sc = FindByName(name, true);
    if (!sc) {
        // Unloading a scene that is not loaded completes at the first poll.
        op._done = std::make_shared<bool>(true);
        return op;
    }
    if (!sc->unloadDone) sc->unloadDone = std::make_shared<bool>(false);
    op._done = sc->unloadDone;
    if (sc->state == SceneState::Loaded) sc->state = SceneState::Unloading;
    else if (sc->state != SceneState::Unloading) sc->unloadRequested = true;  // once it has been built
    return op;
}

Scene SceneManager::GetSceneByName(std::string_view name) {
    SceneData* sc = FindByName(name, true);
    return sc ? Scene(sc->handle) : Scene();
}

Scene SceneManager::GetActiveScene() { return Scene(S().activeHandle); }

bool SceneManager::SetActiveScene(Scene scene) {
    SceneData* sc = FindByHandle(scene.handle());
    if (!sc || sc->state != SceneState::Loaded) return false;
    S().activeHandle = sc->handle;
    return true;
}

void SceneManager::MoveGameObjectToScene(GameObject* go, Scene scene) {
    if (!go) return;
    if (go->transform().parent()) {
        Debug::LogErrorWithContext(go->path(), "Only root objects can be moved to another scene");
        return;
    }
    SceneData* to = FindByHandle(scene.handle());
    if (!to) {
        Debug::LogErrorWithContext(go->path(), "MoveGameObjectToScene: the target scene is not valid");
        return;
    }
    detail::SceneRemoveRoot(go->_sceneHandle, go);
    go->_sceneHandle = to->handle;
    to->roots.push_back(go);
    detail::RefreshActive(go);
}

int SceneManager::sceneCount() { return int(S().scenes.size()); }

Scene SceneManager::GetSceneAt(int index) {
    auto& v = S().scenes;
    return (index >= 0 && index < int(v.size())) ? Scene(v[size_t(index)]->handle) : Scene();
}

Scene SceneManager::CreateScene(std::string_view name) {
    SceneData* sc = NewScene(name);
    sc->state = SceneState::Loaded;
    sc->live = true;
    *sc->loadDone = true;
    if (S().activeHandle == 0) S().activeHandle = sc->handle;
    return Scene(sc->handle);
}

int SceneManager::AddSceneLoadedListener(LoadedListener fn) {
    int id = S().nextListener++;
    S().listeners.push_back({id, std::move(fn), nullptr});
    return id;
}

int SceneManager::AddSceneUnloadedListener(UnloadedListener fn) {
    int id = S().nextListener++;
    S().listeners.push_back({id, nullptr, std::move(fn)});
    return id;
}

void SceneManager::RemoveListener(int id) {
    auto& l = S().listeners;
    l.erase(std::remove_if(l.begin(), l.end(), [id](const Listener& x) { return x.id == id; }), l.end());
}

void SceneManager::Update(double budgetMs, bool deterministic) {
    auto& disposals = S().disposals;
    disposals.erase(std::remove_if(disposals.begin(), disposals.end(),
                                   [](auto& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }),
                    disposals.end());
    bool work = false;
    for (auto& sc : S().scenes) work = work || sc->state != SceneState::Loaded;
    if (!work) return;  // the common frame: nothing loading or unloading
    // Unloads first: a scene asked to unload last frame disappears now.
    std::vector<int> toUnload;
    for (auto& sc : S().scenes)
        if (sc->state == SceneState::Unloading) toUnload.push_back(sc->handle);
    for (int h : toUnload)
        if (SceneData* sc = FindByHandle(h)) DestroyScene(sc);
    // What the scenes held goes back to the system, off this thread (see Memory.h).
    if (!toUnload.empty())
        S().disposals.push_back(std::async(std::launch::async, [] {  // at the frame's priority: see above
            ReleaseFreeMemory();
        }));

    auto start = std::chrono::steady_clock::now();
    std::vector<int> handles;
    for (auto& sc : S().scenes)
        if (sc->state == SceneState::Parsing || sc->state == SceneState::Building) handles.push_back(sc->handle);
    for (int h : handles) {
        SceneData* sc = FindByHandle(h);
        if (!sc) continue;
        double spent = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        double budget = deterministic ? 1e12 : (*sc->highPriority ? 2.0 : 1.0) * budgetMs - spent;
        if (budget <= 0) break;
        if (sc->built) {
            // Waking starts in a frame of its own, so building and waking never share a frame's budget.
            if (WakeSlice(sc, budget) && sc->unloadRequested) sc->state = SceneState::Unloading;
            continue;
        }
        if (sc->state == SceneState::Parsing) {
            if (deterministic && sc->parse.valid()) sc->parse.wait();
            if (!sc->parse.valid() ||
                sc->parse.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                continue;
            auto parsed = sc->parse.get();
            if (!parsed->error.empty()) {
                // A scene that cannot be loaded never reports loaded; its handle goes away.
                Debug::LogError("Scene '{0}' cannot be loaded: {1}", sc->name, parsed->error);
                DestroyScene(sc);
                continue;
            }
            sc->state = SceneState::Building;
            sc->builder = std::make_unique<SceneBuilder>(parsed, sc->handle);
        }
        if (sc->builder->Build(budget)) sc->built = true;
    }
}

bool SceneManager::notifyingStreamedLoad() { return g_streamedNotify; }

void SceneManager::FinishPendingLoads() {
    for (int guard = 0; guard < 100000; ++guard) {
        bool pending = false;
        for (auto& sc : S().scenes)
            if (sc->state == SceneState::Parsing || sc->state == SceneState::Building) {
                pending = true;
                if (sc->parse.valid()) sc->parse.wait();
            }
        if (!pending) return;
        Update(1e12);
    }
}

void SceneManager::Reset() {
    for (auto& f : S().disposals) f.wait();
    S().disposals.clear();
    for (auto& sc : S().scenes)
        if (sc->parse.valid()) sc->parse.wait();
    while (!S().scenes.empty()) DestroyScene(S().scenes.back().get());
    PrefabCache::Clear();
    S().activeHandle = 0;
    // Listeners belong to the world being torn down (modules add theirs again for the next one).
    S().listeners.clear();
    S().finishedUnloads.clear();
}

}  // namespace bw
