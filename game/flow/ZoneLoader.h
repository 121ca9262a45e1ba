// ZoneLoader (the loaded zones and their load/unload tasks), ZoneVolume (streams one zone) and SceneChecker.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Layers.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "game/core/Singleton.h"

namespace bw {

class ContentCheck;

class ZoneVolume;

class ZoneLoader : public Singleton<ZoneLoader> {
    BW_COMPONENT(ZoneLoader, Singleton<ZoneLoader>)
public:
    using OnFinish = std::function<void()>;

    class ZoneLoaderTask {
    public:
        ZoneLoaderTask(std::string level, OnFinish onFinish) : Level(std::move(level)), onFinish(std::move(onFinish)) {}
        virtual ~ZoneLoaderTask() = default;
        // True once the engine has finished the work.
        virtual bool Process() = 0;
        virtual bool isUnload() const = 0;
        std::string Level;
        OnFinish onFinish;

    protected:
        Scene _scene;
    };
    class LoadAdditiveTask final : public ZoneLoaderTask {
    public:
        LoadAdditiveTask(std::string level, OnFinish onFinish);
        bool Process() override;
        bool isUnload() const override { return false; }
    };
    class UnloadTask final : public ZoneLoaderTask {
    public:
        UnloadTask(std::string level, OnFinish onFinish);
        bool Process() override;
        bool isUnload() const override { return true; }
    };

    // Each returns whether the request was taken (a dropped request never calls its callback).
    bool Load(const std::string& level, OnFinish onFinish = nullptr);
    void LoadAbsolute(const std::string& level, OnFinish onFinish = nullptr);
    bool Unload(const std::string& level, OnFinish onFinish = nullptr);
    void UnloadAll(OnFinish onFinish = nullptr);
    const std::vector<std::string>& GetLoadedScenes() const { return _currentLoadedLevels; }
    bool IsSceneLoaded(const std::string& name) const;
    void RegisterVolume(ZoneVolume* volume);
    void PrepareForRespawn();
    void Respawn(OnFinish onFinish = nullptr);
    float TimeToUnload() const { return _timeToUnload; }

    // Whether `name` is one of the zones this loader may load.
    bool IsKnownLevel(const std::string& name) const;
    bool IsLoading(const std::string& name) const;
    bool IsUnloading(const std::string& name) const;
    size_t taskCount() const { return _currentTasks.size(); }
    const std::vector<std::string>& loadedLevelsBeforeDeath() const { return _loadedLevelsBeforeDeath; }
    const std::vector<std::string>& allLevels() const { return _allLevels; }

    static void DescribeFields(FieldTable& t) {
        t.Editor("_allLevels", &ZoneLoader::_allLevels);
        t.Editor("_timeToUnload", &ZoneLoader::_timeToUnload);
    }

protected:
    void Awake() override;
    void Update() override;

private:
    Routine FirstLevel();
    void AddTask(std::unique_ptr<ZoneLoaderTask> task);
    // Starts the engine's unload of a loaded level, or joins the one in flight.
    void UnloadLevel(const std::string& level, OnFinish onFinish);
    void UnloadFinished(const std::string& level);
    void LoadFinished(const std::string& level);
    static bool Contains(const std::vector<std::string>& list, const std::string& name);
    static void Erase(std::vector<std::string>& list, const std::string& name);

    std::vector<std::string> _allLevels;
    float _timeToUnload = 5.0f;
    std::vector<Ref<ZoneVolume>> _zoneVolumes;
    std::vector<std::string> _currentLoadedLevels;
    std::vector<std::string> _currentLoadingLevels;
    std::vector<std::string> _loadedLevelsBeforeDeath;
    std::vector<std::unique_ptr<ZoneLoaderTask>> _currentTasks;

    // A level whose unload is in flight: the callbacks waiting for it, and a load asked for meanwhile.
    struct Unloading {
        std::string level;
        std::vector<OnFinish> callbacks;
        bool reloadAfter = false;
        std::vector<OnFinish> reloadCallbacks;
    };
    std::vector<Unloading> _unloading;
    Unloading* FindUnloading(const std::string& level);
    // Levels still loading that an UnloadAll has claimed: unloaded as soon as their load is through (the
    // engine cannot drop a load half-way), with the same bookkeeping as any other unload.
    std::vector<Unloading> _unloadAfterLoad;
    Unloading* FindUnloadAfterLoad(const std::string& level);
};

class ZoneVolume : public Behaviour {
    BW_COMPONENT(ZoneVolume, Behaviour)
public:
    const std::string& ZoneName() const { return _zone; }
    void ResetVolume();

    // The trigger hooks forward here; tests and tools may call them with any object.
    void ColliderEntered(const GameObject& other);
    void ColliderLeft(const GameObject& other);
    int playerIn() const { return _playerIn; }

    // Content rules checked by the content checker (see engine/core/ContentCheck.h).
    static void CheckContent(const ZoneVolume& self, ContentCheck& check);
    static void DescribeFields(FieldTable& t) {
        t.Editor("_zone", &ZoneVolume::_zone);
        t.Editor("_alpha", &ZoneVolume::_alpha);
        t.Editor("_zoneActivationLayers", &ZoneVolume::_zoneActivationLayers);
    }

protected:
    void Start() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void Update() override;

private:
    std::string _zone;
    float _alpha = 0.4f;
    LayerMask _zoneActivationLayers;
    float _playerInZoneLastTime = 0;
    int _playerIn = 0;
};

// Lets a zone scene be opened on its own during development: brings in "MainScene" and makes it active.
class SceneChecker : public Behaviour {
    BW_COMPONENT(SceneChecker, Behaviour)
protected:
    void Start() override;
    void Update() override;
};

}  // namespace bw
