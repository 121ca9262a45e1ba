// SceneManager: the build list, additive asynchronous loads and unloads by name, the active scene.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Scene.h"

namespace bw {
struct ParsedScene;
}

namespace bw {

class GameObject;

// Progress of a load or unload, observed by polling.
class AsyncOperation {
public:
    bool isDone() const { return _done && *_done; }
    bool valid() const { return bool(_done); }
    // A hint only: high-priority loads get more of the per-frame integration budget.
    void SetHighPriority(bool high) { if (_high) *_high = high; }

private:
    friend class SceneManager;
    std::shared_ptr<bool> _done;
    std::shared_ptr<bool> _high;
};

class SceneManager {
public:
    // The known scene names; a scene's build index is its position here.
    static void SetBuildList(std::vector<std::string> names);
    static const std::vector<std::string>& buildList();
    static int BuildIndexOf(std::string_view name);
    static bool IsInBuild(std::string_view name) { return BuildIndexOf(name) >= 0; }

    // Replaces every loaded scene with this one, integrated at once; raises scene-loaded (single mode).
    static bool LoadScene(std::string_view name);
    // Additive, asynchronous: parsed on a worker thread, integrated on the main thread at the start of a frame.
    // A name that cannot be loaded never reports loaded (the error is logged).
    static AsyncOperation LoadSceneAsync(std::string_view name);
    // Additive and synchronous: the scene is integrated inside this call.
    static bool LoadSceneAdditive(std::string_view name);
    // Destroy hooks of every object run before the scene stops reporting loaded. Harmless when not loaded.
    static AsyncOperation UnloadSceneAsync(std::string_view name);

    static Scene GetSceneByName(std::string_view name);
    static bool IsSceneLoaded(std::string_view name) { return GetSceneByName(name).isLoaded(); }
    static Scene GetActiveScene();
    static bool SetActiveScene(Scene scene);
    // Root objects only; the caller detaches first.
    static void MoveGameObjectToScene(GameObject* go, Scene scene);
    // Loaded (and loading) scenes in load order.
    static int sceneCount();
    static Scene GetSceneAt(int index);
    // A scene built in code (tests, tools): empty, loaded at once.
    static Scene CreateScene(std::string_view name);

    using LoadedListener = std::function<void(Scene, LoadSceneMode)>;
    using UnloadedListener = std::function<void(Scene)>;
    static int AddSceneLoadedListener(LoadedListener fn);
    static int AddSceneUnloadedListener(UnloadedListener fn);
    static void RemoveListener(int id);
    // Called on the parse worker of every scene streamed in by LoadSceneAsync, after its file is parsed
    // and before it is built: modules make what the scene needs there (its sound clips, say). Register at
    // start-up; listeners stay for the run.
    using ParsedListener = std::function<void(const ParsedScene&)>;
    static void AddSceneParsedListener(ParsedListener fn);

    // Per-frame work, called by the Engine: integrate finished parses (within a time budget), advance unloads.
    // Deterministic mode (virtual-clock runs) waits for pending parses and builds without a time budget, so a
    // load always takes the same frames however busy the machine is.
    static void Update(double budgetMs, bool deterministic = false);
    // Blocks until every pending parse has finished and integrates everything (tools and tests).
    static void FinishPendingLoads();
    // True inside the loaded notification of a scene streamed in by LoadSceneAsync (woken by the frame's
    // integration step), false for the synchronous loads, which promise everything done inside the call.
    static bool notifyingStreamedLoad();
    // Destroys every scene (engine teardown).
    static void Reset();
};

}  // namespace bw
