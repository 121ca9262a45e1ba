// The rig's frame: the input facade's reset, the game-level input, the remote's step, twenty tap callbacks
// with four added and four removed every frame, and the late step, against the 16.7 ms frame budget, with
// allocations after warm-up; and finding the active remote against a plain Ref dereference.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/Core.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/input/InputSystem.h"
#include "game/core/TimeManager.h"
#include "game/vr/MxEditorRemoteController.h"
#include "game/vr/MxInput.h"
#include "game/vr/VRController.h"
#include "tests/support/CountingAllocator.h"

namespace bw {
namespace {

// A body that takes the rig's calls and moves nothing: the rig's own cost, not the capsule's.
class StillBody : public Behaviour, public RigMovement {
    BW_COMPONENT(StillBody, Behaviour)
public:
    void SetForward(const Vector3& f) override { _forward = f; }
    void SetMovementType(MovementTypeEnum t) override { _type = t; }
    MovementTypeEnum MovementType() const override { return _type; }
    void AddMovementInput(const Vector3& v) override { _input += v; }
    bool IsGrounded() const override { return true; }
    bool UseGravity() const override { return true; }
    void SetUseGravity(bool) override {}
    Vector3 CurrentVelocity() const override { return {}; }
    Vector3 PushVelocity() const override { return {}; }
    bool IsRelativeToVRForward() const override { return false; }

private:
    Vector3 _forward, _input;
    MovementTypeEnum _type = MovementTypeEnum::Walk;
};

class Listener : public Behaviour {
    BW_COMPONENT(Listener, Behaviour)
public:
    void OnTap() { ++taps; }
    long taps = 0;
};

struct RigWorld {
    std::unique_ptr<Engine> engine;
    InputSystem input;
    VRController* vr = nullptr;
    std::vector<Listener*> listeners;

    RigWorld() {
        EngineConfig cfg;
        cfg.virtualClock = true;
        engine = std::make_unique<Engine>(cfg);
        PlayerPrefs::OpenInMemory();
        InputManager::Get().Reset();
        SceneManager::SetBuildList({"Main"});
        SceneManager::CreateScene("Main");
        engine->AddSystem(&input);
        GameObject::Create("Time")->AddComponent<TimeManager>();
        GameObject::Create("Input")->AddComponent<MxInput>();
        GameObject* body = GameObject::Create("Rig");
        body->SetActive(false);
        GameObject* head = GameObject::Create("Head", &body->transform());
        GameObject* mono = GameObject::Create("Rig_Mono", &head->transform());
        GameObject* cam = GameObject::Create("MainCamera", &mono->transform());
        cam->SetTag("MainCamera");
        auto* still = body->AddComponent<StillBody>();
        vr = body->AddComponent<VRController>();
        using Info = VRController::PlayerTypeInfo;
        auto field = [&](const char* n) { return vr->GetTypeInfo().FindField(n)->Addr(static_cast<Component*>(vr)); };
        *static_cast<std::vector<Info>*>(field("_playerTypeInfos")) = {
            Info{VRController::VRType::NONE, mono, &cam->transform()},
            Info{VRController::VRType::STEREO_POINTER, mono, &cam->transform()}};
        *static_cast<Ref<Transform>*>(field("_headTransform")) = &head->transform();
        *static_cast<Ref<Component>*>(field("_movementComponent")) = still;
        body->SetActive(true);
        Input::SetCursorLocked(true);
        for (int i = 0; i < 24; ++i) listeners.push_back(GameObject::Create("L")->AddComponent<Listener>());
        for (int i = 0; i < 20; ++i) vr->AddFastTapEvent({listeners[size_t(i)], &Listener::OnTap});
        engine->StepWith(1.0 / 60);
    }
    ~RigWorld() {
        engine->RemoveSystem(&input);
        engine.reset();
        InputManager::Get().Reset();
        PlayerPrefs::Close();
    }
    // One frame: a click every other frame (a tap on each release), four callbacks out and four in.
    void Frame(long i) {
        if (i & 1) input.script().ReleaseMouse(0);
        else input.script().PressMouse(0);
        for (int k = 0; k < 4; ++k) {
            Listener* out = listeners[size_t((i + k) % 24)];
            Listener* in = listeners[size_t((i + k + 20) % 24)];
            vr->RemoveFastTapEvent({out, &Listener::OnTap});
            vr->AddFastTapEvent({in, &Listener::OnTap});
        }
        engine->StepWith(1.0 / 60);
    }
};

// The whole engine frame of a scene holding only the rig, its input facade, clock and remote.
void BM_RigFrame(benchmark::State& state) {
    RigWorld w;
    long i = 0;
    for (; i < 600; ++i) w.Frame(i);  // warm-up: lists and snapshot storage at their size
    long allocations = 0;
    for (auto _ : state) {
        test::AllocationCounter count;
        w.Frame(i++);
        allocations += count.count();
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
    state.counters["taps"] = double(w.listeners[0]->taps);
}
BENCHMARK(BM_RigFrame)->Unit(benchmark::kMicrosecond);

// The active remote, registered: what every caller of Instance() pays.
void BM_RemoteInstance(benchmark::State& state) {
    RigWorld w;
    MxRemoteController* r = MxRemoteController::Instance();
    if (!r) return state.SkipWithError("no remote");
    for (auto _ : state) benchmark::DoNotOptimize(MxRemoteController::Instance());
}
BENCHMARK(BM_RemoteInstance);

// The same remote through a Ref, read through (the cheapest way a component reaches another).
void BM_RemoteRefDereference(benchmark::State& state) {
    RigWorld w;
    Ref<MxRemoteController> r = MxRemoteController::Instance();
    benchmark::DoNotOptimize(r);
    for (auto _ : state) {
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(r->enabled());
    }
}
BENCHMARK(BM_RemoteRefDereference);

}  // namespace
}  // namespace bw

BENCHMARK_MAIN();
