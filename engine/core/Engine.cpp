// The frame loop, lifecycle dispatch, deferred destruction, routines and delayed calls.
#include "engine/core/Engine.h"
#include "engine/core/PlayerPrefs.h"

#include <algorithm>
#include <chrono>

#include "engine/base/Log.h"
#include "engine/core/SceneInternal.h"
#include "engine/core/SceneManager.h"

namespace bw {

namespace {
// Runs the game frame by frame: Step picks the time delta, StepWith advances the shared Clock, and
// FrameBody takes the phases in a fixed order from input to destruction. A component enters
// through OnComponentActivated, waits in the start queue, and after Start joins the list of each
// per-frame hook its type overrides. Additions to those lists, queued destruction and the freeing
// of routine frames wait for set points in the frame, so a hook can enable, destroy or start
// things while a list is being walked.
Engine* g_engine = nullptr;
// A steady clock, so differences between two readings are never negative when the system time is
// changed.
int64_t NowTicks() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// The first routine's promise keeps a pointer to `state`, so an entry must not move; that is why
// the list holds it by unique_ptr. `owner` tells whether the behaviour still exists, while
// `ownerPtr` is only compared, never followed.
struct Engine::RoutineEntry {
    RoutineState state;
    Ref<Behaviour> owner;
    const Behaviour* ownerPtr = nullptr;
};

// ---- hook lists ----

void Engine::HookList::Add(Component* c, int order) {
    // Slot values: -1 is not listed, -2 is waiting in `pending`, and 0 or more is the index in
    // `items`.
    c->_listSlot[which] = -2;  // pending
    pending.push_back({c, order});
}

void Engine::HookList::Remove(Component* c) {
    int slot = c->_listSlot[which];
    // The entry is nulled, not erased, because Run may be walking this array: the other indices
    // stay valid and Compact closes the gap later.
    if (slot >= 0 && slot < int(items.size()) && items[size_t(slot)] == c) {
        items[size_t(slot)] = nullptr;
        dirty = true;
    } else if (slot == -2) {
        for (auto& e : pending)
            if (e.c == c) e.c = nullptr;
    }
    c->_listSlot[which] = -1;
}

namespace {
// The runner of a type the engine cannot call directly (abstract record, or a hook inherited unseen).
template <int Hook>
void RunHookVirtually(Component* const* first, Component* const* last) {
    for (; first != last; ++first) {
        Component* c = *first;
        if (!c) continue;
        if constexpr (Hook == 0) c->Update();
        else if constexpr (Hook == 1) c->LateUpdate();
        else c->FixedUpdate();
    }
}
// Indexed by HookList::which: 0 is update, 1 late update, 2 fixed update, the same numbering as
// TypeInfo::runHook and _listSlot.
constexpr TypeInfo::HookRunner kVirtualRunners[3] = {&RunHookVirtually<0>, &RunHookVirtually<1>,
                                                     &RunHookVirtually<2>};
}  // namespace

// Moves waiting components into the sorted arrays. `items`, `orders` and `runners` are parallel
// and must get the same insertions. Slots and spans are out of date afterwards, so it sets `dirty`
// and Compact has to follow before anything is run.
void Engine::HookList::Merge() {
    if (pending.empty()) return;
    for (const Entry& e : pending) {
        if (!e.c) continue;
        TypeInfo::HookRunner run = e.c->GetTypeInfo().runHook[which];
        if (!run) run = kVirtualRunners[which];
        // Stable within an execution order: new entries go after every entry of the same order.
        const auto at = std::upper_bound(orders.begin(), orders.end(), e.order) - orders.begin();
        // With orders {0, 0, 10}, a new entry of order 0 or 5 goes to index 2 and one of order 10
        // to index 3.
        orders.insert(orders.begin() + at, e.order);
        runners.insert(runners.begin() + at, run);
        items.insert(items.begin() + at, e.c);
    }
    pending.clear();
    dirty = true;
}

// Squeezes out the nulled entries in place and rebuilds every slot and span. `kept` never passes
// `i`, so no entry is overwritten before it has been read.
void Engine::HookList::Compact() {
    if (!dirty) return;
    size_t kept = 0;
    spans.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i]) continue;
        items[kept] = items[i];
        orders[kept] = orders[i];
        runners[kept] = runners[i];
        items[kept]->_listSlot[which] = int(kept);
        // Only neighbours with the same runner share a span, because joining distant ones would
        // break the execution order. Runners A A B A give the spans [0,2), [2,3) and [3,4).
        if (!spans.empty() && spans.back().run == runners[kept]) spans.back().end = uint32_t(kept + 1);
        else spans.push_back({uint32_t(kept), uint32_t(kept + 1), runners[kept]});
        ++kept;
    }
    items.resize(kept);
    orders.resize(kept);
    runners.resize(kept);
    dirty = false;
}

void Engine::HookList::Run() {
    Merge();
    Compact();
    // A hook may disable or destroy a later entry (it is then null) but never adds one: additions wait in
    // `pending` until the next run, so the list's storage and its spans stay put while it is walked.
    Component* const* const list = items.data();
    for (const Span& s : spans) s.run(list + s.begin, list + s.end);
    // Closes the gaps left by entries that were removed during this walk.
    Compact();
}

// ---- engine ----

Engine::Engine(EngineConfig config) : _config(config) {
    if (g_engine) Debug::LogError("A second Engine was created; the first one is replaced");
    g_engine = this;
    _update.which = 0;
    _lateUpdate.which = 1;
    _fixedUpdate.which = 2;
    // The clock is shared by the whole process, so a new engine has to reset it to begin at time
    // zero.
    Clock::Current() = Clock{};
    _lastRealTicks = NowTicks();
    Debug::SetTimeProvider([] { return double(Clock::Current().time); });
}

Engine::~Engine() {
    // Scenes go first, so that components unregister from module systems that still exist.
    SceneManager::Reset();
    FlushDestroyed();
    // Quit has already shut the systems down, and they must not be shut down twice.
    if (!_quitting)
        for (EngineSystem* s : _systems) s->Shutdown();
    for (auto& r : _routines)
        if (r->state.top) r->state.top.destroy();
    _routines.clear();
    // The provider is taken away so that later log calls no longer ask for game time.
    Debug::SetTimeProvider(nullptr);
    // A newer engine may have taken the global pointer, and then it must stay.
    if (g_engine == this) g_engine = nullptr;
}

Engine& Engine::Get() { return *g_engine; }
Engine* Engine::Instance() { return g_engine; }

// The names must stand in the order of FramePhase; the assertion compares only their number.
const char* FramePhaseName(FramePhase p) {
    static const char* const names[] = {"input",      "loading",     "start",     "physics", "update",
                                        "routines",   "animation",   "navigation", "late",   "prerender",
                                        "render",     "destroy"};
    static_assert(sizeof(names) / sizeof(names[0]) == size_t(FramePhase::Count));
    return names[int(p)];
}

// Keeps the systems sorted by order(). Those of equal order stay in the order they were added, and
// adding a system twice has no effect.
void Engine::AddSystem(EngineSystem* system) {
    if (std::find(_systems.begin(), _systems.end(), system) != _systems.end()) return;
    auto at = std::upper_bound(_systems.begin(), _systems.end(), system, [](EngineSystem* a, EngineSystem* b) {
        return int(a->order()) < int(b->order());
    });
    _systems.insert(at, system);
}

void Engine::RemoveSystem(EngineSystem* system) {
    _systems.erase(std::remove(_systems.begin(), _systems.end(), system), _systems.end());
}

void Engine::Step() {
    if (_config.virtualClock) {
        // The clock moves by the same amount each frame, however long the frame really took.
        StepWith(_config.fixedFrameTime);
        return;
    }
    int64_t now = NowTicks();
    double dt = double(now - _lastRealTicks) * 1e-9;
    _lastRealTicks = now;
    StepWith(dt);
}

void Engine::RunFrames(int frames) {
    // A quit request lets the current frame finish and prevents the next one.
    for (int i = 0; i < frames && !_quitRequested; ++i) Step();
}

void Engine::StepWith(double realDelta) {
    Clock& clk = Clock::Current();
    clk.frameCount++;
    clk.realtime += realDelta;
    // A long stall is cut down for the game but not for `realtime`. With a maximum of 0.1 and a
    // time scale of 0.5, a stall of 2 s adds 2 to realtime, 0.1 to unscaledTime and 0.05 to time.
    float unscaled = float(std::min<double>(realDelta, clk.maximumDeltaTime));
    // A paused frame still runs all its phases, with deltaTime 0; frameCount and realtime go on.
    if (_paused) unscaled = 0;
    clk.unscaledDeltaTime = unscaled;
    clk.deltaTime = unscaled * clk.timeScale;
    clk.unscaledTime += unscaled;
    clk.time += clk.deltaTime;
    FrameBody(realDelta);
}

void Engine::FrameBody(double) {
    Clock& clk = Clock::Current();
    int64_t mark = NowTicks();
    // Closes the running phase and opens the next.
    auto lap = [&](FramePhase p) {
        int64_t now = NowTicks();
        // `p` names the phase that has just ended, so each lap call stands after the work it
        // measures. Nanoseconds become milliseconds.
        _times.ms[int(p)] = double(now - mark) * 1e-6;
        mark = now;
    };
    for (EngineSystem* s : _systems) s->BeginFrame();
    lap(FramePhase::Input);

    SceneManager::Update(2.0, _config.virtualClock && _config.deterministicLoads);
    lap(FramePhase::Loading);
    _lastIntegrationMs = _times[FramePhase::Loading];

    // Starts come ahead of the fixed steps and the update, so a component's first per-frame hook
    // follows its Start.
    RunPendingStarts();
    lap(FramePhase::Start);
    RunFixedSteps();
    lap(FramePhase::Physics);

    _update.Run();
    lap(FramePhase::Update);
    RunRoutines();
    RunInvokes();
    lap(FramePhase::Routines);
    for (EngineSystem* s : _systems) s->Animate(clk.deltaTime);
    lap(FramePhase::Animation);
    for (EngineSystem* s : _systems) s->Navigate(clk.deltaTime);
    lap(FramePhase::Navigation);
    _lateUpdate.Run();
    lap(FramePhase::LateUpdate);
    for (EngineSystem* s : _systems) s->PreRender(clk.deltaTime);
    lap(FramePhase::PreRender);
    if (_drawing)
        for (EngineSystem* s : _systems) s->Render();
    lap(FramePhase::Render);
    // An object destroyed without delay during the frame remains alive through the later phases
    // and is freed only here.
    FlushDestroyed();
    PlayerPrefs::RetryPendingSave();  // a save that found the file locked goes through here, never blocking
    for (EngineSystem* s : _systems) s->EndFrame();
    lap(FramePhase::Destroy);
    // Published once the frame is complete, so readers of _lastTimes never see a mix of two
    // frames.
    _lastTimes = _times;
}

// Spends the frame's game time in steps of fixed length and carries the remainder over. With a
// step of 0.02, a frame of 0.05 starting from an empty accumulator runs two steps and leaves about
// 0.01 for the next frame.
void Engine::RunFixedSteps() {
    Clock& clk = Clock::Current();
    clk.fixedAccumulator += clk.deltaTime;
    int steps = 0;
    const float frameDelta = clk.deltaTime;
    // The small tolerance lets a step run when rounding has left the accumulator a hair short. A
    // fixedDeltaTime of zero would never use the accumulator up, so it runs no step at all.
    while (clk.fixedAccumulator >= clk.fixedDeltaTime - 1e-7 && clk.fixedDeltaTime > 0) {
        if (steps == _config.maxFixedStepsPerFrame) {
            clk.fixedAccumulator = 0;  // too far behind: drop the rest rather than spiral
            break;
        }
        clk.fixedAccumulator -= clk.fixedDeltaTime;
        clk.fixedTime += clk.fixedDeltaTime;
        clk.inFixedStep = true;
        // Hooks that read deltaTime see the step length during a fixed step; the frame's own value
        // is put back afterwards for the phases that follow.
        clk.deltaTime = clk.fixedDeltaTime;
        _fixedUpdate.Run();
        for (EngineSystem* s : _systems) s->FixedStep(clk.fixedDeltaTime);
        clk.inFixedStep = false;
        clk.deltaTime = frameDelta;
        ++steps;
        RunPendingStarts();  // objects created by physics callbacks start before the next step
    }
}

namespace {
// Handles, because the hooks called on them may destroy any of them.
void CollectLiveComponents(std::vector<Ref<Component>>& out) {
    detail::ForEachLoadedObject([&](GameObject& go) {
        for (Component* c : go.components()) out.emplace_back(c);
        return false;
    });
}

// A routine that threw is logged and ends; the others go on.
bool TakeRoutineError(Routine::Handle h) {
    auto err = h.promise().error;
    if (!err) return false;
    // Cleared before the rethrow, so that one failure is reported only once.
    h.promise().error = nullptr;
    try {
        std::rethrow_exception(err);
    } catch (const std::exception& e) {
        Debug::LogError("Routine failed: {0}", e.what());
    } catch (...) {
        Debug::LogError("Routine failed");
    }
    return true;
}
// The outermost routine of a chain whose behaviour was destroyed or deactivated, or null. Checked before
// anything of the chain runs (a wait predicate may read the freed behaviour too).
Routine::Handle OutermostOrphan(Routine::Handle leaf) {
    Routine::Handle orphan;
    // Goes from the innermost routine outward and overwrites the result at each hit, so the last
    // one found is the outermost. If A awaits B and B awaits C, and the behaviours of B and C are
    // both gone, the answer is B. Routines not bound to a behaviour are passed over.
    for (Routine::Handle h = leaf; h;) {
        auto& p = h.promise();
        if (p.bound) {
            Behaviour* b = p.owner.get();
            if (p.ownerStopped || !b || !b->gameObject().activeInHierarchy()) orphan = h;
        }
        h = p.continuation ? Routine::Handle::from_address(p.continuation.address()) : Routine::Handle{};
    }
    return orphan;
}
}  // namespace

void Engine::SetPaused(bool paused) {
    if (_paused == paused) return;
    // Set before the hooks run, so a hook asking for the same state again returns at once.
    _paused = paused;
    std::vector<Ref<Component>> all;
    CollectLiveComponents(all);
    for (auto& r : all)
        if (Component* c = r.get()) c->OnApplicationPause(paused);
}

void Engine::Quit() {
    if (_quitting) return;
    // Raised first: a Quit called from one of the hooks below does nothing, and the destructor
    // knows that the systems are already shut down.
    _quitting = true;
    _quitRequested = true;
    // Every quit hook runs before any teardown destroy hook.
    std::vector<Ref<Component>> all;
    CollectLiveComponents(all);
    for (auto& r : all)
        if (Component* c = r.get(); c && c->_awakened) c->OnApplicationQuit();
    // Scenes are torn down and the queue is emptied while the systems still run, because disable
    // and destroy hooks may use them.
    SceneManager::Reset();
    FlushDestroyed();
    for (EngineSystem* s : _systems) s->Shutdown();
}

// ---- lifecycle ----

void Engine::OnComponentActivated(Component* c) {
    GameObject& go = c->gameObject();
    // Awake runs once in a component's life, even if its enabled flag is off. The flag is set
    // ahead of the call so that activation from inside Awake does not run it again.
    if (!c->_awakened) {
        c->_awakened = true;
        c->Awake();
        // Awake may have deactivated or destroyed its own object, and then OnEnable must not
        // follow.
        if (!go.activeInHierarchy() || c->destroyRequested()) return;
    }
    // _enabledCalled keeps OnEnable and OnDisable in pairs. If Awake already enabled the component
    // through SetEnabled, this second pass is skipped.
    if (c->enabledForHooks() && !c->_enabledCalled) {
        c->_enabledCalled = true;
        // A component that has started before returns to the lists directly; a new one gets no
        // per-frame hook until RunPendingStarts has called its Start.
        if (c->_started) AddToHookLists(c);
        else if (!c->_inStartQueue) {
            c->_inStartQueue = true;
            _startQueue.push_back(c);
        }
        c->OnEnable();
    }
}

// The test for -1 leaves out components already listed or pending, so no hook is called twice in a
// run.
void Engine::AddToHookLists(Component* c) {
    const TypeInfo& t = c->GetTypeInfo();
    if (t.hasUpdate && c->_listSlot[0] == -1) _update.Add(c, t.executionOrder);
    if (t.hasLateUpdate && c->_listSlot[1] == -1) _lateUpdate.Add(c, t.executionOrder);
    if (t.hasFixedUpdate && c->_listSlot[2] == -1) _fixedUpdate.Add(c, t.executionOrder);
}

void Engine::OnComponentDeactivated(Component* c) {
    // No OnDisable without an earlier OnEnable. A component still waiting for Start keeps its
    // queue entry, which RunPendingStarts drops unless it has been enabled again by then.
    if (!c->_enabledCalled) return;
    c->_enabledCalled = false;
    _update.Remove(c);
    _lateUpdate.Remove(c);
    _fixedUpdate.Remove(c);
    c->OnDisable();
}

void Engine::RunPendingStarts() {
    // Start hooks may enable more components; those start in this same pass.
    size_t held = 0;
    // Walked by index and with a fresh size() each round, because Start may append to the queue
    // and move its storage.
    for (size_t i = 0; i < _startQueue.size(); ++i) {
        Component* c = _startQueue[i];
        if (!c) continue;
        if (!c->_started && c->_enabledCalled && detail::SceneIsWaking(c->gameObject().scene().handle())) {
            // Its scene is still being woken over several frames: no Start before every Awake of it.
            _startQueue[held++] = c;
            continue;
        }
        c->_inStartQueue = false;
        // Disabled while it waited, so it leaves the queue without a Start; a later activation
        // queues it again.
        if (c->_started || !c->_enabledCalled) continue;
        c->_started = true;
        c->Start();
        // Per-frame hooks begin after Start, and only while still enabled and active.
        if (_startQueue[i] == c && c->_enabledCalled) AddToHookLists(c);
    }
    // What remains are the components of waking scenes, gathered at the front in their old order;
    // they are tried again on the next pass.
    _startQueue.resize(held);
}

// A delayed request holds only a handle and does not mark the object, so an earlier destroy can
// still overtake it. A delay of zero or less goes straight to the queue, where the mark keeps an
// object from being entered twice.
void Engine::QueueDestroy(Object* obj, float delay) {
    if (delay > 0) {
        _delayedDestroy.push_back({Ref<Object>(obj), Clock::Current().time + delay});
        return;
    }
    if (obj->_destroyRequested) return;
    obj->_destroyRequested = true;
    _destroyQueue.push_back(obj);
}

// Moves expired delayed requests into the queue, empties the queue, then frees finished routines.
// Nothing here may run inside a routine's resume, since the frame being executed could be the one
// that is freed.
void Engine::FlushDestroyed() {
    double now = Clock::Current().time;
    for (size_t i = 0; i < _delayedDestroy.size();) {
        if (_delayedDestroy[i].at <= now) {
            if (Object* o = _delayedDestroy[i].obj.get()) QueueDestroy(o, 0);
            // The last entry fills the gap and `i` stays, so the moved entry is examined next.
            _delayedDestroy[i] = _delayedDestroy.back();
            _delayedDestroy.pop_back();
        } else {
            ++i;
        }
    }
    // Destroy hooks may destroy more; keep going until the queue is empty.
    while (!_destroyQueue.empty()) {
        // Handles, because destroying one object can free others of the same batch, such as a
        // child queued along with its parent.
        std::vector<Ref<Object>> batch(_destroyQueue.begin(), _destroyQueue.end());
        _destroyQueue.clear();
        for (auto& r : batch)
            if (Object* o = r.get()) DestroyNow(o);
    }
    // Finished or stopped routines are freed here, outside any resume.
    for (size_t i = 0; i < _routines.size();) {
        if (_routines[i]->state.finished) {
            // Destroying the outermost frame also frees the frames of the routines it is awaiting.
            if (_routines[i]->state.top) _routines[i]->state.top.destroy();
            _routines.erase(_routines.begin() + long(i));
        } else {
            ++i;
        }
    }
}

void Engine::DestroyNow(Object* obj) {
    // Transform is tested ahead of Component, so a transform never reaches DestroyComponentNow;
    // its mark is taken back because it lives on with its object.
    if (auto* go = dynamic_cast<GameObject*>(obj)) DestroyGameObjectNow(go);
    else if (auto* t = dynamic_cast<Transform*>(obj)) {
        Debug::LogErrorWithContext(t->gameObject().path(), "Destroying a Transform is not allowed; destroy its object");
        t->_destroyRequested = false;
    } else if (auto* c = dynamic_cast<Component*>(obj)) DestroyComponentNow(c);
}

namespace {
// Lists each parent before its children, which the bottom-up freeing in DestroyGameObjectNow
// relies on when it walks the list backwards.
void CollectSubtree(GameObject* go, std::vector<GameObject*>& out) {
    out.push_back(go);
    for (Transform* c : go->transform().children()) CollectSubtree(&c->gameObject(), out);
}
}  // namespace

void Engine::DestroyGameObjectNow(GameObject* go) {
    // A hook below may lead back here for the same object; the teardown already under way finishes
    // the work.
    if (go->_tearingDown) return;
    std::vector<GameObject*> subtree;
    CollectSubtree(go, subtree);
    for (GameObject* g : subtree) {
        // Marks the whole subtree before any hook runs, so a hook that destroys one of these
        // objects without delay does not queue it again.
        g->_destroyRequested = true;
        g->_tearingDown = true;
    }
    // Disable hooks first (the subtree leaves the active hierarchy), then destroy hooks.
    if (go->activeInHierarchy()) go->SetActiveInHierarchyRecursive(false);
    std::vector<Ref<GameObject>> refs(subtree.begin(), subtree.end());
    for (auto& r : refs) {
        GameObject* g = r.get();
        if (!g) continue;
        std::vector<Ref<Component>> comps(g->_components.begin(), g->_components.end());
        for (auto& cr : comps) {
            Component* c = cr.get();
            if (!c || c->_destroyHookRan) continue;
            // Set before the call so that OnDestroy runs at most once, and it runs only on
            // components that had their Awake.
            c->_destroyHookRan = true;
            if (c->_awakened) c->OnDestroy();
            if (auto* b = dynamic_cast<Behaviour*>(c)) StopRoutinesOf(b);
        }
    }
    if (!go->_transform) return;
    // Detach from the hierarchy, then free bottom-up.
    Transform& t = go->transform();
    // The parent, or the scene's list of roots, must let go of the object before it is freed, or
    // it would keep a dangling pointer.
    if (t.parent()) {
        auto& s = t.parent()->_children;
        s.erase(std::remove(s.begin(), s.end(), &t), s.end());
        t._parent = nullptr;
    } else {
        detail::SceneRemoveRoot(go->_sceneHandle, go);
    }
    // For A with children B and C, and D under B, the list is A, B, D, C and the order of deletion
    // C, D, B, A.
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
        GameObject* g = *it;
        for (Component* c : g->_components) {
            // The hook lists and the start queue hold plain pointers, so each trace of the
            // component has to go before the delete. The destroy hooks above may have put it back
            // on a list.
            if (c->_listSlot[0] != -1) _update.Remove(c);
            if (c->_listSlot[1] != -1) _lateUpdate.Remove(c);
            if (c->_listSlot[2] != -1) _fixedUpdate.Remove(c);
            for (auto& q : _startQueue)
                if (q == c) q = nullptr;
        }
        g->_sceneHandle = -1;
        delete g;
    }
}

// Runs OnDisable, then OnDestroy, then stops the routines, and only then unlinks and deletes, so
// the hooks still see the component on its object.
void Engine::DestroyComponentNow(Component* c) {
    GameObject& go = c->gameObject();
    OnComponentDeactivated(c);
    if (!c->_destroyHookRan) {
        c->_destroyHookRan = true;
        if (c->_awakened) c->OnDestroy();
    }
    if (auto* b = dynamic_cast<Behaviour*>(c)) StopRoutinesOf(b);
    auto& comps = go._components;
    comps.erase(std::remove(comps.begin(), comps.end(), c), comps.end());
    // Looked at again although deactivation cleared the slots, because OnDestroy may have enabled
    // the component once more.
    if (c->_listSlot[0] != -1) _update.Remove(c);
    if (c->_listSlot[1] != -1) _lateUpdate.Remove(c);
    if (c->_listSlot[2] != -1) _fixedUpdate.Remove(c);
    for (auto& q : _startQueue)
        if (q == c) q = nullptr;
    delete c;
}

// ---- routines ----

uint64_t Engine::StartRoutine(Behaviour* owner, Routine routine) {
    // Id 0 stands for no routine; Coroutine::IsRunning answers false for it.
    if (!routine.valid()) return 0;
    auto entry = std::make_unique<RoutineEntry>();
    entry->state.id = _nextRoutineId++;
    entry->owner = owner;
    entry->ownerPtr = owner;
    Routine::Handle h = routine.release();
    entry->state.top = h;
    entry->state.leaf = h;
    h.promise().state = &entry->state;
    RoutineEntry* raw = entry.get();
    uint64_t id = raw->state.id;
    // Entered in the list before the first resume, so a body that stops its behaviour's routines
    // at once finds its own entry.
    _routines.push_back(std::move(entry));
    // The body runs to its first wait now, inside the start call.
    raw->state.leaf.resume();
    if (TakeRoutineError(raw->state.leaf)) raw->state.finished = true;
    return id;
}

// Only marks the entry. The routine may be the very one that is running, so its frame is left for
// FlushDestroyed to free.
void Engine::StopRoutine(uint64_t id) {
    for (auto& r : _routines)
        if (r->state.id == id) r->state.finished = true;
}

void Engine::StopRoutinesOf(const Behaviour* owner) {
    for (auto& r : _routines) {
        if (r->ownerPtr == owner) r->state.finished = true;
        // A finished chain is never resumed, so its nested routines need no marks.
        if (r->state.finished) continue;
        // Nested routines of this behaviour, awaited by someone else's routine: marked in their own frames,
        // which stay valid for as long as they are in the chain.
        for (Routine::Handle h = r->state.leaf; h;) {
            auto& p = h.promise();
            if (p.bound && p.owner.get() == owner) p.ownerStopped = true;
            h = p.continuation ? Routine::Handle::from_address(p.continuation.address()) : Routine::Handle{};
        }
    }
}

// A stopped routine counts as not running at once, even though its entry stays until the end of
// the frame.
bool Engine::IsRoutineRunning(uint64_t id) const {
    for (auto& r : _routines)
        if (r->state.id == id) return !r->state.finished;
    return false;
}

void Engine::RunRoutines() {
    const Clock& clk = Clock::Current();
    // Routines started during this pass have already run to their first wait, so they are left for
    // the next frame.
    const size_t n = _routines.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry* r = _routines[i].get();
        RoutineState& s = r->state;
        if (s.finished) continue;
        Behaviour* owner = r->owner.get();
        // Only a missing behaviour or an inactive object ends the routine; switching off the
        // behaviour's enabled flag does not.
        if (!owner || !owner->gameObject().activeInHierarchy()) {
            s.finished = true;
            continue;
        }
        if (Routine::Handle orphan = OutermostOrphan(s.leaf)) {
            // Nothing awaits the outermost routine, so there is no one to go on and the whole
            // chain ends.
            if (orphan == s.top) {
                s.finished = true;
                continue;
            }
            // The awaited routine's behaviour is gone: it ends, never resumed again (its frame is freed with
            // the awaiting routine's expression), and the routine that awaited it goes on now.
            s.leaf = Routine::Handle::from_address(orphan.promise().continuation.address());
            // The old wait belonged to the routine that was dropped; the one resumed now sets its
            // own.
            s.wait = RoutineWait{};
            s.leaf.resume();
            if (TakeRoutineError(s.leaf)) s.finished = true;
            continue;
        }
        bool ready = false;
        // Each kind asks for a later frame than the recorded one, so a wait recorded in frame 10
        // ends in frame 11 at the earliest, even for zero seconds. Seconds follows game time and
        // stands still at time scale 0; RealSeconds ignores the scale but also stands still while
        // the engine is paused.
        switch (s.wait.kind) {
            case RoutineWait::Kind::None:
            case RoutineWait::Kind::Frame: ready = clk.frameCount > s.wait.frame; break;
            case RoutineWait::Kind::Seconds: ready = clk.frameCount > s.wait.frame && clk.time >= s.wait.until; break;
            case RoutineWait::Kind::RealSeconds:
                ready = clk.frameCount > s.wait.frame && clk.unscaledTime >= s.wait.until;
                break;
            case RoutineWait::Kind::Until:
                // The predicate is asked only once the frame test has passed, and a missing one
                // counts as true.
                ready = clk.frameCount > s.wait.frame && (!s.wait.predicate || s.wait.predicate());
                break;
        }
        // `finished` is read again because the predicate may itself have stopped this routine.
        if (!ready || s.finished) continue;
        // Cleared before resuming, since the body records its next wait in the same place.
        s.wait = RoutineWait{};
        Routine::Handle leaf = s.leaf;
        leaf.resume();
        // Reads s.leaf afresh, because the resumed body may have begun or finished an awaited
        // routine and so changed which one is innermost.
        if (TakeRoutineError(s.leaf)) s.finished = true;
        // _routines may have grown (new routines started inside); `r` stays valid (unique_ptr).
    }
}

void Engine::AddInvoke(Behaviour* owner, std::string method, double at) {
    // Requests are not merged: two for the same method give two calls.
    _invokes.push_back({Ref<Behaviour>(owner), owner, std::move(method), at});
}

void Engine::CancelInvokes(const Behaviour* owner, std::string_view method) {
    // A null ownerPtr means cancelled. The entry is erased by the next RunInvokes, so the vector
    // does not change size here.
    for (auto& inv : _invokes)
        if (inv.ownerPtr == owner && (method.empty() || inv.method == method)) inv.ownerPtr = nullptr;
}

bool Engine::IsInvoking(const Behaviour* owner, std::string_view method) const {
    // The handle is asked too, because a new behaviour can be given the address of a freed one and
    // would match its old entries by pointer alone.
    for (auto& inv : _invokes)
        if (inv.ownerPtr == owner && inv.owner.get() && (method.empty() || inv.method == method)) return true;
    return false;
}

// Takes the due calls out of the list before making any of them, because a called method may add
// new ones and move the storage. A call added from inside, even with zero delay, therefore waits
// for the next frame.
void Engine::RunInvokes() {
    const double now = Clock::Current().time;
    const size_t n = _invokes.size();
    std::vector<InvokeEntry>& due = _dueInvokes;
    due.clear();
    for (size_t i = 0; i < n; ++i)
        if (_invokes[i].ownerPtr && _invokes[i].at <= now) {
            due.push_back(_invokes[i]);
            _invokes[i].ownerPtr = nullptr;
        }
    // Drops the calls just taken, the cancelled ones and those whose behaviour no longer exists.
    _invokes.erase(std::remove_if(_invokes.begin(), _invokes.end(),
                                  [](const InvokeEntry& e) { return e.ownerPtr == nullptr || !e.owner.get(); }),
                   _invokes.end());
    for (auto& inv : due) {
        // An earlier call of this pass may have led to the owner's end, so the handle is resolved
        // right before use.
        Behaviour* b = inv.owner.get();
        if (!b) continue;
        const MethodInfo* m = b->GetTypeInfo().FindMethod(inv.method);
        if (!m) {
            Debug::LogErrorWithContext(b->gameObject().path(), "Invoke: no method '{0}' on {1}", inv.method,
                                       b->GetTypeInfo().name);
            continue;
        }
        m->call(static_cast<Component*>(b), Variant{});
    }
}

}  // namespace bw
