// Engine: the world and its frame loop. Modules plug in as EngineSystems at fixed phases of the frame.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"

namespace bw {

// Where each module's system runs within every phase of the frame: one table, so the order does not
// depend on which system happened to be asked for first. Ties keep the order they were added in.
enum class SystemOrder : int {
    Input = 100,       // BeginFrame: the snapshot every later step of the frame reads
    Physics = 200,     // FixedStep: simulate, then contacts and triggers
    Navigation = 300,  // Navigate: agents move over what physics left
    Animation = 400,   // Animate
    Audio = 500,       // PreRender: sources and the listener where LateUpdate put them
    Render = 600,      // PreRender and Render last: draws what everyone else left
    Game = 700,        // systems the game adds
};

// The phases of one frame, timed each frame (Engine::lastFrameTimes()).
enum class FramePhase : int {
    Input, Loading, Start, Physics, Update, Routines, Animation, Navigation, LateUpdate, PreRender, Render,
    Destroy, Count
};
const char* FramePhaseName(FramePhase p);

struct FrameTimes {
    double ms[int(FramePhase::Count)] = {};
    double operator[](FramePhase p) const { return ms[int(p)]; }
    double total() const {
        double t = 0;
        for (double v : ms) t += v;
        return t;
    }
};

// A module's hooks into the frame, in the order the frame runs them.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual SystemOrder order() const { return SystemOrder::Game; }
    virtual void BeginFrame() {}           // 1: input snapshot, head pose
    virtual void FixedStep(float dt) {}     // 4: after FixedUpdate of the step: simulate, dispatch contacts
    virtual void Animate(float dt) {}       // 7: after routines
    virtual void Navigate(float dt) {}      // 8: after animation
    virtual void PreRender(float dt) {}     // 10: after LateUpdate: audio, particles, shader globals
    virtual void Render() {}                // 11
    virtual void EndFrame() {}              // after deferred destruction
    virtual void Shutdown() {}              // before the engine tears the world down
};

struct EngineConfig {
    // Headless runs step by a fixed virtual frame time; the real clock is virtual too, so runs repeat exactly.
    bool virtualClock = false;
    double fixedFrameTime = 1.0 / 60.0;
    int maxFixedStepsPerFrame = 8;
    // With the virtual clock, scene loads also take a fixed number of frames (the frame waits for the
    // worker's parse and builds without a time budget). Off: loads are sliced by main-thread time.
    bool deterministicLoads = true;
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Get();
    static Engine* Instance();

    // One frame. With a virtual clock the step is the configured frame time; otherwise the measured real time.
    void Step();
    // One frame of exactly `realDelta` seconds.
    void StepWith(double realDelta);
    void RunFrames(int frames);

    void AddSystem(EngineSystem* system);
    void RemoveSystem(EngineSystem* system);

    // Ends the run after this frame. A non-zero status says the run could not go on (no camera, a failed
    // check): the first such status is kept and becomes the process's exit code.
    void RequestQuit(int status = 0) {
        _quitRequested = true;
        if (_quitStatus == 0) _quitStatus = status;
    }
    bool quitRequested() const { return _quitRequested; }
    int quitStatus() const { return _quitStatus; }
    // Orderly quit: OnApplicationQuit on every live component, then the teardown destroys.
    void Quit();
    bool quitting() const { return _quitting; }
    void SetPaused(bool paused);
    bool paused() const { return _paused; }
    // Off: frames run every phase but Render, so nothing is drawn and the last drawn picture stays up. A
    // scenario that looks at a few views of a long play turns it on only around them.
    void SetDrawing(bool on) { _drawing = on; }
    bool drawing() const { return _drawing; }

    const EngineConfig& config() const { return _config; }
    // The virtual clock's frame time from the next frame on (a scenario's stepped wait changes it for a while).
    void SetFixedFrameTime(double seconds) { _config.fixedFrameTime = seconds; }
    // Milliseconds of main-thread time the last frame spent integrating scene loads.
    double lastIntegrationMs() const { return _lastIntegrationMs; }
    // Main-thread milliseconds of each phase of the last whole frame (--stats, the performance overlay).
    const FrameTimes& lastFrameTimes() const { return _lastTimes; }
    const std::vector<EngineSystem*>& systems() const { return _systems; }

    // ---- used by the object model; not for game code ----
    void OnComponentActivated(Component* c);
    void OnComponentDeactivated(Component* c);
    void QueueDestroy(Object* obj, float delay);
    void DestroyNow(Object* obj);
    void RunPendingStarts();
    void FlushDestroyed();
    uint64_t StartRoutine(Behaviour* owner, Routine routine);
    void StopRoutine(uint64_t id);
    void StopRoutinesOf(const Behaviour* owner);
    bool IsRoutineRunning(uint64_t id) const;
    void AddInvoke(Behaviour* owner, std::string method, double at);
    void CancelInvokes(const Behaviour* owner, std::string_view method);
    bool IsInvoking(const Behaviour* owner, std::string_view method) const;

private:
    struct HookList {
        struct Entry {
            Component* c;
            int order;
        };
        // Consecutive entries of one type, walked by that type's runner (TypeInfo::runHook).
        struct Span {
            uint32_t begin, end;
            TypeInfo::HookRunner run;
        };
        // The frame walks `items` alone, so it holds nothing but the pointers (eight to a cache line); the
        // execution orders and runners, read only when entries are merged in or dropped, sit beside it.
        std::vector<Component*> items;
        std::vector<int> orders;
        std::vector<TypeInfo::HookRunner> runners;
        std::vector<Span> spans;  // items cut into runs of one runner, remade whenever items change
        std::vector<Entry> pending;
        bool dirty = false;
        int which = 0;
        void Add(Component* c, int order);
        void Remove(Component* c);
        void Merge();
        void Compact();
        void Run();
    };
    struct RoutineEntry;
    struct InvokeEntry {
        Ref<Behaviour> owner;
        const Behaviour* ownerPtr;
        std::string method;
        double at;
    };
    struct DelayedDestroy {
        Ref<Object> obj;
        double at;
    };

    void FrameBody(double realDelta);
    void RunFixedSteps();
    void RunRoutines();
    void RunInvokes();
    void DestroyGameObjectNow(GameObject* go);
    void DestroyComponentNow(Component* c);
    void AddToHookLists(Component* c);

    EngineConfig _config;
    std::vector<EngineSystem*> _systems;
    HookList _update, _lateUpdate, _fixedUpdate;
    std::vector<Component*> _startQueue;
    std::vector<Object*> _destroyQueue;
    std::vector<DelayedDestroy> _delayedDestroy;
    std::vector<std::unique_ptr<RoutineEntry>> _routines;
    std::vector<InvokeEntry> _invokes;
    std::vector<InvokeEntry> _dueInvokes;
    uint64_t _nextRoutineId = 1;
    bool _quitRequested = false;
    int _quitStatus = 0;
    bool _quitting = false;
    bool _paused = false;
    bool _drawing = true;
    double _lastIntegrationMs = 0;
    FrameTimes _times, _lastTimes;
    int64_t _lastRealTicks = 0;
};

}  // namespace bw
