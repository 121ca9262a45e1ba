// The equipment's frame with the panel open (six slots: the gaze ray, the pointer ray, the spin, the slots'
// highlight), against the same frame with the panel closed and against the two raw ray casts it makes; the
// allocations of opening and closing it again; and the torch with twenty pickups, one of them held, in the
// furnished room.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BusyRoom.h"
#include "engine/core/Core.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/UI.h"
#include "game/core/LayerManager.h"
#include "game/core/TimeManager.h"
#include "game/player/Equipment.h"
#include "game/player/PickupBase.h"
#include "game/player/Player.h"
#include "game/player/TorchPlayer.h"
#include "game/vr/VRController.h"
#include "tests/support/CountingAllocator.h"

namespace bw {
namespace {

constexpr double kDt = 1.0 / 60.0;

template <class T, class C>
T& Field(C* c, const char* name) {
    return *static_cast<T*>(c->GetTypeInfo().FindField(name)->Addr(static_cast<Component*>(c)));
}

// The player scene's pieces the equipment and the torch work with: the rig (body, head, camera), the
// player, the panel of six slots with their models, and the torch with its light.
struct World {
    std::unique_ptr<Engine> engine;
    Equipment* equipment = nullptr;
    TorchPlayer* torch = nullptr;
    Transform* camera = nullptr;
    std::vector<PickupBase*> pickups;

    World() {
        engine = bench::MakeGameEngine(kDt);
        GameObject::Create("Time")->AddComponent<TimeManager>();
        GameObject* body = GameObject::Create("Rig");
        body->SetActive(false);
        body->transform().SetPosition({0, 0.9f, 0});
        GameObject* head = GameObject::Create("Head", &body->transform());
        head->transform().SetLocalPosition({0, 0.7f, 0});
        GameObject* mono = GameObject::Create("Rig_Mono", &head->transform());
        GameObject* cam = GameObject::Create("MainCamera", &mono->transform());
        cam->SetTag("MainCamera");
        cam->AddComponent<Camera>();
        camera = &cam->transform();
        auto* vr = body->AddComponent<VRController>();
        using Info = VRController::PlayerTypeInfo;
        Field<std::vector<Info>>(vr, "_playerTypeInfos") = {Info{VRController::VRType::NONE, mono, camera}};
        Field<Ref<Transform>>(vr, "_headTransform") = &head->transform();
        auto* player = body->AddComponent<Player>();
        Field<Ref<Transform>>(player, "_headTransform") = &head->transform();
        // The torch under the body, as in the player scene.
        GameObject* t = GameObject::Create("Torch", &body->transform());
        auto* light = GameObject::Create("Light", &t->transform())->AddComponent<CustomLight>();
        torch = t->AddComponent<TorchPlayer>();
        Field<Ref<CustomLight>>(torch, "_torchLight") = light;
        Field<Ref<TorchPlayer>>(player, "_torch") = torch;
        body->SetActive(true);
        MakePanel();
        engine->StepWith(kDt);
    }
    ~World() {
        engine.reset();
        PlayerPrefs::Close();
    }
    void MakePanel() {
        const int layer = LayerManager::EquipmentLayer();
        GameObject* root = GameObject::Create("Equipment");
        root->SetActive(false);
        GameObject* panel = GameObject::Create("Panel", &root->transform());
        GameObject* background = GameObject::Create("Background", &panel->transform());
        background->SetLayer(layer);
        background->AddComponent<BoxCollider>()->SetSize({2, 1.4f, 0.02f});
        GameObject* exit = GameObject::Create("Exit", &panel->transform());
        Image* exitImage = exit->AddComponent<Image>();
        std::vector<Ref<EquipmentUIObject>> slots;
        static std::shared_ptr<Mesh> quad = Mesh::CreateQuad(0.45f, 0.45f);
        for (int i = 0; i < 6; ++i) {
            GameObject* s = GameObject::Create("Slot", &panel->transform());
            s->transform().SetLocalPosition({(1 - i % 3) * 0.5f, i < 3 ? 0.7f : 0.2f, 0.05f});
            s->SetLayer(layer);
            s->AddComponent<BoxCollider>()->SetSize({0.44f, 0.44f, 0.1f});
            auto make = [&](const char* name, Transform* parent) {
                GameObject* c = GameObject::Create(name, parent);
                return std::pair{c->AddComponent<MeshFilter>(), c->AddComponent<MeshRenderer>()};
            };
            auto [bf, br] = make("Backdrop", &s->transform());
            bf->SetMesh(quad);
            auto [mf, mr] = make("Model", &s->transform());
            auto [cf, cr] = make("Contour", &mr->transform());
            auto* slot = s->AddComponent<EquipmentUIObject>();
            Field<Ref<MeshRenderer>>(slot, "_backgroundMeshRenderer") = br;
            Field<Ref<MeshRenderer>>(slot, "_meshRenderer") = mr;
            Field<Ref<MeshFilter>>(slot, "_meshFilter") = mf;
            Field<Ref<MeshRenderer>>(slot, "_contourMeshRenderer") = cr;
            Field<Ref<MeshFilter>>(slot, "_contourMeshFilter") = cf;
            slots.emplace_back(slot);
        }
        equipment = root->AddComponent<Equipment>();
        Field<Ref<GameObject>>(equipment, "_panel") = panel;
        Field<Ref<GameObject>>(equipment, "_background") = background;
        Field<std::vector<Ref<EquipmentUIObject>>>(equipment, "_uiObjects") = slots;
        Field<Ref<Image>>(equipment, "_exitImage") = exitImage;
        root->SetActive(true);
        // Six items of a few hundred vertices each, like the game's.
        static std::shared_ptr<Mesh> model = Mesh::CreateSphere(0.15f, 16, 12);
        for (int i = 0; i < 6; ++i) {
            EquipmentObject o;
            o.Object = GameObject::Create("Item");
            o.Mesh = model;
            o.ID = Equipment_ID(i);
            equipment->AddToEquipment(o);
        }
    }
    void Open() {
        equipment->Show([](Equipment_ID) { return EquipmentOnUseReturn::WRONG_ITEM; }, nullptr, nullptr, nullptr,
                        nullptr, false);
    }
    void AddPickups(int n) {
        for (int i = 0; i < n; ++i) {
            GameObject* go = GameObject::Create("Bottle");
            go->SetActive(false);
            go->SetLayer(LayerManager::PickupsLayer());
            go->transform().SetPosition({float(i % 5) * 0.5f - 1, 0.15f, 1 + float(i / 5) * 0.5f});  // inside the pillars
            go->AddComponent<BoxCollider>()->SetSize({0.1f, 0.3f, 0.1f});
            go->AddComponent<Rigidbody>();
            pickups.push_back(go->AddComponent<ThrowablePickup>());
            go->SetActive(true);
        }
        bench::MakeFurnishedRoom();
    }
};

void Budget(benchmark::State& state) {
    state.counters["frame_budget_%"] =
        benchmark::Counter(double(state.iterations()) / 6000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The whole frame of this small world with the panel closed: what the open panel's frame is compared with.
void BM_FrameClosedPanel(benchmark::State& state) {
    World w;
    for (int i = 0; i < 60; ++i) w.engine->StepWith(kDt);
    for (auto _ : state) w.engine->StepWith(kDt);
    Budget(state);
}
BENCHMARK(BM_FrameClosedPanel)->Unit(benchmark::kMicrosecond);

// The same with the panel open and the gaze on a slot (its item spinning), allocations counted after warm-up.
void BM_FrameOpenPanel(benchmark::State& state) {
    World w;
    w.Open();
    // Looking at the middle slot of the top row.
    w.camera->SetLocalRotation(Quaternion::identity());
    for (int i = 0; i < 60; ++i) w.engine->StepWith(kDt);
    long allocations = 0;
    for (auto _ : state) {
        test::AllocationCounter count;
        w.engine->StepWith(kDt);
        allocations += count.count();
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
    state.counters["slot_aimed"] = w.equipment->currentUIObject() ? 1 : 0;
    Budget(state);
}
BENCHMARK(BM_FrameOpenPanel)->Unit(benchmark::kMicrosecond);

// The two rays the open panel casts each frame, made directly: what its aiming costs underneath.
void BM_RawTwoRays(benchmark::State& state) {
    World w;
    w.Open();
    w.engine->StepWith(kDt);
    const int mask = 1 << LayerManager::EquipmentLayer();
    RaycastHit hit;
    for (auto _ : state) {
        const Vector3 o = w.camera->position();
        benchmark::DoNotOptimize(Physics::Raycast(o, Vector3::forward(), hit, 10, mask, QueryTriggerInteraction::Collide));
        benchmark::DoNotOptimize(Physics::Raycast(o + Vector3(0.25f, -0.25f, 0.35f), Vector3::forward(), hit, 10,
                                                  mask, QueryTriggerInteraction::Collide));
    }
    Budget(state);
}
BENCHMARK(BM_RawTwoRays)->Unit(benchmark::kMicrosecond);

// Opening and closing again, after the first time: the slots are refilled in place.
void BM_OpenAndClose(benchmark::State& state) {
    World w;
    w.Open();
    w.equipment->Hide();
    long allocations = 0;
    for (auto _ : state) {
        test::AllocationCounter count;
        w.Open();
        w.equipment->Hide();
        allocations += count.count();
    }
    state.counters["allocs_per_open"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_OpenAndClose)->Unit(benchmark::kMicrosecond);

// The lit torch carried beside the view and twenty bottles, one of them held and swung.
void BM_FrameTorchAndPickups(benchmark::State& state) {
    World w;
    w.AddPickups(20);
    w.torch->Ignite(false, true);
    Transform* hand = &GameObject::Create("Hand")->transform();
    hand->SetPosition({0.25f, 1.4f, 0.35f});
    w.pickups[0]->PickupWith(*hand);
    for (int i = 0; i < 120; ++i) w.engine->StepWith(kDt);
    long allocations = 0;
    float a = 0;
    for (auto _ : state) {
        a += 0.02f;
        hand->SetRotation(Quaternion::Euler(10 * std::sin(a), 20 * std::cos(a), 0));
        test::AllocationCounter count;
        w.engine->StepWith(kDt);
        allocations += count.count();
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
    Budget(state);
}
BENCHMARK(BM_FrameTorchAndPickups)->Unit(benchmark::kMicrosecond);

// The same world without the torch lit and without pickups: the baseline of the line above.
void BM_FrameNoTorchNoPickups(benchmark::State& state) {
    World w;
    bench::MakeFurnishedRoom();
    for (int i = 0; i < 120; ++i) w.engine->StepWith(kDt);
    for (auto _ : state) w.engine->StepWith(kDt);
    Budget(state);
}
BENCHMARK(BM_FrameNoTorchNoPickups)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bw

BENCHMARK_MAIN();
