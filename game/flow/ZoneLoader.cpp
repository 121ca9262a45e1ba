// Zone streaming: the loader's task list, the zone volumes around each zone's area and the stand-alone scene check.
#include "game/flow/ZoneLoader.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "game/vr/VRController.h"

namespace bw {

// ---- tasks ----

ZoneLoader::LoadAdditiveTask::LoadAdditiveTask(std::string level, OnFinish onFinish)
    : ZoneLoaderTask(std::move(level), std::move(onFinish)) {
    _scene = SceneManager::GetSceneByName(Level);
    // The engine's work starts as soon as the task is constructed; Process() only polls for its
    // end.
    AsyncOperation op = SceneManager::LoadSceneAsync(Level);
    op.SetHighPriority(true);
}

bool ZoneLoader::LoadAdditiveTask::Process() {
    // A scene has no valid handle until its load has begun.
    if (!_scene.IsValid() || _scene.buildIndex() < 0) _scene = SceneManager::GetSceneByName(Level);
    return _scene.IsValid() && _scene.isLoaded();
}

ZoneLoader::UnloadTask::UnloadTask(std::string level, OnFinish onFinish)
    : ZoneLoaderTask(std::move(level), std::move(onFinish)) {
    // Looked up before the unload is requested, while the name can still lead to the scene.
    _scene = SceneManager::GetSceneByName(Level);
    SceneManager::UnloadSceneAsync(Level);
}

bool ZoneLoader::UnloadTask::Process() {
    if (!_scene.IsValid() || _scene.buildIndex() < 0) _scene = SceneManager::GetSceneByName(Level);
    // A handle that leads to no scene counts as unloaded, as does a valid one whose scene is not
    // loaded.
    return !(_scene.IsValid() && _scene.isLoaded());
}

// ---- loader ----

bool ZoneLoader::Contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

void ZoneLoader::Erase(std::vector<std::string>& list, const std::string& name) {
    list.erase(std::remove(list.begin(), list.end(), name), list.end());
}

void ZoneLoader::Awake() {
    Singleton<ZoneLoader>::Awake();
    _currentLoadedLevels.clear();
    _currentLoadingLevels.clear();
    _loadedLevelsBeforeDeath.clear();
    // Scenes already open when the loader wakes count as loaded zones, so a zone scene started
    // directly is not followed by the intro.
    for (int i = 0; i < SceneManager::sceneCount(); ++i) {
        Scene s = SceneManager::GetSceneAt(i);
        if (!s.isLoaded()) continue;
        const std::string& n = s.name();
        // The two permanent names stay off the list because UnloadAll() unloads whatever is
        // listed, apart from the active scene.
        if (n != "MainScene" && n != "Player" && !Contains(_currentLoadedLevels, n)) _currentLoadedLevels.push_back(n);
    }
    if (_currentLoadedLevels.empty()) {
        Debug::Log("Load intro");
        StartCoroutine(FirstLevel());
    }
}

Routine ZoneLoader::FirstLevel() {
    while (!VRController::Instance()) co_await NextFrame();
    // Movement is blocked before the wait, so the player cannot walk while no zone is there. The
    // wait runs in real time and so does not depend on the time scale.
    VRController::Instance()->BlockMovement();
    co_await WaitForSecondsRealtime(0.5);
    SceneManager::LoadSceneAdditive("Intro");
    // No task is made for this load, so LoadFinished() will not run for it and the name is listed
    // by hand.
    if (!Contains(_currentLoadedLevels, "Intro")) _currentLoadedLevels.push_back("Intro");
}

bool ZoneLoader::IsKnownLevel(const std::string& name) const { return Contains(_allLevels, name); }
bool ZoneLoader::IsSceneLoaded(const std::string& name) const { return Contains(_currentLoadedLevels, name); }
bool ZoneLoader::IsLoading(const std::string& name) const { return Contains(_currentLoadingLevels, name); }
bool ZoneLoader::IsUnloading(const std::string& name) const {
    return const_cast<ZoneLoader*>(this)->FindUnloading(name) != nullptr;
}

ZoneLoader::Unloading* ZoneLoader::FindUnloading(const std::string& level) {
    for (auto& u : _unloading)
        if (u.level == level) return &u;
    return nullptr;
}

ZoneLoader::Unloading* ZoneLoader::FindUnloadAfterLoad(const std::string& level) {
    for (auto& u : _unloadAfterLoad)
        if (u.level == level) return &u;
    return nullptr;
}

void ZoneLoader::AddTask(std::unique_ptr<ZoneLoaderTask> task) { _currentTasks.push_back(std::move(task)); }

bool ZoneLoader::Load(const std::string& level, OnFinish onFinish) {
    if (!IsKnownLevel(level)) return false;
    // Pending unloads are looked at before the loaded list. A level on its way out stays in
    // _currentLoadedLevels until UnloadFinished(), so the test further down would otherwise drop
    // the request as already loaded.
    Unloading* u = FindUnloading(level);
    if (!u) u = FindUnloadAfterLoad(level);
    if (u) {
        // Entered again while it goes away: load it once the unload is through, instead of losing the request.
        u->reloadAfter = true;
        if (onFinish) u->reloadCallbacks.push_back(std::move(onFinish));
        return true;
    }
    if (IsSceneLoaded(level) || IsLoading(level)) return false;
    // Listed before the task exists, so a second request for the same level is refused while the
    // first is in progress.
    _currentLoadingLevels.push_back(level);
    AddTask(std::make_unique<LoadAdditiveTask>(level, [this, level, onFinish = std::move(onFinish)] {
        LoadFinished(level);
        if (onFinish) onFinish();
    }));
    return true;
}

void ZoneLoader::LoadFinished(const std::string& level) {
    Debug::Log("Zone loaded: {0}", level);
    Erase(_currentLoadingLevels, level);
    if (!IsSceneLoaded(level)) _currentLoadedLevels.push_back(level);
    // A level that UnloadAll() claimed during its load is turned into an ordinary unload here. It
    // has to be in the loaded list by now, since that is where UnloadFinished() takes it out.
    for (auto it = _unloadAfterLoad.begin(); it != _unloadAfterLoad.end(); ++it) {
        if (it->level != level) continue;
        // Moved out before the erase, which destroys the entry and makes the iterator unusable;
        // the loop therefore ends with this match.
        Unloading claimed = std::move(*it);
        _unloadAfterLoad.erase(it);
        auto callbacks = std::make_shared<std::vector<OnFinish>>(std::move(claimed.callbacks));
        UnloadLevel(level, [callbacks] {
            for (auto& cb : *callbacks)
                if (cb) cb();
        });
        // UnloadLevel() has just filed an entry in _unloading. A reload asked for during the load
        // is carried over to it, or the request would be lost with the claimed entry.
        if (Unloading* u = FindUnloading(level)) {
            u->reloadAfter = claimed.reloadAfter;
            u->reloadCallbacks = std::move(claimed.reloadCallbacks);
        }
        break;
    }
}

bool ZoneLoader::Unload(const std::string& level, OnFinish onFinish) {
    // A level still loading is refused here, because it is not in the loaded list yet; only
    // UnloadAll() can claim one.
    if (!IsSceneLoaded(level) || !IsKnownLevel(level)) return false;
    UnloadLevel(level, std::move(onFinish));
    return true;
}

// Does not test the list of known levels, so UnloadAll() can also remove a scene that was found
// open in Awake(). Until the task ends, the level is reported both as loaded and as unloading.
void ZoneLoader::UnloadLevel(const std::string& level, OnFinish onFinish) {
    if (Unloading* u = FindUnloading(level)) {
        // One engine unload per level; later requests wait for the same one.
        if (onFinish) u->callbacks.push_back(std::move(onFinish));
        return;
    }
    Erase(_currentLoadingLevels, level);
    Unloading u;
    u.level = level;
    if (onFinish) u.callbacks.push_back(std::move(onFinish));
    _unloading.push_back(std::move(u));
    AddTask(std::make_unique<UnloadTask>(level, [this, level] { UnloadFinished(level); }));
}

void ZoneLoader::UnloadFinished(const std::string& level) {
    // The entry is taken out of _unloading and the name out of the loaded list before any callback
    // runs. A callback therefore sees the level as gone, and one that calls Load(), as
    // LoadAbsolute() does, starts a real load instead of marking a finished unload for reloading.
    Unloading done;
    for (auto it = _unloading.begin(); it != _unloading.end(); ++it)
        if (it->level == level) {
            done = std::move(*it);
            _unloading.erase(it);
            break;
        }
    Erase(_currentLoadedLevels, level);
    Debug::Log("Zone unloaded: {0}", level);
    for (auto& cb : done.callbacks)
        if (cb) cb();
    Resources::UnloadUnusedAssets();
    if (done.reloadAfter) {
        auto callbacks = std::move(done.reloadCallbacks);
        Load(level, [callbacks] {
            for (auto& cb : callbacks)
                if (cb) cb();
        });
    }
}

void ZoneLoader::UnloadAll(OnFinish onFinish) {
    const std::string active = SceneManager::GetActiveScene().name();
    std::vector<std::string> names, loading;
    for (const auto& n : _currentLoadedLevels)
        if (n != active) names.push_back(n);
    // A zone still loading (walked into just before a death or the way back to the menu) goes too, or it
    // would arrive afterwards and stay.
    for (const auto& n : _currentLoadingLevels)
        if (n != active && !Contains(names, n)) loading.push_back(n);
    // With nothing to unload no task would ever report back, so the callback runs at once, inside
    // this call.
    if (names.empty() && loading.empty()) {
        if (onFinish) onFinish();
        return;
    }
    // The callback waits for every unload, not only the one of the last listed zone.
    auto remaining = std::make_shared<size_t>(names.size() + loading.size());
    // Shared, since every pending unload holds its own copy of the closure but all must count down
    // one number. Two loaded zones and one loading start it at 3, and the third report calls the
    // callback.
    auto finish = std::make_shared<OnFinish>(std::move(onFinish));
    auto one = [remaining, finish] {
        if (--*remaining == 0 && *finish) (*finish)();
    };
    for (const auto& n : loading) {
        Unloading* u = FindUnloadAfterLoad(n);
        if (!u) {
            // The pointer is fetched again after the push and used at once, because a later push
            // may move the entries.
            _unloadAfterLoad.push_back(Unloading{n, {}, false, {}});
            u = &_unloadAfterLoad.back();
        }
        u->callbacks.push_back(one);
    }
    for (const auto& n : names) UnloadLevel(n, one);
}

void ZoneLoader::LoadAbsolute(const std::string& level, OnFinish onFinish) {
    // The closure is mutable so that the captured callback can be moved on to Load().
    UnloadAll([this, level, onFinish = std::move(onFinish)]() mutable { Load(level, std::move(onFinish)); });
}

void ZoneLoader::RegisterVolume(ZoneVolume* volume) {
    // A volume registered twice is kept once.
    for (auto& v : _zoneVolumes)
        if (v.get() == volume) return;
    _zoneVolumes.emplace_back(volume);
}

void ZoneLoader::PrepareForRespawn() {
    // Replaced, not appended to: names left by an interrupted respawn must not come back.
    _loadedLevelsBeforeDeath = _currentLoadedLevels;
}

void ZoneLoader::Respawn(OnFinish onFinish) {
    std::vector<std::string> names;
    for (const auto& n : _loadedLevelsBeforeDeath)
        if (!Contains(names, n)) names.push_back(n);
    // Emptied before the loads are issued, so a second Respawn() without a new PrepareForRespawn()
    // loads nothing and only calls back.
    _loadedLevelsBeforeDeath.clear();

    // One callback after the last load actually issued; at once when none was.
    auto remaining = std::make_shared<size_t>(0);
    auto finish = std::make_shared<OnFinish>(std::move(onFinish));
    auto issuing = std::make_shared<bool>(true);
    // The issuing flag holds the callback back while the loop below is still adding loads, even if
    // the count touches zero in between.
    auto one = [remaining, finish, issuing] {
        if (--*remaining == 0 && !*issuing && *finish) (*finish)();
    };
    for (const auto& n : names) {
        // Counted before the request and taken back if it is refused. Of three names with one
        // already loaded, 2 remain, and the second load to finish calls back. If all are refused,
        // the test after the loop calls back.
        ++*remaining;
        if (!Load(n, one)) --*remaining;
    }
    *issuing = false;
    if (*remaining == 0 && *finish) (*finish)();
}

void ZoneLoader::Update() {
    if (_currentTasks.empty()) return;
    // By index, re-reading the size: a callback may add tasks, which are polled in this pass.
    for (size_t i = 0; i < _currentTasks.size(); ++i) {
        if (!_currentTasks[i]->Process()) continue;
        // Taken out of the list before its callback runs: the callback may add tasks, and the
        // growing vector could move its elements.
        std::unique_ptr<ZoneLoaderTask> task = std::move(_currentTasks[i]);
        _currentTasks.erase(_currentTasks.begin() + long(i));
        // The next task has slid into this index. At 0 the unsigned value wraps round and the
        // loop's ++i brings it back to 0.
        --i;
        if (task->onFinish) task->onFinish();
    }
}

// ---- volume ----

void ZoneVolume::Start() {
    if (ZoneLoader* loader = ZoneLoader::Instance()) loader->RegisterVolume(this);
}

// Forgets the colliders inside and restarts the wait, so the zone keeps its full delay before
// Update() may unload it.
void ZoneVolume::ResetVolume() {
    _playerIn = 0;
    _playerInZoneLastTime = Time::time();
}

void ZoneVolume::ColliderEntered(const GameObject& other) {
    if (!_zoneActivationLayers.Contains(other.layer())) return;
    // Asked for at every entry; Load() ignores a zone that is loaded or loading and queues a
    // reload for one going away.
    if (ZoneLoader* loader = ZoneLoader::Instance()) loader->Load(_zone);
    // Counts colliders, not players: with two matching colliders inside, the zone is empty only
    // after both have left.
    _playerIn += 1;
    _playerInZoneLastTime = Time::time();
}

void ZoneVolume::ColliderLeft(const GameObject& other) {
    if (!_zoneActivationLayers.Contains(other.layer())) return;
    // An exit that arrives after ResetVolume() has no entry left to cancel, and a negative count
    // would hide the next entry.
    if (_playerIn > 0) _playerIn -= 1;
    _playerInZoneLastTime = Time::time();
}

void ZoneVolume::OnTriggerEnter(Collider& other) { ColliderEntered(other.gameObject()); }
void ZoneVolume::OnTriggerExit(Collider& other) { ColliderLeft(other.gameObject()); }

void ZoneVolume::Update() {
    if (_playerIn > 0) return;
    ZoneLoader* loader = ZoneLoader::Instance();
    if (!loader) return;
    // Left at time 100 with a delay of 5, the zone goes in the first frame past 105. The
    // IsUnloading() test is needed because the level stays listed as loaded during its unload, and
    // the request would be repeated each frame. A volume nobody has entered counts from time 0.
    if (Time::time() - _playerInZoneLastTime > loader->TimeToUnload() && loader->IsSceneLoaded(_zone) &&
        !loader->IsUnloading(_zone))
        loader->Unload(_zone);
}

// ---- scene checker ----

void SceneChecker::Start() {
    if (!VRController::InstanceExists() && !VRController::Instance()) SceneManager::LoadSceneAdditive("MainScene");
}

void SceneChecker::Update() {
    // Runs each frame until the main scene is active, then switches its own object off and so ends
    // the polling.
    if (SceneManager::GetActiveScene().name() == "MainScene") {
        gameObject().SetActive(false);
        return;
    }
    Scene main = SceneManager::GetSceneByName("MainScene");
    if (main.IsValid() && main.buildIndex() >= 0) SceneManager::SetActiveScene(main);
}

}  // namespace bw
